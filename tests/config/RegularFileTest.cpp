// What a path names, through links, and the words for what is not a regular file. A named pipe is
// only made and looked at here, never opened.
#include "config/RegularFile.h"

#include "TestRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(RegularFile::Kind)

class RegularFileTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString at(const QString& name) const { return dir.filePath(name); }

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
    }

    void kindsOfPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<RegularFile::Kind>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("regular file") << "steps.osets" << RegularFile::Kind::Regular << "";
        QTest::newRow("link to a regular file") << "link.osets" << RegularFile::Kind::Regular << "";
        // A missing file is left to the caller's own message.
        QTest::newRow("nothing") << "none.osets" << RegularFile::Kind::Missing << "";
        QTest::newRow("link to nothing") << "dangling.osets" << RegularFile::Kind::Missing << "";
        QTest::newRow("no name") << QString() << RegularFile::Kind::Missing << "";
        QTest::newRow("folder") << "folder.obin" << RegularFile::Kind::Folder << "not a regular file but a folder";
        QTest::newRow("named pipe") << "pipe.osets" << RegularFile::Kind::NamedPipe
                                    << "not a regular file but a named pipe";
        QTest::newRow("link to a named pipe") << "link-to-pipe.osets" << RegularFile::Kind::NamedPipe
                                              << "not a regular file but a named pipe";
        QTest::newRow("device") << "/dev/null" << RegularFile::Kind::Device << "not a regular file but a device";
    }

    void kindsOfPaths()
    {
        QFETCH(QString, name);
        QFETCH(RegularFile::Kind, kind);
        QFETCH(QString, problem);
        const QString path = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : at(name);
        QCOMPARE(RegularFile::kindOf(path), kind);
        QCOMPARE(RegularFile::problem(path), problem);
    }
};

OSTREL2_TEST_CLASS(RegularFileTest)
#include "RegularFileTest.moc"
