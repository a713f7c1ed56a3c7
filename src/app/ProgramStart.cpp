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
    // An empty text means there is nothing to report, so neither the log nor a box is touched.
    if (text.isEmpty())
        return;
    window.logMessage(text, false);
    PlainText::box(QMessageBox::Warning, nullptr, QStringLiteral("Ostrel2"), text);
}

// The words of a refusal: %1 the holder (or the lock file's owner), %2 the lock file.
QString refusalText(InstanceLock::Refusal refusal)
{
    // The caller fills %1 and %2 with one arg() call that takes both strings.
    switch (refusal) {
    case InstanceLock::Refusal::OtherProgram:
        return QStringLiteral("Ostrel2 cannot start: the lock file %2 is held by %1, which is not Ostrel2.\n"
                              "End that program, or have it let go of the lock file, then start Ostrel2 again.");
    case InstanceLock::Refusal::UnseenHolder:
        return QStringLiteral("Ostrel2 cannot start: the lock file %2 is held by %1.\n"
                              "If Ostrel2 runs in a sandbox of its own with this home folder, close it; else end "
                              "the program that holds the lock file. Then start Ostrel2 again.");
    case InstanceLock::Refusal::OtherAccountsFile:
        return QStringLiteral("Ostrel2 cannot start: the lock file %2 belongs to the account %1, not to this "
                              "one.\nIt may be the lock of a copy of Ostrel2 that account runs. If none runs, delete "
                              "the file as that account or as root, then start Ostrel2 again.");
    // None and RunningCopy both fall through to the running-copy text after the switch.
    case InstanceLock::Refusal::None:
    case InstanceLock::Refusal::RunningCopy:
        break;
    }
    return QStringLiteral("Ostrel2 is already running (%1).\n"
                          "Only one copy can run at a time: close the other one first.\n"
                          "The lock file is %2.");
}

} // namespace

QString ProgramStart::argumentPath(const QStringList& arguments)
{
    // Entry 0 is the program itself and anything after entry 1 is ignored: {"ostrel2", "a.oconf",
    // "b"} gives "a.oconf".
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

ProgramStart::FileKind ProgramStart::fileKind(const QString& path)
{
    // With no argument the path is empty and matches neither ending, so nothing is opened.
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
    // Here the text is the program's own and is passed straight to QMessageBox, so its <B> markup
    // is shown as bold.
    QMessageBox::information(nullptr, QStringLiteral("Ostrel2 Info"),
                             QStringLiteral("<html><B>You are trying to open a script file (.osets) with Ostrel2.\n "
                                            "Please connect at least one device before loading a .osets file. </html>"),
                             QMessageBox::Ok);
}

void ProgramStart::showAlreadyRunning(const InstanceLock& lock)
{
    // Both strings fill %1 and %2 in one pass, so a '%' inside the holder or the path is not
    // itself replaced.
    PlainText::box(QMessageBox::Critical, nullptr, QStringLiteral("Ostrel2"),
                   refusalText(lock.refusal()).arg(lock.holder(), QDir::toNativeSeparators(lock.filePath())));
}

void ProgramStart::reportLockProblem(Ostrel2& window, const InstanceLock& lock)
{
    warnAndLog(window, lock.problem());
}

void ProgramStart::reportLockTakenOver(Ostrel2& window, const InstanceLock& lock)
{
    warnAndLog(window, lock.takeOverNotice());
}

int ProgramStart::run(QApplication& app)
{
    // A second copy would delete the live configuration and truncate the log of the running one.
    InstanceLock lock;
    // On refusal the program returns before any window is made.
    if (!lock.acquire()) {
        showAlreadyRunning(lock);
        return 1;
    }
    const QString path = argumentPath(QApplication::arguments());
    // The window must exist before the reports, because warnAndLog writes into its log.
    Ostrel2 window;
    // Both warning boxes have no parent and open before window.show(), so they appear before the
    // main window.
    reportLockTakenOver(window, lock);
    reportLockProblem(window, lock);
    // The file is opened only after the lock warnings have been shown.
    openArgumentFile(window, path);
    window.show();
    // The lock is a local of run(), so it stays held until the event loop ends and run() returns.
    return app.exec();
}
