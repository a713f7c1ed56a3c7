// The connection history read from its text: every entry as the settings class reads the same
// file, for values it wrote itself (quotes, escapes, non-ASCII text) and for files edited by hand
// (comments, blanks, line ends, other groups, a byte-order mark); a file holding a value the
// settings class would make an object of, which gives nothing and makes nothing; and a file that is
// too large.
#include "StreamedThing.h"
#include "TestRunner.h"
#include "app/ConnectionHistory.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kGroup = QStringLiteral("Connection");

QString addressKey(int i)
{
    return QStringLiteral("IP_ADDRESS%1").arg(i);
}

QString nameKey(int i)
{
    return QStringLiteral("NAME%1").arg(i);
}

} // namespace

class ConnectionHistoryTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    int files = 0;

    // A new file each time: the settings class keeps what it read of a file for as long as the
    // file's size and time stay the same.
    QString newIniPath() { return dir.filePath(QStringLiteral("history-%1.ini").arg(++files)); }

    // What the settings class reads from text: the addresses, then the names.
    QStringList readBySettings(const QByteArray& text)
    {
        const QString path = newIniPath();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(kGroup);
        QStringList addresses;
        QStringList names;
        for (int i = 0; i < ConnectionHistory::kEntries; ++i) {
            addresses << settings.value(addressKey(i)).toString();
            names << settings.value(nameKey(i)).toString();
        }
        return addresses + names;
    }

    static QStringList entries(const ConnectionHistory& history) { return history.addresses + history.names; }

