// The text the settings class is given for a configuration's bytes: UTF-8 as typed, with the
// INI syntax around it (quotes, commas, escapes, comments, hex digits after a character) read as
// the settings class reads it; the text is ASCII in its lines and stays as it is when given again.
#include "config/ConfigurationEncoding.h"

#include "ConfigTestSupport.h"
#include "TestRunner.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class ConfigurationEncodingTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    int files = 0;

    // The keys and values a settings object finds in text.
    QStringList readBack(const QByteArray& text)
    {
        const QString path = folder.filePath(QStringLiteral("read-%1.ini").arg(++files));
        configtest::writeBytes(path, text);
        QSettings reader(path, QSettings::IniFormat);
        QStringList entries;
        for (const QString& key : reader.allKeys())
            entries << key + QLatin1Char('=') + reader.value(key).toString();
        if (reader.status() != QSettings::NoError)
            entries << QStringLiteral("malformed");
        return entries;
    }

private slots:
    void aUtf8TextReadsAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("hex digits after a character") << "[G]\nk=\u00e41Fa" << QStringList{"G/k=\u00e41Fa"};
        QTest::newRow("quoted, with a comma") << "[G]\nk=\"\u20ac, 1\"" << QStringList{"G/k=\u20ac, 1"};
        QTest::newRow("escapes kept") << "[G]\nk=\u00e4\\tb\\\\\u00fc" << QStringList{"G/k=\u00e4\tb\\\u00fc"};
        const QString c = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("four-byte characters")
            << "[G" + c + "]\nk" + c + "=" + c + "x" << QStringList{"G" + c + "/k" + c + "=" + c + "x"};
        QTest::newRow("names with % and \\")
            << "[Gr\u00fc\u00dfe]\n\u00e4%41\\\u6f22=1" << QStringList{"Gr\u00fc\u00dfe/\u00e4A/\u6f22=1"};
        QTest::newRow("comments") << "; \u00e4 note\n[G]\nk=a ;\u00e4\nl=\u00e4" << QStringList{"G/k=a", "G/l=\u00e4"};
        QTest::newRow("a byte-order mark inside") << "[G]\nk=\ufeffx" << QStringList{"G/k=\ufeffx"};
        QTest::newRow("line continued") << "[G]\nk=\u00e4\\\n\u00fc" << QStringList{"G/k=\u00e4\u00fc"};
    }

    void aUtf8TextReadsAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, read);
        for (const QByteArray& mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
            const QByteArray text = ConfigurationEncoding::settingsText(mark + typed.toUtf8());
            QCOMPARE(readBack(text), read);
            QCOMPARE(ConfigurationEncoding::settingsText(text), text);
        }
    }

    // Bytes that are no UTF-8 keep the settings class's own reading, byte by byte.
    void otherBytesKeepTheirReading()
    {
        const QByteArray latin1 = "[G]\nk=M\xFCller\n";
        QCOMPARE(ConfigurationEncoding::settingsText(latin1), latin1);
        QCOMPARE(readBack(latin1), QStringList{QStringLiteral("G/k=M\u00fcller")});
        QVERIFY(!ConfigurationEncoding::readsAsUtf8(latin1));
        QVERIFY(ConfigurationEncoding::readsAsUtf8("\xEF\xBB\xBF" + latin1));
    }
};

OSTREL2_TEST_CLASS(ConfigurationEncodingTest)
#include "ConfigurationEncodingTest.moc"
