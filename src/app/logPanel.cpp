// logPanel: the log view and the log file OT2Log.txt.
#include "logPanel.h"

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
} // namespace

logPanel::logPanel(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::logPanel>())
{
    ui->setupUi(this);

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    logFile.setFileName(logFilePath());
    clock.start();
    // Without a file the view still works, and says so.
    if (logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logStream.setDevice(&logFile);
        logStream.setCodec(QTextCodec::codecForLocale());
    } else {
        reportFileProblem(QStringLiteral("cannot be created"));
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
    appendViewLine(QStringLiteral("<HTML><b>") + text + QStringLiteral("  [") + mark(ok) + QStringLiteral("]</HTML>"));
    appendFileLine(QStringLiteral("[ ") + elapsedSeconds() + QStringLiteral(" s] ") + text);
}

void logPanel::addLog(const QString& kind, const QString& target, const QString& value, const QString& device,
                      int failed)
{
    const QString status = QStringLiteral("  [") + mark(failed == 0) + QStringLiteral("]</HTML>");
    const QString stamp = QStringLiteral("[ ") + elapsedSeconds() + QStringLiteral(" s]");
    QString viewLine;
    QString fileLine;
    if (kind == QLatin1String("CMD")) {
        viewLine = QStringLiteral("<HTML>Sent Command: <b>") + target + status;
        fileLine = stamp + QStringLiteral(" Sent Command: ") + target + QStringLiteral(" to ") + device;
    } else if (kind == QLatin1String("SET")) {
        viewLine = QStringLiteral("<HTML>") + kind + QStringLiteral(": <b>") + target + QStringLiteral("</b> to ")
                   + value + status;
        fileLine = stamp + QLatin1Char(' ') + device + QLatin1Char(' ') + kind + QStringLiteral(": ") + target
                   + QStringLiteral(" to ") + value;
    } else if (kind == QLatin1String("GET")) {
        viewLine = QStringLiteral("<HTML>") + kind + QStringLiteral(": <b>") + target + QStringLiteral("</b> = ")
                   + value + status;
        fileLine = stamp + QLatin1Char(' ') + device + QLatin1Char(' ') + kind + QStringLiteral(": ") + target
                   + QStringLiteral(" = ") + value;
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
        reportFileProblem(QStringLiteral("cannot be written"));
        logStream.setDevice(nullptr);
        logFile.close();
    }
}

void logPanel::reportFileProblem(const QString& what)
{
    const QString text = QStringLiteral("The log file ") + QDir::toNativeSeparators(logFile.fileName())
                         + QLatin1Char(' ') + what + QStringLiteral(" (") + logFile.errorString()
                         + QStringLiteral("): the log is kept in this view only.");
    appendViewLine(QStringLiteral("<HTML><b>") + text.toHtmlEscaped() + QStringLiteral("  [") + mark(false)
                   + QStringLiteral("]</HTML>"));
}
