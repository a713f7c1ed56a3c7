// The parameter-change service: where each kind of path is stored, what is logged and recorded,
// and that only successful writes reach the live configuration.
#include "config/ParameterChangeService.h"

#include "ConfigTestSupport.h"
#include "TestRunner.h"
#include "config/LiveConfiguration.h"
#include "config/SettingsJournal.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test gets a fresh temporary folder holding a LiveConfiguration file and a SettingsJournal
// script. The ParameterChangeService over the configuration gets two callbacks: one appends each
// log call to logLines, and the other gives the journal only while recording is true. change()
// passes the fixed values "shown" and "written", so a test can tell the logged value from the
// stored and scripted one. storedOnDisk reports what the configuration file holds, and scriptBytes
// the script's raw bytes. The last two tests call deviceGroupPrefix, parseChannelIndexes and
// parseGroupIndexes directly.
class ParameterChangeServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storesLogsAndRecordsASuccessfulWrite_data();
    void storesLogsAndRecordsASuccessfulWrite();
    void aValueStoredAloneIsKeptAsAWriteKeepsIt_data();
    void aValueStoredAloneIsKeptAsAWriteKeepsIt();
    void aBoardHoldsTheValuesStoredForIt_data();
    void aBoardHoldsTheValuesStoredForIt();
    void failedWriteIsLoggedAndRecordedButNotStored_data();
    void failedWriteIsLoggedAndRecordedButNotStored();
    void aParameterKeepsTheSpellingWrittenLast_data();
    void aParameterKeepsTheSpellingWrittenLast();
    void commandIsOnlyLogged();
    void nothingIsRecordedWhileRecordingIsOff();
    void groupPrefixOfBoardNames_data();
    void groupPrefixOfBoardNames();
    void indexesOfPaths_data();
    void indexesOfPaths();

private:
    // Every stored entry as "group key=value", read from the file on disk.
    QStringList storedOnDisk() const;
    QByteArray scriptBytes() const { return configtest::readBytes(dir->filePath("script.osets")); }
    // Only the verb, board, path and result vary; every call logs "shown" and stores and records
    // "written".
    void change(const QString& operation, const QString& device, const QString& path, int result)
    {
        service->recordParameterChange(operation, device, path, "shown", "written", result);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LiveConfiguration> config;
    std::unique_ptr<SettingsJournal> journal;
    // The journal callback hands out null while this is false, which is how a test turns the
    // script off.
    bool recording = true;
    QStringList logLines; // "path|logValue|device|result"
    std::unique_ptr<ParameterChangeService> service;
};

void ParameterChangeServiceTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY in init stops the test before any service exists.
    QVERIFY(dir->isValid());
    config = std::make_unique<LiveConfiguration>(dir->filePath("live.oconf"));
    journal = std::make_unique<SettingsJournal>(dir->filePath("script.osets"));
    recording = true;
    logLines.clear();
    service = std::make_unique<ParameterChangeService>(
        *config,
        [this](const QString& operation, const QString& path, const QString& logValue, const QString& device,
               int result) {
            QCOMPARE(operation, operation.toUpper()); // the verb is passed on unchanged
            logLines.append(QStringList{path, logValue, device, QString::number(result)}.join('|'));
        },
        [this]() { return recording ? journal.get() : nullptr; });
}

void ParameterChangeServiceTest::cleanup()
{
    // The service goes first because it was built over the configuration; the rest go in reverse
    // order of making.
    service.reset();
    journal.reset();
    config.reset();
}

QStringList ParameterChangeServiceTest::storedOnDisk() const
{
    const QString copy = dir->filePath("check.ini");
    // Removing the copy first means no earlier check's entries remain in it.
    QFile::remove(copy);
    // The file's bytes are copied and read by a separate QSettings object, so what is compared is
    // what the file on disk holds.
    configtest::writeBytes(copy, configtest::readBytes(config->path()));
    QStringList entries;
    QSettings reader(copy, QSettings::IniFormat);
    for (const QString& key : reader.allKeys()) {
        // The key is split at its first '/': "B1_GLOBAL_SETTINGS/par/RecordLengthS" becomes
        // "B1_GLOBAL_SETTINGS par/RecordLengthS".
        const int split = key.indexOf('/');
        entries.append(key.left(split) + ' ' + key.mid(split + 1) + '=' + reader.value(key).toString());
    }
    // Sorted, so the expected lists need not follow the order of the writes.
    entries.sort();
    return entries;
}

