// HomeAccount: the account whose home folder the program's own files are in, and a thread's file
// access with that account's rights. A copy run as root with an account's home folder (a start
// through sudo that keeps HOME) uses its own files there only as that account could: the kernel
// itself judges every open, make, rename and removal with the account's file-system identity (its
// user, group and supplementary groups), so that a symbolic link the account placed leads none of
// root's writes to a file or folder the account cannot write, and whatever is made there is the
// account's. The account is the owner of the home folder. A copy run as any other account, or as
// root in a home folder of root's, uses its files with its own rights.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <sys/types.h>

#include <vector>

class HomeAccount
{
public:
    struct Owner
    {
        uid_t user = 0;
        gid_t group = 0;
    };

    // While it lives, the calling thread's file access is the home folder owner's where this copy
    // runs as root and the home folder is another account's; else it changes nothing. The
    // file-system identity is the thread's own, so no other thread is touched, and objects nest.
    explicit HomeAccount(const QString& home = QDir::homePath());
    ~HomeAccount();
    HomeAccount(const HomeAccount&) = delete;
    HomeAccount& operator=(const HomeAccount&) = delete;

    // Empty when files may be used now; else why the account's rights could not be taken ("the
    // rights of the account nobody, owner of the home folder /home/x, cannot be taken: Operation
    // not permitted"), and nothing is to be opened then, as the account might not.
    QString problem() const { return whyNot; }

    // The account whose rights the file system checks for this thread: the effective one, unless
    // it was set apart for file access alone.
    static uid_t fileSystemAccount();
    // Only root may give files to other accounts and change the modes of files it does not own.
    static bool runsAsRoot();
    // The owner of a folder, or root where it cannot be looked at.
    static Owner ownerOfFolder(const QByteArray& folder);
    // An account's name (what cannot be seen in it shown as <U+XXXX>), or "number N" where it has
    // none.
    static QString accountName(uid_t user);

private:
    struct Identity
    {
        uid_t user = 0;
        gid_t group = 0;
        std::vector<gid_t> groups;
    };

    static Identity identityOf(const Owner& owner);
    static Identity identityInForce();
    static int take(const Identity& identity);

    bool switched = false;
    Identity before;
    QString whyNot;
};
