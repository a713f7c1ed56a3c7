// RootStartCheck: the folders a copy run as root would keep files in, judged entry by entry as
// lstat shows the way to them, and a refusal told without making, opening or reading anything there.
//
// Every entry on the way counts: a folder that another account owns, or may write in, lets that
// account put something else in the place of what comes after it. A symbolic link on the way is such
// an entry too, judged by its owner (its mode means nothing), and the way then goes on through its
// target, as the kernel's does. The sticky bit keeps other accounts from removing or renaming root's
// entries in a folder everyone may write in (the shared temporary folder), but not from making first
// an entry the program is about to make: the folder where the program's own entries are to be made
// (the home folder, a folder the environment names, or the last folder there is on the way to one
// that does not exist yet) may be written by no other account at all. Once every entry passes, no
// other account can change the way any more. A file system that shows every file with one owner
// (FAT or exFAT mounted with uid=) shows that owner for its folders too.
#include "RootStartCheck.h"

#include "AccountName.h"
#include "PlainText.h"
#include "config/ConfigurationEncoding.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyleFactory>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int kRefusedExitCode = 1;
// As many symbolic links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// Beside the home folder, the program's log, Qt's settings and the font caches go where these name.
const char* const kFolderVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

enum class Hazard { None, OtherAccount, WritableByAll, WritableByGroup, WritableByAccessList };

struct Finding
{
    Hazard hazard = Hazard::None;
    QByteArray entry;
    struct stat status {};
};

// A folder the copy would keep files in, and the environment variable that names it.
struct Place
{
    QByteArray folder;
    const char* variable;
};

QByteArray absoluteFolder(const QString& folder)
{
    return QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}

std::vector<Place> placesOfFiles()
{
    std::vector<Place> places{{absoluteFolder(QDir::homePath()), "HOME"}};
    for (const char* variable : kFolderVariables) {
        const QString named = qEnvironmentVariable(variable);
        if (!named.isEmpty())
            places.push_back({absoluteFolder(named), variable});
    }
    return places;
}

