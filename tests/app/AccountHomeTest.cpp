// The program in an account's home folder. The real program, started as root in a process of its
// own with the environment sudo keeps, runs only with a home folder and folders for data,
// configuration and cache of root's own: with an account's home, a home below a folder of the
// account, a folder the environment names in one, a link the account placed on the way, a ".." up
// out of a link into the account's tree, a folder other accounts may write in, or a folder on a
// file system mounted with uid= of the account, it shows one box and one line on the standard error
// output naming the folder and its owner, and leaves everything there as it was (nothing made,
// changed or read), also with its temporary or runtime folder there, and with no display at all
// (the line alone then); with folders of root's own it starts. A copy run as the account itself
// follows its own links, and a log with a second name is replaced by a new file of its mode and owner.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "EnvironmentChange.h"
#include "FileIdentity.h"
#include "OneOwnerFolder.h"
#include "OrdinaryFileAccess.h"
#include "SecondName.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = OrdinaryFileAccess::kNobody;
// An account that has no name on this computer.
constexpr uid_t kUnlisted = 4242;
constexpr int kFirstGenerationType = 100;
const QString kFirstGenerationArgument = QStringLiteral("nodra/usb?link_num=4");
const QString kSerial = QStringLiteral("42");
// The remembered default configuration: a file that is gone, to be loaded at the start, so that the
// start rewrites the marker to say it is not to be loaded any more.
const QByteArray kMarkerText = "/nowhere/gone.oconf\r\n1\r\n";
// The line BoxWatchPlugin writes for a critical box of the program's title.
const QString kCriticalBox = QStringLiteral("box: %1|Ostrel2|").arg(QMessageBox::Critical);

// What a file or folder is, as lstat sees it.
struct Status
{
    bool exists = false;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;

