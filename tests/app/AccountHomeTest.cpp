// A copy started as root with an account's home folder (through sudo, which keeps HOME): the real
// window starts, connects a board and runs it once there, while symbolic links the account placed
// at the program's own files and folders name root's files and folders elsewhere, or files of the
// account's own. Root's files and folders stay as they were, every file made in the home folder is
// the account's, and a link to the account's own file is followed as the account would follow it;
// root's private files named by links (the markers, a board's last configuration, the connection
// history) are not read.
// A copy run as the account itself follows its links as before. A log with a second name is
// replaced by a new file of its mode and owner.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "EnvironmentChange.h"
#include "FileIdentity.h"
#include "OrdinaryFileAccess.h"
#include "SecondName.h"
#include "TestRunner.h"
#include "app/ConnectionHistory.h"
#include "app/Ostrel2.h"
#include "app/openDialog.h"
#include "app/logPanel.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = OrdinaryFileAccess::kNobody;
constexpr int kFirstGenerationType = 100;
const QString kFirstGenerationArgument = QStringLiteral("nodra/usb?link_num=4");
const QString kSerial = QStringLiteral("42");
// The remembered default configuration: a file that is gone, to be loaded at the start, so that the
// start rewrites the marker to say it is not to be loaded any more.
const QByteArray kMarkerText = "/nowhere/gone.oconf\r\n1\r\n";

// A configuration of root's that connects the first-generation board.
const QByteArray kBoardConfiguration =
    "[DEVICES]\nDEV_0_NAME=B1\nDEV_0_TYPE=USB1\nDEV_0_ARG=nodra/usb?link_num=4\n[OUTPUT]\nprefix=Roots\n";

enum class StartedAs { Root, Account };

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

bool giveTo(const QString& path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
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
        if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink() && !QDir(at).removeRecursively())
            return false;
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

} // namespace

Q_DECLARE_METATYPE(StartedAs)

class AccountHomeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }
    void cleanup() { nodraSimResetRegistry(); }

    void ownFilesInAnAccountsHomeAreUsedWithTheAccountsRights_data()
    {
        QTest::addColumn<QString>("link");    // where the account placed a link, in its home folder
        QTest::addColumn<QString>("target");  // "root file", "root folder" or "account file"
        QTest::addColumn<StartedAs>("startedAs");
        QTest::addColumn<bool>("followed");   // the account's own file is written through the link
        const QString lastConfiguration = QStringLiteral("Ostrel2/OT2_") + kSerial + QStringLiteral(".oconf");
        QTest::newRow("default-configuration marker to root's file")
            << ".fOInfo" << "root file" << StartedAs::Root << false;
        QTest::newRow("last connection to root's file") << ".cOInfo" << "root file" << StartedAs::Root << false;
        QTest::newRow("board's last configuration to root's file")
            << lastConfiguration << "root file" << StartedAs::Root << false;
        QTest::newRow("program's folder to root's folder") << "Ostrel2" << "root folder" << StartedAs::Root << false;
        QTest::newRow("log's folder to root's folder")
            << ".local/share/Ostrel2" << "root folder" << StartedAs::Root << false;
        QTest::newRow("marker to the account's own file, root")
            << ".fOInfo" << "account file" << StartedAs::Root << true;
        QTest::newRow("marker to the account's own file, the account")
            << ".fOInfo" << "account file" << StartedAs::Account << true;
    }

    void ownFilesInAnAccountsHomeAreUsedWithTheAccountsRights()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(StartedAs, startedAs);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("only root can start in another account's home folder");
        const AccountsHome place;
        QVERIFY(place.isMade());
        const QString targetPath = target == QLatin1String("account file") ? place.accountsFile()
                                   : target == QLatin1String("root file") ? place.rootsPath(QStringLiteral("file"))
                                                                           : place.rootsPath(QStringLiteral("folder"));
        const QString marker = place.homePath(QStringLiteral(".fOInfo"));
        if (link != QLatin1String(".fOInfo"))
            QVERIFY(writeAll(marker, kMarkerText) && giveTo(marker, kNobody, 0644));
        QVERIFY(place.placeLink(link, targetPath));
        const Status accountsBefore = Status::of(place.accountsFile());
        {
            std::unique_ptr<OrdinaryFileAccess> asAccount;
            if (startedAs == StartedAs::Account)
                asAccount = std::make_unique<OrdinaryFileAccess>();
            startConnectRunAndClose();
        }
        place.verifyRootsUntouched();
        place.verifyEverythingInTheHomeIsTheAccounts();
        const Status accountsAfter = Status::of(place.accountsFile());
        QCOMPARE(accountsAfter.owner, kNobody);
        QCOMPARE(accountsAfter.mode, accountsBefore.mode);
        QCOMPARE(readAll(place.accountsFile()) != kMarkerText, followed);
    }

    void ownFilesInAnAccountsHomeAreReadWithTheAccountsRights_data()
    {
        QTest::addColumn<QString>("link");     // where the account placed a link to root's private file
        QTest::addColumn<QByteArray>("roots"); // what root's file holds
        QTest::addColumn<QString>("action");   // "start", "reconnect" or "connect" (and load the offered file)
        QTest::addColumn<int>("boards");       // connected afterwards
        QTest::addColumn<QString>("logged");
        const QString denied = QStringLiteral("the file cannot be opened: Permission denied");
        QTest::newRow("default-configuration marker")
            << ".fOInfo" << QByteArray("{roots}/board.oconf\r\n1\r\n") << "start" << 0
            << "The default configuration cannot be looked up in {home}/.fOInfo: " + denied;
        QTest::newRow("last connection")
            << ".cOInfo" << QByteArray("100\r\nnodra/usb?link_num=4\r\n") << "reconnect" << 0
            << "The last connection cannot be read from {home}/.cOInfo: " + denied;
        QTest::newRow("board's last configuration")
            << QStringLiteral("Ostrel2/OT2_") + kSerial + QStringLiteral(".oconf")
            << kBoardConfiguration << "connect" << 1
            << "Loading the configuration file {home}/Ostrel2/OT2_" + kSerial + ".oconf: refused, " + denied;
    }

    // What root's private files hold never reaches the program through a link the account placed.
    void ownFilesInAnAccountsHomeAreReadWithTheAccountsRights()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, roots);
        QFETCH(QString, action);
        QFETCH(int, boards);
        QFETCH(QString, logged);
        if (::geteuid() != 0)
            QSKIP("only root can start in another account's home folder");
        const AccountsHome place;
        QVERIFY(place.isMade());
        // Root's configuration of the board, which root's marker names.
        const QString boardFile = place.rootsPath(QStringLiteral("board.oconf"));
        QVERIFY(writeAll(boardFile, kBoardConfiguration) && giveTo(boardFile, 0, 0644));
        const QString rootsFile = place.rootsPath(QStringLiteral("private"));
        QVERIFY(writeAll(rootsFile, roots.replace("{roots}", QFile::encodeName(place.rootsPath(QString())))));
        QVERIFY(giveTo(rootsFile, 0, 0600));
        QVERIFY(place.placeLink(link, rootsFile));
        defineBoard();
        BoxClicker boxes({"Yes", "OK", "OK", "OK"});
        Ostrel2 window;
        window.resetSettleMs = 0;
        window.healthSettleMs = 0;
        if (action == QLatin1String("reconnect"))
            window.reconnectLastDevice();
        else if (action == QLatin1String("connect"))
            window.openDevice(kFirstGenerationType, kFirstGenerationArgument, QString(), true);
        QCOMPARE(window.devices.size(), boards);
        const QString log = window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
        QVERIFY2(log.contains(logged.replace(QStringLiteral("{home}"), place.homePath(QString()).chopped(1))),
                 qPrintable(log));
    }

    void theConnectionHistoryIsReadWithTheAccountsRights_data()
    {
        QTest::addColumn<QString>("target");  // "root file" (private to root) or "account file"
        QTest::addColumn<QString>("offered"); // the first address the connection dialog offers
        QTest::newRow("root's private history") << "root file" << "";
        QTest::newRow("the account's own history") << "account file" << "10.9.9.9";
    }

    // The connection history a link at ~/.Ostrel2.ini names is read as the account would read it.
    void theConnectionHistoryIsReadWithTheAccountsRights()
    {
        QFETCH(QString, target);
        QFETCH(QString, offered);
        if (::geteuid() != 0)
            QSKIP("only root can start in another account's home folder");
        const EnvironmentChange noProfile("USERPROFILE", QByteArray());
        const AccountsHome place;
        QVERIFY(place.isMade());
        const bool roots = target == QLatin1String("root file");
        const QString history = roots ? place.rootsPath(QStringLiteral("history.ini")) : place.accountsFile();
        QVERIFY(writeAll(history, "[Connection]\nIP_ADDRESS0=10.9.9.9\nNAME0=B9\n"));
        QVERIFY(giveTo(history, roots ? 0 : kNobody, 0600));
        QVERIFY(place.placeLink(QStringLiteral(".Ostrel2.ini"), history));
        QCOMPARE(openDialog::historyFilePath(), place.homePath(QStringLiteral(".Ostrel2.ini")));

        const ConnectionHistory read =
            ConnectionHistory::read(openDialog::historyFilePath(), place.homePath(QStringLiteral("Ostrel2")));
        QCOMPARE(read.addresses.value(0), offered);
    }

    void aReplacedLogKeepsItsModeAndOwner_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("accountsHome");  // root starts in an account's home folder, the log the account's
        QTest::newRow("private") << 0600U << false;
        QTest::newRow("read by the group") << 0640U << false;
        QTest::newRow("private, root in an account's home") << 0600U << true;
        QTest::newRow("read by the group, root in an account's home") << 0640U << true;
    }

    // A log kept under another name as well is replaced at a start by a new file (its other name
    // keeps the earlier log), which has the earlier log's mode and owner.
    void aReplacedLogKeepsItsModeAndOwner()
    {
        QFETCH(uint, mode);
        QFETCH(bool, accountsHome);
        if (accountsHome && ::geteuid() != 0)
            QSKIP("only root can start in another account's home folder");
        std::unique_ptr<AccountsHome> place;
        if (accountsHome) {
            place = std::make_unique<AccountsHome>();
            QVERIFY(place->isMade());
        }
        const uid_t owner = accountsHome ? kNobody : ::geteuid();
        const QString path = apptest::logFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (accountsHome)
            QVERIFY(giveTo(QFileInfo(path).path(), kNobody, 0755));
        const SecondName secondName(path, QStringLiteral("kept log.txt"), "[ 0 s] a line of an earlier start\r\n");
        QVERIFY(secondName.isMade());
        QVERIFY(giveTo(path, owner, mode));
        {
            BoxClicker boxes(okAnswers(4));
            Ostrel2 window;
        }
        const Status log = Status::of(path);
        QCOMPARE(log.mode, static_cast<mode_t>(mode));
        QCOMPARE(log.owner, owner);
        QCOMPARE(FileIdentity::of(path).names, nlink_t(1));
    }
};

OSTREL2_TEST_CLASS(AccountHomeTest)
#include "AccountHomeTest.moc"
