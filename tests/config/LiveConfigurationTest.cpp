// The live configuration file: fresh start (keeping the mode of the file left behind), writes that
// reach the disk at once, recovery from a vanished, damaged or unusable file, byte copies and
// replacement of the whole contents.
#include "config/LiveConfiguration.h"

#include "ConfigTestSupport.h"
#include "TestRunner.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Values of one group as a separate reader finds them on disk (a second settings object on the
// same path would share the first one's cache, so the bytes are read from a copy).
ParameterMap groupOnDisk(const QString& path, const QString& group)
{
    // Any copy left by an earlier call is removed first, so the reader below sees only the bytes
    // just read from path.
    const QString copy = path + ".check";
    QFile::remove(copy);
    configtest::writeBytes(copy, configtest::readBytes(path));
    ParameterMap map;
    {
        // The inner block ends the reader's life before the copy is removed, so no settings object
        // still refers to the file when it goes.
        QSettings reader(copy, QSettings::IniFormat);
        // readMap gives the group's keys with a leading slash, as the expectations below show:
        // "par\\RecLen" in the file reads as "/par/RecLen".
        map = ConfigurationFormat::readMap(reader, group);
    }
    QFile::remove(copy);
    return map;
}

// The permission bits of the file at path, or ~0 where there is none.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    // If stat fails, for example because there is no file, the result is all bits set. No value
    // masked with 07777 can equal that, so a comparison with 0600 fails instead of passing by
    // chance.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return ~mode_t(0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a regular file of mode 0600 compares equal to 0600U.
    return status.st_mode & 07777;
}

} // namespace

// Each slot gets its own temporary folder from init, with TMPDIR pointed inside it, so fresh files
// started elsewhere can be found and checked; cleanup puts TMPDIR back.
class LiveConfigurationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyAndRemovesAFileLeftBehind();
    void createsItsFolder();
    // Each _data slot feeds rows to the slot of the same name without the suffix, which QtTest
    // runs once per row.
    void aFreshStartKeepsTheModeOfTheFileLeftBehind_data();
    void aFreshStartKeepsTheModeOfTheFileLeftBehind();
    void unusablePathGivesAFreshFileElsewhere_data();
    void unusablePathGivesAFreshFileElsewhere();
    void freshFilesElsewhereGoWithTheProgram();
    void nowhereToWriteKeepsTheValuesInMemoryAndSaysSoOnce();
    void noTemporaryFolderNeverPutsAFileAtTheRoot_data();
    void noTemporaryFolderNeverPutsAFileAtTheRoot();
    void writesReachTheFileAtOnce();
    void fileProblemsGiveAFreshFileWithAllValues_data();
    void fileProblemsGiveAFreshFileWithAllValues();
    void copyIsTakenAfterSynchronising();
    void failedCopyLeavesTheTarget_data();
    void failedCopyLeavesTheTarget();
    void replacedContentsAreReadBack();
    void aByteOrderMarkIsNotTakenOver_data();
    void aByteOrderMarkIsNotTakenOver();
    void aLoadedTextIsReadAsTyped_data();
    void aLoadedTextIsReadAsTyped();
    void malformedReplacementKeepsWhatCanBeRead_data();
    void malformedReplacementKeepsWhatCanBeRead();
    void aLentSettingsObjectIsNotReplacedWhileLent();

private:
    // The live file lies one folder down, so a test can block it either with a folder at the
    // file's path or with a plain file at the "Ostrel2" folder's path.
    QString livePath() const { return dir->filePath("Ostrel2/Ostrel2_Config.oconf"); }
    // Made in init and given to TMPDIR there; fresh files started elsewhere are expected to land
    // here.
    QString tempFolder() const { return dir->filePath("tmp"); }

    // Held by pointer so that init can put a new temporary folder in place for every test
    // function.
    std::unique_ptr<QTemporaryDir> dir;
    // TMPDIR as found before the test, put back in cleanup even when a slot changed it itself.
    QByteArray savedTmpDir;
    // Collects the texts sent through messages.sink(); tests count them to check that a problem is
    // reported exactly once.
    configtest::Messages messages;
};

