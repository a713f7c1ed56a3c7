// AccountName: account and group names from the system's lists.
#include "AccountName.h"

#include "config/ConfigurationEncoding.h"

#include <QByteArray>

#include <vector>

#include <grp.h>
#include <pwd.h>

namespace {

constexpr size_t kEntryBytes = 16384;

// The name the system lists for id (an account or a group, as lookup finds it), or its number.
template <typename Entry, typename Id>
QString nameOf(Id id, int (*lookup)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name)
{
    std::vector<char> buffer(kEntryBytes);
    Entry entry {};
    Entry* found = nullptr;
    if (lookup(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return QStringLiteral("number %1").arg(id);
    const QByteArray bytes(found->*name);
    return ConfigurationEncoding::visibleExcerpt(bytes, true, bytes.size());
}

} // namespace

QString AccountName::ofUser(uid_t user)
{
    return nameOf(user, &::getpwuid_r, &passwd::pw_name);
}

QString AccountName::ofGroup(gid_t groupId)
{
    return nameOf(groupId, &::getgrgid_r, &group::gr_name);
}
