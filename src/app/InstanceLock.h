// InstanceLock: the per-user lock that keeps a second copy of the program from starting while one
// runs, since every start deletes the live configuration and truncates the log file.
#pragma once

#include <QString>

#include <sys/types.h>

class InstanceLock
{
public:
    // Who keeps a start from going on, as acquire() found it.
    enum class Refusal {
        None,
        // A copy of the program: the lock file names the process the kernel lists as its holder,
        // or a process on another computer, whose holders cannot be seen from here.
        RunningCopy,
        // A process of this computer that the lock file does not name.
        OtherProgram,
        // A process this copy cannot see (one in a sandbox of its own, say).
        UnseenHolder,
        // Another account's lock file.
        OtherAccountsFile
    };

    explicit InstanceLock(const QString& path = defaultPath());
    // Lets go of the lock and empties the lock file, which stays where it is.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock: the file lock (flock) of the lock file, tried once and kept while the
    // program runs; that file lock alone decides. The file (and its folder) is made where there is
    // none, and never removed or replaced; it is held only as a file of the account that runs this
    // copy, made private to it (mode 0600, where its file system keeps modes), and whatever a file
    // nobody holds says, it is then written over with this copy's name. False when another process
    // holds it, or when the file is another account's (refusal() says which); on a file system that
    // shows every file with one owner, whoever made it, no file is taken for another account's. True
    // also where no lock can be kept at its place (a folder that cannot be written, a file system
    // without file locks, something other than a regular file there, a file with a second name): the
    // start goes on without it, and problem() says why.
    bool acquire();
    Refusal refusal() const { return refused; }
    // After a refusal: the holder ("process <pid> on <computer>", "process <pid> (<name>)", ...),
    // or the account that owns another account's lock file.
    QString holder() const { return lockHolder; }
    // Why the lock could not be taken when acquire() let the start go on without it; else empty.
    // Names the lock file.
    QString problem() const { return lockProblem; }
    // After acquire() took a lock file left by a copy on another computer, whose file lock cannot
    // be seen from here (a shared home folder whose locks reach one computer only): names that
    // computer and asks the user to close one copy if it still runs there. Else empty.
    QString takeOverNotice() const { return lockNotice; }
    QString filePath() const { return path; }

    // "Ostrel2.lock" beside the live configuration, in the folder "Ostrel2" of the home folder.
    static QString defaultPath();

private:
    enum class Opened { File, Refused, WithoutLock };

    Opened open(int& fd);
    Opened openExisting(int& fd);
    Opened keepRegularFile(int& fd);
    Opened keepHoldable(int& fd);
    QString whyNotHoldable(int fd) const;
    void hold(int fd);
    void refuseHeld(int fd);
    void nameHolder(int fd, int watch);
    void refuse(Refusal refusal, const QString& holder);
    void refuseOtherAccountsFile(uid_t owner);
    // Leaves the lock alone and lets the start go on; the problem names the file and the reason.
    Opened goOnWithout(const QString& reason);

    QString path;
    QByteArray encodedPath;
    int heldFile = -1;
    Refusal refused = Refusal::None;
    QString lockHolder;
    QString lockProblem;
    QString lockNotice;
};
