// InstanceLock: the per-user lock that keeps a second copy of the program from starting while one
// runs, since every start deletes the live configuration and truncates the log file.
#pragma once

#include <QElapsedTimer>
#include <QString>

class InstanceLock
{
public:
    explicit InstanceLock(const QString& path = defaultPath());
    // Removes the lock file this copy holds.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock. False when another copy holds it: a copy holding the lock keeps the lock
    // file's own file lock, and a lock file naming a process that runs on this computer counts as
    // held too. A lock file that no running program holds (empty, garbage, cut short, left by an
    // ended process or by one on another computer) is taken over. An empty or unreadable one counts
    // as held while it is younger than writingGraceMs: a starting copy may be writing it.
    // True also when no lock can be made at its place (a folder there, a folder that cannot be
    // written, a lock file that cannot be removed): the start goes on without it, and problem()
    // says why.
    bool acquire();
    // The holder of the lock after a failed acquire, as "process <pid> on <host>".
    QString holder() const { return lockHolder; }
    // Why the lock could not be taken when acquire() let the start go on without it; else empty.
    // Names the lock file.
    QString problem() const { return lockProblem; }
    QString filePath() const { return path; }

    // "Ostrel2.lock" beside the live configuration, in the folder "Ostrel2" of the home folder.
    static QString defaultPath();

    // How long an empty, unreadable or unfinished lock file is left to the copy that may be
    // writing it: writing three short lines takes far less, even on a network folder.
    static constexpr int writingGraceMs = 3000;

private:
    // The outcome of one look at the lock's place.
    enum class Step { Held, Refused, WithoutLock, LookAgain };

    Step lookOnce();
    Step holdCreated(int fd);
    Step lookAtExisting();
    Step judgeUnheld(int fd);
    Step heldByAnother(int fd);
    Step unreadable(int openError);
    Step takeOver(int fd, const QString& whoLeftIt);
    Step hold(int fd);
    Step refuse(const QString& who);
    // Leaves the lock alone and lets the start go on; the problem names the file and the reason.
    Step goOnWithout(const QString& reason);
    bool withinGrace() const;
    // Whether fd is still the file at the lock's place: nobody removed or replaced it meanwhile.
    bool isInPlace(int fd) const;
    void release();

    QString path;
    int heldFile = -1;
    QElapsedTimer looking;
    QString lockHolder;
    QString lockProblem;
};