    static Status of(const QString& path)
    {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return Status();
        return Status{true, status.st_ino, status.st_uid, status.st_mode & 07777};
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool giveTo(const QString& path, uid_t owner, mode_t mode, gid_t group)
{
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

bool giveTo(const QString& path, uid_t owner, mode_t mode)
{
    return giveTo(path, owner, mode, owner);
}

// Every name in a folder and below it, links not followed.
QStringList everythingIn(const QString& folder)
{
    QStringList found;
    QDirIterator names(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (names.hasNext())
        found << names.next();
    found.sort();
    return found;
}

// A folder and everything below it as lstat shows each entry (owner, group, mode, size, names,
// inode, the times of its last change), where each link leads, and when each regular file was last
// read, which reading it moves; but for what is in leftOut, which is left out with it.
QStringList listing(const QString& folder, const QString& leftOut = QString())
{
    QStringList lines;
    for (const QString& path : QStringList{folder} + everythingIn(folder)) {
        if (!leftOut.isEmpty() && (path == leftOut || path.startsWith(leftOut + QLatin1Char('/'))))
            continue;
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        const bool regular = S_ISREG(status.st_mode);
        lines << QStringLiteral("%1 %2:%3 %4 %5 n%6 i%7 m%8.%9 c%10.%11 a%12 %13")
                     .arg(path)
                     .arg(status.st_uid)
                     .arg(status.st_gid)
                     .arg(status.st_mode, 0, 8)
                     .arg(status.st_size)
                     .arg(status.st_nlink)
                     .arg(status.st_ino)
                     .arg(status.st_mtim.tv_sec)
                     .arg(status.st_mtim.tv_nsec)
                     .arg(status.st_ctim.tv_sec)
                     .arg(status.st_ctim.tv_nsec)
                     .arg(regular ? status.st_atim.tv_sec : 0)
                     .arg(S_ISLNK(status.st_mode) ? QFile::symLinkTarget(path) : QString());
    }
    return lines;
}

// Puts the time of last reading of every regular file below folder two days back, so that a read
// moves it on any file system that keeps it.
bool makeEveryFileUnreadForDays(const QString& folder)
{
    bool set = true;
    for (const QString& path : everythingIn(folder)) {
        if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            continue;
        timespec times[2] {};
        times[0].tv_sec = std::time(nullptr) - 2 * 24 * 3600;
        times[1].tv_nsec = UTIME_OMIT;
        set = set && ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return set;
}

// The folders the starts as root are given, in a temporary folder {top} of root's:
//   account/    the home folder of the account nobody as it left it: links .config and Ostrel2 to
//               root's folders and .fOInfo to root's file, deep to its own .local/share, its own
//               .cOInfo and log, an empty .cache; and below/, a folder of root's in it
//   roots/      root's folders config/ and folder/ and root's file, which the account's links name
//   roothome/   a fresh home folder of root's
//   shared/     root's, every account may write in it; team/ root's, the group nogroup may write in
//               it, with home/ of root's in it; sticky/ root's, every account may write in it, with
//               the sticky bit, and home/ of root's in it
//   links/      root's, with root's links home (to roothome/), accounts (to ../account) and toroots
//               (to roots/config/), and a link placed (to roothome/) that is the account's
//   unlisted/   a folder of the account number 4242, which has no name
//   listed/     root's, with an access list (ACL) that lets the account nobody write in it, where the
//               file system keeps one; home/ of root's in it
class StartPlaces
{
public:
    StartPlaces()
    {
        made = giveTo(top.path(), 0, 0755) && folder("roots", 0, 0755) && folder("roots/config", 0, 0755)
               && folder("roots/folder", 0, 0755) && file("roots/file", 0) && folder("account", kNobody, 0755)
               && link("account/.config", at("roots/config"), kNobody)
               && link("account/Ostrel2", at("roots/folder"), kNobody)
               && link("account/.fOInfo", at("roots/file"), kNobody)
               && link("account/deep", at("account/.local/share"), kNobody) && file("account/.cOInfo", kNobody)
               && folder("account/.local", kNobody, 0755) && folder("account/.local/share", kNobody, 0755)
               && folder("account/.local/share/Ostrel2", kNobody, 0755)
               && file("account/.local/share/Ostrel2/OT2Log.txt", kNobody) && folder("account/.cache", kNobody, 0755)
               && folder("account/below", 0, 0755) && folder("roothome", 0, 0755) && folder("shared", 0, 0777)
               && folder("team", 0, 0775, kNobody) && folder("team/home", 0, 0755) && folder("sticky", 0, 01777)
               && folder("sticky/home", 0, 0755) && folder("links", 0, 0755)
               && link("links/home", at("roothome"), 0) && link("links/accounts", QStringLiteral("../account"), 0)
               && link("links/toroots", at("roots/config"), 0) && link("links/placed", at("roothome"), kNobody)
               && folder("unlisted", kUnlisted, 0755)
               && folder("listed", 0, 0755) && folder("listed/home", 0, 0755)
               && makeEveryFileUnreadForDays(top.path());
        accessListMade = made && letWrite(at("listed"), kNobody);
    }

    bool isMade() const { return made; }
    bool hasAccessList() const { return accessListMade; }
    QString path() const { return top.path(); }

private:
    QString at(const char* name) const { return top.filePath(QString::fromLatin1(name)); }

    bool folder(const char* name, uid_t owner, mode_t mode, gid_t group = 0) const
    {
        return QDir().mkpath(at(name)) && giveTo(at(name), owner, mode, owner == 0 ? group : owner);
    }
    bool file(const char* name, uid_t owner) const { return writeAll(at(name), kMarkerText) && giveTo(at(name), owner, 0644); }
    bool link(const char* name, const QString& target, uid_t owner) const
    {
        const QByteArray encoded = QFile::encodeName(at(name));
        return ::symlink(QFile::encodeName(target).constData(), encoded.constData()) == 0
               && ::lchown(encoded.constData(), owner, owner) == 0;
    }

    // An access list that lets account read, write and search the folder beside its owner: the
    // kernel's form of it (version 2, then tag, rights and account of each entry), with the mask
    // that the group bits then show.
    static bool letWrite(const QString& folder, uid_t account)
    {
        struct Entry
        {
            quint16 tag;
            quint16 rights;
            quint32 id;
        };
        constexpr quint32 kNoId = 0xffffffff;
        const quint32 version = 2;
        const Entry entries[] = {{0x01, 7, kNoId}, {0x02, 7, account}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}};
        const QByteArray list = QByteArray(reinterpret_cast<const char*>(&version), sizeof version)
                                + QByteArray(reinterpret_cast<const char*>(entries), sizeof entries);
        return ::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_access", list.constData(),
                          static_cast<size_t>(list.size()), 0)
               == 0;
    }

    QTemporaryDir top;
    bool made = false;
    bool accessListMade = false;
};

// A folder on a FAT file system mounted with uid= of the account nobody, with what its copies would
// have left there.
std::unique_ptr<OneOwnerFolder> accountsFatFolder()
{
    auto fat = std::make_unique<OneOwnerFolder>(kNobody);
    if (fat->isMounted()) {
        QDir().mkpath(fat->path() + QStringLiteral("/Ostrel2"));
        writeAll(fat->path() + QStringLiteral("/.cOInfo"), kMarkerText);
        makeEveryFileUnreadForDays(fat->path());
    }
    return fat;
}

// The environment sudo leaves a program it starts as root (it resets the rest), with the variables
// given kept ("NAME=value"), and what the test needs: the platform, BoxWatchPlugin, the simulated
// boards' settings. "NAME=" leaves NAME out, the platform included.
QProcessEnvironment sudoEnvironment(const QStringList& variables)
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment kept;
    for (const char* name : {"PATH", "TERM", "LANG", "LC_ALL", "LD_LIBRARY_PATH", "UBSAN_OPTIONS", "OSTREL2_SHOTS_DIR"}) {
        if (system.contains(QLatin1String(name)))
            kept.insert(QLatin1String(name), system.value(QLatin1String(name)));
    }
    // In an address-sanitizer build, the offscreen platform's screen, which Qt leaves to the end of
    // the program, would count as a leak and end the program with a failure (the test programs
    // leave it out by a suppression of their own).
    kept.insert(QStringLiteral("ASAN_OPTIONS"),
                system.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    kept.insert(QStringLiteral("USER"), QStringLiteral("root"));
    kept.insert(QStringLiteral("LOGNAME"), QStringLiteral("root"));
    kept.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    kept.insert(QStringLiteral("SUDO_USER"), QStringLiteral("nobody"));
    kept.insert(QStringLiteral("SUDO_UID"), QString::number(kNobody));
    kept.insert(QStringLiteral("SUDO_GID"), QString::number(kNobody));
    kept.insert(QStringLiteral("SUDO_COMMAND"), QStringLiteral(OSTREL2_PROGRAM));
    kept.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kept.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(OSTREL2_TEST_PLUGINS));
    kept.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("ostrel2boxwatch"));
    kept.insert(QStringLiteral("NODRA_SIM_CONFIG"), QString());
    for (const QString& variable : variables) {
        const int equals = variable.indexOf(QLatin1Char('='));
        const QString name = variable.left(equals);
        const QString value = variable.mid(equals + 1);
        if (value.isEmpty())
            kept.remove(name);
        else
            kept.insert(name, value);
    }
    return kept;
}

// The real program run to its end: what BoxWatchPlugin saw it show ("box: ...", "window: ...") and
// the folders it named with each box, the lines of its standard error output, and its exit code (-1
// where it did not end by itself).
struct ProgramRun
{
    int exitCode = -1;
    QStringList shown;
    QStringList folders;
    QStringList errors;

