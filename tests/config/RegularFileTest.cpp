// Opening a file only when it is a regular file, through links, or, for a file of the program's
// own, not through one nor through another name of it; the words for what it is instead, and what
// a refusal's reason says. A named pipe is opened only under a guard that releases a waiting open().
#include "config/RegularFile.h"

#include "FileIdentity.h"
#include "NamedPipeGuard.h"
#include "OrdinaryFileAccess.h"
#include "TestRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RegularFile::Refusal)

class RegularFileTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString at(const QString& name) const { return dir.filePath(name); }

    // A socket bound at path; it stays there (closed) until the folder goes.
    static bool makeSocket(const QString& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd < 0 || name.size() >= int(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), name.size());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile file(at(QStringLiteral("steps.osets")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkdir(at(QStringLiteral("folder.obin"))));
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe.osets"))).constData(), 0600), 0);
        QVERIFY(QFile::link(at(QStringLiteral("steps.osets")), at(QStringLiteral("link.osets"))));
        QVERIFY(QFile::link(at(QStringLiteral("pipe.osets")), at(QStringLiteral("link-to-pipe.osets"))));
        QVERIFY(QFile::link(at(QStringLiteral("gone.osets")), at(QStringLiteral("dangling.osets"))));
        QVERIFY(makeSocket(at(QStringLiteral("socket.osets"))));
    }

    // The opened file is what is looked at: the reader gets the file's text or the reason, and a
    // pipe is refused without waiting for a writer.
    void openingForReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("regular file") << "text.osets" << "";
        QTest::newRow("link to a regular file") << "link-to-text.osets" << "";
        QTest::newRow("nothing") << "none.osets" << "the file does not exist";
        QTest::newRow("link to nothing") << "dangling.osets" << "the file does not exist";
        QTest::newRow("folder") << "folder.obin" << "it is not a regular file but a folder";
        QTest::newRow("named pipe") << "pipe.osets" << "it is not a regular file but a named pipe";
        QTest::newRow("link to a named pipe") << "link-to-pipe.osets" << "it is not a regular file but a named pipe";
        QTest::newRow("device") << "/dev/zero" << "it is not a regular file but a device";
        QTest::newRow("socket") << "socket.osets" << "it is not a regular file but a socket";
    }

    void openingForReading()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QFile text(at(QStringLiteral("text.osets")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        QCOMPARE(text.write("SW_OPTION\n"), qint64(10));
        text.close();
        QFile::link(at(QStringLiteral("text.osets")), at(QStringLiteral("link-to-text.osets")));
        NamedPipeGuard guard(at(QStringLiteral("guarded.osets")));
        QVERIFY(guard.isMade());

        QFile file;
        const QString path = name.startsWith(QLatin1Char('/')) ? name : at(name);
        QCOMPARE(RegularFile::openForReading(path, file), problem);
        QCOMPARE(file.isOpen(), problem.isEmpty());
        if (problem.isEmpty())
            QCOMPARE(file.readAll(), QByteArray("SW_OPTION\n"));
        QFile pipe;
        QCOMPARE(RegularFile::openForReading(guard.path(), pipe),
                 QStringLiteral("it is not a regular file but a named pipe"));
        QVERIFY(!guard.end());
    }

    void anUnreadableFileSaysWhy()
    {
        const QString path = at(QStringLiteral("locked.osets"));
        QFile locked(path);
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        QVERIFY(locked.setPermissions(QFileDevice::WriteOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QFile file;
        OrdinaryFileAccess ordinary;
        QCOMPARE(RegularFile::openForReading(path, file), QStringLiteral("the file cannot be opened: Permission denied"));
    }

    // A reason says which refusal it is, and follows a file's name without its subject.
    void reasonsSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<RegularFile::Refusal>("refusal");
        QTest::addColumn<QString>("predicate");
        QTest::newRow("opened") << "" << RegularFile::Refusal::None << "";
        QTest::newRow("missing") << "the file does not exist" << RegularFile::Refusal::Missing << "does not exist";
        QTest::newRow("named pipe") << "it is not a regular file but a named pipe" << RegularFile::Refusal::NotRegular
                                    << "is not a regular file but a named pipe";
        QTest::newRow("other kind") << "it is not a regular file" << RegularFile::Refusal::NotRegular
                                    << "is not a regular file";
        QTest::newRow("cannot be opened") << "the file cannot be opened: Permission denied"
                                          << RegularFile::Refusal::CannotOpen << "cannot be opened: Permission denied";
        const QString secondNames = RegularFile::secondNamesProblem(2);
        QTest::newRow("second names") << secondNames << RegularFile::Refusal::SecondNames << secondNames.mid(3);
        QTest::newRow("second names, no file in its place")
            << secondNames + "; no new file can be made in its place: Permission denied"
            << RegularFile::Refusal::SecondNames
            << secondNames.mid(3) + "; no new file can be made in its place: Permission denied";
    }

    void reasonsSayWhatWentWrong()
    {
        QFETCH(QString, reason);
        QFETCH(RegularFile::Refusal, refusal);
        QFETCH(QString, predicate);
        QCOMPARE(RegularFile::refusalOf(reason), refusal);
        QCOMPARE(RegularFile::asPredicate(reason), predicate);
    }

    // Writing takes a regular file (made when missing, emptied or appended to) and a device, and
    // refuses a pipe whether or not something reads its other end.
    void openingForWriting()
    {
        const QString path = at(QStringLiteral("written.osets"));
        QFile first;
        QCOMPARE(RegularFile::openForWriting(path, first, QIODevice::WriteOnly | QIODevice::Truncate), QString());
        first.write("one\n");
        first.close();
        QFile appended;
        QCOMPARE(RegularFile::openForWriting(path, appended, QIODevice::WriteOnly | QIODevice::Append), QString());
        appended.write("two\n");
        appended.close();
        QFile check(path);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("one\ntwo\n"));
        QFile truncated;
        QCOMPARE(RegularFile::openForWriting(path, truncated, QIODevice::WriteOnly | QIODevice::Truncate), QString());
        truncated.close();
        QCOMPARE(QFileInfo(path).size(), qint64(0));

        QFile device;
        QCOMPARE(RegularFile::openForWriting(QStringLiteral("/dev/null"), device, QIODevice::WriteOnly | QIODevice::Truncate),
                 QString());
        QFile folder;
        QCOMPARE(RegularFile::openForWriting(at(QStringLiteral("folder.obin")), folder, QIODevice::WriteOnly),
                 QStringLiteral("it is not a regular file but a folder"));
        // A file is not missing where it is to be made: what is missing is its folder.
        QFile nowhere;
        QCOMPARE(RegularFile::openForWriting(at(QStringLiteral("none/written.osets")), nowhere, QIODevice::WriteOnly),
                 QStringLiteral("the file cannot be opened: No such file or directory"));

        NamedPipeGuard guard(at(QStringLiteral("written-pipe.osets")));
        QVERIFY(guard.isMade());
        QFile noReader;
        QCOMPARE(RegularFile::openForWriting(guard.path(), noReader, QIODevice::WriteOnly),
                 QStringLiteral("it is not a regular file but a named pipe"));
        const int reader = ::open(QFile::encodeName(guard.path()).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QFile withReader;
        QCOMPARE(RegularFile::openForWriting(guard.path(), withReader, QIODevice::WriteOnly),
                 QStringLiteral("it is not a regular file but a named pipe"));
        ::close(reader);
        QVERIFY(!guard.end());
    }

    // A file of the program's own is taken only as a regular file, made when missing and emptied:
    // anything else in its place, a link above all, is refused and left as it is, and what a link
    // names is neither emptied nor made.
    void openingOwnFileForWriting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        const QString link = QStringLiteral("it is not a regular file but a symbolic link");
        QTest::newRow("regular file") << "own.log" << "";
        QTest::newRow("nothing yet") << "new.log" << "";
        QTest::newRow("link to a regular file") << "link-to-own.log" << link;
        QTest::newRow("link to nothing") << "dangling.osets" << link;
        QTest::newRow("link to a named pipe") << "link-to-pipe.osets" << link;
        QTest::newRow("folder") << "folder.obin" << "it is not a regular file but a folder";
        QTest::newRow("device") << "/dev/null" << "it is not a regular file but a device";
        QTest::newRow("socket") << "socket.osets" << "it is not a regular file but a socket";
    }

    void openingOwnFileForWriting()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        const QString own = at(QStringLiteral("own.log"));
        QFile earlier(own);
        QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(earlier.write("earlier\n"), qint64(8));
        earlier.close();
        QFile::link(own, at(QStringLiteral("link-to-own.log")));
        QFile::remove(at(QStringLiteral("new.log")));
        NamedPipeGuard guard(at(QStringLiteral("own-pipe.log")));
        QVERIFY(guard.isMade());
        QFile pipe;
        QCOMPARE(RegularFile::openOwnFileForWriting(guard.path(), pipe, QIODevice::WriteOnly | QIODevice::Truncate),
                 QStringLiteral("it is not a regular file but a named pipe"));
        QVERIFY(!guard.end());

        QFile file;
        const QString path = name.startsWith(QLatin1Char('/')) ? name : at(name);
        QCOMPARE(RegularFile::openOwnFileForWriting(path, file, QIODevice::WriteOnly | QIODevice::Truncate), problem);
        QCOMPARE(file.isOpen(), problem.isEmpty());
        if (problem.isEmpty()) {
            QCOMPARE(file.write("now\n"), qint64(4));
            file.close();
            QCOMPARE(QFileInfo(path).size(), qint64(4));
            return;
        }
        QCOMPARE(QFileInfo(own).size(), qint64(8));
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("gone.osets"))));
    }

    // A file of the program's own that has another name is never written: begun anew, a new file
    // of its own takes the name and gets what is written; appended to, it is refused. The other
    // name keeps the file and what it holds.
    void anOwnFileWithASecondNameIsNeverWritten_data()
    {
        QTest::addColumn<bool>("append");  // else begun anew
        QTest::addColumn<QString>("problem");
        QTest::newRow("begun anew") << false << "";
        QTest::newRow("appended to") << true
                                     << "it has 2 names (hard links), and what is written to it would change the "
                                        "file under its other names";
    }

    void anOwnFileWithASecondNameIsNeverWritten()
    {
        QFETCH(bool, append);
        QFETCH(QString, problem);
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
        const QString kept = at(QStringLiteral("kept.log"));
        const QString own = at(QStringLiteral("linked.log"));
        QFile::remove(kept);
        QFile::remove(own);
        QFile earlier(kept);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8);
        earlier.close();
        QVERIFY(FileIdentity::link(kept, own));
        const FileIdentity before = FileIdentity::of(kept);

        QFile file;
        QCOMPARE(RegularFile::openOwnFileForWriting(own, file, mode), problem);
        QCOMPARE(file.isOpen(), problem.isEmpty());
        if (file.isOpen()) {
            QCOMPARE(file.write("now\n"), qint64(4));
            file.close();
        }
        QCOMPARE(FileIdentity::of(kept).inode, before.inode);
        QFile check(kept);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("earlier\n"));
        const FileIdentity after = FileIdentity::of(own);
        QCOMPARE(after.inode == before.inode, !problem.isEmpty());
        QCOMPARE(after.names, nlink_t(problem.isEmpty() ? 1 : 2));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".Ostrel2-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }
};

OSTREL2_TEST_CLASS(RegularFileTest)
#include "RegularFileTest.moc"
