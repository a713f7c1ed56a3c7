// RootStartCheck: the folders a copy run as root would keep files in, judged entry by entry on the
// way the kernel takes to them, and a refusal told without making, opening or reading anything there.
//
// Every entry on the way counts: a folder that another account owns, or may write in, lets that
// account put something else in the place of what comes after it. A symbolic link on the way is such
// an entry too, judged by its owner (its mode means nothing), and the way then goes on through its
// target, as the kernel's does; a ".." leads to the parent of where the way has got to after every
// link before it, never back over the name written before it. The sticky bit keeps other accounts
// from removing or renaming root's entries in a folder everyone may write in (the shared temporary
// folder), but not from making first an entry the program is about to make: the folder where the
// program's own entries are to be made (the home folder, a folder the environment names, or the last
// folder there is on the way to one that does not exist yet) may be written by no other account at
// all. Once every entry passes, no other account can change the way any more. A file system that
// shows every file with one owner (FAT or exFAT mounted with uid=) shows that owner for its folders
// too.
#include "RootStartCheck.h"

#include "AccountName.h"
#include "PlainText.h"
#include "config/ConfigurationEncoding.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyleFactory>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr int kRefusedExitCode = 1;
// As many symbolic links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// Beside the home folder, the program's log, Qt's settings and the font caches go where the first
// three name; temporary files, and Qt's runtime folder where XDG_RUNTIME_DIR is not set, where
// TMPDIR names.
const char* const kFolderVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};
// Where the box's Qt and the system libraries would make, open or read their files.
const char* const kBoxFolderVariables[] = {"HOME",          "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

enum class Hazard { None, OtherAccount, WritableByAll, WritableByGroup, WritableByAccessList };

struct Finding
{
    Hazard hazard = Hazard::None;
    QByteArray entry;
    struct stat status {};
};

// A folder the copy would keep files in as one form of the text the environment variable gives;
// shown is that text as it was given, made absolute. makesEntries: the program's own entries are
// made in it by names fixed beforehand.
struct Place
{
    QByteArray folder;
    QByteArray shown;
    const char* variable;
    bool makesEntries;
};

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A path as the kernel takes it: a relative one from the working folder, nothing tidied, so that a
// ".." stays where it is and later means the parent of where the way has then led.
QByteArray absolutePath(const QByteArray& path)
{
    return path.startsWith('/') ? path : joined(QFile::encodeName(QDir::currentPath()), path);
}

// The program's own files in the home folder and its temporary files are reached through Qt, which
// tidies the text of HOME and TMPDIR (a ".." takes away the name before it); the system libraries,
// and Qt for the other folders, take the text as it is. Both forms are judged wherever they differ.
void addPlace(std::vector<Place>& places, const QByteArray& named, const char* variable)
{
    // Temporary files get names nobody had, and Qt uses no runtime folder that is not root's, so the
    // temporary folder may be one shared with the sticky bit.
    const bool makesEntries = qstrcmp(variable, "TMPDIR") != 0;
    const QByteArray shown = absolutePath(named);
    places.push_back({shown, shown, variable, makesEntries});
    const QByteArray tidied = absolutePath(QFile::encodeName(QDir::cleanPath(QFile::decodeName(named))));
    if (tidied != shown)
        places.push_back({tidied, shown, variable, makesEntries});
}

std::vector<Place> placesOfFiles()
{
    std::vector<Place> places;
    const QByteArray home = qgetenv("HOME");
    // Without HOME, Qt takes the root folder for the home folder.
    addPlace(places, home.isEmpty() ? QByteArray("/") : home, "HOME");
    for (const char* variable : kFolderVariables) {
        const QByteArray named = qgetenv(variable);
        if (!named.isEmpty())
            addPlace(places, named, variable);
    }
    return places;
}

QList<QByteArray> namesOf(const QByteArray& path)
{
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    return names;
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
        .arg(named, shownPath(place.shown), reasonOf(found), account, asRoot);
}

// A fresh folder of root's own (mode 0700) in the temporary folder, or in /tmp where that is not
// root's to use; empty where neither is. mkdtemp makes it under a name nobody had, so a shared
// temporary folder with the sticky bit is fine.
QByteArray privateFolder()
{
    for (const QByteArray& temporary : {absolutePath(QFile::encodeName(QDir::tempPath())), QByteArray("/tmp")}) {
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

// Qt's own messages about the box would only bury the refusal's line; where Qt gives up on the box
// (it finds no platform to show it on), the box's process ends at once instead of aborting.
void quietBoxMessages(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        ::_exit(kRefusedExitCode);
}

// In the box's process: Qt and the system libraries keep whatever they make for it (settings,
// caches, the runtime folder, temporary files) in the private folder, which is also the working
// folder, so that nothing lands in a refused folder the copy was started in.
[[noreturn]] void showBoxAndEnd(int& argc, char** argv, const QString& refusal, const QByteArray& ownFolder,
                                pid_t refusedStart)
{
    // Where the refused start is ended from outside (a signal, its terminal closed), the box ends
    // with it rather than staying on by itself.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != refusedStart)
        ::_exit(kRefusedExitCode);
    for (const char* variable : kBoxFolderVariables)
        qputenv(variable, ownFolder);
    if (::chdir(ownFolder.constData()) != 0)
        ::_exit(kRefusedExitCode);
    qInstallMessageHandler(quietBoxMessages);
    {
        QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        PlainText::box(QMessageBox::Critical, nullptr, QStringLiteral("Ostrel2"), refusal);
    }
    std::fflush(nullptr);
    ::_exit(kRefusedExitCode);
}

void waitForEnd(pid_t process)
{
    while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

QString RootStartCheck::refusal()
{
    if (::geteuid() != 0)
        return QString();
    for (const Place& place : placesOfFiles()) {
        const Finding found = firstHazardOnTheWayTo(place.folder, place.makesEntries);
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
    // The box is shown by a process of its own: where Qt cannot show it (no display at all, no
    // platform plugin that works) and ends that process, this one still removes the private folder.
    const pid_t refusedStart = ::getpid();
    const pid_t box = ::fork();
    if (box == 0)
        showBoxAndEnd(argc, argv, refusal, ownFolder, refusedStart);
    if (box > 0)
        waitForEnd(box);
    QDir(QFile::decodeName(ownFolder)).removeRecursively();
    return kRefusedExitCode;
}
