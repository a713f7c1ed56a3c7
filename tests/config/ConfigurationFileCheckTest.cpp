// The whole-file check of configuration files: malformed files refused with their reason (the
// quoted line, key or value showing what cannot be seen), control and format characters in any
// group, key or value refused, values the settings class would make objects of refused before
// anything is made of them (text that only looks so taken), the output prefix judged by the rule
// given as read, a file with the UTF-8 mark that is no UTF-8 refused, valid ones taken with their
// board entries, an editor's variants of a file (byte-order mark, CRLF, CR, ";" comments, tabs)
// taken as the file itself, UTF-8 text read as typed, texts up to the limits the program writes
// taken, files that are no regular files refused without waiting on them, the size limit, the
// working copy kept in the program's folder, two board entries named for the same groups refused,
// and thousands of seeded mutations of valid files read and checked without a crash, each refused
// with a reason or taken and then readable by the settings class. Also the board-group helpers
// (board names matched as text) and the record-length padding used when a file is taken over.
#include "config/ConfigurationFileCheck.h"
#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/ParameterChangeService.h"

#include "ConfigTestSupport.h"
#include "EnvironmentChange.h"
#include "HidingCharacters.h"
#include "NamedPipeGuard.h"
#include "StreamedThing.h"
#include "TestRunner.h"

#include <QDataStream>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kValidFile = "[DEVICES]\n"
                              "DEV_0_NAME=B1\n"
                              "DEV_0_TYPE=ETHERNET\n"
                              "DEV_0_ARG=10.0.0.7\n"
                              "DEV_10_NAME=kel1://usb/55\n"
                              "DEV_10_TYPE=USB\n"
                              "DEV_10_ARG=55\n"
                              "%23DEV_1_NAME=old\n"
                              "[COMMON_GLOBAL_SETTINGS]\n"
                              "par\\RecordLengthS=1000\n"
                              "[COMMON_CH0]\n"
                              "ch\\0\\par\\DCOffset=50\n"
                              "[B1_CH3]\n"
                              "par\\DCOffset=40\n"
                              "[OUTPUT]\n"
                              "folder=/tmp/data\n"
                              "prefix=Run\n"
                              "[LOAD_SETTINGS_FILE]\n"
                              "first=setup.osets\n";

ConfigurationFileCheck::Rules rules()
{
    ConfigurationFileCheck::Rules rules;
    rules.deviceUrl = [](int code, const QString& argument) {
        return code == 1 ? QStringLiteral("kel1://usb/") + argument : QStringLiteral("kel2://") + argument;
    };
    rules.nameProblem = [](const QString& name) {
        return name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")) ? QStringLiteral("bad name")
                                                                                    : QString();
    };
    rules.argumentProblem = [](const QString& argument) {
        return argument.contains(QLatin1Char('|')) ? QStringLiteral("bad argument") : QString();
    };
    rules.prefixProblem = [](const QString& prefix) {
        return prefix.contains(QLatin1Char('/')) ? QLatin1Char('"') + prefix + QStringLiteral("\" holds a slash")
                                                 : QString();
    };
    return rules;
}

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
const QString kUtf16Reason = QStringLiteral("the file is UTF-16 text; configuration files are UTF-8");
const QString kUtf32Reason = QStringLiteral("the file is UTF-32 text; configuration files are UTF-8");

// An ASCII text in another Unicode encoding (the codecs "UTF-16" and "UTF-32" put their mark first).
QByteArray encoded(const QByteArray& text, const char* codec)
{
    return QTextCodec::codecForName(codec)->fromUnicode(QString::fromLatin1(text));
}

// Every key of a checked text with its value, as the load reads them.
QStringList keysAndValues(QSettings& settings)
{
    QStringList entries;
    for (const QString& key : settings.allKeys())
        entries << key + QLatin1Char('=') + ConfigurationFormat::valueText(settings.value(key));
    return entries;
}

// A text of exactly `bytes` UTF-8 bytes, in characters of three bytes where they fit.
QString textOfBytes(int bytes)
{
    return QString(bytes / 3, QChar(0x6F22)) + QString(bytes % 3, QLatin1Char('x'));
}

// A configuration as a user may type it, with the text c in a board name (and so in the names of
// the board's groups), its connection argument, a key, the output folder and parameter values
// (one followed by hex digits, one quoted with a comma).
QString typedConfiguration(const QString& c)
{
    const QString name = QStringLiteral("Ger") + c + QLatin1Char('t');
    return QStringLiteral("[DEVICES]\nDEV_0_NAME=") + name + QStringLiteral("\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=sim-") + c
           + QStringLiteral("\n[") + name + QStringLiteral("_CH0]\npar\\DCOffset=40\n[") + name
           + QStringLiteral("_GLOBAL_SETTINGS]\npar\\K") + c + QStringLiteral("y=1\npar\\Note=") + c
           + QStringLiteral("1F\npar\\Quoted=\"") + c + QStringLiteral(", 1\"\n[OUTPUT]\nfolder=/data/M") + c
           + QStringLiteral("ller\n");
}

// What typedConfiguration(c) holds, as keys and values.
QStringList typedEntries(const QString& c)
{
    const QString name = QStringLiteral("Ger") + c + QLatin1Char('t');
    QStringList entries{"DEVICES/DEV_0_ARG=sim-" + c,
                        "DEVICES/DEV_0_NAME=" + name,
                        "DEVICES/DEV_0_TYPE=ETHERNET",
                        name + "_CH0/par/DCOffset=40",
                        name + "_GLOBAL_SETTINGS/par/K" + c + "y=1",
                        name + "_GLOBAL_SETTINGS/par/Note=" + c + "1F",
                        name + "_GLOBAL_SETTINGS/par/Quoted=" + c + ", 1",
                        "OUTPUT/folder=/data/M" + c + "ller"};
    entries.sort();
    return entries;
}