void LiveConfigurationTest::init()
{
    // Replacing the previous folder means no file from an earlier test is left under livePath().
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(tempFolder()));
    // Fresh files started elsewhere go to the temporary folder: keep them inside the test's folder.
    savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", tempFolder().toLocal8Bit());
    // Messages from the previous test would otherwise count in this test's size checks.
    messages.texts.clear();
}

void LiveConfigurationTest::cleanup()
{
    qputenv("TMPDIR", savedTmpDir);
}

void LiveConfigurationTest::startsEmptyAndRemovesAFileLeftBehind()
{
    // The folder must exist before writeBytes can put the file left behind into it.
    QVERIFY(QDir().mkpath(QFileInfo(livePath()).absolutePath()));
    QVERIFY(configtest::writeBytes(livePath(), "[B1_GLOBAL_SETTINGS]\npar\\RecLen=100\n"));

    LiveConfiguration config(livePath(), messages.sink());
    QCOMPARE(config.path(), livePath());
    // The value written by the file left behind is not read: a fresh start begins empty and
    // answers an empty QString for a missing key.
    QCOMPARE(config.value("B1_GLOBAL_SETTINGS", "/par/RecLen"), QString());
    QVERIFY(config.withSettings([](QSettings& settings) { return settings.allKeys(); }).isEmpty());
    // The file is kept but emptied to zero bytes, not deleted.
    QVERIFY(QFileInfo::exists(livePath()));
    QCOMPARE(configtest::readBytes(livePath()), QByteArray());
    QVERIFY(messages.texts.isEmpty());
}

void LiveConfigurationTest::createsItsFolder()
{
    // Neither "home" nor "Ostrel2" exists yet under the temporary folder, so the constructor has
    // to make both.
    const QString path = dir->filePath("home/Ostrel2/Ostrel2_Config.oconf");
    LiveConfiguration config(path, messages.sink());
    QCOMPARE(config.path(), path);
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(messages.texts.isEmpty());
}

void LiveConfigurationTest::aFreshStartKeepsTheModeOfTheFileLeftBehind_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("private") << 0600U;
    QTest::newRow("read by the group") << 0640U;
}

// The file a fresh start puts in the place of the one left behind, and the files that later
// writes put there, keep its permissions: a configuration kept private stays private.
void LiveConfigurationTest::aFreshStartKeepsTheModeOfTheFileLeftBehind()
{
    QFETCH(uint, mode);
    QVERIFY(QDir().mkpath(QFileInfo(livePath()).absolutePath()));
    QVERIFY(configtest::writeBytes(livePath(), "[B1_GLOBAL_SETTINGS]\npar\\RecLen=100\n"));
    // The mode is set after the file is written, so the file left behind has exactly this mode
    // whatever the process's umask is; chmod answers 0 on success.
    QCOMPARE(::chmod(QFile::encodeName(livePath()).constData(), mode), 0);

    LiveConfiguration config(livePath(), messages.sink());
    QCOMPARE(config.path(), livePath());
    // The emptied file at the same path still has the mode that was set.
    QCOMPARE(modeOf(livePath()), static_cast<mode_t>(mode));
    // The write reaches the disk at once, so the second mode check covers a file rewritten by a
    // write, not only the fresh start.
    config.setValue("B1_GLOBAL_SETTINGS", "par/RecLen", "200");
    QCOMPARE(config.value("B1_GLOBAL_SETTINGS", "par/RecLen"), QStringLiteral("200"));
    QCOMPARE(modeOf(livePath()), static_cast<mode_t>(mode));
    QVERIFY(messages.texts.isEmpty());
}

void LiveConfigurationTest::unusablePathGivesAFreshFileElsewhere_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a folder stands at the file's path") << "folder";
    QTest::newRow("a file stands at the folder's path") << "file";
}

