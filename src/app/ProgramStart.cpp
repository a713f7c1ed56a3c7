// ProgramStart: from the program entry to the end of the event loop.
#include "ProgramStart.h"

#include "InstanceLock.h"
#include "Ostrel2.h"
#include "PlainText.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

namespace {

// Before the window shows: a start without boards shows no log.
void warnAndLog(Ostrel2& window, const QString& text)
{
    if (text.isEmpty())
        return;
    window.logMessage(text, false);
    PlainText::box(QMessageBox::Warning, nullptr, QStringLiteral("Ostrel2"), text);
}

} // namespace

QString ProgramStart::argumentPath(const QStringList& arguments)
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

ProgramStart::FileKind ProgramStart::fileKind(const QString& path)
{
    if (path.endsWith(QLatin1String(".oconf")))
        return FileKind::Configuration;
    if (path.endsWith(QLatin1String(".osets")))
        return FileKind::Script;
    return FileKind::None;
}

void ProgramStart::openArgumentFile(Ostrel2& window, const QString& path)
{
    switch (fileKind(path)) {
    case FileKind::Configuration:
        window.loadFile(path, true);
        break;
    case FileKind::Script:
        showScriptNotice();
        break;
    case FileKind::None:
        break;
    }
}

void ProgramStart::showScriptNotice()
{
    QMessageBox::information(nullptr, QStringLiteral("Ostrel2 Info"),
                             QStringLiteral("<html><B>You are trying to open a script file (.osets) with Ostrel2.\n "
                                            "Please connect at least one device before loading a .osets file. </html>"),
                             QMessageBox::Ok);
}

void ProgramStart::showAlreadyRunning(const InstanceLock& lock)
{
    const QString text = lock.isHeldByOtherProgram()
                             ? QStringLiteral("Ostrel2 cannot start: the lock file %2 is held by %1, which is not "
                                              "Ostrel2.\nEnd that program, or have it let go of the lock file, "
                                              "then start Ostrel2 again.")
                             : QStringLiteral("Ostrel2 is already running (%1).\n"
                                              "Only one copy can run at a time: close the other one first.\n"
                                              "The lock file is %2.");
    PlainText::box(QMessageBox::Critical, nullptr, QStringLiteral("Ostrel2"),
                   text.arg(lock.holder(), QDir::toNativeSeparators(lock.filePath())));
}

void ProgramStart::reportLockProblem(Ostrel2& window, const InstanceLock& lock)
{
    warnAndLog(window, lock.problem());
}

void ProgramStart::reportLockTakenOver(Ostrel2& window, const InstanceLock& lock)
{
    warnAndLog(window, lock.takeOverNotice());
}

void ProgramStart::reportLockFolderKept(Ostrel2& window, const InstanceLock& lock)
{
    warnAndLog(window, lock.folderNotice());
}

int ProgramStart::run(QApplication& app)
{
    // A second copy would delete the live configuration and truncate the log of the running one.
    InstanceLock lock;
    if (!lock.acquire()) {
        showAlreadyRunning(lock);
        return 1;
    }
    const QString path = argumentPath(QApplication::arguments());
    Ostrel2 window;
    reportLockTakenOver(window, lock);
    reportLockFolderKept(window, lock);
    reportLockProblem(window, lock);
    openArgumentFile(window, path);
    window.show();
    return app.exec();
}