// typedConfiguration(c) as the program writes it through the settings class, which escapes every
// character outside ASCII.
QByteArray writtenByTheProgram(const QString& path, const QString& c)
{
    QFile::remove(path);
    {
        QSettings writer(path, QSettings::IniFormat);
        for (const QString& entry : typedEntries(c))
            writer.setValue(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    return configtest::readBytes(path);
}

// The working copies in a folder.
QStringList workingCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Ostrel2_Loaded-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class ConfigurationFileCheckTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<EnvironmentChange> home;
    int malformedFiles = 0;

    ConfigurationFileCheck::Result checkBytes(const QByteArray& bytes, const QString& name = QStringLiteral("c.oconf"))
    {
        const QString path = folder.filePath(name);
        configtest::writeBytes(path, bytes);
        return ConfigurationFileCheck::check(path, rules());
    }

private slots:
    // The program's own folder, where working copies go, lies in a home of the test's own.
    void initTestCase()
    {
        registerStreamedThing();
        home = std::make_unique<EnvironmentChange>("HOME", QFile::encodeName(folder.filePath("home")));
    }
    void cleanupTestCase() { home.reset(); }

    void aValidFileIsTakenWithItsBoardsInNumberOrder()
    {
        const ConfigurationFileCheck::Result result = checkBytes(kValidFile);
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(result.boards.size(), 2);
        QCOMPARE(result.boards[0].number, 0);
        QCOMPARE(result.boards[0].name, QStringLiteral("B1"));
        QCOMPARE(result.boards[0].typeCode, 0);
        QVERIFY(!result.boards[0].namedByUrl);
        QCOMPARE(result.boards[1].number, 10);
        QCOMPARE(result.boards[1].typeCode, 1);
        QVERIFY(result.boards[1].namedByUrl);  // a URL is no given name: the "/" is allowed there
    }

    void malformedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray noDevices = kValidFile;
        noDevices.replace("[DEVICES]", "[DEVICE]");
        QTest::newRow("no DEVICES") << noDevices << "no DEVICES group";
        QTest::newRow("four DEVICES keys") << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=USB\nDEV_0_ARG=1\nDEV_0_X=2\n")
                                           << "is not DEV_<n>_NAME";
        QTest::newRow("missing ARG") << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=USB\n") << "lacks its NAME, TYPE or ARG";
        QTest::newRow("empty ARG") << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=USB\nDEV_0_ARG=\n")
                                   << "has no connection argument";
        QTest::newRow("unknown TYPE") << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=SERIAL\nDEV_0_ARG=1\n")
                                      << "unknown connection type";
        QTest::newRow("number 100") << QByteArray("[DEVICES]\nDEV_100_NAME=B\nDEV_100_TYPE=USB\nDEV_100_ARG=1\n")
                                    << "is not DEV_<n>_NAME";
        QTest::newRow("name a/../b") << QByteArray("[DEVICES]\nDEV_0_NAME=a/../b\nDEV_0_TYPE=USB\nDEV_0_ARG=1\n")
                                     << "bad name";
        QTest::newRow("argument the rules refuse")
            << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=USB\nDEV_0_ARG=a|b\n") << "the device entry 0: bad argument";
        QTest::newRow("argument of a URL name the rules refuse")
            << QByteArray("[DEVICES]\nDEV_0_NAME=kel1://usb/a|b\nDEV_0_TYPE=USB\nDEV_0_ARG=a|b\n")
            << "the device entry 0: bad argument";
        // A NUL or another control character but the tab would reach a board as part of a name or
        // value, a NUL cutting it short: refused, written as it is (the line named) or as an escape
        // (the key named). A CR is a line end wherever it stands.
        const QByteArray entryStart = "[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=ETHERNET\n";
        const QString noControl = QStringLiteral(", which no group, key or value may hold");
        QTest::newRow("NUL in an argument")
            << entryStart + "DEV_0_ARG=sim-g" + '\0' + "310\n"
            << "line 4 (\"DEV_0_ARG=sim-g<U+0000>310\") holds the control character <U+0000>" + noControl;
        QTest::newRow("NUL in a value")
            << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\RecordLengthT=12" + '\0' + "032\n"
            << "line 21 (\"par\\RecordLengthT=12<U+0000>032\") holds the control character <U+0000>" + noControl;
        QTest::newRow("U+0001 in a key") << kValidFile + "[OUTPUT]\nfol\x01" "der=x\n"
                                         << "line 21 (\"fol<U+0001>der=x\") holds the control character <U+0001>";
        QTest::newRow("U+001B in a group name") << kValidFile + "[B1\x1B_CH0]\npar\\DCOffset=1\n"
                                                << "line 20 (\"[B1<U+001B>_CH0]\") holds the control character <U+001B>";
        QTest::newRow("U+001F in a UTF-8 value with the mark")
            << kByteOrderMark + kValidFile + "[OUTPUT]\nfolder=/d\xC3\xA4t\x1F" "a\n"
            << "line 21 (\"folder=/d\u00e4t<U+001F>a\") holds the control character <U+001F>";
        QTest::newRow("CR in an argument ends the line")
            << entryStart + "DEV_0_ARG=sim-g\r310\n" << "line 5 (\"310\") has no \"=\"";
        QTest::newRow("escaped NUL in an argument")
            << entryStart + "DEV_0_ARG=sim-g\\x0 310\n"
            << "the value of DEVICES/DEV_0_ARG (\"sim-g<U+0000> 310\") holds the control character <U+0000>" + noControl;
        QTest::newRow("escaped U+001B in a value") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=a\\x1b[0m\n"
                                                   << "the value of B1_GLOBAL_SETTINGS/par/X (\"a<U+001B>[0m\") holds";
        QTest::newRow("escaped line break in a value") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=a\\nb\n"
                                                       << "(\"a<U+000A>b\") holds the control character <U+000A>";
        QTest::newRow("line break within quotes in a value") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=\"a\nb\"\n"
                                                             << "(\"a<U+000A>b\") holds the control character <U+000A>";
        QTest::newRow("escaped U+0001 in a group name")
            << kValidFile + "[B1%01_CH0]\npar\\DCOffset=1\n"
            << "the key \"B1<U+0001>_CH0/par/DCOffset\" holds the control character <U+0001>" + noControl;
        // Quoted names and values show a no-break space, which the DEVICES keys do not allow.
        const QByteArray noBreakSpace = "\xC2\xA0";
        QTest::newRow("no-break space in a DEVICES key")
            << "[DEVICES]\nDEV_0_NA" + noBreakSpace + "ME=B\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=1\n"
            << "the DEVICES key DEV_0_NA<U+00A0>ME is not DEV_<n>_NAME";
        QTest::newRow("no-break space in a connection type")
            << "[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=ETHER" + noBreakSpace + "NET\nDEV_0_ARG=1\n"
            << "has the unknown connection type \"ETHER<U+00A0>NET\"";
        QTest::newRow("no-break space in a key with an empty part")
            << kValidFile + "[OUTPUT]\n" + noBreakSpace + "/=x\n"
            << "the key \"OUTPUT/<U+00A0>/\" has an empty name part";
        QTest::newRow("no-break space in the key of an overlong value")
            << kValidFile + "[OUTPUT]\nfol" + noBreakSpace + "der=" + QByteArray(4097, 'x') + "\n"
            << "the value of OUTPUT/fol<U+00A0>der is longer";
        // A format character (one that cannot be seen or turns the text after it around) or a C1
        // control counts as a control character, in a value, a key, a group name and a board's name,
        // beyond the BMP too; the refusal shows it by its mark. (The other characters drawn as
        // nothing are for the caller's rules of names to refuse: textIsReadAsTyped.)
        for (const HidingCharacter& hiding : kHidingCharacters) {
            if (hiding.valueMayHoldIt)
                continue;
            const QByteArray character = hiding.text().toUtf8();
            const QString mark = hiding.shown();
            const QString holds = " holds the control character " + mark + noControl;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a value").arg(QLatin1String(hiding.name))))
                << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=abc" + character + "def\n"
                << "the value of B1_GLOBAL_SETTINGS/par/X (\"abc" + mark + "def\")" + holds;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a key").arg(QLatin1String(hiding.name))))
                << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X" + character + "=1\n"
                << "the key \"B1_GLOBAL_SETTINGS/par/X" + mark + "\"" + holds;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a group name").arg(QLatin1String(hiding.name))))
                << kValidFile + "[B1" + character + "_CH0]\npar\\DCOffset=1\n"
                << "the key \"B1" + mark + "_CH0/par/DCOffset\"" + holds;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a board name").arg(QLatin1String(hiding.name))))
                << "[DEVICES]\nDEV_0_NAME=Scope" + character + "A-1\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=1\n"
                << "the value of DEVICES/DEV_0_NAME (\"Scope" + mark + "A-1\")" + holds;
        }
        // A file that begins with the UTF-8 mark is UTF-8 throughout, comments included.
        QTest::newRow("byte-order mark, then a Latin-1 letter")
            << kByteOrderMark + kValidFile + "[OUTPUT]\nfolder=/data/M\xE4ller\n"
            << "line 21 (\"folder=/data/M<0xE4>ller\") holds the byte 0xE4, which is not UTF-8 text, although the file "
               "begins with the UTF-8 byte-order mark";
        QTest::newRow("byte-order mark, then a Latin-1 letter in a comment")
            << kByteOrderMark + "; M\xFCller\r\n" + kValidFile << "line 1 (\"; M<0xFC>ller\") holds the byte 0xFC";
        QTest::newRow("4097-byte value") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=" + QByteArray(4097, 'x') + "\n"
                                         << "the value of B1_GLOBAL_SETTINGS/par/X is longer than 4096 bytes";
        QTest::newRow("@Variant(") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=@Variant(\\0\\0\\0\\x7f)\n"
                                   << "typed form @Variant(";
        QTest::newRow("@ByteArray(") << kValidFile + "[OUTPUT]\nfolder=@ByteArray(x)\n" << "typed form @ByteArray(";
        // A value the settings class would make an object of, however its escapes, quotes, line ends
        // and list commas spell it, alone or as a list element, names its key.
        const QByteArray valueX = kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=";
        const auto typedX = [](const char* form) {
            return QStringLiteral("the value of B1_GLOBAL_SETTINGS/par/X holds the typed form %1...), which "
                                  "configuration files never hold")
                .arg(QLatin1String(form));
        };
        QTest::newRow("escaped @Variant(") << valueX + "@Vari\\x61nt(\\0\\0\\0\\x7f)\n" << typedX("@Variant(");
        QTest::newRow("escaped @ByteArray(") << valueX + "@ByteArr\\x61y(abc)\n" << typedX("@ByteArray(");
        QTest::newRow("escaped @Rect(") << valueX + "@Re\\x63t(1 2 3 4)\n" << typedX("@Rect(");
        QTest::newRow("escaped @Size(") << valueX + "@Si\\x7a\\x65(1 2)\n" << typedX("@Size(");
        QTest::newRow("escaped @Point(") << valueX + "@Poin\\x74(1 2)\n" << typedX("@Point(");
        QTest::newRow("escaped @DateTime(") << valueX + "@D\\x61teTime(\\0\\0\\0\\x10)\n" << typedX("@DateTime(");
        QTest::newRow("@ as an octal escape") << valueX + "\\100Point(1 2)\n" << typedX("@Point(");
        QTest::newRow("quoted in parts") << valueX + "\"@Re\"ct(1 2 3 4)\n" << typedX("@Rect(");
        QTest::newRow("after blanks") << valueX + " \t @Size(1 2)\n" << typedX("@Size(");
        QTest::newRow("continued on the next line") << valueX + "@Poi\\\nnt(1 2)\n" << typedX("@Point(");
        QTest::newRow("escaped, as a list's second element") << valueX + "a, @Si\\x7a\\x65(1 2)\n" << typedX("@Size(");
        QTest::newRow("after a quoted comma") << valueX + "\"a,b\", @Point(1 2)\n" << typedX("@Point(");
        QTest::newRow("in a group of a UTF-8 name")
            << kValidFile + "[Ger\xC3\xA4t_CH0]\npar\\X=@Point(1 2)\n"
            << "the value of Ger\u00e4t_CH0/par/X holds the typed form @Point(";
        // The prefix goes to its rule as the settings class reads it, escapes undone, a list joined.
        const QString prefixRule = QStringLiteral("the value of OUTPUT/prefix: ");
        QTest::newRow("prefix with separator") << kValidFile + "[OUTPUT]\nprefix=../up\n"
                                               << prefixRule + "\"../up\" holds a slash";
        QTest::newRow("prefix with an escaped separator") << kValidFile + "[OUTPUT]\nprefix=sub\\x2fRun\n"
                                                          << prefixRule + "\"sub/Run\" holds a slash";
        QTest::newRow("prefix read as a list") << kValidFile + "[OUTPUT]\nprefix=a/b, c\n"
                                               << prefixRule + "\"a/b,c\" holds a slash";
        QTest::newRow("not INI") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0 [DEVICES\n=\n==", 20) << "";
        QTest::newRow("empty") << QByteArray() << "no DEVICES group";
        // What the settings class itself cannot read, or reads into keys under which no value is found.
        QTest::newRow("line without =")
            << QByteArray("[DEVICES]\nDEV_0_NAME=kel2://sim-g325\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=sim-g325\nAAAA\n")
            << "line 5 (\"AAAA\") has no \"=\"";
        QTest::newRow("line without = before the groups") << "AAAA\r\n" + kValidFile << "line 1 (\"AAAA\") has no \"=\"";
        QTest::newRow("= only inside quotes") << kValidFile + "[OUTPUT]\n\"a=b\"\n" << "has no \"=\"";
        QTest::newRow("= escaped") << kValidFile + "[OUTPUT]\na\\=b\n" << "has no \"=\"";
        QTest::newRow("group without ]") << kValidFile + "[OUTPUT\nfolder=x\n" << "opens a group without closing it";
        QTest::newRow("empty key") << kValidFile + "[OUTPUT]\n=" + QByteArray(300, 'x') + "\n" << "has no key before \"=\"";
        QTest::newRow("key /") << kValidFile + "[OUTPUT]\n/=" + QByteArray(300, 'x') + "\n" << "empty name part";
        QTest::newRow("group []") << kValidFile + "[]\nx=" + QByteArray(300, 'x') + "\n" << "empty name part";
        const int overlongName = ConfigurationFormat::kMaxNameBytes + 1;
        const QString overlongNameReason =
            QStringLiteral("is longer than %1 bytes").arg(ConfigurationFormat::kMaxNameBytes);
        QTest::newRow("overlong key") << kValidFile + "[OUTPUT]\n" + QByteArray(overlongName, 'k') + "=1\n"
                                      << overlongNameReason;
        QTest::newRow("overlong group name") << kValidFile + "[" + QByteArray(overlongName, 'g') + "]\nk=1\n"
                                             << overlongNameReason;
        QTest::newRow("overlong key with a no-break space")
            << kValidFile + "[OUTPUT]\n\xC2\xA0" + QByteArray(overlongName, 'k') + "=1\n"
            << "the key OUTPUT/<U+00A0>" + QString(32, QLatin1Char('k')) + "... " + overlongNameReason;
        QTest::newRow("overlong group name with a no-break space")
            << kValidFile + "[\xC2\xA0" + QByteArray(overlongName, 'g') + "]\nk=1\n"
            << "the group name <U+00A0>" + QString(39, QLatin1Char('g')) + "... " + overlongNameReason;
        // The mark is no part of the first line, and a "#" line stays what it is.
        QTest::newRow("byte-order mark, then a line without =")
            << kByteOrderMark + "AAAA\n" + kValidFile << "line 1 (\"AAAA\") has no \"=\"";
        QTest::newRow("byte-order mark, then a # comment")
            << kByteOrderMark + "# saved by hand\r\n" + kValidFile << "line 1 (\"# saved by hand\") has no \"=\"";
        // A quoted line shows what cannot be seen in it: the second mark, a NUL, a zero-width space, a
        // tab, a C1 control read as Latin-1.
        QTest::newRow("byte-order mark twice")
            << kByteOrderMark + kByteOrderMark + kValidFile << "line 1 (\"<U+FEFF>[DEVICES]\") has no \"=\"";
        QTest::newRow("NUL before a group") << QByteArray("\0", 1) + kValidFile
                                            << "line 1 (\"<U+0000>[DEVICES]\") has no \"=\"";
        QTest::newRow("NUL inside a line") << kValidFile + QByteArray("[OUTPUT]\nfolder\0x\n", 18)
                                           << "line 21 (\"folder<U+0000>x\") has no \"=\"";
        QTest::newRow("zero-width space") << kValidFile + "[OUTPUT]\nfol\xE2\x80\x8B" "der\n"
                                          << "line 21 (\"fol<U+200B>der\") has no \"=\"";
        QTest::newRow("tab") << kValidFile + "[OUTPUT]\nfolder\tx\n" << "line 21 (\"folder<U+0009>x\") has no \"=\"";
        QTest::newRow("C1 control in Latin-1") << kValidFile + "[OUTPUT]\nfolder\x85x\n"
                                               << "line 21 (\"folder<U+0085>x\") has no \"=\"";
        // 40 characters are quoted, however many bytes each takes.
        QTest::newRow("long line of four-byte characters")
            << kValidFile + "[OUTPUT]\n" + QByteArray("\xF0\x9F\x98\x80").repeated(50) + "\n"
            << "line 21 (\"" + QString::fromUtf8(QByteArray("\xF0\x9F\x98\x80").repeated(40)) + "\") has no \"=\"";
        // Text in another Unicode encoding is refused as such, with or without its mark.
        QTest::newRow("UTF-16 with its mark") << encoded(kValidFile, "UTF-16") << kUtf16Reason;
        QTest::newRow("UTF-16LE") << encoded(kValidFile, "UTF-16LE") << kUtf16Reason;
        QTest::newRow("UTF-16BE") << encoded(kValidFile, "UTF-16BE") << kUtf16Reason;
        QTest::newRow("UTF-32 with its mark") << encoded(kValidFile, "UTF-32") << kUtf32Reason;
        QTest::newRow("UTF-32LE") << encoded(kValidFile, "UTF-32LE") << kUtf32Reason;
        QTest::newRow("UTF-32BE") << encoded(kValidFile, "UTF-32BE") << kUtf32Reason;
        QTest::newRow("name with an unpaired surrogate")
            << QByteArray("[DEVICES]\nDEV_0_NAME=B\\xd800\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.7\n") << "not valid text";
        QTest::newRow("URL name with an unpaired surrogate")
            << QByteArray("[DEVICES]\nDEV_0_NAME=kel2://\\xdc00\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=\\xdc00\n") << "not valid text";
        // Two boards whose names give one group prefix (":" and "/" written as ".") would keep their
        // settings in the same groups, and each be given the other's values.
        const QString sameGroups = QStringLiteral(
            " cannot both be loaded: both would keep their settings in the same configuration groups (%1_...), since "
            "group names write \":\" and \"/\" as \".\"");
        QTest::newRow("det:1 and det.1")
            << QByteArray("[DEVICES]\nDEV_0_NAME=det:1\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.1\n"
                          "DEV_1_NAME=det.1\nDEV_1_TYPE=ETHERNET\nDEV_1_ARG=10.0.0.2\n[det.1_GLOBAL_SETTINGS]\n"
                          "par\\RecordLengthS=3004\n")
            << "the device entries 0 (det:1) and 1 (det.1)" + sameGroups.arg("det.1");
        QTest::newRow("the given name kel2.h and the URL name kel2://h")
            << QByteArray("[DEVICES]\nDEV_3_NAME=kel2.h\nDEV_3_TYPE=ETHERNET\nDEV_3_ARG=10.0.0.1\n"
                          "DEV_12_NAME=kel2://h\nDEV_12_TYPE=ETHERNET\nDEV_12_ARG=h\n")
            << "the device entries 3 (kel2.h) and 12 (kel2://h)" + sameGroups.arg("kel2.h");
        QTest::newRow("one name twice")
            << QByteArray("[DEVICES]\nDEV_0_NAME=B\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.1\n"
                          "DEV_1_NAME=B\nDEV_1_TYPE=ETHERNET\nDEV_1_ARG=10.0.0.2\n")
            << "the device entries 0 and 1 are both named B";
    }

    // Each file is checked twice: the second time the settings class has it cached and would no
    // longer call it malformed.
    void malformedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = folder.filePath(QStringLiteral("malformed-%1.oconf").arg(++malformedFiles));
        configtest::writeBytes(path, bytes);
        for (int round = 0; round < 2; ++round) {
            const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules());
            QVERIFY(!result.accepted);
            QVERIFY(!result.reason.isEmpty());
            QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
            QVERIFY(result.boards.isEmpty());
        }
    }

    // A value the settings class would make an object of is refused before the settings class reads
    // the text: nothing of it is made, however much it would take.
    void typedValuesAreRefusedBeforeAnythingIsMade_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("alone") << QByteArray();
        QTest::newRow("as a list's second element") << QByteArray("a, ");
    }

    void typedValuesAreRefusedBeforeAnythingIsMade()
    {
        QFETCH(QByteArray, before);
        const QByteArray bytes = kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=" + before + escapedStreamedThing() + "\n";
        const QString path = folder.filePath(QStringLiteral("streamed-%1.oconf").arg(QTest::currentDataTag()));
        const QString readerPath = folder.filePath(QStringLiteral("streamed-%1.ini").arg(QTest::currentDataTag()));
        configtest::writeBytes(path, bytes);
        configtest::writeBytes(readerPath, bytes);
        streamedThingsRead = 0;
        {
            QSettings reader(readerPath, QSettings::IniFormat);
            reader.allKeys();
            QCOMPARE(streamedThingsRead, 1);  // the settings class makes one as it reads
        }
        streamedThingsRead = 0;
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules());
        QVERIFY(!result.accepted);
        QVERIFY2(result.reason.startsWith(
                     QLatin1String("the value of B1_GLOBAL_SETTINGS/par/X holds the typed form @Variant(")),
                 qPrintable(result.reason));
        QCOMPARE(streamedThingsRead, 0);
    }

    // What only looks like a typed form is text and taken: "@@" before it (the settings class writes
    // a text that begins with "@" so), the form later in the value or in a comment, an escape that
    // takes the letter after it.
    void textLikeATypedFormIsTaken_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("@@") << QByteArray("@@Variant(abc)") << "@Variant(abc)";
        QTest::newRow("@@ as a list element") << QByteArray("a, @@Point(1 2)") << "a,@Point(1 2)";
        QTest::newRow("later in the value") << QByteArray("x @Rect(1 2 3 4)") << "x @Rect(1 2 3 4)";
        QTest::newRow("in a comment") << QByteArray("1 ;@ByteArray(x)") << "1";
        QTest::newRow("an escape taking the next letter") << QByteArray("@R\\x65ct(1 2 3 4)") << "@R\u065Ct(1 2 3 4)";
    }

    void textLikeATypedFormIsTaken()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, read);
        const ConfigurationFileCheck::Result result =
            checkBytes(kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=" + value + "\n",
                       QStringLiteral("look-alike-%1.oconf").arg(QTest::currentDataTag()));
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(ConfigurationFormat::valueText(result.text->settings().value(QStringLiteral("B1_GLOBAL_SETTINGS/par/X"))),
                 read);
    }

    // A file saved again by an editor reads as the file itself: the same boards, the same keys and
    // values, and a checked text without the mark that the settings class reads without error.
    void editorVariantsAreTakenAsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray crlf = kValidFile;
        crlf.replace("\n", "\r\n");
        QByteArray comments = kValidFile;
        comments.replace("[", "; a note\n[");
        comments.replace("DEV_0_ARG=10.0.0.7\n", "DEV_0_ARG=10.0.0.7\n;DEV_0_OLD=10.0.0.6\n");
        QTest::newRow("byte-order mark, LF") << kByteOrderMark + kValidFile;
        QTest::newRow("byte-order mark, CRLF") << kByteOrderMark + crlf;
        QByteArray cr = kValidFile;
        cr.replace("\n", "\r");
        // Control characters (a right-to-left override and a C1 control too) and a NUL in comments
        // harm nothing; tabs around "=" are no part of the key or value.
        QByteArray controlsInComments = kValidFile;
        controlsInComments.replace("[OUTPUT]",
                                   QByteArray("; a") + '\0' + "\x01\x1B note \xE2\x80\xAE\xC2\x85\n[OUTPUT]");
        controlsInComments.replace("DEV_0_ARG=10.0.0.7\n", QByteArray("DEV_0_ARG=10.0.0.7 ;") + '\0' + " old\n");
        QByteArray tabs = kValidFile;
        tabs.replace("=", "\t=\t");
        QTest::newRow("CRLF") << crlf;
        QTest::newRow("CR") << cr;
        QTest::newRow("byte-order mark, CR") << kByteOrderMark + cr;
        QTest::newRow("; comments") << comments;
        QTest::newRow("byte-order mark and ; comments") << kByteOrderMark + comments;
        QTest::newRow("control characters in ; comments") << controlsInComments;
        QTest::newRow("tabs around =") << tabs;
    }

    void editorVariantsAreTakenAsTheFile()
    {
        QFETCH(QByteArray, bytes);
        const ConfigurationFileCheck::Result plain = checkBytes(kValidFile, QStringLiteral("plain.oconf"));
        QVERIFY2(plain.accepted, qPrintable(plain.reason));
        const ConfigurationFileCheck::Result variant =
            checkBytes(bytes, QStringLiteral("variant-%1.oconf").arg(QTest::currentDataTag()));
        QVERIFY2(variant.accepted, qPrintable(variant.reason));
        QCOMPARE(variant.boards.size(), plain.boards.size());
        for (int i = 0; i < plain.boards.size(); ++i) {
            QCOMPARE(variant.boards[i].name, plain.boards[i].name);
            QCOMPARE(variant.boards[i].typeCode, plain.boards[i].typeCode);
            QCOMPARE(variant.boards[i].argument, plain.boards[i].argument);
        }
        QVERIFY(variant.text);
        QVERIFY(!variant.text->bytes().startsWith(kByteOrderMark));
        QCOMPARE(keysAndValues(variant.text->settings()), keysAndValues(plain.text->settings()));
        QCOMPARE(variant.text->settings().status(), QSettings::NoError);
    }

    // What the program itself writes at the limits passes the check: a folder of the longest path,
    // the groups and DEVICES entries of the longest board names, given or the URL of the longest
    // connection argument, in characters of three UTF-8 bytes.
    void textsUpToTheLimitsAreTaken()
    {
        using namespace ConfigurationFormat;
        const QString path = folder.filePath(QStringLiteral("limits.oconf"));
        const QString folderPath = QLatin1Char('/') + textOfBytes(kMaxFolderBytes - 1);
        const QString givenName = QString(kMaxBoardNameLength, QChar(0x6F22));
        const QString argument = QString(kMaxConnectionArgumentLength, QChar(0x6F22));
        const QString urlName = QStringLiteral("kel2://") + argument;
        QCOMPARE(folderPath.toUtf8().size(), kMaxFolderBytes);
        {
            QSettings writer(path, QSettings::IniFormat);
            writeDeviceEntry(writer, 0, givenName, QStringLiteral("ETHERNET"), QStringLiteral("10.0.0.7"));
            writeDeviceEntry(writer, 1, urlName, QStringLiteral("ETHERNET"), argument);
            for (const QString& name : {givenName, urlName}) {
                const QString prefix = deviceGroupPrefix(name);
                writer.setValue(globalGroup(prefix) + QStringLiteral("/par/RecordLengthS"), QStringLiteral("1000"));
                writer.setValue(channelGroup(prefix, 63) + QStringLiteral("/par/DCOffset"), QStringLiteral("40"));
            }
            writer.setValue(kOutputGroup + QStringLiteral("/folder"), folderPath);
        }
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules());
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(result.boards.size(), 2);
        QCOMPARE(result.boards[0].name, givenName);
        QCOMPARE(result.boards[1].name, urlName);
        QCOMPARE(result.text->settings().value(kOutputGroup + QStringLiteral("/folder")).toString(), folderPath);
    }

    // Configuration files are UTF-8, with or without a mark, in names, the folder and values alike;
    // bytes that are no UTF-8 keep their reading as Latin-1, and what the program wrote itself
    // (every character outside ASCII escaped) reads as written. Values keep their rule: a character
    // drawn as nothing that is no control or format character (a Hangul filler, a variation
    // selector, the line separator) is taken in a key, a group and a value, as a board may take it;
    // in a board's name or connection argument the rules the check is given refuse it.
    void textIsReadAsTyped_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("character");
        const QString fourBytes = QString::fromUtf8("\xF0\x9F\x98\x80");
        for (const char* encoding : {"UTF-8", "UTF-8 with mark", "written by the program"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, two bytes").arg(encoding))) << encoding << "\u00e4";
            QTest::newRow(qPrintable(QStringLiteral("%1, three bytes").arg(encoding))) << encoding << "\u20ac";
            QTest::newRow(qPrintable(QStringLiteral("%1, four bytes").arg(encoding))) << encoding << fourBytes;
            QTest::newRow(qPrintable(QStringLiteral("%1, no-break space").arg(encoding))) << encoding << "\u00a0";
            QTest::newRow(qPrintable(QStringLiteral("%1, a tab inside").arg(encoding))) << encoding << "a\tb";
            for (const HidingCharacter& hiding : kHidingCharacters) {
                if (hiding.valueMayHoldIt)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(encoding, hiding.name)))
                        << encoding << hiding.text();
            }
        }
        QTest::newRow("Latin-1") << "Latin-1" << "\u00e4";
    }

    void textIsReadAsTyped()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, character);
        const QString path = folder.filePath(QStringLiteral("typed.oconf"));
        QByteArray bytes = typedConfiguration(character).toUtf8();
        if (encoding == QLatin1String("UTF-8 with mark"))
            bytes.prepend(kByteOrderMark);
        else if (encoding == QLatin1String("Latin-1"))
            bytes = typedConfiguration(character).toLatin1();
        else if (encoding == QLatin1String("written by the program"))
            bytes = writtenByTheProgram(folder.filePath(QStringLiteral("written.ini")), character);
        configtest::writeBytes(path, bytes);
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules());
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(result.boards.size(), 1);
        QCOMPARE(result.boards[0].name, QStringLiteral("Ger") + character + QLatin1Char('t'));
        QStringList entries = keysAndValues(result.text->settings());
        entries.sort();
        QCOMPARE(entries, typedEntries(character));
    }

    // The size is that of the bytes read, a byte-order mark included.
    void theSizeLimitCountsTheMark_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("16 MiB") << int(ConfigurationFileCheck::kMaxFileBytes) << true;
        QTest::newRow("one byte more") << int(ConfigurationFileCheck::kMaxFileBytes + 1) << false;
    }

    void theSizeLimitCountsTheMark()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        const QByteArray head = kByteOrderMark + kValidFile + ";";
        const ConfigurationFileCheck::Result result =
            checkBytes(head + QByteArray(size - head.size() - 1, 'x') + "\n", QStringLiteral("large.oconf"));
        QCOMPARE(result.accepted, accepted);
        if (!accepted)
            QCOMPARE(result.reason, QStringLiteral("the file is larger than 16 MiB"));
    }

    // The text is read from a working copy in the program's own folder, which is made when missing,
    // whatever the temporary folder is; the copy goes with the result.
    void theWorkingCopyIsKeptInTheProgramsFolder_data()
    {
        QTest::addColumn<QString>("temporaryFolder");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a regular file") << "file";
    }

    void theWorkingCopyIsKeptInTheProgramsFolder()
    {
        QFETCH(QString, temporaryFolder);
        const QString temporaryPath = folder.filePath(QStringLiteral("temporary-") + temporaryFolder);
        if (temporaryFolder == QLatin1String("file"))
            QVERIFY(configtest::writeBytes(temporaryPath, "x"));
        const EnvironmentChange temporary("TMPDIR", QFile::encodeName(temporaryPath));
        QDir(ConfigurationFormat::configFolder()).removeRecursively();
        ConfigurationFileCheck::Result result = checkBytes(kValidFile);
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(workingCopies(ConfigurationFormat::configFolder()).size(), 1);
        result = ConfigurationFileCheck::Result();
        QCOMPARE(workingCopies(ConfigurationFormat::configFolder()), QStringList());
        QCOMPARE(QFileInfo(temporaryPath).isDir(), false);
    }

    // Where no working copy can be written, the reason is the folder, not the file.
    void aFolderThatCannotBeWrittenIsNamed()
    {
        const QString path = folder.filePath(QStringLiteral("valid.oconf"));
        configtest::writeBytes(path, kValidFile);
        const QString blocked = folder.filePath(QStringLiteral("blocked"));
        QVERIFY(configtest::writeBytes(blocked, "x"));
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules(), blocked);
        QVERIFY(!result.accepted);
        QVERIFY(result.workingCopyFailed);
        QCOMPARE(result.reason, QStringLiteral("the program cannot write to its folder ") + blocked
                                    + QStringLiteral(" (something that is no folder is in its place); the file can "
                                                     "be loaded once the program can write there, or when the "
                                                     "program is started again with TMPDIR naming a folder it can "
                                                     "write to"));
        QCOMPARE(configtest::readBytes(blocked), QByteArray("x"));
        QVERIFY(!ConfigurationFileCheck::check(folder.filePath(QStringLiteral("none.oconf")), rules(), blocked)
                     .workingCopyFailed);
    }

    // Only a regular file is read: it is opened without waiting and looked at as opened, since a
    // named pipe would wait for a writer before anything is shown.
    void whatIsNoRegularFileIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("device") << "device";
    }

    void whatIsNoRegularFileIsRefusedWithoutWaiting()
    {
        QFETCH(QString, kind);
        std::unique_ptr<NamedPipeGuard> pipe;
        const QString path =
            makeIrregularFile(kind, folder.filePath(QStringLiteral("irregular-%1.oconf").arg(QTest::currentDataTag())),
                              QStringLiteral("/dev/null"), pipe);
        QVERIFY(!path.isEmpty());
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(path, rules());
        QVERIFY(!pipe || !pipe->end());
        QVERIFY(!result.accepted);
        QCOMPARE(result.reason, QStringLiteral("it is not a regular file but a ") + kind);
    }

    void aMissingOrHugeFileIsRefused()
    {
        QVERIFY(!ConfigurationFileCheck::check(folder.filePath(QStringLiteral("none.oconf")), rules()).accepted);
        QFile huge(folder.filePath(QStringLiteral("huge.oconf")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(kValidFile);
        QVERIFY(huge.resize(ConfigurationFileCheck::kMaxFileBytes + 1));
        huge.close();
        const ConfigurationFileCheck::Result result = ConfigurationFileCheck::check(huge.fileName(), rules());
        QVERIFY(!result.accepted);
        QVERIFY(result.reason.contains(QLatin1String("16 MiB")));
    }

    // Seeded mutations of valid files: every one is read and checked to the end, and either taken
    // (with usable board entries) or refused with a reason.
    void mutatedFilesAreTakenOrRefusedWithAReason()
    {
        QRandomGenerator random(20261214);
        int taken = 0;
        int refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = kValidFile;
            const int mutations = 1 + random.bounded(4);
            for (int m = 0; m < mutations; ++m) {
                const int at = random.bounded(bytes.size() + 1);
                switch (random.bounded(6)) {
                case 0:
                    if (!bytes.isEmpty())
                        bytes[qMin(at, bytes.size() - 1)] = static_cast<char>(bytes[qMin(at, bytes.size() - 1)]
                                                                              ^ (1 << random.bounded(8)));
                    break;
                case 1:
                    bytes.truncate(at);
                    break;
                case 2:
                    bytes.insert(at, bytes.mid(at, random.bounded(64)).repeated(1 + random.bounded(4)));
                    break;
                case 3:
                    bytes.insert(at, QByteArray(200 + random.bounded(400), 'v'));
                    break;
                case 4:
                    bytes.insert(at, QByteArray(1 + random.bounded(3), '\0'));
                    break;
                default:
                    bytes.insert(at, QByteArray("\xc3\x28\xff\xfe\xed\xa0\x80", 1 + random.bounded(7)));
                    break;
                }
            }
            const ConfigurationFileCheck::Result result = checkBytes(bytes, QStringLiteral("fuzz-%1.oconf").arg(round));
            QFile::remove(folder.filePath(QStringLiteral("fuzz-%1.oconf").arg(round)));
            if (result.accepted) {
                ++taken;
                // What the check takes, the settings class reads without calling it malformed (a
                // copy of its own: the check's reading is cached under the other name).
                const QString copy = folder.filePath(QStringLiteral("fuzz-%1-read.oconf").arg(round));
                configtest::writeBytes(copy, result.text->bytes());
                {
                    QSettings reader(copy, QSettings::IniFormat);
                    reader.allKeys();
                    QVERIFY2(reader.status() == QSettings::NoError, bytes.toHex().constData());
                }
                QFile::remove(copy);
                for (const ConfigurationFileCheck::BoardEntry& board : result.boards) {
                    QVERIFY(board.typeCode >= 0);
                    QVERIFY(!board.argument.trimmed().isEmpty());
                    QVERIFY(board.number >= 0 && board.number <= ConfigurationFileCheck::kMaxBoardNumber);
                }
            } else {
                ++refused;
                QVERIFY2(!result.reason.isEmpty(), bytes.toHex().constData());
            }
        }
        // Both outcomes must have been met, or the mutations test nothing.
        QVERIFY(taken > 0);
        QVERIFY(refused > 0);
    }

    void boardGroupsAreRenamedByExactName()
    {
        const QString path = folder.filePath(QStringLiteral("rename.oconf"));
        configtest::writeBytes(path, "[kel2.42_CH0]\npar\\DCOffset=42\n"
                                     "[kel2.42_GLOBAL_SETTINGS]\npar\\Name=kel2.42\n"
                                     "[kel2.420_CH0]\npar\\DCOffset=1\n"
                                     "[kel2.42_CHX]\na=1\n");
        QSettings settings(path, QSettings::IniFormat);
        ConfigurationTakeOver::renameBoardGroups(settings, QStringLiteral("kel2.42"), QStringLiteral("kel2.usb.7"));
        QStringList groups = settings.childGroups();
        groups.sort();
        QCOMPARE(groups, QStringList({"kel2.420_CH0", "kel2.42_CHX", "kel2.usb.7_CH0", "kel2.usb.7_GLOBAL_SETTINGS"}));
        QCOMPARE(settings.value(QStringLiteral("kel2.usb.7_CH0/par/DCOffset")).toString(), QStringLiteral("42"));
        QCOMPARE(settings.value(QStringLiteral("kel2.usb.7_GLOBAL_SETTINGS/par/Name")).toString(), QStringLiteral("kel2.42"));
    }

    // Taking a file over keeps the board groups of the prefixes given, matched as text, and removes
    // those of every other prefix; the common groups and groups of no board stay.
    void boardGroupsOfOtherPrefixesAreRemoved_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("stays");
        QTest::newRow("kept, board-wide") << "B_GLOBAL_SETTINGS" << true;
        QTest::newRow("kept, channel") << "B_CH12" << true;
        QTest::newRow("kept, group") << "B_GROUP3" << true;
        QTest::newRow("kept, pattern characters") << "a.b*(c)_CH0" << true;
        QTest::newRow("other, board-wide") << "X_GLOBAL_SETTINGS" << false;
        QTest::newRow("other, channel") << "X_CH0" << false;
        QTest::newRow("other, group") << "X_GROUP31" << false;
        QTest::newRow("other, a kept prefix and more") << "B_CH1_CH0" << false;
        QTest::newRow("other, pattern matching a kept one") << "aXb*(c)_CH0" << false;
        QTest::newRow("other, beginning with COMMON") << "COMMON_X_CH0" << false;
        QTest::newRow("common, board-wide") << "COMMON_GLOBAL_SETTINGS" << true;
        QTest::newRow("common, channel") << "COMMON_CH5" << true;
        QTest::newRow("common, VGA") << "COMMON_VGA2" << true;
        QTest::newRow("common1, board-wide") << "COMMON1_GLOBAL_SETTINGS" << true;
        QTest::newRow("common1, group") << "COMMON1_GROUP4" << true;
        QTest::newRow("DEVICES") << "DEVICES" << true;
        QTest::newRow("OUTPUT") << "OUTPUT" << true;
        QTest::newRow("settings scripts") << "LOAD_SETTINGS_FILE" << true;
        QTest::newRow("no number") << "X_CHX" << true;
    }

    void boardGroupsOfOtherPrefixesAreRemoved()
    {
        QFETCH(QString, group);
        QFETCH(bool, stays);
        const QString path = folder.filePath(QStringLiteral("others.oconf"));
        QFile::remove(path);
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(group + QStringLiteral("/par/X"), 1);
        settings.setValue(QStringLiteral("B_CH0/par/X"), 1);
        ConfigurationTakeOver::removeBoardGroupsExcept(settings, {QStringLiteral("B"), QStringLiteral("a.b*(c)")});
        QCOMPARE(settings.childGroups().contains(group), stays);
        QVERIFY(settings.childGroups().contains(QStringLiteral("B_CH0")));
    }

    void boardGroupsAreFoundByTheBoardNameAsText_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("pattern characters") << "a.b*(c)[d]+";
        QTest::newRow("unpaired surrogate") << QStringLiteral("B") + QChar(0xd800);
    }

    void boardGroupsAreFoundByTheBoardNameAsText()
    {
        QFETCH(QString, prefix);
        const QString path = folder.filePath(QStringLiteral("groups-%1.oconf").arg(QTest::currentDataTag()));
        QStringList expected;
        {
            QSettings writer(path, QSettings::IniFormat);
            for (const char* tail : {"_GLOBAL_SETTINGS", "_CH3", "_GROUP12"}) {
                writer.setValue(prefix + QLatin1String(tail) + QStringLiteral("/par/X"), 1);
                expected << prefix + QLatin1String(tail);
            }
            writer.setValue(prefix + QStringLiteral("_CHX/par/X"), 1);
            writer.setValue(QStringLiteral("aXb*(c)[d]+_CH0/par/X"), 1);
            writer.setValue(QStringLiteral("B_CH0/par/X"), 1);
        }
        QSettings settings(path, QSettings::IniFormat);
        QStringList found = ConfigurationTakeOver::boardGroups(settings, prefix);
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        QCOMPARE(ConfigurationTakeOver::boardGroupEntries(settings, prefix).size(), 3);
        QStringList paths = ConfigurationTakeOver::recordedPaths(settings, prefix);
        paths.sort();
        QCOMPARE(paths, QStringList({"/ch/3/par/X", "/group/12/par/X", "/par/X"}));
    }
};

OSTREL2_TEST_CLASS(ConfigurationFileCheckTest)
#include "ConfigurationFileCheckTest.moc"