void LiveConfigurationTest::unusablePathGivesAFreshFileElsewhere()
{
    QFETCH(QString, obstacle);
    if (obstacle == "folder") {
        // The file made inside keeps the folder at the file's path from being empty.
        QVERIFY(QDir().mkpath(livePath()));
        QVERIFY(configtest::writeBytes(livePath() + "/inside", "x"));
    } else {
        // A plain file named "Ostrel2" stands where the folder of the live file must be.
        QVERIFY(configtest::writeBytes(dir->filePath("Ostrel2"), "x"));
    }

    LiveConfiguration config(livePath(), messages.sink());
    // Exactly one message, naming both the path that could not be used and the path used instead,
    // each in native separators.
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.at(0).contains(QDir::toNativeSeparators(livePath())), qPrintable(messages.texts.at(0)));
    QVERIFY2(messages.texts.at(0).contains(QDir::toNativeSeparators(config.path())), qPrintable(messages.texts.at(0)));
    QVERIFY(config.path() != livePath());
    // The fallback lies in the folder that init gave to TMPDIR.
    QVERIFY(config.path().startsWith(tempFolder()));

    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
    QCOMPARE(groupOnDisk(config.path(), "B1_GLOBAL_SETTINGS"), (ParameterMap{{"/par/RecLen", "100"}}));
    QCOMPARE(messages.texts.size(), 1);
}