QList<QByteArray> namesOf(const QByteArray& path)
{
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    return names;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray parentOf(const QByteArray& folder)
{
    const int slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

QByteArray linkTarget(const QByteArray& link)
{
    std::vector<char> target(PATH_MAX);
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    return length > 0 ? QByteArray(target.data(), static_cast<int>(length)) : QByteArray();
}

// Where an access list (ACL) is set, the group bits show its mask: accounts it names may write.
bool hasAccessList(const QByteArray& folder)
{
    return ::lgetxattr(folder.constData(), "system.posix_acl_access", nullptr, 0) > 0;
}

Hazard hazardOf(const QByteArray& path, const struct stat& status, bool makesEntries)
{
    if (status.st_uid != 0)
        return Hazard::OtherAccount;
    if (!S_ISDIR(status.st_mode) || ((status.st_mode & S_ISVTX) && !makesEntries))
        return Hazard::None;
    if (status.st_mode & S_IWOTH)
        return Hazard::WritableByAll;
    if (!(status.st_mode & S_IWGRP))
        return Hazard::None;
    if (status.st_gid != 0)
        return Hazard::WritableByGroup;
    return hasAccessList(path) ? Hazard::WritableByAccessList : Hazard::None;
}

Finding judged(const QByteArray& path, const struct stat& status, bool makesEntries)
{
    return Finding{hazardOf(path, status, makesEntries), path, status};
}

// The first entry on the way to folder, from the root down, that another account could change;
// a finding without hazard where there is none. makesEntries: entries are to be made by name in
// the folder itself (or in the last folder there is, where it does not exist yet).
Finding firstHazardOnTheWayTo(const QByteArray& folder, bool makesEntries)
{
    QByteArray at("/");
    struct stat status {};
    if (::lstat(at.constData(), &status) != 0)
        return Finding();
    Finding found = judged(at, status, false);
    QList<QByteArray> ahead = namesOf(folder);
    int links = 0;
    while (found.hazard == Hazard::None && !ahead.isEmpty()) {
        const QByteArray name = ahead.takeFirst();
        if (name == "." || name == "..") {
            if (name == "..")
                at = parentOf(at);
            continue;
        }
        const QByteArray next = joined(at, name);
        // What does not exist from here on is made by the program in the folder reached so far.
        if (::lstat(next.constData(), &status) != 0)
            break;
        found = judged(next, status, false);
        if (!S_ISLNK(status.st_mode)) {
            at = next;
            continue;
        }
        if (++links > kMaxLinks)
            break;
        const QByteArray target = linkTarget(next);
        if (target.startsWith('/'))
            at = "/";
        ahead = namesOf(target) + ahead;
    }
    if (found.hazard != Hazard::None || ::lstat(at.constData(), &status) != 0)
        return found;
    return judged(at, status, makesEntries);
}

QString shownPath(const QByteArray& path)
{
    return QDir::toNativeSeparators(QFile::decodeName(path));
}

QString entryWords(const Finding& found)
{
    const QString kind = S_ISLNK(found.status.st_mode)  ? QStringLiteral("the symbolic link")
                         : S_ISDIR(found.status.st_mode) ? QStringLiteral("the folder")
                                                         : QStringLiteral("the file");
    return kind + QLatin1Char(' ') + shownPath(found.entry);
}

QString reasonOf(const Finding& found)
{
    const QString owner = AccountName::ofUser(found.status.st_uid);
    const QString ofOwner = QStringLiteral("%1, of the account %2, may be written by ").arg(entryWords(found), owner);
    switch (found.hazard) {
    case Hazard::OtherAccount:
        return QStringLiteral("%1 belongs to the account %2").arg(entryWords(found), owner);
    case Hazard::WritableByAll:
        return ofOwner + QStringLiteral("every account");
    case Hazard::WritableByGroup:
        return ofOwner + QStringLiteral("the group ") + AccountName::ofGroup(found.status.st_gid);
    case Hazard::WritableByAccessList:
        return ofOwner + QStringLiteral("the accounts its access list names");
    case Hazard::None:
        break;
    }
    return QString();
}

QString refusalText(const Place& place, const Finding& found)
{
    const bool home = qstrcmp(place.variable, "HOME") == 0;
    const QString variable = QString::fromLatin1(place.variable);
    const QString named = home ? QStringLiteral("the home folder") : QStringLiteral("the folder %1 names").arg(variable);
    const QString account = found.hazard == Hazard::OtherAccount
                                ? QStringLiteral("the account ") + AccountName::ofUser(found.status.st_uid)
                                : QStringLiteral("the account whose folders these are");
    const QString asRoot =
        home ? QStringLiteral("as root with root's own home folder (sudo -H, or sudo without keeping HOME)")
             : QStringLiteral("as root with root's own home folder and %1 unset (sudo -H without keeping %1, or sudo "
                              "keeping neither HOME nor %1)")
                   .arg(variable);
    return QStringLiteral("Ostrel2 does not start as root with %1 %2: %3.\nStart it as %4, or %5.")
        .arg(named, shownPath(place.folder), reasonOf(found), account, asRoot);
}

// A fresh folder of root's own (mode 0700) in the temporary folder, or in /tmp where that is not
// root's to use; empty where neither is. mkdtemp makes it under a name nobody had, so a shared
// temporary folder with the sticky bit is fine.
QByteArray privateFolder()
{
    for (const QByteArray& temporary : {absoluteFolder(QDir::tempPath()), QByteArray("/tmp")}) {
        if (firstHazardOnTheWayTo(temporary, false).hazard != Hazard::None)
            continue;
        QByteArray folder = joined(temporary, "Ostrel2-refused-XXXXXX");
        if (::mkdtemp(folder.data()))
            return folder;
    }
    return QByteArray();
}

void writeToStandardError(const QString& text)
{
    const QByteArray line = ConfigurationEncoding::markedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                                .toLocal8Bit()
                            + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString RootStartCheck::refusal()
{
    if (::geteuid() != 0)
        return QString();
    for (const Place& place : placesOfFiles()) {
        const Finding found = firstHazardOnTheWayTo(place.folder, true);
        if (found.hazard != Hazard::None)
            return refusalText(place, found);
    }
    return QString();
}

int RootStartCheck::refuse(int& argc, char** argv, const QString& refusal)
{
    writeToStandardError(refusal);
    const QByteArray ownFolder = privateFolder();
    if (ownFolder.isEmpty())
        return kRefusedExitCode;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, ownFolder);
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        PlainText::box(QMessageBox::Critical, nullptr, QStringLiteral("Ostrel2"), refusal);
    }
    QDir(QFile::decodeName(ownFolder)).removeRecursively();
    return kRefusedExitCode;
}
