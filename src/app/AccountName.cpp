// AccountName: account and group names from the system's lists.
#include "AccountName.h"

#include "config/ConfigurationEncoding.h"

#include <QByteArray>

#include <vector>

#include <grp.h>
#include <pwd.h>

namespace {

constexpr size_t kEntryBytes = 16384;

QString shownName(const char* name)
{
    const QByteArray bytes(name);
    return ConfigurationEncoding::visibleExcerpt(bytes, true, bytes.size());
}

QString numberText(unsigned long number)
{
    return QStringLiteral("number %1").arg(number);
}

} // namespace

QString AccountName::ofUser(uid_t user)
{
    std::vector<char> buffer(kEntryBytes);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return numberText(user);
    return shownName(found->pw_name);
}

QString AccountName::ofGroup(gid_t group)
{
    std::vector<char> buffer(kEntryBytes);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return numberText(group);
    return shownName(found->gr_name);
}