void LiveConfigurationTest::freshFilesElsewhereGoWithTheProgram()
{
    QVERIFY(configtest::writeBytes(dir->filePath("Ostrel2"), "x"));
    QString fallback;
    {
        LiveConfiguration config(livePath(), messages.sink());
        fallback = config.path();
        config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
        QVERIFY(QFileInfo(fallback).isFile());
        // A fallback file exists, so the values are not held in memory only.
        QVERIFY(!config.inMemoryOnly());
    }
    // Destroying the configuration removes its fallback file and leaves no other file in the
    // temporary folder.
    QVERIFY(!QFileInfo::exists(fallback));
    QVERIFY(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
}

void LiveConfigurationTest::nowhereToWriteKeepsTheValuesInMemoryAndSaysSoOnce()
{
    QVERIFY(configtest::writeBytes(dir->filePath("Ostrel2"), "x"));
    // No file can be made in the temporary folder either (not even by the administrator).
    qputenv("TMPDIR", "/proc");
    // A complete configuration that the failing copy below must leave byte for byte as it is.
    const QString saved = dir->filePath("saved.oconf");
    QVERIFY(configtest::writeBytes(saved, "[B1_GLOBAL_SETTINGS]\npar\\RecLen=64\n"));

    LiveConfiguration config(livePath(), messages.sink());
    // On failure, every message collected so far is printed, joined with " | ".
    QVERIFY2(config.inMemoryOnly(), qPrintable(messages.texts.join(" | ")));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.at(0).contains(QLatin1String("kept in memory only")), qPrintable(messages.texts.at(0)));
    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
    config.setValue("B1_GLOBAL_SETTINGS", "/par/PreTrg", "10");
    QCOMPARE(config.value("B1_GLOBAL_SETTINGS", "/par/RecLen"), QStringLiteral("100"));
    // Further writes bring no further message: the problem is said only once.
    QCOMPARE(messages.texts.size(), 1);

    // A copy of a configuration no file holds does not replace a complete one.
    QString error;
    // copyTo answers false with an error text instead of writing a configuration that no file
    // holds.
    QVERIFY(!config.copyTo(saved, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(configtest::readBytes(saved), QByteArray("[B1_GLOBAL_SETTINGS]\npar\\RecLen=64\n"));
}

void LiveConfigurationTest::noTemporaryFolderNeverPutsAFileAtTheRoot_data()
{
    QTest::addColumn<QByteArray>("temporaryFolder");
    QTest::newRow("a folder that does not exist") << QByteArray("/no-such-folder/tmp");
    QTest::newRow("a relative name") << QByteArray("no-such-folder");
    QTest::newRow("a regular file") << QByteArray("file");
}

// Qt answers an empty temporary folder where TMPDIR names none; a file made in it would be made at
// the root of the file system (where the administrator may write).
void LiveConfigurationTest::noTemporaryFolderNeverPutsAFileAtTheRoot()
{
    QFETCH(QByteArray, temporaryFolder);
    // For the "file" row, TMPDIR names a regular file made in the test's folder, which exists but
    // is no folder.
    if (temporaryFolder == "file") {
        temporaryFolder = QFile::encodeName(dir->filePath("tmp-file"));
        QVERIFY(configtest::writeBytes(QString::fromLocal8Bit(temporaryFolder), "x"));
    }
    QVERIFY(configtest::writeBytes(dir->filePath("Ostrel2"), "x"));
    qputenv("TMPDIR", temporaryFolder);
    // The entries named Ostrel2* at the root before the test; equality after it shows nothing was
    // added there, while anything already present is allowed.
    const QStringList atRootBefore = QDir::root().entryList({"Ostrel2*"}, QDir::AllEntries | QDir::Hidden);

    {
        LiveConfiguration config(livePath(), messages.sink());
        QVERIFY(config.inMemoryOnly());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.at(0).contains(QLatin1String("TMPDIR names no folder")), qPrintable(messages.texts.at(0)));
        config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
        // sync answers false since no file holds the values, yet the value written is still read
        // back from memory.
        QVERIFY(!config.sync());
        QCOMPARE(config.value("B1_GLOBAL_SETTINGS", "/par/RecLen"), QStringLiteral("100"));
        QVERIFY(!config.path().startsWith(QLatin1String("/Ostrel2")));
    }
    QCOMPARE(QDir::root().entryList({"Ostrel2*"}, QDir::AllEntries | QDir::Hidden), atRootBefore);
}

void LiveConfigurationTest::writesReachTheFileAtOnce()
{
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("kel2.10.0.0.7_CH0", "/par/DCOffset", "40");
    // Device 0's name, type and argument go to the DEVICES group as DEV_0_NAME, DEV_0_TYPE and
    // DEV_0_ARG, as the check at 456 shows.
    config.writeDeviceEntry(0, "kel2://10.0.0.7", "ETHERNET", "10.0.0.7");
    // The map becomes COMMON_GLOBAL_SETTINGS, and the one element of the vector becomes
    // COMMON_CH0.
    config.writeCommonGroups(ConfigurationFormat::kSecondGeneration, {{"/par/RecordLengthS", "1000"}},
                             QVector<ParameterMap>{{{"/ch/0/par/ChEnable", "True"}}}, {});

    // No event loop has run: the values must already be in the file.
    QCOMPARE(groupOnDisk(config.path(), "kel2.10.0.0.7_CH0"), (ParameterMap{{"/par/DCOffset", "40"}}));
    QCOMPARE(groupOnDisk(config.path(), "DEVICES"), (ParameterMap{{"/DEV_0_NAME", "kel2://10.0.0.7"},
                                                                  {"/DEV_0_TYPE", "ETHERNET"},
                                                                  {"/DEV_0_ARG", "10.0.0.7"}}));
    QCOMPARE(groupOnDisk(config.path(), "COMMON_GLOBAL_SETTINGS"), (ParameterMap{{"/par/RecordLengthS", "1000"}}));
    QCOMPARE(groupOnDisk(config.path(), "COMMON_CH0"), (ParameterMap{{"/ch/0/par/ChEnable", "True"}}));
    QCOMPARE(config.value("kel2.10.0.0.7_CH0", "/par/DCOffset"), QStringLiteral("40"));
    // value takes the key with or without its leading slash: "DEV_0_TYPE" finds what was checked
    // as "/DEV_0_TYPE".
    QCOMPARE(config.value("DEVICES", "DEV_0_TYPE"), QStringLiteral("ETHERNET"));
    // An index no device was written for gives an empty QString.
    QCOMPARE(config.value("DEVICES", "DEV_1_TYPE"), QString());
    QVERIFY(messages.texts.isEmpty());
}

void LiveConfigurationTest::fileProblemsGiveAFreshFileWithAllValues_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("samePath");
    QTest::newRow("deleted") << "deleted" << true;
    QTest::newRow("malformed") << "malformed" << true;
    // A folder at the live path cannot be a file again, so the fresh file goes elsewhere, and
    // samePath is false.
    QTest::newRow("replaced by a folder") << "folder" << false;
}

