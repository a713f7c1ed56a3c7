// Names and values of an INI text read as plain text: each value and name of a table of escapes,
// quotes, list commas, blanks and line ends, and of seeded random ones, reads as the settings class
// itself reads it.
#include "config/IniLine.h"
#include "config/IniUnescape.h"

#include "ConfigTestSupport.h"
#include "TestRunner.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class IniUnescapeTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;

    // What the settings class reads of a key k in group G with the given value: one text, or the
    // elements of a list.
    QStringList readBySettings(const QByteArray& value)
    {
        const QVariant read = configtest::settingsOver(folder, "[G]\nk=" + value + "\n")->value(QStringLiteral("G/k"));
        return read.type() == QVariant::StringList ? read.toStringList() : QStringList{read.toString()};
    }

    // The value as IniUnescape reads it from the same text, its line as IniLine splits it.
    static QStringList readPlain(const QByteArray& value)
    {
        const QByteArray text = "k=" + value + "\n";
        int pos = 0;
        IniLine line;
        if (!IniLine::next(text, pos, line))
            return {};
        return IniUnescape::valueElements(text, line.equals + 1, line.start + line.length);
    }

private slots:
    void valuesReadAsTheSettingsClassReadsThem_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("plain") << QByteArray("abc") << QStringList{"abc"};
        QTest::newRow("empty") << QByteArray() << QStringList{""};
        QTest::newRow("simple escapes") << QByteArray("a\\tb\\\\c\\\"d\\?\\'") << QStringList{"a\tb\\c\"d?'"};
        QTest::newRow("hex escape, all its digits") << QByteArray("\\x41\\x263a!") << QStringList{"A\u263a!"};
        QTest::newRow("hex escape, only the last 16 bits") << QByteArray("\\x12345z") << QStringList{"\u2345z"};
        QTest::newRow("\\x without digits") << QByteArray("a\\xyz") << QStringList{"ayz"};
        QTest::newRow("\\x at the end") << QByteArray("a\\x") << QStringList{"a"};
        QTest::newRow("hex escape at the end") << QByteArray("a\\x42") << QStringList{"aB"};
        QTest::newRow("octal escape") << QByteArray("\\1018") << QStringList{"A8"};
        QTest::newRow("unknown escape dropped with its letter") << QByteArray("a\\qb") << QStringList{"ab"};
        QTest::newRow("backslash at the end") << QByteArray("a \\") << QStringList{"a "};
        QTest::newRow("line continued") << QByteArray("ab\\\r\ncd") << QStringList{"abcd"};
        QTest::newRow("blanks around") << QByteArray(" \t a b \t ") << QStringList{"a b"};
        QTest::newRow("escaped blank at the end kept") << QByteArray("a\\x20 ") << QStringList{"a "};
        QTest::newRow("quotes keep blanks and commas") << QByteArray("\" a, b \"") << QStringList{" a, b "};
        QTest::newRow("quoted in parts") << QByteArray("\"a\" b \"c\"d ") << QStringList{"ab cd "};
        QTest::newRow("list") << QByteArray("a , b,c ") << QStringList{"a", "b", "c"};
        QTest::newRow("list with a quoted element") << QByteArray("\"a,b\" , c") << QStringList{"a,b", "c"};
        QTest::newRow("list with empty elements") << QByteArray(",a,") << QStringList{"", "a", ""};
        QTest::newRow("escaped comma") << QByteArray("a\\,b") << QStringList{"ab"};
        QTest::newRow("quote left open to the end") << QByteArray("\"a, b") << QStringList{"a, b\n"};
        QTest::newRow("Latin-1 bytes") << QByteArray("M\xFCller") << QStringList{"M\u00fcller"};
    }

    void valuesReadAsTheSettingsClassReadsThem()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, read);
        QCOMPARE(readBySettings(value), read);
        QCOMPARE(readPlain(value), read);
    }

    // Seeded random values of the characters that mean something in a value, line ends included:
    // each reads as the settings class reads it.
    void randomValuesReadAsTheSettingsClassReadsThem()
    {
        const QByteArray alphabet = "\\\\\\\\\"\",, \t\r\nx0719aAfFqnz";
        QRandomGenerator random(20261216);
        for (int round = 0; round < 2000; ++round) {
            QByteArray value;
            const int length = random.bounded(16);
            for (int i = 0; i < length; ++i)
                value += alphabet.at(random.bounded(alphabet.size()));
            QCOMPARE(readPlain(value), readBySettings(value));
        }
    }

    void namesReadAsTheSettingsClassReadsThem_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << QByteArray("par") << "par";
        QTest::newRow("backslash") << QByteArray("par\\X") << "par/X";
        QTest::newRow("two hex digits") << QByteArray("Ger%E4t") << "Ger\u00e4t";
        QTest::newRow("four hex digits") << QByteArray("a%U20ACb") << "a\u20acb";
        QTest::newRow("no hex digits") << QByteArray("a%zz") << "a%zz";
        QTest::newRow("too few digits at the end") << QByteArray("a%U12") << "a%U12";
        QTest::newRow("% at the end") << QByteArray("a%") << "a%";
    }

    void namesReadAsTheSettingsClassReadsThem()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, read);
        QCOMPARE(configtest::settingsOver(folder, "[G]\n" + name + "=1\n")->allKeys(),
                 QStringList{QStringLiteral("G/") + read});
        QCOMPARE(IniUnescape::name(name, 0, name.size()), read);
    }
};

OSTREL2_TEST_CLASS(IniUnescapeTest)
#include "IniUnescapeTest.moc"