    static ProgramRun of(const QProcessEnvironment& environment)
    {
        ProgramRun run;
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QStringLiteral("/"));
        program.start(QStringLiteral(OSTREL2_PROGRAM), QStringList());
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished();
            return run;
        }
        if (program.exitStatus() == QProcess::NormalExit)
            run.exitCode = program.exitCode();
        for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("box: ")) || line.startsWith(QLatin1String("window: ")))
                run.shown << line;
            else if (line.startsWith(QLatin1String("folders: ")))
                run.folders << line.mid(QStringLiteral("folders: ").size());
        }
        run.errors = QString::fromLocal8Bit(program.readAllStandardError()).split(QLatin1Char('\n'));
        return run;
    }
};

// A home folder of the account "nobody" (with the folders of the program's own files made by it),
// root's folder of files and folders beside it (none of which the account may write), and a folder
// of the account's own outside the home folder. HOME and the data folder name the home folder while
// the object lives.
class AccountsHome
{
public:
    AccountsHome()
        : home(top.filePath(QStringLiteral("home")))
        , roots(top.filePath(QStringLiteral("root")))
        , accounts(top.filePath(QStringLiteral("account")))
        , homeChange("HOME", QFile::encodeName(home))
        , dataChange("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")))
    {
        made = giveTo(top.path(), 0, 0755);
        for (const QString& folder : {home, home + QStringLiteral("/Ostrel2"), home + QStringLiteral("/.local"),
                                      home + QStringLiteral("/.local/share")})
            made = made && QDir().mkpath(folder) && giveTo(folder, kNobody, 0755);
        for (const QString& folder : {roots, roots + QStringLiteral("/folder")})
            made = made && QDir().mkpath(folder) && giveTo(folder, 0, 0755);
        made = made && QDir().mkpath(accounts) && giveTo(accounts, kNobody, 0755);
        for (const QString& name : {QStringLiteral("file"), QStringLiteral("folder/Ostrel2_Config.oconf"),
                                    QStringLiteral("folder/OT2Log.txt")})
            made = made && writeAll(rootsPath(name), kMarkerText) && giveTo(rootsPath(name), 0, 0644);
        made = made && writeAll(accountsFile(), kMarkerText) && giveTo(accountsFile(), kNobody, 0644);
        rootsBefore = everythingIn(roots);
        for (const QString& path : rootsBefore)
            statusBefore << Status::of(path);
    }

    bool isMade() const { return made; }
    QString homePath(const QString& name) const { return home + QLatin1Char('/') + name; }
    QString rootsPath(const QString& name) const { return roots + QLatin1Char('/') + name; }
    QString accountsFile() const { return accounts + QStringLiteral("/file"); }

    // A link the account places at name in its home folder, to target.
    bool placeLink(const QString& name, const QString& target) const
    {
        const QString at = homePath(name);
        QFile::remove(at);
        const QByteArray encoded = QFile::encodeName(at);
        return ::symlink(QFile::encodeName(target).constData(), encoded.constData()) == 0
               && ::lchown(encoded.constData(), kNobody, kNobody) == 0;
    }

    void verifyRootsUntouched() const
    {
        QCOMPARE(everythingIn(roots), rootsBefore);
        for (int i = 0; i < rootsBefore.size(); ++i) {
            const Status now = Status::of(rootsBefore.at(i));
            QCOMPARE(now.inode, statusBefore.at(i).inode);
            QCOMPARE(now.owner, statusBefore.at(i).owner);
            QCOMPARE(now.mode, statusBefore.at(i).mode);
            if (QFileInfo(rootsBefore.at(i)).isFile())
                QCOMPARE(readAll(rootsBefore.at(i)), kMarkerText);
        }
    }

    void verifyEverythingInTheHomeIsTheAccounts() const
    {
        for (const QString& path : everythingIn(home))
            QVERIFY2(Status::of(path).owner == kNobody, qPrintable(path + QStringLiteral(" is not the account's")));
    }

