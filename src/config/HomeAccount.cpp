// The home folder's account, and taking its file-system identity for the calling thread.
#include "HomeAccount.h"

#include "ConfigurationEncoding.h"

#include <QFile>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kAccountEntryBytes = 16384;

// The C library's setgroups changes every thread of the process; the system call changes the
// calling thread alone, as setfsuid and setfsgid do.
int setThreadGroups(const std::vector<gid_t>& groups)
{
    return static_cast<int>(::syscall(SYS_setgroups, groups.size(), groups.data()));
}

// Asked to take an identity it may not, setfsuid and setfsgid change nothing and tell the one in
// force; where a sandbox forbids the call, the effective one counts.
gid_t fileSystemGroup()
{
    const int group = ::setfsgid(static_cast<gid_t>(-1));
    return group == -1 ? ::getegid() : static_cast<gid_t>(group);
}

} // namespace

HomeAccount::HomeAccount(const QString& home)
{
    if (!runsAsRoot())
        return;
    const Owner owner = ownerOfFolder(QFile::encodeName(home));
    if (owner.user == 0)
        return;
    before = identityInForce();
    const int error = take(identityOf(owner));
    if (error == 0) {
        switched = true;
        return;
    }
    take(before);
    whyNot = QStringLiteral("the rights of the account %1, owner of the home folder %2, cannot be taken: %3")
                 .arg(accountName(owner.user), QDir::toNativeSeparators(home),
                      QString::fromLocal8Bit(std::strerror(error)));
}

HomeAccount::~HomeAccount()
{
    if (switched)
        take(before);
}

uid_t HomeAccount::fileSystemAccount()
{
    const int account = ::setfsuid(static_cast<uid_t>(-1));
    return account == -1 ? ::geteuid() : static_cast<uid_t>(account);
}

bool HomeAccount::runsAsRoot()
{
    return fileSystemAccount() == 0;
}

HomeAccount::Owner HomeAccount::ownerOfFolder(const QByteArray& folder)
{
    struct stat status {};
    if (::stat(folder.constData(), &status) != 0)
        return Owner();
    return Owner{status.st_uid, status.st_gid};
}

QString HomeAccount::accountName(uid_t user)
{
    std::vector<char> buffer(kAccountEntryBytes);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return QStringLiteral("number %1").arg(user);
    const QByteArray name(found->pw_name);
    return ConfigurationEncoding::visibleExcerpt(name, true, name.size());
}

// The identity the account's own copy would run with: its group and the groups it belongs to, as
// the account database lists them; an account it does not list has the folder's group alone.
HomeAccount::Identity HomeAccount::identityOf(const Owner& owner)
{
    Identity identity{owner.user, owner.group, {owner.group}};
    std::vector<char> buffer(kAccountEntryBytes);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(owner.user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return identity;
    identity.group = found->pw_gid;
    int count = 32;
    std::vector<gid_t> groups;
    do {
        groups.resize(static_cast<size_t>(count));
    } while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) == -1
             && static_cast<size_t>(count) > groups.size());
    groups.resize(static_cast<size_t>(std::max(count, 0)));
    identity.groups = groups.empty() ? std::vector<gid_t>{found->pw_gid} : groups;
    return identity;
}

HomeAccount::Identity HomeAccount::identityInForce()
{
    Identity identity{fileSystemAccount(), fileSystemGroup(), {}};
    const int count = ::getgroups(0, nullptr);
    identity.groups.resize(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        identity.groups.resize(static_cast<size_t>(std::max(::getgroups(count, identity.groups.data()), 0)));
    return identity;
}

// Groups first and the user last, so that the file-system rights of root last until the user is
// set; taken back in the same order. 0, or the error that kept the identity from being taken.
int HomeAccount::take(const Identity& identity)
{
    if (setThreadGroups(identity.groups) != 0)
        return errno;
    ::setfsgid(identity.group);
    if (fileSystemGroup() != identity.group)
        return EPERM;
    ::setfsuid(identity.user);
    if (fileSystemAccount() != identity.user)
        return EPERM;
    return 0;
}