void ParameterChangeServiceTest::storesLogsAndRecordsASuccessfulWrite_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("loggedPaths");
    QTest::addColumn<int>("scriptLines");

    // A board-wide path goes to GLOBAL_SETTINGS with the leading slash dropped from the key.
    QTest::newRow("board-wide") << "B1" << "/par/RecordLengthS"
                                << QStringList{"B1_GLOBAL_SETTINGS par/RecordLengthS=written"}
                                << QStringList{"/par/RecordLengthS"} << 1;
    // A URL name becomes a group prefix such as kel2.10.0.0.7. A board's channel group holds the
    // key relative to the channel, while the common tab keeps the whole path in its key.
    QTest::newRow("channel of a URL-named board")
        << "kel2://10.0.0.7" << "/ch/5/par/DCOffset" << QStringList{"kel2.10.0.0.7_CH5 par/DCOffset=written"}
        << QStringList{"/ch/5/par/DCOffset"} << 1;
    QTest::newRow("channel of the common tab")
        << "COMMON" << "/ch/5/par/DCOffset" << QStringList{"COMMON_CH5 ch/5/par/DCOffset=written"}
        << QStringList{"/ch/5/par/DCOffset"} << 1;
    // "CH" in capitals still counts as a channel, and a leading zero is kept in the group name
    // (CH07).
    QTest::newRow("upper-case CH") << "B1" << "/CH/5/par/X" << QStringList{"B1_CH5 par/X=written"}
                                   << QStringList{"/CH/5/par/X"} << 1;
    QTest::newRow("number with leading zero") << "B1" << "/ch/07/par/X" << QStringList{"B1_CH07 par/X=written"}
                                              << QStringList{"/ch/07/par/X"} << 1;
    // A three-digit index or a backslash path is not read as a channel, so the whole path is
    // stored board-wide.
    QTest::newRow("three-digit number is board-wide")
        << "B1" << "/ch/123/par/X" << QStringList{"B1_GLOBAL_SETTINGS ch/123/par/X=written"}
        << QStringList{"/ch/123/par/X"} << 1;
    QTest::newRow("backslash path is board-wide")
        << "B1" << "\\ch\\5\\par\\X" << QStringList{"B1_GLOBAL_SETTINGS \\ch\\5\\par\\X=written"}
        << QStringList{"\\ch\\5\\par\\X"} << 1;
    // A range is stored and logged once per channel, 0 to 3, but recorded as one script line.
    QTest::newRow("channel range")
        << "B" << "/ch/0..3/par/TriggerThr"
        << QStringList{"B_CH0 par/TriggerThr=written", "B_CH1 par/TriggerThr=written",
                       "B_CH2 par/TriggerThr=written", "B_CH3 par/TriggerThr=written"}
        << QStringList{"/ch/0/par/TriggerThr", "/ch/1/par/TriggerThr", "/ch/2/par/TriggerThr", "/ch/3/par/TriggerThr"}
        << 1;
    QTest::newRow("channel range of the common tab")
        << "COMMON" << "/ch/0..1/par/ChEnable"
        << QStringList{"COMMON_CH0 ch/0/par/ChEnable=written", "COMMON_CH1 ch/1/par/ChEnable=written"}
        << QStringList{"/ch/0/par/ChEnable", "/ch/1/par/ChEnable"} << 1;
    // A reversed range stores, logs and records nothing, hence 0 script lines.
    QTest::newRow("reversed range does nothing") << "B" << "/ch/5..2/par/X" << QStringList{} << QStringList{} << 0;
    QTest::newRow("group") << "B" << "/group/3/par/Gr_DCOffset" << QStringList{"B_GROUP3 par/Gr_DCOffset=written"}
                           << QStringList{"/group/3/par/Gr_DCOffset"} << 1;
    // The first-generation common tab, like the other common tab, keeps the whole path in its
    // group key.
    QTest::newRow("group of the first-generation common tab")
        << "COMMON1" << "/group/3/par/Gr_DCOffset" << QStringList{"COMMON1_GROUP3 group/3/par/Gr_DCOffset=written"}
        << QStringList{"/group/3/par/Gr_DCOffset"} << 1;
    QTest::newRow("group range")
        << "kel1://usb:0" << "/group/1..2/par/Gr_Enabled"
        << QStringList{"kel1.usb.0_GROUP1 par/Gr_Enabled=written", "kel1.usb.0_GROUP2 par/Gr_Enabled=written"}
        << QStringList{"/group/1/par/Gr_Enabled", "/group/2/par/Gr_Enabled"} << 1;
    // An amplifier path of the common tab goes to its own VGA1 group.
    QTest::newRow("an amplifier of the common tab in its amplifier group")
        << "COMMON" << "/vga/1/par/VgaGain" << QStringList{"COMMON_VGA1 vga/1/par/VgaGain=written"}
        << QStringList{"/vga/1/par/VgaGain"} << 1;
}

