// The text the settings class is given for a configuration's bytes: UTF-8 as typed, with the
// INI syntax around it (quotes, commas, escapes, comments, hex digits after a character) read as
// the settings class reads it; the text is ASCII in its lines and stays as it is when given again.
// A backslash before a character outside ASCII changes nothing around it, in UTF-8 and Latin-1
// alike; UTF-8 is judged as the settings class's decoder judges it. Outside text as it is shown,
// and quoted in a refusal, with marks for what would hide or reorder its words.
#include "config/ConfigurationEncoding.h"

#include "ConfigTestSupport.h"
#include "HidingCharacters.h"
#include "TestRunner.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <algorithm>

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

class ConfigurationEncodingTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;

    // The keys and values a settings object finds in text.
    QStringList readBack(const QByteArray& text)
    {
        const auto reader = configtest::settingsOver(folder, text);
        QStringList entries;
        for (const QString& key : reader->allKeys())
            entries << key + QLatin1Char('=') + reader->value(key).toString();
        if (reader->status() != QSettings::NoError)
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
        for (const QByteArray& mark : {QByteArray(), kByteOrderMark}) {
            const QByteArray text = ConfigurationEncoding::settingsText(mark + typed.toUtf8());
            QCOMPARE(readBack(text), read);
            QCOMPARE(ConfigurationEncoding::settingsText(text), text);
        }
    }

    // A backslash before a character outside ASCII is no escape. The value reads as it does without
    // that backslash: the character kept, a blank after it kept at the start of a value, and hex
    // digits after it no part of a \x escape before it. So in UTF-8, with or without the mark, and
    // in Latin-1 where the value fits it.
    void aBackslashBeforeACharacterOutsideAsciiChangesNothingAround_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        const QString c4 = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("a letter inside a word") << "Gr\\\u00f6\u00dfe" << "Gr\u00f6\u00dfe";
        QTest::newRow("two bytes between characters and a hex digit") << "\u00e9\\\u00fc1" << "\u00e9\u00fc1";
        QTest::newRow("two bytes after a typed \\x escape") << "\\x41\\\u00e91" << "A\u00e91";
        QTest::newRow("two bytes before a blank at the start") << "\\\u00f6 x" << "\u00f6 x";
        QTest::newRow("three bytes between characters and hex digits") << "\u6f22\\\u20acFa" << "\u6f22\u20acFa";
        QTest::newRow("three bytes after a typed \\x escape") << "\\x4a\\\u20acb" << "J\u20acb";
        QTest::newRow("four bytes between a character and a hex digit") << "\u00e9\\" + c4 + "1" << "\u00e9" + c4 + "1";
        QTest::newRow("four bytes after a typed \\x escape") << "\\x41\\" + c4 + "c" << "A" + c4 + "c";
        QTest::newRow("four bytes at the end") << "x\\" + c4 << "x" + c4;
        QTest::newRow("before a typed \\x escape") << "\\\u00e9\\x41" << "\u00e9A";
        QTest::newRow("after a typed \\x without digits") << "\\x\\\u00e94" << "\u00e94";
        QTest::newRow("after an octal escape") << "\\101\\\u00e97" << "A\u00e97";
        QTest::newRow("after an escaped backslash") << "\\\\\\\u00e91" << "\\\u00e91";
        QTest::newRow("twice in a row") << "\\\u00e9\\\u00fcA" << "\u00e9\u00fcA";
        QTest::newRow("quoted, before a comma") << "\"\\\u00e9, 1\"" << "\u00e9, 1";
        QTest::newRow("a typed \\x escape before a character") << "\\x41\u00e91" << "A\u00e91";
        QTest::newRow("a backslash at the end") << "\u00e9\\" << "\u00e9";
    }

    void aBackslashBeforeACharacterOutsideAsciiChangesNothingAround()
    {
        QFETCH(QString, value);
        QFETCH(QString, read);
        static const QRegularExpression looseBackslash(QStringLiteral("\\\\(?=[^\\x{0}-\\x{7f}])"));
        const QString withoutIt = QString(value).remove(looseBackslash);
        const QByteArray head = "[G]\nk=";
        for (const QString& typed : {value, withoutIt}) {
            QList<QByteArray> files{head + typed.toUtf8(), kByteOrderMark + head + typed.toUtf8()};
            if (std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() <= 0xFF; })) {
                files << head + typed.toLatin1();
                QVERIFY(!ConfigurationEncoding::readsAsUtf8(files.last()));
            }
            for (const QByteArray& bytes : files)
                QCOMPARE(readBack(ConfigurationEncoding::settingsText(bytes)), QStringList{"G/k=" + read});
        }
    }

    // Which bytes are UTF-8 (and so read as UTF-8 rather than Latin-1) is judged as the settings
    // class's decoder judges it; the first byte that is no part of a character is found.
    void utf8IsJudgedAsItsDecoderJudgesIt_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two bytes") << QByteArray("\xC3\xA4") << true;
        QTest::newRow("three bytes, a noncharacter") << QByteArray("\xEF\xBF\xBF") << true;
        QTest::newRow("four bytes, the last code") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("two bytes overlong") << QByteArray("\xC0\x80") << false;
        QTest::newRow("three bytes overlong") << QByteArray("\xE0\x80\x80") << false;
        QTest::newRow("four bytes overlong") << QByteArray("\xF0\x8F\xBF\xBF") << false;
        QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("lead byte F5") << QByteArray("\xF5\x80\x80\x80") << false;
        QTest::newRow("a stray continuation byte") << QByteArray("\x80") << false;
        QTest::newRow("cut short before ASCII") << QByteArray("\xE2\x82") << false;
        QTest::newRow("a Latin-1 letter") << QByteArray("\xE4") << false;
    }

    void utf8IsJudgedAsItsDecoderJudgesIt()
    {
        QFETCH(QByteArray, character);
        QFETCH(bool, valid);
        for (const QByteArray& bytes : {"a" + character + "z", "a" + character}) {
            QTextCodec::ConverterState state;
            QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
            QCOMPARE(state.invalidChars == 0 && state.remainingChars == 0, valid);
            QCOMPARE(ConfigurationEncoding::firstNonUtf8Byte(bytes), valid ? -1 : 1);
            QCOMPARE(ConfigurationEncoding::readsAsUtf8(bytes), valid);
        }
    }

    // Outside text as the log and the windows show it: what would hide, join or turn around the
    // words around it shows as its mark, beyond the BMP as one character, and so does a surrogate
    // without its other half, which no font can draw; the tab and the line ends stay, and text
    // without such characters is left exactly as it is.
    void markedTextShowsWhatWouldHideOrReorderTheWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("letters outside ASCII") << "Gr\u00f6\u00dfe 5 \u00b5s" << "Gr\u00f6\u00dfe 5 \u00b5s";
        QTest::newRow("beyond the BMP") << grin << grin;
        QTest::newRow("no-break space") << "a\u00a0b" << "a\u00a0b";
        QTest::newRow("unpaired high surrogate at the end") << QStringLiteral("a") + QChar(0xd800) << "a<U+D800>";
        QTest::newRow("unpaired low surrogate first") << QChar(0xdfff) + QStringLiteral("a") << "<U+DFFF>a";
        QTest::newRow("halves in the wrong order") << QString(QChar(0xde00)) + QChar(0xd83d) << "<U+DE00><U+D83D>";
        QTest::newRow("a pair between two halves")
            << QChar(0xdc00) + grin + QChar(0xd800) << "<U+DC00>" + grin + "<U+D800>";
        QTest::newRow("tab") << "a\tb" << "a\tb";
        QTest::newRow("line feed") << "a\nb" << "a\nb";
        QTest::newRow("CR LF") << "a\r\nb" << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb\r" << "a<U+000D>b<U+000D>";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "a<U+0000>b";
        QTest::newRow("escape sequence") << "\x1b[31mred" << "<U+001B>[31mred";
        QTest::newRow("DEL") << "a\x7f" << "a<U+007F>";
        QTest::newRow("line and paragraph separators") << "a\u2028b\u2029" << "a<U+2028>b<U+2029>";
        QTest::newRow("markup stays") << "<b>x</b> &amp;" << "<b>x</b> &amp;";
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "abc" + hiding.text() + "def" << "abc" + hiding.shown() + "def";
    }

    void markedTextShowsWhatWouldHideOrReorderTheWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ConfigurationEncoding::markedText(text), shown);
        QCOMPARE(ConfigurationEncoding::markedText(shown), shown);
    }

    // The start of a text as a refusal quotes it: at most so many characters, a pair of surrogates
    // counted once, every character that cannot be seen as its mark, a surrogate without its other
    // half too, where it stands.
    void anExcerptShowsWhatCannotBeSeen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("shown");
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("plain, cut") << "abcdef" << 4 << "abcd";
        QTest::newRow("pairs counted once") << grin + grin + grin << 2 << grin + grin;
        QTest::newRow("no-break space") << "a\u00a0b" << 9 << "a<U+00A0>b";
        QTest::newRow("unpaired high surrogate") << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") << 9
                                                 << "a<U+D800>b";
        QTest::newRow("unpaired low surrogate, cut after it") << QChar(0xdc00) + QStringLiteral("ab") << 2
                                                              << "<U+DC00>a";
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "ab" + hiding.text() + "cd" << 4 << "ab" + hiding.shown() + "c";
    }

    void anExcerptShowsWhatCannotBeSeen()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QFETCH(QString, shown);
        QCOMPARE(ConfigurationEncoding::visibleExcerpt(text, characters), shown);
    }

    // Bytes that are no UTF-8 keep the settings class's own reading, byte by byte, in names and
    // values.
    void otherBytesKeepTheirReading()
    {
        const QByteArray latin1 = "[Gr\xF6\xDF" "e]\nk=M\xFCller\n";
        const QByteArray text = ConfigurationEncoding::settingsText(latin1);
        QCOMPARE(readBack(text), QStringList{QStringLiteral("Gr\u00f6\u00dfe/k=M\u00fcller")});
        QCOMPARE(readBack(latin1), readBack(text));
        QVERIFY(!ConfigurationEncoding::readsAsUtf8(latin1));
        QVERIFY(ConfigurationEncoding::readsAsUtf8(kByteOrderMark + latin1));
    }
};

OSTREL2_TEST_CLASS(ConfigurationEncodingTest)
#include "ConfigurationEncodingTest.moc"
