// InstanceLock: the per-user lock that keeps a second copy of the program from starting while one
// runs, since every start deletes the live configuration and truncates the log file.
#pragma once

#include <QLockFile>
#include <QString>

class InstanceLock
{
public:
    explicit InstanceLock(const QString& path = defaultPath());

    // Takes the lock. False only when the lock names a program that runs on this computer; a lock
    // left by a program that ended abnormally is taken over. A lock file that cannot be made, read,
    // replaced or removed lets the start go on without the lock, and problem() says why.
    bool acquire();
    // The holder of the lock after a failed acquire, as "process <pid> on <host>".
    QString holder() const { return lockHolder; }
    // Why the lock could not be taken when acquire() let the start go on without it; else empty.
    // Names the lock file.
    QString problem() const { return lockProblem; }
    QString filePath() const { return path; }

    // "Ostrel2.lock" beside the live configuration, in the folder "Ostrel2" of the home folder.
    static QString defaultPath();

private:
    // What the lock file says of its holder, when it can be read.
    struct Owner
    {
        bool known = false;
        qint64 pid = 0;
        QString host;
    };

    // Leaves the lock alone and lets the start go on; the problem names the file and the reason.
    bool goOnWithout(const QString& reason);
    Owner lockOwner() const;
    static bool runsOnThisComputer(const Owner& owner);
    // Why the lock file could not be taken, for a lock that no running program holds.
    QString whyNotTaken(const Owner& owner) const;

    QString path;
    QLockFile lockFile;
    QString lockHolder;
    QString lockProblem;
};