void ParameterChangeServiceTest::storesLogsAndRecordsASuccessfulWrite()
{
    QFETCH(QString, device);
    QFETCH(QString, path);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, loggedPaths);
    QFETCH(int, scriptLines);

    change("SET", device, path, 0);

    QCOMPARE(storedOnDisk(), stored);
    QStringList expectedLog;
    for (const QString& logged : loggedPaths)
        expectedLog.append(logged + "|shown|" + device + "|0");
    QCOMPARE(logLines, expectedLog);
    // A range is recorded once, with the range as written: replaying it sets the whole range.
    const QByteArray line = "HW_OPTION " + device.toUtf8() + " SET " + path.toUtf8() + " written\r\n";
    QCOMPARE(scriptBytes(), line.repeated(scriptLines));
}

// The store step alone (a value a configuration load gave a board): kept where a successful write
// of it is kept, with no log or script line.
void ParameterChangeServiceTest::aValueStoredAloneIsKeptAsAWriteKeepsIt_data()
{
    // The same rows are reused; this test fetches only the device, path and stored columns.
    storesLogsAndRecordsASuccessfulWrite_data();
}

void ParameterChangeServiceTest::aValueStoredAloneIsKeptAsAWriteKeepsIt()
{
    QFETCH(QString, device);
    QFETCH(QString, path);
    QFETCH(QStringList, stored);

    service->storeParameterValue(device, path, "written");

    QCOMPARE(storedOnDisk(), stored);
    QCOMPARE(logLines, QStringList());
    QCOMPARE(scriptBytes(), QByteArray());
}

// Whether a board's own groups give it a value of a path, after B1 was given /par/PreTriggerT,
// channel 5's offset and the thresholds of channels 0 to 3.
void ParameterChangeServiceTest::aBoardHoldsTheValuesStoredForIt_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("held");
    QTest::newRow("the path stored") << "B1" << "/par/PreTriggerT" << true;
    QTest::newRow("the other form of its parameter") << "B1" << "/par/PreTriggerS" << true;
    QTest::newRow("another letter case") << "B1" << "/par/pretriggert" << true;
    QTest::newRow("a channel in another letter case") << "B1" << "/CH/5/PAR/dcoffset" << true;
    QTest::newRow("another parameter") << "B1" << "/par/RecordLengthS" << false;
    QTest::newRow("another board") << "B2" << "/par/PreTriggerT" << false;
    QTest::newRow("the channel stored") << "B1" << "/ch/5/par/DCOffset" << true;
    QTest::newRow("another channel") << "B1" << "/ch/6/par/DCOffset" << false;
    QTest::newRow("a channel of the range") << "B1" << "/ch/2/par/TriggerThr" << true;
    QTest::newRow("the range within") << "B1" << "/ch/1..3/par/TriggerThr" << true;
    QTest::newRow("a range beyond") << "B1" << "/ch/2..4/par/TriggerThr" << false;
    QTest::newRow("the common groups") << "COMMON" << "/par/PreTriggerT" << false;
}