void LiveConfigurationTest::fileProblemsGiveAFreshFileWithAllValues()
{
    QFETCH(QString, problem);
    QFETCH(bool, samePath);
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
    config.setValue("B1_CH3", "/par/DCOffset", "40");

    // The live file is removed while in use, and the row's problem is then put in its place; the
    // "deleted" row puts nothing there.
    QVERIFY(QFile::remove(livePath()));
    if (problem == "malformed")
        QVERIFY(configtest::writeBytes(livePath(), "[B1_GLOBAL_SETTINGS\npar\\RecLen=999\n\x01\x02 garbage\n"));
    else if (problem == "folder")
        QVERIFY(QDir().mkpath(livePath() + "/inside"));

    // This write is the one that finds the problem, so the single message is expected only after
    // it.
    config.setValue("B1_CH3", "/par/TriggerThr", "500");

    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.at(0).contains(QDir::toNativeSeparators(livePath())), qPrintable(messages.texts.at(0)));
    QCOMPARE(config.path() == livePath(), samePath);
    // Values written before the problem are carried into the fresh file together with the new one.
    QCOMPARE(groupOnDisk(config.path(), "B1_GLOBAL_SETTINGS"), (ParameterMap{{"/par/RecLen", "100"}}));
    QCOMPARE(groupOnDisk(config.path(), "B1_CH3"),
             (ParameterMap{{"/par/DCOffset", "40"}, {"/par/TriggerThr", "500"}}));
    // Only the two groups written through the configuration are present; nothing of the malformed
    // text, neither its unclosed group nor its RecLen of 999, is taken over.
    QCOMPARE(config.withSettings([](QSettings& settings) { return settings.childGroups(); }),
             (QStringList{"B1_CH3", "B1_GLOBAL_SETTINGS"}));

    // Later writes go on without further messages.
    config.setValue("B1_CH4", "/par/DCOffset", "10");
    QCOMPARE(groupOnDisk(config.path(), "B1_CH4"), (ParameterMap{{"/par/DCOffset", "10"}}));
    QCOMPARE(messages.texts.size(), 1);
}

void LiveConfigurationTest::copyIsTakenAfterSynchronising()
{
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
    // written past the helpers, not yet on disk
    config.withSettings([](QSettings& settings) { settings.setValue("OUTPUT/prefix", "Run"); });
    const QString target = dir->filePath("saved.oconf");
    // The old contents are longer than the copy, so a copy that overwrote the target without
    // truncating it would leave a tail, which the byte comparison at 519 would catch.
    QVERIFY(configtest::writeBytes(target, "old contents that are longer than the new ones ........"));

    QString error;
    // copyTo synchronises first, so the OUTPUT key written straight through the settings object is
    // in the copy.
    QVERIFY2(config.copyTo(target, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(configtest::readBytes(target), configtest::readBytes(livePath()));
    QCOMPARE(groupOnDisk(target, "OUTPUT"), (ParameterMap{{"/prefix", "Run"}}));
    QCOMPARE(groupOnDisk(target, "B1_GLOBAL_SETTINGS"), (ParameterMap{{"/par/RecLen", "100"}}));
}

void LiveConfigurationTest::failedCopyLeavesTheTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("target is a folder") << "folder.oconf";
    QTest::newRow("target folder missing") << "missing/saved.oconf";
}

void LiveConfigurationTest::failedCopyLeavesTheTarget()
{
    QFETCH(QString, target);
    const QString targetPath = dir->filePath(target);
    // A file inside keeps the target folder from being empty.
    if (target == "folder.oconf")
        QVERIFY(QDir().mkpath(targetPath + "/inside"));
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");

    QString error;
    QVERIFY(!config.copyTo(targetPath, &error));
    QVERIFY(!error.isEmpty());
    // After the failure, the folder target still stands with its contents, and for the
    // missing-folder row nothing was made.
    QCOMPARE(QFileInfo(targetPath).isDir(), target == "folder.oconf");
    QVERIFY(QFileInfo::exists(targetPath + "/inside") == (target == "folder.oconf"));
}

void LiveConfigurationTest::replacedContentsAreReadBack()
{
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("B1_GLOBAL_SETTINGS", "/par/RecLen", "100");
    const QByteArray loaded = "[DEVICES]\nDEV_0_NAME=B2\n\n[B2_CH1]\npar\\DCOffset=20\n";

    QString error;
    QVERIFY2(config.replaceContents(loaded, &error), qPrintable(error));
    // The live file holds exactly the loaded bytes.
    QCOMPARE(configtest::readBytes(livePath()), loaded);
    QCOMPARE(config.value("B2_CH1", "/par/DCOffset"), QStringLiteral("20"));
    QCOMPARE(config.value("B1_GLOBAL_SETTINGS", "/par/RecLen"), QString());

    config.setValue("B2_CH1", "/par/TriggerThr", "5");
    QCOMPARE(groupOnDisk(livePath(), "B2_CH1"), (ParameterMap{{"/par/DCOffset", "20"}, {"/par/TriggerThr", "5"}}));
    // After a later write, contents() answers the live file's bytes as they are on disk.
    QCOMPARE(config.contents(), configtest::readBytes(livePath()));
    QVERIFY(messages.texts.isEmpty());
}

// A configuration saved again by an editor with a byte-order mark becomes a live file without it,
// which reads and takes later writes without being called malformed.
void LiveConfigurationTest::aByteOrderMarkIsNotTakenOver_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CRLF") << QByteArray("\r\n");
}

