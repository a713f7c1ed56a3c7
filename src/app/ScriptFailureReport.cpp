// The failed lines of a settings-script replay: the log lines as they fail, and the box at the end.
#include "ScriptFailureReport.h"

#include "PlainText.h"
#include "logPanel.h"

#include <QChar>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QChar kEllipsis(0x2026);
// A run shortened for the box keeps this many characters, its start and its end.
constexpr int kShortestShortenedRun = 40;

// A text of a number of characters (one less, "…" taking the place of the rest) keeping its start
// and its end; a character beyond the BMP is never cut in two.
QString middleShortened(const QString& text, int characters)
{
    int headEnd = (characters - 1) / 2;
    if (headEnd > 0 && text.at(headEnd - 1).isHighSurrogate())
        --headEnd;
    int tailStart = text.size() - (characters - 1 - headEnd);
    if (tailStart < text.size() && text.at(tailStart).isLowSurrogate())
        ++tailStart;
    return text.left(headEnd) + kEllipsis + text.midRef(tailStart);
}

// The longest run without a blank of a text (a quoted name or path, say).
QRegularExpressionMatch longestRun(const QString& text)
{
    static const QRegularExpression run(QStringLiteral("\\S+"));
    QRegularExpressionMatch longest;
    QRegularExpressionMatchIterator runs = run.globalMatch(text);
    while (runs.hasNext()) {
        const QRegularExpressionMatch next = runs.next();
        if (next.capturedLength() > longest.capturedLength())
            longest = next;
    }
    return longest;
}

// An entry of at most a number of characters. Its longest runs without a blank are shortened in
// their middles, so that the line number before them and the reason after them stay whole; an
// entry that is long for its many words loses its middle.
QString shortenedEntry(QString entry, int characters)
{
    while (entry.size() > characters) {
        const QRegularExpressionMatch run = longestRun(entry);
        if (run.capturedLength() <= kShortestShortenedRun)
            return middleShortened(entry, characters);
        const int kept = std::max(kShortestShortenedRun, run.capturedLength() - (entry.size() - characters));
        entry.replace(run.capturedStart(), run.capturedLength(), middleShortened(run.captured(), kept));
    }
    return entry;
}

QString moreLinesText(int more)
{
    if (more == 1)
        return QStringLiteral("\u2026and 1 more failed line; the log lists it too");
    return QStringLiteral("\u2026and %1 more failed lines; the log lists them all").arg(more);
}

} // namespace

ScriptFailureReport::ScriptFailureReport(const QString& scriptPath, logPanel& log)
    : scriptName(QFileInfo(scriptPath).fileName()), log(log)
{
}

void ScriptFailureReport::add(const QString& entry)
{
    const QString line = QStringLiteral("Settings file ") + scriptName + QStringLiteral(", ") + entry;
    if (failedLines < kViewedLines) {
        log.addMessage(line, false);
    } else {
        if (failedLines == kViewedLines)
            log.addMessage(QStringLiteral("Settings file %1: the failed lines after the first %2 are written to the "
                                          "log file %3 only")
                               .arg(scriptName)
                               .arg(kViewedLines)
                               .arg(logPanel::logFilePath()),
                           false);
        log.addFileMessage(line);
    }
    if (boxedEntries.size() < kBoxedLines)
        boxedEntries << shortenedEntry(entry, kBoxedEntryCharacters);
    ++failedLines;
}

void ScriptFailureReport::showBox(QWidget* parent) const
{
    if (isEmpty())
        return;
    QStringList texts;
    for (int count = 1; count <= boxedEntries.size(); ++count)
        texts << boxText(count);
    PlainText::fittingBox(QMessageBox::Critical, parent, QStringLiteral("Error"), texts);
}

QString ScriptFailureReport::boxText(int count) const
{
    QString text = QStringLiteral("Errors found while loading settings from file: ");
    for (int i = 0; i < count; ++i)
        text += boxedEntries.at(i) + QLatin1Char('\n');
    if (failedLines > count)
        text += moreLinesText(failedLines - count) + QLatin1Char('\n');
    return text;
}
