// The whole-file check of configuration files: malformed files refused with their reason, valid
// ones taken with their board entries, an editor's variants of a file (byte-order mark, CRLF, ";"
// comments) taken as the file itself, texts up to the limits the program writes taken, files that
// are no regular files refused without being opened, and thousands of seeded mutations of valid
// files read and checked without a crash, each refused with a reason or taken and then readable by
// the settings class. Also the board-group helpers (board names matched as text) and the
// record-length padding used when a file is taken over.
#include "config/ConfigurationFileCheck.h"
#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/ParameterChangeService.h"

#include "ConfigTestSupport.h"
#include "NamedPipeGuard.h"
#include "TestRunner.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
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
    return rules;
}

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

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

} // namespace

class ConfigurationFileCheckTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    int malformedFiles = 0;

    ConfigurationFileCheck::Result checkBytes(const QByteArray& bytes, const QString& name = QStringLiteral("c.oconf"))
    {
        const QString path = folder.filePath(name);
        configtest::writeBytes(path, bytes);
        return ConfigurationFileCheck::check(path, rules());
    }

private slots:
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
        QTest::newRow("4097-byte value") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=" + QByteArray(4097, 'x') + "\n"
                                         << "the value of B1_GLOBAL_SETTINGS/par/X is longer than 4096 bytes";
        QTest::newRow("@Variant(") << kValidFile + "[B1_GLOBAL_SETTINGS]\npar\\X=@Variant(\\0\\0\\0\\x7f)\n"
                                   << "typed form @Variant(";
        QTest::newRow("@ByteArray(") << kValidFile + "[OUTPUT]\nfolder=@ByteArray(x)\n" << "typed form @ByteArray(";
        QTest::newRow("prefix with separator") << kValidFile + "[OUTPUT]\nprefix=../up\n" << "output file prefix";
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
        QTest::newRow("1025-byte key") << kValidFile + "[OUTPUT]\n" + QByteArray(1025, 'k') + "=1\n"
                                       << "is longer than 1024 bytes";
        QTest::newRow("1025-byte group name") << kValidFile + "[" + QByteArray(1025, 'g') + "]\nk=1\n"
                                              << "is longer than 1024 bytes";
        // The mark is no part of the first line, and a "#" line stays what it is.
        QTest::newRow("byte-order mark, then a line without =")
            << kByteOrderMark + "AAAA\n" + kValidFile << "line 1 (\"AAAA\") has no \"=\"";
        QTest::newRow("byte-order mark, then a # comment")
            << kByteOrderMark + "# saved by hand\r\n" + kValidFile << "line 1 (\"# saved by hand\") has no \"=\"";
        QTest::newRow("byte-order mark twice") << kByteOrderMark + kByteOrderMark + kValidFile << "line 1 (";
        QTest::newRow("name with an unpaired surrogate")
            << QByteArray("[DEVICES]\nDEV_0_NAME=B\\xd800\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.7\n") << "not valid text";
        QTest::newRow("URL name with an unpaired surrogate")
            << QByteArray("[DEVICES]\nDEV_0_NAME=kel2://\\xdc00\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=\\xdc00\n") << "not valid text";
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
        QTest::newRow("CRLF") << crlf;
        QTest::newRow("; comments") << comments;
        QTest::newRow("byte-order mark and ; comments") << kByteOrderMark + comments;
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

    // Only a regular file is opened: a named pipe would wait for a writer before anything is shown.
    void whatIsNoRegularFileIsRefusedUnopened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("device") << "device";
    }

    void whatIsNoRegularFileIsRefusedUnopened()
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
    }

    void recordLengthIsPaddedInItsOwnUnit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("increment");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pad");
        // latency 10 samples, sample period 8 ns
        QTest::newRow("samples") << "/par/RecordLengthS" << "1000" << 4.0 << "1012" << 12;
        QTest::newRow("samples aligned") << "/par/RecordLengthS" << "1002" << 4.0 << "1012" << 10;
        QTest::newRow("ns") << "/par/RecordLengthT" << "8000" << 64.0 << "8128" << 16;
        QTest::newRow("first generation ns") << "/par/RecLen" << "8000" << 1.0 << "8080" << 10;
        QTest::newRow("no number") << "/par/RecLen" << "auto" << 1.0 << "auto" << 0;
    }

    void recordLengthIsPaddedInItsOwnUnit()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QFETCH(double, increment);
        QFETCH(QString, written);
        QFETCH(int, pad);
        const auto padded = ConfigurationTakeOver::paddedRecordLength(path, stored, 10, 8.0, increment);
        QCOMPARE(padded.value, written);
        QCOMPARE(padded.padSamples, pad);
    }
};

OSTREL2_TEST_CLASS(ConfigurationFileCheckTest)
#include "ConfigurationFileCheckTest.moc"
