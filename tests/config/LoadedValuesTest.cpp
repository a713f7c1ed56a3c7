// What a load of a configuration gives a board, on simulated boards of both generations: the map
// rules of its generation and family over the common groups, its own values in place of the common
// ones, one value a parameter whatever its letter case or form, the board's own spelling where a
// group holds a parameter twice; and a configuration brought to one spelling a group.
#include "BoardAccessFixture.h"
#include "TestRunner.h"
#include "config/ConfigurationFormat.h"
#include "config/LoadedValues.h"
#include "device/NodraCall.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Each test opens a simulated board at one URL with a settings string that picks its family. It
// writes the configuration text to a new numbered file in a temporary folder and passes a
// QSettings over that file to LoadedValues. The spelling lambda asks the board's node tree how it
// spells a path, so LoadedValues can choose among spellings as a live board would. The data-driven
// test compares the given values and the set-aside pairs as flat strings. The other two tests
// check what the board holds after ApplyConfiguration and which keys a file keeps after
// keepUsedSpellings.
const QString kUrl = QStringLiteral("kel2://loaded-values");

// "path=value", with " (own)" for a value of the board's own groups.
QStringList linesOf(const LoadedValues::Given& given)
{
    QStringList lines;
    // Lines keep the order of given.values, so each test row checks the order as well as the
    // content.
    for (const VEXADevice::ConfigValue& value : given.values)
        lines << value.path + QLatin1Char('=') + value.value + (value.mayFail ? QStringLiteral(" (own)") : QString());
    return lines;
}

// One line per set-aside pair: the spelling dropped, then the spelling kept in its place, as in
// "/par/TrgOutMode for /par/TRGOUTMode".
QStringList leftOutOf(const LoadedValues::Given& given)
{
    QStringList lines;
    for (const LoadedValues::LeftOut& leftOut : given.leftOut)
        lines << leftOut.unused + QStringLiteral(" for ") + leftOut.used;
    return lines;
}

} // namespace

class LoadedValuesTest : public QObject
{
    Q_OBJECT

private:
    // Holds every configuration file the test object writes; QTemporaryDir removes the folder when
    // it is destroyed.
    QTemporaryDir folder;
    std::unique_ptr<boardaccess::OpenBoards> boards;
    std::unique_ptr<VEXADevice> board;
    // Counter that gives each configuration its own file name (1.oconf, 2.oconf, ...), so a test
    // never reads a file an earlier call wrote.
    int files = 0;

    // Replaces any earlier board and board list; the returned reference points into board, so it
    // lasts only until the next open or cleanup.
    VEXADevice& open(const QString& settings)
    {
        boards = std::make_unique<boardaccess::OpenBoards>();
        // boardOn takes the handle that open returned and the same URL and settings, so the device
        // object describes the board just opened.
        board = boardaccess::boardOn(boards->open(kUrl, settings), kUrl, settings);
        return *board;
    }

    std::unique_ptr<QSettings> configuration(const QByteArray& text)
    {
        const QString path = folder.filePath(QStringLiteral("%1.oconf").arg(++files));
        QFile file(path);
        // A short write counts as failure too, so a test never reads half a configuration; callers
        // catch the null with QVERIFY.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return nullptr;
        file.close();
        // In INI format QSettings reads a backslash in a key as a group separator, so the test
        // text "par\\VetoWidth" becomes the key par/VetoWidth.
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }

    LoadedValues::Spelling spelling() const
    {
        const quint64 handle = board->handle;
        // The lambda captures the handle by value, not the board member. Any failed lookup gives
        // an empty string, which LoadedValues receives for a path no node of the board has.
        return [handle](const QString& path) {
            quint64 node = 0;
            QString spelled;
            if (NodraCall::nodeHandle(handle, path, node) != NODRA_OK || NodraCall::nodePath(node, spelled) != NODRA_OK)
                return QString();
            return spelled;
        };
    }

private slots:
    void cleanup()
    {
        // The board object is dropped before the board list it was opened from.
        board.reset();
        boards.reset();
    }