void ParameterChangeServiceTest::aBoardHoldsTheValuesStoredForIt()
{
    QFETCH(QString, device);
    QFETCH(QString, path);
    QFETCH(bool, held);
    // These three stores give B1 the values that the rows' expectations refer to.
    service->storeParameterValue("B1", "/par/PreTriggerT", "800");
    service->storeParameterValue("B1", "/ch/5/par/DCOffset", "40");
    service->storeParameterValue("B1", "/ch/0..3/par/TriggerThr", "100");
    // The other form (S for T), any letter case, and a range whose every channel was stored all
    // count. /ch/2..4 does not count, because channel 4 holds nothing.
    QCOMPARE(service->holdsValue(device, path), held);
}

void ParameterChangeServiceTest::failedWriteIsLoggedAndRecordedButNotStored_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("logLineCount");
    QTest::newRow("board-wide") << "/par/RecordLengthS" << 1;
    QTest::newRow("channel") << "/ch/5/par/DCOffset" << 1;
    QTest::newRow("channel range") << "/ch/0..2/par/DCOffset" << 3;
    QTest::newRow("group") << "/group/3/par/Gr_DCOffset" << 1;
}

void ParameterChangeServiceTest::failedWriteIsLoggedAndRecordedButNotStored()
{
    QFETCH(QString, path);
    QFETCH(int, logLineCount);
    // A successful write comes first, so the comparison shows the failed write leaving the file as
    // it was, not just empty.
    change("SET", "B1", "/par/Before", 0);
    const QStringList before = storedOnDisk();

    change("SET", "B1", path, -5);

    QCOMPARE(storedOnDisk(), before);
    // One line for the first write, plus one per channel of the failed path, three for the range
    // 0..2.
    QCOMPARE(logLines.size(), 1 + logLineCount);
    // From index 1 on, each line is a failed write and ends with the board and result -5.
    for (int n = 1; n < logLines.size(); ++n)
        QVERIFY2(logLines.at(n).endsWith("|B1|-5"), qPrintable(logLines.at(n)));
    // The failed write is still recorded in the script, after the first one.
    QCOMPARE(scriptBytes(), QByteArray("HW_OPTION B1 SET /par/Before written\r\n"
                                       "HW_OPTION B1 SET ")
                                + path.toUtf8() + " written\r\n");
}