void LiveConfigurationTest::aByteOrderMarkIsNotTakenOver()
{
    QFETCH(QByteArray, lineEnd);
    LiveConfiguration config(livePath(), messages.sink());
    QByteArray text = "[DEVICES]\nDEV_0_NAME=B2\n[B2_CH1]\npar\\DCOffset=20\n";
    // The text is written with LF and switched to each row's line end, so the mark is tested
    // before both kinds of line end.
    text.replace("\n", lineEnd);

    QString error;
    QVERIFY2(config.replaceContents("\xEF\xBB\xBF" + text, &error), qPrintable(error));
    // The live file holds the text without the three mark bytes.
    QCOMPARE(configtest::readBytes(livePath()), text);
    QCOMPARE(config.value("DEVICES", "DEV_0_NAME"), QStringLiteral("B2"));
    QCOMPARE(config.value("B2_CH1", "/par/DCOffset"), QStringLiteral("20"));

    config.setValue("B2_CH1", "/par/TriggerThr", "5");
    // sync succeeds and the path stays the same, with no message, so the file without the mark is
    // not taken for malformed.
    QVERIFY(config.sync());
    QCOMPARE(groupOnDisk(livePath(), "B2_CH1"), (ParameterMap{{"/par/DCOffset", "20"}, {"/par/TriggerThr", "5"}}));
    QCOMPARE(config.path(), livePath());
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
}

// A configuration typed in UTF-8, with or without a mark, becomes a live file that reads as typed,
// in its group names and its values, also once the settings object has written it again; bytes
// that are no UTF-8 keep their reading as Latin-1.
void LiveConfigurationTest::aLoadedTextIsReadAsTyped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("character");
    const QString fourBytes = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The character appears in a device name, in a group name and in a value directly followed by
    // the letters 1F, which the check at 621 expects to be read unchanged after the character.
    const auto typed = [](const QString& c) {
        return (QStringLiteral("[DEVICES]\nDEV_0_NAME=B") + c + QStringLiteral("\n[B") + c
                + QStringLiteral("_CH1]\npar\\Note=") + c + QStringLiteral("1F\n"));
    };
    QTest::newRow("UTF-8, two bytes") << typed("\u00e4").toUtf8() << "\u00e4";
    QTest::newRow("UTF-8, four bytes") << typed(fourBytes).toUtf8() << fourBytes;
    QTest::newRow("UTF-8 with mark, three bytes") << "\xEF\xBB\xBF" + typed("\u20ac").toUtf8() << "\u20ac";
    // The same text in single Latin-1 bytes, which are not valid UTF-8, must still read as the
    // same character.
    QTest::newRow("Latin-1") << typed("\u00e4").toLatin1() << "\u00e4";
}