private slots:
    void initTestCase() { registerStreamedThing(); }

    void valuesTheSettingsClassWrote_data()
    {
        QTest::addColumn<QString>("value");
        const QStringList values{"10.0.0.1",  "Crate 7",   "a, b",    " leading", "trailing ", "semi;colon",
                                 "eq=ual",    "quo\"te",   "back\\slash", "Gerät €",  "@at",       "tab\there",
                                 "",          "x,",        "#hash",   "[bracket]", "line\nbreak", "\"quoted\"",
                                 "ä1f",       "😀 face"};
        for (const QString& value : values)
            QTest::newRow(qPrintable(value.isEmpty() ? QStringLiteral("empty") : QString(value).replace('\n', "\\n")))
                << value;
    }

    // Each value sits in one address and one name entry, the others hold plain text.
    void valuesTheSettingsClassWrote()
    {
        QFETCH(QString, value);
        const QString path = newIniPath();
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(kGroup + QLatin1Char('/') + addressKey(2), value);
            settings.setValue(kGroup + QLatin1Char('/') + nameKey(4), value);
            settings.setValue(kGroup + QLatin1Char('/') + addressKey(0), QStringLiteral("10.0.0.9"));
            settings.setValue(kGroup + QLatin1Char('/') + nameKey(0), QStringLiteral("first"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const ConnectionHistory history = ConnectionHistory::fromText(text, dir.path());
        QCOMPARE(history.addresses.value(2), value);
        QCOMPARE(history.names.value(4), value);
        QCOMPARE(entries(history), readBySettings(text));
    }

    void filesEditedByHand_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF, blanks around the equals sign")
            << QByteArray("[Connection]\r\nIP_ADDRESS0 = 10.0.0.1  \r\nNAME0\t=\tCrate\r\n");
        QTest::newRow("comments") << QByteArray("; written by hand\n[Connection]\n;IP_ADDRESS0=old\n"
                                                "IP_ADDRESS0=10.0.0.2 ; a comment\nNAME1=\"semi;colon\" ;after\n");
        QTest::newRow("other groups and their keys")
            << QByteArray("IP_ADDRESS0=root\n[Other]\nIP_ADDRESS0=other\n[Connection]\nNAME0=mine\n"
                          "[Connection2]\nNAME1=not mine\n[Connection]\nSub\\NAME2=deeper\n");
        QTest::newRow("a key set twice, the group twice")
            << QByteArray("[Connection]\nNAME0=one\nNAME0=two\n[X]\nNAME1=x\n[Connection]\nNAME2=three\n");
        QTest::newRow("escapes") << QByteArray("[Connection]\nNAME0=\\x47\\x65r\\xe4t\nNAME1=\\101\\102C\n"
                                               "NAME2=a\\qb\nNAME3=\"quoted\" tail  \nNAME4=\\x\n");
        QTest::newRow("a line continued") << QByteArray("[Connection]\nNAME0=con\\\ntinued\nNAME1=x\n");
        QTest::newRow("a quote left open") << QByteArray("[Connection]\nNAME0=\"open\nNAME1=x\n");
        QTest::newRow("text like typed values, and lists")
            << QByteArray("[Connection]\nNAME0=@@at\nNAME1=@@Size(1 2)\nNAME2=a,b\nNAME3=\"a,b\"\nNAME4=x @Size(1 2)\n");
        QTest::newRow("byte-order mark, UTF-8 text") << QByteArray("\xEF\xBB\xBF[Connection]\nNAME0=Ger\xC3\xA4t\n");
        QTest::newRow("Latin-1 text") << QByteArray("[Connection]\nNAME0=Ger\xE4t\n");
        QTest::newRow("a line without equals sign") << QByteArray("[Connection]\nNAME0\nNAME1=x\n");
        QTest::newRow("a header without its bracket") << QByteArray("[Connection\nNAME0=x\n");
        QTest::newRow("empty") << QByteArray();
    }

    void filesEditedByHand()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(entries(ConnectionHistory::fromText(text, dir.path())), readBySettings(text));
    }

    // A value the settings class would make an object of is found before it reads the text: no
    // object is made, and the dialog offers nothing of such a file.
    void aHistoryHoldingATypedFormOffersNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray entries = "[Connection]\nIP_ADDRESS0=10.0.0.1\nNAME0=Crate\n";
        QTest::newRow("escaped, streamed") << entries + "NAME1=" + escapedStreamedThing() + "\n";
        QTest::newRow("a list's second element") << entries + "NAME1=a, " + escapedStreamedThing() + "\n";
        QTest::newRow("in another group") << "[Other]\nX=" + escapedStreamedThing() + "\n" + entries;
        QTest::newRow("after a line without equals sign") << entries + "NAME2\nNAME1=" + escapedStreamedThing() + "\n";
        QTest::newRow("in a group without its bracket") << entries + "[Other\nX=" + escapedStreamedThing() + "\n";
        QTest::newRow("plain size") << entries + "NAME1=@Size(1 2)\n";
    }

    void aHistoryHoldingATypedFormOffersNothing()
    {
        QFETCH(QByteArray, text);
        const QString path = newIniPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
        file.close();
        streamedThingsRead = 0;
        const ConnectionHistory history = ConnectionHistory::read(path, dir.path());
        QCOMPARE(streamedThingsRead, 0);
        QCOMPARE(entries(history), QStringList() << QVector<QString>(2 * ConnectionHistory::kEntries).toList());
    }

    void aFileTooLargeGivesNoHistory()
    {
        QByteArray text("[Connection]\nIP_ADDRESS0=10.0.0.1\n");
        text.append(QByteArray(ConnectionHistory::kMaxFileBytes, ';'));
        const QString path = dir.filePath(QStringLiteral("large.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
        file.close();
        QCOMPARE(ConnectionHistory::read(path, dir.path()).addresses.value(0), QString());
        QVERIFY(file.resize(ConnectionHistory::kMaxFileBytes));
        QCOMPARE(ConnectionHistory::read(path, dir.path()).addresses.value(0), QStringLiteral("10.0.0.1"));
    }
};

OSTREL2_TEST_CLASS(ConnectionHistoryTest)
#include "ConnectionHistoryTest.moc"