void ParameterChangeServiceTest::aParameterKeepsTheSpellingWrittenLast_data()
{
    QTest::addColumn<QStringList>("writes"); // "board|path|value|result", in order
    QTest::addColumn<QStringList>("stored");

    // The two forms of record length or pre-trigger share one entry, which takes the form written
    // last.
    QTest::newRow("record length, samples then time")
        << QStringList{"B1|/par/RecordLengthS|2000|0", "B1|/par/RecordLengthT|12032|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/RecordLengthT=12032"};
    QTest::newRow("record length, time then samples")
        << QStringList{"B1|/par/RecordLengthT|12032|0", "B1|/par/RecordLengthS|2000|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/RecordLengthS=2000"};
    QTest::newRow("pre-trigger, samples then time")
        << QStringList{"B1|/par/PreTriggerS|100|0", "B1|/par/PreTriggerT|800|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/PreTriggerT=800"};
    QTest::newRow("pre-trigger of the common tab, time then samples")
        << QStringList{"COMMON|/par/PreTriggerT|800|0", "COMMON|/par/PreTriggerS|100|0"}
        << QStringList{"COMMON_GLOBAL_SETTINGS par/PreTriggerS=100"};
    QTest::newRow("record length of the common tab, samples then time")
        << QStringList{"COMMON|/par/RecordLengthS|1000|0", "COMMON|/par/RecordLengthT|8000|0"}
        << QStringList{"COMMON_GLOBAL_SETTINGS par/RecordLengthT=8000"};
    // The last write's letter case is kept in the key.
    QTest::newRow("path typed in another letter case")
        << QStringList{"B1|/par/RecordLengthT|12032|0", "B1|/par/recordlengths|2000|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/recordlengths=2000"};
    // A failed write leaves the earlier form and value in place.
    QTest::newRow("a failed write keeps the stored form")
        << QStringList{"B1|/par/RecordLengthS|2000|0", "B1|/par/RecordLengthT|12032|-5"}
        << QStringList{"B1_GLOBAL_SETTINGS par/RecordLengthS=2000"};
    // Each board and the common tab keep their forms separately.
    QTest::newRow("each board its own group")
        << QStringList{"B1|/par/RecordLengthS|2000|0", "B2|/par/RecordLengthT|12032|0", "COMMON|/par/RecordLengthT|8000|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/RecordLengthS=2000", "B2_GLOBAL_SETTINGS par/RecordLengthT=12032",
                       "COMMON_GLOBAL_SETTINGS par/RecordLengthT=8000"};
    QTest::newRow("record length and pre-trigger are two parameters")
        << QStringList{"B1|/par/RecordLengthT|12032|0", "B1|/par/PreTriggerS|100|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/PreTriggerS=100", "B1_GLOBAL_SETTINGS par/RecordLengthT=12032"};
    // Only the spelling written last stays, for board-wide and channel keys alike.
    QTest::newRow("letter case: the dialog's spelling, then the node's")
        << QStringList{"B1|/par/TrgOutMode|SIN|0", "B1|/par/TRGOUTMode|Run|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/TRGOUTMode=Run"};
    QTest::newRow("letter case of a channel value")
        << QStringList{"B1|/ch/3/par/dcoffset|20|0", "B1|/ch/3/par/DCOffset|40|0"}
        << QStringList{"B1_CH3 par/DCOffset=40"};
    QTest::newRow("letter case of a common channel value")
        << QStringList{"COMMON|/ch/3/par/dcoffset|20|0", "COMMON|/ch/3/par/DCOffset|40|0"}
        << QStringList{"COMMON_CH3 ch/3/par/DCOffset=40"};
    // Three writes of one parameter, in two cases and two forms, leave one entry.
    QTest::newRow("letter case and the other form at once")
        << QStringList{"B1|/par/pretriggert|800|0", "B1|/par/PreTriggerT|900|0", "B1|/par/PreTriggerS|200|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/PreTriggerS=200"};
    // Channels 3 and 4 are separate entries, each with its own spelling.
    QTest::newRow("another channel keeps its own")
        << QStringList{"B1|/ch/3/par/DCOffset|20|0", "B1|/ch/4/par/dcoffset|40|0"}
        << QStringList{"B1_CH3 par/DCOffset=20", "B1_CH4 par/dcoffset=40"};
    // On the first generation, RecLen and PostTrg are two parameters with one form each, so both
    // stay.
    QTest::newRow("first generation, one form each")
        << QStringList{"B1|/par/RecLen|8000|0", "B1|/par/PostTrg|7000|0", "COMMON1|/par/RecLen|4000|0"}
        << QStringList{"B1_GLOBAL_SETTINGS par/PostTrg=7000", "B1_GLOBAL_SETTINGS par/RecLen=8000",
                       "COMMON1_GLOBAL_SETTINGS par/RecLen=4000"};
}

void ParameterChangeServiceTest::aParameterKeepsTheSpellingWrittenLast()
{
    QFETCH(QStringList, writes);
    QFETCH(QStringList, stored);
    for (const QString& write : writes) {
        const QStringList parts = write.split('|');
        // The value goes in as both the shown and the written value.
        service->recordParameterChange("SET", parts[0], parts[1], parts[2], parts[2], parts[3].toInt());
    }
    QCOMPARE(storedOnDisk(), stored);
}