void LiveConfigurationTest::aLoadedTextIsReadAsTyped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, character);
    const QString group = QStringLiteral("B") + character + QStringLiteral("_CH1");
    LiveConfiguration config(livePath(), messages.sink());
    QString error;
    QVERIFY2(config.replaceContents(bytes, &error), qPrintable(error));
    QCOMPARE(config.value("DEVICES", "DEV_0_NAME"), QStringLiteral("B") + character);
    QCOMPARE(config.value(group, "/par/Note"), character + QStringLiteral("1F"));

    // The settings object writes the file again, and the check at 625 reads that file back from a
    // copy on disk, so the character must survive a rewrite too.
    config.setValue(group, "/par/Label", character);
    QVERIFY(config.sync());
    QCOMPARE(groupOnDisk(livePath(), group),
             (ParameterMap{{"/par/Note", character + QStringLiteral("1F")}, {"/par/Label", character}}));
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
}

void LiveConfigurationTest::malformedReplacementKeepsWhatCanBeRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("group without ]") << QByteArray("[DEVICES]\nDEV_0_NAME=B2\n[B2_CH1\npar\\DCOffset=20\n");
    // Found malformed only once the group is read: at the replacement, not at a later write.
    QTest::newRow("line without =") << QByteArray("[DEVICES]\nDEV_0_NAME=B2\nAAAA\n");
}

void LiveConfigurationTest::malformedReplacementKeepsWhatCanBeRead()
{
    QFETCH(QByteArray, bytes);
    LiveConfiguration config(livePath(), messages.sink());
    QString error;
    // A malformed replacement answers false with an error text and one message, yet the line that
    // could be read before the fault is kept.
    QVERIFY(!config.replaceContents(bytes, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(config.value("DEVICES", "DEV_0_NAME"), QStringLiteral("B2"));

    // The file in use is a clean one that reads back as it was written.
    QCOMPARE(groupOnDisk(config.path(), "DEVICES"), (ParameterMap{{"/DEV_0_NAME", "B2"}}));
    // The checker is made over the copy's path before the bytes are written, and its sync then
    // reads them; NoError shows that the file in use parses without fault.
    QSettings checker(config.path() + ".copy", QSettings::IniFormat);
    QVERIFY(configtest::writeBytes(config.path() + ".copy", configtest::readBytes(config.path())));
    checker.sync();
    QCOMPARE(checker.status(), QSettings::NoError);
}

// A write that finds the file gone starts a fresh one, which replaces the settings object: while
// the object is lent out, that waits until it is given back.
void LiveConfigurationTest::aLentSettingsObjectIsNotReplacedWhileLent()
{
    LiveConfiguration config(livePath(), messages.sink());
    config.setValue("B1_CH3", "/par/DCOffset", "40");
    // withSettings lends the settings object for as long as the lambda runs.
    config.withSettings([&](QSettings& lent) {
        QVERIFY(QFile::remove(livePath()));
        // This write finds the file gone, but no fresh file is started while the object is lent:
        // there is no message yet, and the lent object already holds the new value.
        config.setValue("B1_CH3", "/par/TriggerThr", "500");
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(lent.value("B1_CH3/par/TriggerThr").toString(), QStringLiteral("500"));
        lent.setValue("B1_CH4/par/DCOffset", "10");
    });
    // The single message comes once the object is given back, which is when the fresh file is
    // started.
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(groupOnDisk(livePath(), "B1_CH3"), (ParameterMap{{"/par/DCOffset", "40"}, {"/par/TriggerThr", "500"}}));
    QCOMPARE(groupOnDisk(livePath(), "B1_CH4"), (ParameterMap{{"/par/DCOffset", "10"}}));
}

OSTREL2_TEST_CLASS(LiveConfigurationTest)
#include "LiveConfigurationTest.moc"
