// InstanceLock: the per-user lock that keeps a second copy of the program from starting while one
// runs, since every start deletes the live configuration and truncates the log file.
#pragma once

#include <QLockFile>
#include <QString>

class InstanceLock
{
public:
    explicit InstanceLock(const QString& path = defaultPath());

    // Takes the lock. False only when a running program holds it; a lock left by a program that
    // ended abnormally is taken over. When no lock file can be made at all, the start goes on.
    bool acquire();
    // The holder of the lock after a failed acquire, as "process <pid> on <host>".
    QString holder() const;
    // Why the lock could not be taken when acquire() let the start go on without it; else empty.
    QString problem() const { return lockProblem; }

    // "Ostrel2.lock" beside the live configuration, in the folder "Ostrel2" of the home folder.
    static QString defaultPath();

private:
    QString path;
    QLockFile lockFile;
    QString lockProblem;
};
