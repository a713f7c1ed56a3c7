// ProgramStart: what the program does from its entry to the end of its event loop: the single-instance
// check and its warnings, the main window, the optional file named on the command line, and the
// event loop.
#pragma once

#include <QString>
#include <QStringList>

class InstanceLock;
class QApplication;
class Ostrel2;

class ProgramStart
{
public:
    enum class FileKind { None, Configuration, Script };

    // The first argument after the program name, or empty.
    static QString argumentPath(const QStringList& arguments);
    // ".oconf" and ".osets" endings, letter case significant; anything else is ignored.
    static FileKind fileKind(const QString& path);
    // A configuration is loaded with its boards; a settings script only gets the notice.
    static void openArgumentFile(Ostrel2& window, const QString& path);
    // The notice for a settings script named on the command line.
    static void showScriptNotice();
    // The box for a start the lock refused: names the lock file and the holder, and says whether
    // that is a running copy, a program that is no copy of this one or a process that cannot be
    // seen; for another account's lock file, names its owner and how to remove it.
    static void showAlreadyRunning(const InstanceLock& lock);
    // A start that goes on without the lock: the reason goes to the log and into a warning box,
    // which names the lock file. Nothing when the lock is held.
    static void reportLockProblem(Ostrel2& window, const InstanceLock& lock);
    // A start that took over another computer's lock file: the notice goes to the log and into a
    // warning box, which names that computer. Nothing otherwise.
    static void reportLockTakenOver(Ostrel2& window, const InstanceLock& lock);
    // Runs the program on an application object already made; returns the event loop's result.
    static int run(QApplication& app);
};
