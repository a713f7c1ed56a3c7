// InstanceLock: the per-user lock that keeps a second copy of the program from starting while one
// runs, since every start deletes the live configuration and truncates the log file.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <ctime>
#include <functional>

class InstanceLock
{
public:
    explicit InstanceLock(const QString& path = defaultPath());
    // Removes the lock file this copy holds.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock. False when another process holds the lock file's file lock: every copy
    // keeps it while it runs, so the file lock alone tells who holds the lock, whatever process
    // the file names. A lock file whose file lock nobody holds was left by a copy that ended
    // without removing it (a crash, a power cut) and is taken over; an empty or unreadable one
    // only once it is older than writingGraceMs, for a starting copy may be writing it. Another
    // computer's lock file is made anew, never written over (see takeOverNotice()). Another
    // account's lock file that this account cannot open is judged by the kernel's list of file
    // locks: replaced when nobody holds it, the start refused when a process does. The lock file
    // this copy holds is readable by every account, so that a copy of any account can try its
    // file lock itself. Copies look at the lock's place one at a time; one kept waiting for its
    // turn past the give-up time by another copy is refused as "another copy starting at the same
    // time". Kept waiting by a process that is no copy of the program, it looks without waiting
    // for its turn, as where the folder cannot be locked, and folderNotice() names that process.
    // True also when no lock can be made at its place (a folder there, a folder that cannot be
    // written, a lock file that cannot be removed): the start goes on without it, and problem()
    // says why.
    bool acquire();
    // The holder of the lock after a failed acquire: "process <pid> on <host>", or "on this
    // computer" where the lock file names none; "process <pid> (<name>)" for a process of this
    // computer that is no copy of the program (see isHeldByOtherProgram()).
    QString holder() const { return lockHolder; }
    // Whether the holder of a failed acquire is a process of this computer that is no copy of the
    // program, as told by its name.
    bool isHeldByOtherProgram() const { return otherProgramHolds; }
    // Why the lock could not be taken when acquire() let the start go on without it; else empty.
    // Names the lock file.
    QString problem() const { return lockProblem; }
    // After acquire() took over a lock file left by a copy on another computer, whose file lock
    // cannot be seen from here (a shared home folder whose locks reach one computer only): names
    // that computer and asks the user to close one copy if it still runs there. Else empty.
    QString takeOverNotice() const { return lockNotice; }
    // After acquire() stopped waiting for the lock file's folder, kept locked past the give-up time
    // by a process that is no copy of the program: names that process. Else empty.
    QString folderNotice() const { return folderKeptNotice; }
    QString filePath() const { return path; }
    // Called each time a look has judged the file at the lock's place and is about to remove,
    // replace or write over it: lets a test put another copy's doings into that moment. The time
    // spent in it is the change's own, which does not count against the give-up.
    void setBeforeChange(std::function<void()> hook) { beforeChange = std::move(hook); }

    // "Ostrel2.lock" beside the live configuration, in the folder "Ostrel2" of the home folder.
    static QString defaultPath();

    // How long an empty, unreadable or unfinished lock file is left to the copy that may be
    // writing it: writing three short lines takes far less, even on a network folder.
    static constexpr int writingGraceMs = 3000;

    // The age in whole milliseconds, rounded down, of a time stamp by the clock's time now;
    // negative for a stamp ahead of the clock. Nanoseconds are within their second, as the kernel
    // gives them; an age within seconds of the end of the result's range, or beyond it, is given as
    // that end.
    static qint64 ageMs(const timespec& now, const timespec& stamp);

private:
    // The outcome of one look at the lock's place.
    // LookAgainAtOnce follows a change this copy made itself: no other copy has had a turn since.
    enum class Step { Held, Refused, WithoutLock, LookAgain, LookAgainAtOnce };
    // Whether a look holds the guard of the lock's place, or the folder cannot be locked at all,
    // or another copy kept it past the give-up time.
    enum class Guard { Held, Unavailable, Busy };

    Step lookGuarded();
    Guard takeGuard();
    bool passesOtherProgramsGuard();
    void letGoOfGuard();
    bool isGuarded() const { return guardFile >= 0; }
    // Where each look and act finds the lock file: by its name in the folder the guard holds, so
    // that a folder renamed meanwhile is not taken for another; by its path where there is no guard.
    int placeFolder() const;
    const char* placeName() const;
    bool isGuardInPlace() const;
    Step lookAtThePlaceAgain();
    Step lookOnce();
    Step holdCreated(int fd);
    Step lookAtExisting();
    Step judgeUnheld(int fd);
    Step heldByAnother(int fd);
    Step unreadable(int openError);
    Step judgeUnopened(const QString& cannotOpen);
    Step change(const std::function<Step()>& act);
    Step takeOver(int fd, const QString& whoLeftIt);
    Step makeAnew(int fd, const QString& computer, const QString& whoLeftIt);
    Step hold(int fd);
    Step refuse(const QString& who);
    Step refuseListedHolder(qint64 pid);
    Step refuseForOtherProgram(qint64 pid, const QByteArray& name);
    // Leaves the lock alone and lets the start go on; the problem names the file and the reason.
    Step goOnWithout(const QString& reason);
    qint64 lookingMs() const;
    bool hasGivenUp() const;
    bool withinGrace() const;
    // Whether fd is still the file at the lock's place: nobody removed or replaced it meanwhile.
    bool isInPlace(int fd) const;
    void release();

    QString path;
    QByteArray encodedPath;
    QByteArray encodedFolder;
    QByteArray encodedName;
    int heldFile = -1;
    // The lock's folder, open and file-locked while a look judges and changes the lock's place.
    int guardFile = -1;
    std::function<void()> beforeChange;
    QElapsedTimer looking;
    // The time of this copy's own changes of the lock's place, which does not count against its
    // give-up; and the change under way, if any.
    qint64 ownChangesMs = 0;
    QElapsedTimer changing;
    QString lockHolder;
    bool otherProgramHolds = false;
    QString lockProblem;
    QString lockNotice;
    QString folderKeptNotice;
    // The computer whose lock file this look removed, to be named in the notice.
    QString computerTakenOver;
};
