// The failed lines of a settings-script replay: the log lines as they fail, and the box at the end.
#include "ScriptFailureReport.h"

#include "PlainText.h"
#include "logPanel.h"

#include <QChar>
#include <QFileInfo>

namespace {

// At most a number of characters of a text, a character beyond the BMP never cut in two.
QString cutTo(const QString& text, int characters)
{
    if (text.size() <= characters)
        return text;
    const int kept = text.at(characters - 1).isHighSurrogate() ? characters - 1 : characters;
    return text.left(kept) + QChar(0x2026);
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
        boxedEntries << cutTo(entry, kBoxedEntryCharacters);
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
