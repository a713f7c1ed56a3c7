// logPanel: the log view and the log file OT2Log.txt.
#include "logPanel.h"

#include "config/ConfigurationEncoding.h"
#include "config/RegularFile.h"
#include "ui_logPanel.h"

#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCodec>

namespace {
const QString successMark = QStringLiteral("<font color=\"green\">SUCCESS</font>");
const QString failureMark = QStringLiteral("<font color=\"red\">FAILED</font>");

QString mark(bool ok)
{
    return ok ? successMark : failureMark;
}

// Text shown in the view as it was written: markup shows as typed, blanks and tabs are kept. A CR LF
// breaks the line once, as in the log file; the view would break it at the CR and again at the LF.
QString asWritten(const QString& text)
{
    const QString lineEndsAsFeeds = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + lineEndsAsFeeds.toHtmlEscaped()
           + QStringLiteral("</span>");
}

QString messageLine(const QString& text, bool ok)
{
    return QStringLiteral("<HTML><b>") + asWritten(text) + QStringLiteral("  [") + mark(ok)
           + QStringLiteral("]</HTML>");
}
} // namespace

logPanel::logPanel(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::logPanel>())
{
    ui->setupUi(this);

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    clock.start();
    // Whatever else is in the file's place (a named pipe, a link, a folder) is left as it is, and so
    // is a file kept under another name as well where no new file can take its place. Without a file
    // the view still works, and says so.
    const QString problem =
        RegularFile::openOwnFileForWriting(logFilePath(), logFile, QIODevice::WriteOnly | QIODevice::Truncate);
    if (problem.isEmpty()) {
        logStream.setDevice(&logFile);
        logStream.setCodec(QTextCodec::codecForLocale());
    } else {
        reportFileProblem(RegularFile::asPredicate(problem));
    }
}

logPanel::~logPanel()
{
    logStream.flush();
    logFile.close();
}

QString logPanel::logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OT2Log.txt");
}

QString logPanel::secondsText(qint64 milliseconds)
{
    return QString::number(milliseconds / 1000);
}

QString logPanel::elapsedSeconds() const
{
    return secondsText(clock.elapsed());
}

void logPanel::addMessage(const QString& text, bool ok)
{
    appendViewLine(messageLine(ConfigurationEncoding::markedText(text), ok));
    addFileMessage(text);
}

void logPanel::addFileMessage(const QString& text)
{
    appendFileLine(QStringLiteral("[ ") + elapsedSeconds() + QStringLiteral(" s] ")
                   + ConfigurationEncoding::markedText(text));
}

void logPanel::addLog(const QString& kind, const QString& target, const QString& value, const QString& device,
                      int failed)
{
    // Paths, values and board names come from outside: the library, a file, the user.
    const QString shownTarget = ConfigurationEncoding::markedText(target);
    const QString shownValue = ConfigurationEncoding::markedText(value);
    const QString shownDevice = ConfigurationEncoding::markedText(device);
    const QString status = QStringLiteral("  [") + mark(failed == 0) + QStringLiteral("]</HTML>");
    const QString stamp = QStringLiteral("[ ") + elapsedSeconds() + QStringLiteral(" s]");
    QString viewLine;
    QString fileLine;
    if (kind == QLatin1String("CMD")) {
        viewLine = QStringLiteral("<HTML>Sent Command: <b>") + asWritten(shownTarget) + status;
        fileLine = stamp + QStringLiteral(" Sent Command: ") + shownTarget + QStringLiteral(" to ") + shownDevice;
    } else if (kind == QLatin1String("SET")) {
        viewLine = QStringLiteral("<HTML>") + kind + QStringLiteral(": <b>") + asWritten(shownTarget)
                   + QStringLiteral("</b> to ") + asWritten(shownValue) + status;
        fileLine = stamp + QLatin1Char(' ') + shownDevice + QLatin1Char(' ') + kind + QStringLiteral(": ")
                   + shownTarget + QStringLiteral(" to ") + shownValue;
    } else if (kind == QLatin1String("GET")) {
        viewLine = QStringLiteral("<HTML>") + kind + QStringLiteral(": <b>") + asWritten(shownTarget)
                   + QStringLiteral("</b> = ") + asWritten(shownValue) + status;
        fileLine = stamp + QLatin1Char(' ') + shownDevice + QLatin1Char(' ') + kind + QStringLiteral(": ")
                   + shownTarget + QStringLiteral(" = ") + shownValue;
    }
    appendViewLine(viewLine);
    if (failed == 0)
        appendFileLine(fileLine);
}

void logPanel::appendViewLine(const QString& html)
{
    ui->teLog->append(html);
    // Keep the newest line in sight.
    QScrollBar* bar = ui->teLog->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void logPanel::appendFileLine(const QString& line)
{
    if (!logFile.isOpen())
        return;
    logStream << line << QStringLiteral("\r\n");
    logStream.flush();
    if (logStream.status() != QTextStream::Ok || !logFile.flush() || logFile.error() != QFileDevice::NoError) {
        reportFileProblem(QStringLiteral("cannot be written: ") + logFile.errorString());
        logStream.setDevice(nullptr);
        logFile.close();
    }
}

void logPanel::reportFileProblem(const QString& what)
{
    appendViewLine(messageLine(QStringLiteral("The log file ") + QDir::toNativeSeparators(logFilePath())
                                   + QLatin1Char(' ') + what + QStringLiteral("; the log is kept in this view only."),
                               false));
}