    void aLoadGivesEachParameterOnce_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QByteArray>("text");      // the configuration; the board's groups are B_...
        QTest::addColumn<QStringList>("given");    // in the order written
        QTest::addColumn<QStringList>("leftOut");
        // The common VetoWidth is dropped, not written ahead of the own one, so only one line sets
        // the parameter. The common IOLevel, which the board's groups do not hold, stays.
        QTest::newRow("the board's own value in place of the common one")
            << "Family=G310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\VetoWidth=104\npar\\IOLevel=TTL\n"
                                           "[B_GLOBAL_SETTINGS]\npar\\VetoWidth=208\n")
            << QStringList{"/par/IOLevel=TTL", "/par/VetoWidth=208 (own)"} << QStringList();
        QTest::newRow("its own value in another letter case")
            << "Family=G310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\VetoWidth=104\n"
                                           "[B_GLOBAL_SETTINGS]\npar\\vetowidth=208\n")
            << QStringList{"/par/vetowidth=208 (own)"} << QStringList();
        QTest::newRow("its own channel value in place of the common channel value")
            << "Family=G310" << QByteArray("[COMMON_CH3]\nch\\3\\par\\DCOffset=30\n[B_CH3]\npar\\dcoffset=70\n")
            << QStringList{"/ch/3/par/dcoffset=70 (own)"} << QStringList();
        // RecordLengthS and RecordLengthT count as one parameter, so the own time form displaces
        // the common sample form.
        QTest::newRow("its own form of the record length in place of the common one")
            << "Family=G310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\RecordLengthS=1000\n"
                                           "[B_GLOBAL_SETTINGS]\npar\\RecordLengthT=4096\n")
            << QStringList{"/par/RecordLengthT=4096 (own)"} << QStringList();
        // The key in the node's spelling wins, although the other spelling is written after it in
        // the group.
        QTest::newRow("two spellings in its own group: the node's")
            << "Family=G310" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\TRGOUTMode=Run\npar\\TrgOutMode=SIN\n")
            << QStringList{"/par/TRGOUTMode=Run (own)"} << QStringList{"/par/TrgOutMode for /par/TRGOUTMode"};
        QTest::newRow("two spellings in the common group: the node's")
            << "Family=G310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\vetowidth=208\npar\\VetoWidth=312\n")
            << QStringList{"/par/VetoWidth=312"} << QStringList{"/par/vetowidth for /par/VetoWidth"};
        // The key in the node's spelling wins over the other form, whatever letter case the node
        // uses for that other form.
        QTest::newRow("both forms, one of them not the node's spelling")
            << "Family=G310" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\pretriggert=600\npar\\PreTriggerS=200\n")
            << QStringList{"/par/PreTriggerS=200 (own)"} << QStringList{"/par/pretriggert for /par/PreTriggerS"};
        // Both keys are node spellings of the two forms; the T form is kept and the S form is set
        // aside.
        QTest::newRow("both forms in the node's spelling: the time form")
            << "Family=G310" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\PreTriggerS=200\npar\\PreTriggerT=600\n")
            << QStringList{"/par/PreTriggerT=600 (own)"} << QStringList{"/par/PreTriggerS for /par/PreTriggerT"};
        // "vetowidth" sorts after "vetoWIDTH" because 'w' comes after 'W' in character order, so
        // it is the one kept.
        QTest::newRow("a spelling no board has: the last in sorted order")
            << "Family=G310" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\vetoWIDTH=1\npar\\vetowidth=2\n")
            << QStringList{"/par/vetowidth=2 (own)"} << QStringList{"/par/vetoWIDTH for /par/vetowidth"};
        // A second-generation board takes no clock-out delay from the common groups, but it does
        // take one from its own groups.
        QTest::newRow("clock-out delays are no common value of the second generation")
            << "Family=G310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\VolatileClockOutDelay=1234\n")
            << QStringList() << QStringList();
        QTest::newRow("a board's own clock-out delay")
            << "Family=G310" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\VolatileClockOutDelay=1234\n")
            << QStringList{"/par/VolatileClockOutDelay=1234 (own)"} << QStringList();
        // The same common key gives a value only when the board has amplifiers: here none for
        // G320, and one for G325 with Vgas=4.
        QTest::newRow("an amplifier gain with the board-wide values, a board without amplifiers")
            << "Family=G320" << QByteArray("[COMMON_GLOBAL_SETTINGS]\nvga\\1\\par\\VgaGain=21.5\n")
            << QStringList() << QStringList();
        QTest::newRow("an amplifier gain with the board-wide values, a board with amplifiers")
            << "Family=G325;Vgas=4" << QByteArray("[COMMON_GLOBAL_SETTINGS]\nvga\\1\\par\\VgaGain=21.5\n")
            << QStringList{"/vga/1/par/VgaGain=21.5"} << QStringList();
        QTest::newRow("an amplifier gain in its amplifier group")
            << "Family=G325;Vgas=4" << QByteArray("[COMMON_VGA1]\nvga\\1\\par\\VgaGain=21.5\n")
            << QStringList{"/vga/1/par/VgaGain=21.5"} << QStringList();
        // XX304 is a first-generation family read through the COMMON1 groups; decimation comes
        // from its own group only.
        QTest::newRow("decimation below the 320 families is no common value")
            << "Family=XX304" << QByteArray("[COMMON1_GLOBAL_SETTINGS]\npar\\Decimation_Factor=DECIM_FACTOR_8\n")
            << QStringList() << QStringList();
        QTest::newRow("a board's own decimation below the 320 families")
            << "Family=XX304" << QByteArray("[B_GLOBAL_SETTINGS]\npar\\Decimation_Factor=DECIM_FACTOR_8\n")
            << QStringList{"/par/Decimation_Factor=DECIM_FACTOR_8 (own)"} << QStringList();
        // A board without groups drops the B_GROUP0 value. The B_CH0 key par/Ch_DCOffset becomes
        // the full path /ch/0/par/Ch_DCOffset.
        QTest::newRow("group values of a first-generation board without groups")
            << "Family=XX310" << QByteArray("[B_GROUP0]\npar\\Gr_DCOffset=40\n[B_CH0]\npar\\Ch_DCOffset=40\n")
            << QStringList{"/ch/0/par/Ch_DCOffset=40 (own)"} << QStringList();
        // A first-generation board reads no second-generation COMMON_ groups.
        QTest::newRow("the other generation's common groups give nothing")
            << "Family=XX310" << QByteArray("[COMMON_GLOBAL_SETTINGS]\npar\\IOLevel=TTL\n") << QStringList()
            << QStringList();
    }

    void aLoadGivesEachParameterOnce()
    {
        QFETCH(QString, settings);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, given);
        QFETCH(QStringList, leftOut);
        VEXADevice& loaded = open(settings);
        const auto file = configuration(text);
        QVERIFY(file);
        // The common maps are chosen by the board's kind, and the own values come from the groups
        // whose names start with the prefix B.
        const LoadedValues::Given values = LoadedValues::givenTo(
            loaded, LoadedValues::commonMapsOf(*file, loaded.deviceKind),
            LoadedValues::ownValuesOf(*file, QStringLiteral("B"), loaded), spelling());
        QCOMPARE(linesOf(values), given);
        QCOMPARE(leftOutOf(values), leftOut);
    }

    // What the loader writes is what the function gives: the board then holds each value given.
    void theBoardHoldsWhatALoadGivesIt()
    {
        VEXADevice& loaded = open(QStringLiteral("Family=G310"));
        // The common TRGOUTMode names a mode the board has no such value for. The own TRGOUTMode
        // displaces it, and the own TrgOutMode is set aside as not the node's spelling.
        const auto file = configuration("[COMMON_GLOBAL_SETTINGS]\npar\\TRGOUTMode=NoSuchMode\npar\\IOLevel=TTL\n"
                                        "[B_GLOBAL_SETTINGS]\npar\\TrgOutMode=SIN\npar\\TRGOUTMode=Run\n");
        QVERIFY(file);
        const LoadedValues::Given values = LoadedValues::givenTo(
            loaded, LoadedValues::commonMapsOf(*file, loaded.deviceKind),
            LoadedValues::ownValuesOf(*file, QStringLiteral("B"), loaded), spelling());
        // The common value the board refuses never reaches it: its own value stands in its place.
        loaded.ApplyConfiguration(values.values);
        QString held;
        // The value is read back through the library from the board itself, not from the list the
        // load produced.
        QCOMPARE(NodraCall::getValue(loaded.handle, QStringLiteral("/par/TRGOUTMode"), held), NODRA_OK);
        QCOMPARE(held, QStringLiteral("Run"));
        QCOMPARE(NodraCall::getValue(loaded.handle, QStringLiteral("/par/IOLevel"), held), NODRA_OK);
        QCOMPARE(held, QStringLiteral("TTL"));
    }

    void aConfigurationKeepsOneSpellingAGroup()
    {
        // The board is opened only so that spelling() has a handle to look paths up in.
        open(QStringLiteral("Family=G310"));
        const auto file = configuration("[COMMON_GLOBAL_SETTINGS]\npar\\vetowidth=208\npar\\VetoWidth=312\n"
                                        "[B_GLOBAL_SETTINGS]\npar\\TrgOutMode=SIN\npar\\TRGOUTMode=Run\n"
                                        "[B_CH3]\npar\\dcoffset=20\npar\\DCOffset=40\n"
                                        "[OUTPUT]\nfolder=a\nFOLDER=b\n");
        QVERIFY(file);
        const LoadedValues::Spelling boardSpelling = spelling();
        LoadedValues::keepUsedSpellings(*file, [&](const QString& group) -> LoadedValues::Spelling {
            if (group == QLatin1String("B_CH3"))
                return [&](const QString& path) { return boardSpelling(QStringLiteral("/ch/3") + path).mid(5); };
            // Keys such as OUTPUT's folder match no board node, so both of its spellings are
            // expected to stay.
            return boardSpelling;
        });
        QStringList keys;
        for (const QString& group : file->childGroups()) {
            file->beginGroup(group);
            for (const QString& key : file->allKeys())
                keys << group + QLatin1Char(' ') + key + QLatin1Char('=') + file->value(key).toString();
            file->endGroup();
        }
        // Each group is left with one spelling of each board parameter; the OUTPUT group keeps
        // both keys.
        QCOMPARE(keys, (QStringList{"B_CH3 par/DCOffset=40", "B_GLOBAL_SETTINGS par/TRGOUTMode=Run",
                                    "COMMON_GLOBAL_SETTINGS par/VetoWidth=312", "OUTPUT FOLDER=b", "OUTPUT folder=a"}));
    }
};

OSTREL2_TEST_CLASS(LoadedValuesTest)
#include "LoadedValuesTest.moc"