private:
    QTemporaryDir top;
    QString home;
    QString roots;
    QString accounts;
    EnvironmentChange homeChange;
    EnvironmentChange dataChange;
    QStringList rootsBefore;
    QList<Status> statusBefore;
    bool made = false;
};

QStringList okAnswers(int boxes)
{
    QStringList answers;
    for (int i = 0; i < boxes; ++i)
        answers << QStringLiteral("OK");
    return answers;
}

// The simulated boards as at power-on, with the first-generation board of serial 42 among them.
void defineBoard()
{
    QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
    const QByteArray url = QByteArray("kel1://") + kFirstGenerationArgument.toUtf8();
    QCOMPARE(nodraSimDefineBoard(url.constData(), "Serial=" + kSerial.toUtf8()), NODRA_OK);
}

// Starts the real window, connects the first-generation board of serial 42, runs it once (which
// keeps the board's last configuration) and closes the window, answering every box with OK.
void startConnectRunAndClose()
{
    defineBoard();
    BoxClicker boxes(okAnswers(8));
    auto window = std::make_unique<Ostrel2>();
    window->resetSettleMs = 0;
    window->healthSettleMs = 0;
    QVERIFY(window->openDevice(kFirstGenerationType, kFirstGenerationArgument, QString(), false) != -1);
    window->startAcquisition();
    QVERIFY(window->runInProgress());
    window->stopAcquisition();
    QVERIFY(QTest::qWaitFor([&window] { return !window->buildThread && !window->runInProgress(); }, 10000));
    window.reset();
}

QString groupName(gid_t group)
{
    const struct group* found = ::getgrgid(group);
    return found ? QString::fromLocal8Bit(found->gr_name) : QStringLiteral("number %1").arg(group);
}

} // namespace

class AccountHomeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }
    void cleanup() { nodraSimResetRegistry(); }

    void aCopyRunAsRootStartsOnlyInAHomeOfRootsOwn_data()
    {
        // What the start is given beside sudo's environment, "NAME=value": HOME and the folders for
        // data, configuration and cache, the platform ("QT_QPA_PLATFORM=" for none), the temporary
        // and runtime folders (without TMPDIR, /tmp with the sticky bit). {top}: the folder of
        // StartPlaces; {fat}: accountsFatFolder; {tmp}: a fresh temporary folder of root's.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("refusal"); // the box's text; empty where the copy starts
        const QString start = QStringLiteral("Ostrel2 does not start as root with ");
        const QString asTheAccount = QStringLiteral(".\nStart it as the account nobody, ");
        const QString asItsAccount = QStringLiteral(".\nStart it as the account whose folders these are, ");
        const QString withRootsHome =
            QStringLiteral("or as root with root's own home folder (sudo -H, or sudo without keeping HOME).");
        const auto withoutVariable = [](const QString& variable) {
            return QStringLiteral("or as root with root's own home folder and %1 unset (sudo -H without keeping %1, "
                                  "or sudo keeping neither HOME nor %1).")
                .arg(variable);
        };
        const QString accountsFolder = QStringLiteral("the folder {top}/account belongs to the account nobody");
        const QString accountsHome =
            start + "the home folder {top}/account: " + accountsFolder + asTheAccount + withRootsHome;
        const QString none;

        QTest::newRow("the account's home kept by sudo") << QStringList{"HOME={top}/account"} << accountsHome;
        QTest::newRow("a home below a folder of the account")
            << QStringList{"HOME={top}/account/below"}
            << start + "the home folder {top}/account/below: " + accountsFolder + asTheAccount + withRootsHome;
        QTest::newRow("XDG_DATA_HOME in a folder of the account")
            << QStringList{"HOME={top}/roothome", "XDG_DATA_HOME={top}/account/.local/share"}
            << start + "the folder XDG_DATA_HOME names {top}/account/.local/share: " + accountsFolder + asTheAccount
                   + withoutVariable("XDG_DATA_HOME");
        QTest::newRow("XDG_DATA_HOME up out of the account's link")
            << QStringList{"HOME={top}/roothome", "XDG_DATA_HOME={top}/account/deep/../../roothome"}
            << start + "the folder XDG_DATA_HOME names {top}/account/deep/../../roothome: " + accountsFolder
                   + asTheAccount + withoutVariable("XDG_DATA_HOME");
        QTest::newRow("a home Qt takes for the account's, up out of root's link")
            << QStringList{"HOME={top}/links/toroots/../accounts"}
            << start + "the home folder {top}/links/toroots/../accounts: " + accountsFolder + asTheAccount
                   + withRootsHome;
        QTest::newRow("a folder mounted with uid= of the account")
            << QStringList{"HOME={fat}"}
            << start + "the home folder {fat}: the folder {fat} belongs to the account nobody" + asTheAccount
                   + withRootsHome;
        QTest::newRow("XDG_CONFIG_HOME a link the account placed in root's folder")
            << QStringList{"HOME={top}/roothome", "XDG_CONFIG_HOME={top}/links/placed"}
            << start + "the folder XDG_CONFIG_HOME names {top}/links/placed: the symbolic link {top}/links/placed "
                       "belongs to the account nobody"
                   + asTheAccount + withoutVariable("XDG_CONFIG_HOME");
        QTest::newRow("a home through root's link to the account's home")
            << QStringList{"HOME={top}/links/accounts"}
            << start + "the home folder {top}/links/accounts: " + accountsFolder + asTheAccount + withRootsHome;
        QTest::newRow("TMPDIR in a folder of the account")
            << QStringList{"HOME={top}/roothome", "TMPDIR={top}/account"}
            << start + "the folder TMPDIR names {top}/account: " + accountsFolder + asTheAccount
                   + withoutVariable("TMPDIR");
        QTest::newRow("a home of an account without a name")
            << QStringList{"HOME={top}/unlisted"}
            << start + "the home folder {top}/unlisted: the folder {top}/unlisted belongs to the account number "
                       "4242.\nStart it as the account number 4242, "
                   + withRootsHome;
        QTest::newRow("XDG_CACHE_HOME in a folder every account may write in")
            << QStringList{"HOME={top}/roothome", "XDG_CACHE_HOME={top}/shared/cache"}
            << start + "the folder XDG_CACHE_HOME names {top}/shared/cache: the folder {top}/shared, of the account "
                       "root, may be written by every account"
                   + asItsAccount + withoutVariable("XDG_CACHE_HOME");
        QTest::newRow("a home in a folder another group may write in")
            << QStringList{"HOME={top}/team/home"}
            << start + "the home folder {top}/team/home: the folder {top}/team, of the account root, may be written "
                       "by the group "
                   + groupName(kNobody) + asItsAccount + withRootsHome;
        QTest::newRow("a home in a folder whose access list lets the account write")
            << QStringList{"HOME={top}/listed/home"}
            << start + "the home folder {top}/listed/home: the folder {top}/listed, of the account root, may be "
                       "written by the accounts its access list names"
                   + asItsAccount + withRootsHome;
        QTest::newRow("a home every account may write in, with the sticky bit")
            << QStringList{"HOME={top}/sticky"}
            << start + "the home folder {top}/sticky: the folder {top}/sticky, of the account root, may be written "
                       "by every account"
                   + asItsAccount + withRootsHome;
        QTest::newRow("a home yet to be made in a folder with the sticky bit")
            << QStringList{"HOME={top}/sticky/new"}
            << start + "the home folder {top}/sticky/new: the folder {top}/sticky, of the account root, may be "
                       "written by every account"
                   + asItsAccount + withRootsHome;
        QTest::newRow("no platform named, and no display")
            << QStringList{"HOME={top}/account", "QT_QPA_PLATFORM=", "TMPDIR={tmp}"} << accountsHome;
        QTest::newRow("the X11 platform, and no display")
            << QStringList{"HOME={top}/account", "QT_QPA_PLATFORM=xcb", "TMPDIR={tmp}"} << accountsHome;
        QTest::newRow("a platform there is no plugin for")
            << QStringList{"HOME={top}/account", "QT_QPA_PLATFORM=nowhere", "TMPDIR={tmp}"} << accountsHome;
        QTest::newRow("the temporary folder in the refused home")
            << QStringList{"HOME={top}/account", "TMPDIR={top}/account"} << accountsHome;
        QTest::newRow("the runtime folder in the refused home")
            << QStringList{"HOME={top}/account", "XDG_RUNTIME_DIR={top}/account/below"} << accountsHome;

        QTest::newRow("a fresh home of root's own") << QStringList{"HOME={top}/roothome"} << none;
        QTest::newRow("root's home in a folder with the sticky bit") << QStringList{"HOME={top}/sticky/home"} << none;
        QTest::newRow("root's home through root's link") << QStringList{"HOME={top}/links/home"} << none;
        QTest::newRow("root's own temporary folder") << QStringList{"HOME={top}/roothome", "TMPDIR={tmp}"} << none;
        QTest::newRow("root's own folders for data, configuration and cache")
            << QStringList{"HOME={top}/roothome", "XDG_DATA_HOME={top}/roothome/data",
                           "XDG_CONFIG_HOME={top}/roothome/config", "XDG_CACHE_HOME={top}/roothome/cache"}
            << none;
    }

    // The account's links, files and folders, root's files they name, and the folders above are
    // compared before and after as lstat shows them: a refused start makes, changes and reads
    // nothing there (no lock file, no log, no settings, caches or runtime folder of Qt), leaves
    // nothing in the temporary folder, shows its box where a platform can and ends with its line
    // and exit code 1 also where none can; a start changes nothing outside its home folder.
    void aCopyRunAsRootStartsOnlyInAHomeOfRootsOwn()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, refusal);
        if (::geteuid() != 0)
            QSKIP("only root can start as root in another account's home folder");
        const StartPlaces places;
        QVERIFY(places.isMade());
        if (environment.contains(QStringLiteral("HOME={top}/listed/home")) && !places.hasAccessList())
            QSKIP("the file system here keeps no access lists");
        std::unique_ptr<OneOwnerFolder> fat;
        if (environment.contains(QStringLiteral("HOME={fat}"))) {
            fat = accountsFatFolder();
            if (!fat->isMounted())
                QSKIP(qPrintable(fat->whyNotMounted()));
        }
        const QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const auto placed = [&](QString text) {
            text.replace(QStringLiteral("{top}"), places.path()).replace(QStringLiteral("{tmp}"), temporary.path());
            return fat ? text.replace(QStringLiteral("{fat}"), fat->path()) : text;
        };
        for (QString& variable : environment)
            variable = placed(variable);
        refusal = placed(refusal);
        const QProcessEnvironment started = sudoEnvironment(environment);
        const QString home = started.value(QStringLiteral("HOME"));
        const bool starts = refusal.isEmpty();
        const QString ownHome = starts ? QFileInfo(home).canonicalFilePath() : QString();
        const QStringList before = listing(places.path(), ownHome) + (fat ? listing(fat->path()) : QStringList());

        const ProgramRun run = ProgramRun::of(started);

        const QStringList after = listing(places.path(), ownHome) + (fat ? listing(fat->path()) : QStringList());
        QCOMPARE(after, before);
        if (starts) {
            QCOMPARE(run.shown, QStringList{QStringLiteral("window: Ostrel2")});
            QCOMPARE(run.exitCode, 0);
            const Status lock = Status::of(ownHome + QStringLiteral("/Ostrel2/Ostrel2.lock"));
            QVERIFY(lock.exists);
            QCOMPARE(lock.owner, uid_t(0));
            return;
        }
        QVERIFY2(run.errors.contains(QString(refusal).replace(QLatin1Char('\n'), QLatin1Char(' '))),
                 qPrintable(run.errors.join(QLatin1Char('\n'))));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(everythingIn(temporary.path()), QStringList());
        if (started.value(QStringLiteral("QT_QPA_PLATFORM")) != QLatin1String("offscreen")) {
            QCOMPARE(run.shown, QStringList());
            return;
        }
        QCOMPARE(run.shown, QStringList{kCriticalBox + QString(refusal).replace(QLatin1Char('\n'), QStringLiteral("\\n"))});
        // The box's Qt kept its files in one private folder of root's, gone since (in /tmp: sudo keeps
        // no TMPDIR, and one in the refused home is not used).
        QCOMPARE(run.folders.size(), 1);
        const QStringList boxFolders = run.folders.first().split(QLatin1Char('|'));
        QCOMPARE(boxFolders.size(), 7);
        QCOMPARE(boxFolders.count(boxFolders.first()), 7);
        QVERIFY2(boxFolders.first().startsWith(QStringLiteral("/tmp/Ostrel2-refused-")),
                 qPrintable(boxFolders.first()));
        QVERIFY(!QFileInfo::exists(boxFolders.first()));
    }

    // A copy run as the account itself follows a link it placed at an own file of its home folder
    // to a file of its own, and leaves root's files alone.
    void aCopyRunAsTheAccountFollowsItsOwnLinks()
    {
        if (::geteuid() != 0)
            QSKIP("only root can make a home folder of another account");
        const AccountsHome place;
        QVERIFY(place.isMade());
        QVERIFY(place.placeLink(QStringLiteral(".fOInfo"), place.accountsFile()));
        const Status accountsBefore = Status::of(place.accountsFile());
        {
            const OrdinaryFileAccess asAccount;
            startConnectRunAndClose();
        }
        place.verifyRootsUntouched();
        place.verifyEverythingInTheHomeIsTheAccounts();
        const Status accountsAfter = Status::of(place.accountsFile());
        QCOMPARE(accountsAfter.owner, kNobody);
        QCOMPARE(accountsAfter.mode, accountsBefore.mode);
        QVERIFY(readAll(place.accountsFile()) != kMarkerText);
    }

    void aReplacedLogKeepsItsModeAndOwner_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::newRow("private") << 0600U;
        QTest::newRow("read by the group") << 0640U;
    }

    // A log kept under another name as well is replaced at a start by a new file (its other name
    // keeps the earlier log), which has the earlier log's mode and owner.
    void aReplacedLogKeepsItsModeAndOwner()
    {
        QFETCH(uint, mode);
        const QString path = apptest::logFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const SecondName secondName(path, QStringLiteral("kept log.txt"), "[ 0 s] a line of an earlier start\r\n");
        QVERIFY(secondName.isMade());
        QVERIFY(giveTo(path, ::geteuid(), mode));
        {
            BoxClicker boxes(okAnswers(4));
            Ostrel2 window;
        }
        const Status log = Status::of(path);
        QCOMPARE(log.mode, static_cast<mode_t>(mode));
        QCOMPARE(log.owner, ::geteuid());
        QCOMPARE(FileIdentity::of(path).names, nlink_t(1));
    }
};

OSTREL2_TEST_CLASS(AccountHomeTest)
#include "AccountHomeTest.moc"