void ParameterChangeServiceTest::commandIsOnlyLogged()
{
    // Commands are neither stored nor scripted, whether they succeed or fail; each is logged with
    // its result.
    change("CMD", "B1", "/cmd/ArmAcquisition", 0);
    change("CMD", "B1", "/cmd/Reset", -3);
    QVERIFY(storedOnDisk().isEmpty());
    QCOMPARE(scriptBytes(), QByteArray());
    QCOMPARE(logLines, (QStringList{"/cmd/ArmAcquisition|shown|B1|0", "/cmd/Reset|shown|B1|-3"}));
}

void ParameterChangeServiceTest::nothingIsRecordedWhileRecordingIsOff()
{
    // With recording off, the script stays empty. The successful write is still stored, the failed
    // one is not, and both are logged.
    recording = false;
    change("SET", "B1", "/ch/1/par/DCOffset", 0);
    change("SET", "B1", "/ch/1/par/TriggerThr", -1);
    QCOMPARE(scriptBytes(), QByteArray());
    QCOMPARE(storedOnDisk(), QStringList{"B1_CH1 par/DCOffset=written"});
    QCOMPARE(logLines.size(), 2);
}

void ParameterChangeServiceTest::groupPrefixOfBoardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("Ethernet URL") << "kel2://10.0.0.7" << "kel2.10.0.0.7";
    QTest::newRow("USB URL") << "kel2://usb:42" << "kel2.usb.42";
    QTest::newRow("path in URL") << "kel1://usb:0/optilink/1" << "kel1.usb.0.optilink.1";
    QTest::newRow("common tag") << "COMMON" << "COMMON";
    QTest::newRow("plain name") << "Board-A" << "Board-A";
    QTest::newRow("letter case kept") << "KEL2://Host" << "KEL2.Host";
}

void ParameterChangeServiceTest::groupPrefixOfBoardNames()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QCOMPARE(deviceGroupPrefix(name), prefix);
}

void ParameterChangeServiceTest::indexesOfPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("groups");
    // Indexes come back as written, with leading zeros kept. A range gives its two bounds
    // unexpanded, even reversed.
    QTest::newRow("channel") << "/ch/5/par/DCOffset" << QStringList{"5"} << QStringList{};
    QTest::newRow("two digits") << "/ch/63/par/X" << QStringList{"63"} << QStringList{};
    QTest::newRow("leading zero kept") << "/ch/07/par/X" << QStringList{"07"} << QStringList{};
    QTest::newRow("upper case") << "/CH/5/par/X" << QStringList{"5"} << QStringList{};
    QTest::newRow("range") << "/ch/0..7/par/ChEnable" << QStringList{"0", "7"} << QStringList{};
    QTest::newRow("reversed range") << "/ch/5..2/par/X" << QStringList{"5", "2"} << QStringList{};
    // Three digits, a missing slash after the number, or a "ch" that is not its own path word
    // gives no channel; a vga path gives neither kind.
    QTest::newRow("three digits") << "/ch/123/par/X" << QStringList{} << QStringList{};
    QTest::newRow("three-digit bound") << "/ch/0..100/par/X" << QStringList{} << QStringList{};
    QTest::newRow("no slash after number") << "/ch/5" << QStringList{} << QStringList{};
    QTest::newRow("group") << "/group/3/par/Gr_DCOffset" << QStringList{} << QStringList{"3"};
    QTest::newRow("group range") << "/GROUP/0..31/par/X" << QStringList{} << QStringList{"0", "31"};
    QTest::newRow("board-wide") << "/par/RecordLengthS" << QStringList{} << QStringList{};
    QTest::newRow("VGA") << "/vga/1/par/VgaGain" << QStringList{} << QStringList{};
    QTest::newRow("word only contains ch") << "/par/ch/5x/X" << QStringList{} << QStringList{};
}

void ParameterChangeServiceTest::indexesOfPaths()
{
    QFETCH(QString, path);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, groups);
    QCOMPARE(parseChannelIndexes(path), channels);
    QCOMPARE(parseGroupIndexes(path), groups);
}

OSTREL2_TEST_CLASS(ParameterChangeServiceTest)
#include "ParameterChangeServiceTest.moc"
