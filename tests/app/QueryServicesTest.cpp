// The main window's query services: neutral answers without boards, lookups and maxima over the
// boards and the enabled plot traces, library failures logged or passed on, the first-generation
// common masks, and the output settings.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "config/SettingsJournal.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <QAction>
#include <QDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Describes one offline board for offlineBoard. With the defaults, the full scale is 16383 counts
// × 122070 nV ≈ 2.0 V, and a record is 1000 samples × 2 ns = 2 µs at decimation 1.
struct BoardSpec
{
    // The maximum full scale across boards follows these bits: a 16-bit board gives 2^16 − 1 =
    // 65535 counts.
    int bits = 14;
    int channels = 4;
    // Trace record lengths in µs are derived from this period: samples × period × decimation. For
    // example, 500 samples × 2 ns × 4 = 4 µs.
    quint32 periodPs = 2000;       // 2 ns
    int recordLengthSamples = 1000;
    int decimation = 1;
    // The window reads this back as volts per count scaled by 1e-9. For example, 250000 nV gives
    // 250e-6 V per count and a 0.25 mV threshold step.
    quint32 voltsPerCountNv = 122070; // about 2 V over 14 bits
    // Only first-generation boards turn this into an offset in mV. Second-generation boards report
    // 0.0 whatever it holds.
    quint32 dcOffsetCounts = 0;
};

// A board of either generation made offline, filled as a raw file fills a replayed board.
template <typename Board = VEXAKel2Device>
Board* offlineBoard(const QString& name, const BoardSpec& spec = BoardSpec())
{
    // The caller gets a raw pointer, and every test here appends it to the window's device list.
    auto* board = new Board(name, QStringLiteral("virtual"), QString(), 0, true);
    // Every channel gets the same offset and the same volts-per-count, one vector entry per
    // channel, so any in-range channel gives the same answers.
    board->SetOfflineDeviceInfo(0, 7, spec.bits, spec.periodPs, quint16(spec.channels),
                                QVector<quint32>(spec.channels, spec.dcOffsetCounts),
                                QVector<quint32>(spec.channels, spec.voltsPerCountNv));
    // The record length and decimation are set apart from the device info because the trace maxima
    // read them through their own getters.
    board->SetOfflineRecordLength(spec.recordLengthSamples);
    board->SetOfflineDecimation(quint32(spec.decimation));
    return board;
}

// A board whose library reads fail, for the services that log or pass on such failures.
class FailingBoard : public VEXAKel2Device
{
public:
    // It is made like an offlineBoard board but without offline info. Only the four reads below
    // are replaced.
    FailingBoard(const QString& name)
        : VEXAKel2Device(name, QStringLiteral("virtual"), QString(), 0, true)
    {
    }
    // Each throw carries code -5 and a message that starts with the board's name. This lets the
    // tests match log lines by their prefix.
    QString GetSelfTriggerMask() override { throw VEXANodraException(QStringLiteral("Mask read of ") + name, -5); }
    QString GetTrgOutMask() override { throw VEXANodraException(QStringLiteral("Mask read of ") + name, -5); }
    // getMaxTraceRecordLengthUs catches this, logs one line and stops its trace loop at this
    // board.
    double GetRecordLengthNs() override { throw VEXANodraException(QStringLiteral("Length read of ") + name, -5); }
    // getMaxTraceDecimation does not catch this, so the exception reaches the test.
    int GetDecimation() override { throw VEXANodraException(QStringLiteral("Decimation read of ") + name, -5); }
};

// The tests count log entries by the lines of the log pane's plain text.
QStringList logLines(Ostrel2& window)
{
    const QString text = window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
    // Splitting an empty QString yields one empty string, so an empty log is mapped to an empty
    // list and counts as zero lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The board name need not match an open board. Tests pass names such as "gone" or "closed" to show
// a trace whose board is not in the device list.
void showOnTrace(Ostrel2& window, int t, const QString& board, int channel = 0, bool enabled = true)
{
    window.plotTraces.setTraceDevice(t, board);
    window.plotTraces.setTraceChannel(t, channel);
    window.plotTraces.setTraceEnabled(t, enabled);
}

// Builds the long per-channel rows, such as 64 "TRUE" values, for the mask data.
QStringList repeated(const QString& text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list << text;
    return list;
}

// Turns every trace off so that only the traces later set by showOnTrace can count toward the
// maxima.
void disableAllTraces(Ostrel2& window)
{
    for (int t = 0; t < window.plotTraces.traceCount(); ++t)
        window.plotTraces.setTraceEnabled(t, false);
}

} // namespace

// init creates a fresh window for each test slot and cleanup destroys it. Boards, traces and
// settings from one test therefore never reach the next.
class QueryServicesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;

private slots:
    // Runs once, before any window is made.
    void initTestCase() { apptest::useTemporaryHome(); }
    // Each test starts with no boards, no active board and the window's own trace defaults.
    void init() { window = std::make_unique<Ostrel2>(); }
    void cleanup() { window.reset(); }

    // With no boards, every lookup gives a neutral value and writes nothing to the log. The scales
    // are 1.0, the counts, maxima and offsets are 0, lookups return nullptr or index 0, and trace
    // 3 still answers channel 3.
    void neutralAnswersWithoutBoards()
    {
        Ostrel2& w = *window;
        QCOMPARE(w.getDeviceAdcBits(QStringLiteral("B1")), 0);
        QCOMPARE(w.getChannelAdcToVolts(QStringLiteral("B1"), 0), 1.0);
        QCOMPARE(w.getThresholdLsbMv(QStringLiteral("B1"), 0), 1.0);
        QCOMPARE(w.getDcOffsetMv(QStringLiteral("B1"), 0), 0.0);
        QCOMPARE(w.getActiveDeviceChannelCount(), 0);
        QCOMPARE(w.getActiveDeviceSelfTriggerMask(), QString());
        QCOMPARE(w.getActiveDeviceTrgOutMask(), QString());
        QCOMPARE(w.getMaxRecordLengthSamples(), 0);
        QCOMPARE(w.getMaxReadoutLengthSamples(), 0);
        QCOMPARE(w.getMaxFullScale(), 0);
        QCOMPARE(w.getMaxTraceDecimation(), 0);
        QCOMPARE(w.getMaxTraceRecordLengthSamples(), 0);
        QCOMPARE(w.getMaxTraceRecordLengthUs(), 0.0);
        QCOMPARE(w.getMaxTraceFullScaleVolts(), 0.0);
        QCOMPARE(w.getActiveTraceDeviceIndex(), 0);
        QCOMPARE(w.getTraceDevice(0), nullptr);
        QCOMPARE(w.getTraceDeviceIndex(3), 0);
        QCOMPARE(w.getTraceChannel(3), 3);
        QCOMPARE(w.getActiveTraceChannel(), 0);
        QVERIFY(logLines(w).isEmpty());
    }

    // The first B2 has 16 bits and the second has 12. Lookup by name returns the first match, and
    // the name must match exactly, so "b2" finds nothing. The maximum full scale, 65535, comes
    // from the 16-bit board.
    void boardsAreFoundByExactNameFirstMatchFirst()
    {
        BoardSpec sixteen;
        sixteen.bits = 16;
        BoardSpec twelve;
        twelve.bits = 12;
        window->devices << offlineBoard(QStringLiteral("B1")) << offlineBoard(QStringLiteral("B2"), sixteen)
                        << offlineBoard(QStringLiteral("B2"), twelve);
        QCOMPARE(window->getDeviceAdcBits(QStringLiteral("B1")), 14);
        QCOMPARE(window->getDeviceAdcBits(QStringLiteral("B2")), 16);
        QCOMPARE(window->getDeviceAdcBits(QStringLiteral("b2")), 0);
        QCOMPARE(window->getMaxFullScale(), 65535);
    }

    // Channel 1 is used, but every channel carries the same 250000 nV per count.
    void channelScaling()
    {
        BoardSpec spec;
        spec.voltsPerCountNv = 250000;
        window->devices << offlineBoard(QStringLiteral("G2"), spec);
        QCOMPARE(window->getChannelAdcToVolts(QStringLiteral("G2"), 1), 250e-6);
        QCOMPARE(window->getThresholdLsbMv(QStringLiteral("G2"), 1), 0.25);
        // Second-generation boards have no offset in mV to report.
        QCOMPARE(window->getDcOffsetMv(QStringLiteral("G2"), 1), 0.0);
    }

    // Traced through the numbers: 0.1 mV per count × 16383 counts = 1638.3 mV full scale. The
    // threshold step is 1638.3 / 1e6 mV. An offset of 8192 counts is about 50.003 % of full scale,
    // which gives −819.2 mV, that is 8192 × 0.1 mV with the sign reversed.
    void firstGenerationThresholdStepAndOffset()
    {
        BoardSpec spec;
        spec.voltsPerCountNv = 100000;       // full scale 16383 x 0.1 mV = 1638.3 mV
        spec.dcOffsetCounts = 16383 / 2 + 1; // 50 % of full scale, to the count
        window->devices << offlineBoard<VEXAKel1Device>(QStringLiteral("K1"), spec);
        // The expected values repeat the same arithmetic as the window, so that the floating-point
        // results compare equal.
        const double fullScaleMv = 16383 * 0.1;
        const double offsetPercent = (16383 / 2 + 1) / 16383.0 * 100.0;
        // An offline board's threshold range ends at 1e6 steps.
        QCOMPARE(window->getThresholdLsbMv(QStringLiteral("K1"), 2), fullScaleMv / 1e6);
        // The first-generation offset is reported negative.
        QCOMPARE(window->getDcOffsetMv(QStringLiteral("K1"), 2), -(fullScaleMv * offsetPercent / 100.0));
    }

    // Both rows lie just outside a 4-channel board: the channel count itself, and −1.
    void channelsOutsideTheBoardGiveNeutralValues_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel count") << 4;
        QTest::newRow("negative") << -1;
    }

    // Out-of-range channels give a 1.0 threshold step on either generation and a 0.0 offset on the
    // first generation.
    void channelsOutsideTheBoardGiveNeutralValues()
    {
        QFETCH(int, channel);
        window->devices << offlineBoard<VEXAKel1Device>(QStringLiteral("K1")) << offlineBoard(QStringLiteral("G2"));
        QCOMPARE(window->getThresholdLsbMv(QStringLiteral("K1"), channel), 1.0);
        QCOMPARE(window->getThresholdLsbMv(QStringLiteral("G2"), channel), 1.0);
        QCOMPARE(window->getDcOffsetMv(QStringLiteral("K1"), channel), 0.0);
    }

    // The channel count comes from the active board, not from the list: here it is 16 instead of
    // the default 4.
    void activeBoard()
    {
        BoardSpec spec;
        spec.channels = 16;
        window->devices << offlineBoard(QStringLiteral("B1"), spec);
        window->activeDevice = window->devices.first();
        QCOMPARE(window->getActiveDeviceChannelCount(), 16);
    }

    // Each failing mask read adds one log line, which starts with the exception message and ends
    // in "[FAILED]", and returns empty text. Two reads therefore leave exactly two lines.
    void activeBoardMaskFailuresAreLoggedAndGiveEmptyText()
    {
        window->devices << new FailingBoard(QStringLiteral("F1"));
        window->activeDevice = window->devices.first();
        QCOMPARE(window->getActiveDeviceSelfTriggerMask(), QString());
        QCOMPARE(window->getActiveDeviceTrgOutMask(), QString());
        const QStringList lines = logLines(*window);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith(QStringLiteral("Mask read of F1")), qPrintable(line));
            QVERIFY(line.endsWith(QStringLiteral("[FAILED]")));
        }
    }

    // The record-length maximum ignores the pad. The readout maximum adds each board's own pad
    // first: B1 gives 1000 + 1600 = 2600, which beats B2's 2500 + 0.
    void recordLengthMaximaOverAllBoards()
    {
        BoardSpec longer;
        longer.recordLengthSamples = 2500;
        window->devices << offlineBoard(QStringLiteral("B1")) << offlineBoard(QStringLiteral("B2"), longer);
        window->devices.first()->recordLengthPad = 1600;
        QCOMPARE(window->getMaxRecordLengthSamples(), 2500);
        // The pad is added per board before the maximum is taken.
        QCOMPARE(window->getMaxReadoutLengthSamples(), 2600);
    }

    // Only trace 0 counts: trace 1 is disabled and trace 2 names no open board. Active board B is
    // not used while an enabled trace shows an open board. Enabling trace 1 takes each maximum on
    // its own: the decimation 4 still comes from A, while the samples (3000) and the time (3000 ×
    // 2 ns × 2 = 12 µs) come from B.
    void traceMaximaCountOnlyEnabledTracesOnOpenBoards()
    {
        BoardSpec a;
        a.recordLengthSamples = 500; // 1 µs at 2 ns
        a.decimation = 4;
        BoardSpec b;
        b.recordLengthSamples = 3000; // 6 µs
        b.decimation = 2;
        window->devices << offlineBoard(QStringLiteral("A"), a) << offlineBoard(QStringLiteral("B"), b);
        window->activeDevice = window->devices.at(1);
        disableAllTraces(*window);
        showOnTrace(*window, 0, QStringLiteral("A"));
        showOnTrace(*window, 1, QStringLiteral("B"), 0, false);
        showOnTrace(*window, 2, QStringLiteral("gone"));

        QCOMPARE(window->getMaxTraceDecimation(), 4);
        QCOMPARE(window->getMaxTraceRecordLengthSamples(), 500);
        QCOMPARE(window->getMaxTraceRecordLengthUs(), 4.0);

        showOnTrace(*window, 1, QStringLiteral("B"));
        QCOMPARE(window->getMaxTraceDecimation(), 4);
        QCOMPARE(window->getMaxTraceRecordLengthSamples(), 3000);
        QCOMPARE(window->getMaxTraceRecordLengthUs(), 12.0);
    }

    // Without any enabled trace on an open board, the active board is used. Here that gives 750 ×
    // 2 ns × 8 = 12 µs.
    void traceMaximaFallBackToTheActiveBoard()
    {
        BoardSpec spec;
        spec.recordLengthSamples = 750;
        spec.decimation = 8;
        window->devices << offlineBoard(QStringLiteral("A"), spec);
        window->activeDevice = window->devices.first();
        // No enabled trace, then only traces that show no open board.
        for (bool withGoneBoard : {false, true}) {
            disableAllTraces(*window);
            if (withGoneBoard)
                showOnTrace(*window, 0, QStringLiteral("gone"));
            QCOMPARE(window->getMaxTraceDecimation(), 8);
            QCOMPARE(window->getMaxTraceRecordLengthSamples(), 750);
            QCOMPARE(window->getMaxTraceRecordLengthUs(), 750 * 2.0 / 1000.0 * 8);
            // The full scale has no fallback.
            QCOMPARE(window->getMaxTraceFullScaleVolts(), 0.0);
        }
    }

    // Both boards share the name A. Trace 0 shows channel 1. Boards with errorState set are passed
    // over, which drops the answer from 16383 × 200 µV = 3.2766 V to 1.6383 V, and then to 0.0.
    void fullScaleSkipsBoardsFlaggedWithErrors()
    {
        BoardSpec small;
        small.voltsPerCountNv = 100000;
        BoardSpec large;
        large.voltsPerCountNv = 200000;
        window->devices << offlineBoard(QStringLiteral("A"), large) << offlineBoard(QStringLiteral("A"), small);
        disableAllTraces(*window);
        showOnTrace(*window, 0, QStringLiteral("A"), 1);
        QCOMPARE(window->getMaxTraceFullScaleVolts(), 16383 * 200e-6);
        window->devices.first()->errorState = true;
        QCOMPARE(window->getMaxTraceFullScaleVolts(), 16383 * 100e-6);
        window->devices.last()->errorState = true;
        QCOMPARE(window->getMaxTraceFullScaleVolts(), 0.0);
    }

    // A gives 2 µs. F then throws, so the loop stops with 2.0 and one log line, and C's 8 µs is
    // never read.
    void aFailingBoardEndsTheTraceLoopWithTheLargestSoFar()
    {
        BoardSpec first;
        first.recordLengthSamples = 1000; // 2 µs
        BoardSpec third;
        third.recordLengthSamples = 4000; // 8 µs, never reached
        window->devices << offlineBoard(QStringLiteral("A"), first) << new FailingBoard(QStringLiteral("F"))
                        << offlineBoard(QStringLiteral("C"), third);
        disableAllTraces(*window);
        showOnTrace(*window, 0, QStringLiteral("A"));
        showOnTrace(*window, 1, QStringLiteral("F"));
        showOnTrace(*window, 2, QStringLiteral("C"));
        QCOMPARE(window->getMaxTraceRecordLengthUs(), 2.0);
        QCOMPARE(logLines(*window).size(), 1);
        QVERIFY(logLines(*window).first().startsWith(QStringLiteral("Length read of F")));
        // Services that pass failures on leave the log to their caller.
        QVERIFY_EXCEPTION_THROWN(window->getMaxTraceDecimation(), VEXANodraException);
        QCOMPARE(logLines(*window).size(), 1);
    }

    // Trace 5 is made the active one so the active-trace lookups follow board B at index 1,
    // channel 2.
    void traceBoardLookups()
    {
        window->devices << offlineBoard(QStringLiteral("A")) << offlineBoard(QStringLiteral("B"));
        showOnTrace(*window, 0, QStringLiteral("A"), 3);
        showOnTrace(*window, 5, QStringLiteral("B"), 2);
        window->plotTraces.setActiveTrace(5);
        QCOMPARE(window->getActiveTraceDeviceIndex(), 1);
        QCOMPARE(window->getTraceDevice(0), window->devices.at(0));
        QCOMPARE(window->getTraceDeviceIndex(5), 1);
        QCOMPARE(window->getActiveTraceChannel(), 2);
        // A trace that shows a board no longer open, or no channel.
        showOnTrace(*window, 5, QStringLiteral("closed"), -1);
        // A trace whose board is not open maps to index 0 and channel 0. Trace 42, never set, also
        // gives nullptr.
        QCOMPARE(window->getActiveTraceDeviceIndex(), 0);
        QCOMPARE(window->getTraceDevice(5), nullptr);
        QCOMPARE(window->getActiveTraceChannel(), 0);
        QCOMPARE(window->getTraceDevice(42), nullptr);
    }

    // The elapsed time is taken from the board at index 0 in the device list.
    void elapsedTimeOfReplayedBoards()
    {
        window->devices << offlineBoard(QStringLiteral("A"));
        window->devices.first()->replayTimeMs = 1234;
        QCOMPARE(window->getDeviceElapsedMs(0), qint64(1234));
    }

    // A channel's bit is set when its value reads "true" in any case, and the mask is written as
    // decimal text of an unsigned 64-bit number. For example, TRUE, FALSE, True gives 1 + 4 = 5;
    // all 64 give 2^64 − 1; channel 63 alone gives 2^63.
    void commonFirstGenerationMasks_data()
    {
        QTest::addColumn<QStringList>("selfTrigger"); // values of Ch_Trg_Global_Gen for channels 0, 1, 2, ...
        QTest::addColumn<QString>("mask");
        QTest::newRow("channels 0 and 2, any case") << QStringList{"TRUE", "FALSE", "True"} << "5";
        QTest::newRow("none") << QStringList{"FALSE", "False"} << "0";
        QTest::newRow("all 64") << repeated(QStringLiteral("TRUE"), 64) << "18446744073709551615";
        QTest::newRow("channel 63 only") << (repeated(QStringLiteral("FALSE"), 63) << QStringLiteral("true"))
                                         << "9223372036854775808";
    }

    void commonFirstGenerationMasks()
    {
        QFETCH(QStringList, selfTrigger);
        QFETCH(QString, mask);
        // The tables are cleared so that only the channels in the row carry values. Both keys get
        // the same values, so both masks must match.
        for (ParameterMap& map : window->common1Channels)
            map.clear();
        for (int n = 0; n < selfTrigger.size(); ++n) {
            window->common1Channels[n].insert(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(n), selfTrigger.at(n));
            window->common1Channels[n].insert(QStringLiteral("/ch/%1/par/Ch_Out_Propagate").arg(n), selfTrigger.at(n));
        }
        QCOMPARE(window->getCommon1SelfTriggerMask(), mask);
        QCOMPARE(window->getCommon1TrgOutMask(), mask);
    }

    // An empty table for every channel yields "0", not empty text.
    void emptyCommonTablesGiveAZeroMask()
    {
        window->common1Channels = QVector<ParameterMap>(64);
        QCOMPARE(window->getCommon1SelfTriggerMask(), QStringLiteral("0"));
        QCOMPARE(window->getCommon1TrgOutMask(), QStringLiteral("0"));
    }

    // The present parts are joined with "|" in the order TrgIn, SwCmd, ITL. Empty text counts as
    // off, and no source gives empty text.
    void commonFirstGenerationTriggerSource_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<bool>("selfTrigger");
        QTest::addColumn<QString>("source");
        QTest::newRow("nothing") << "FALSE" << "FALSE" << false << "";
        QTest::newRow("software only") << "FALSE" << "True" << false << "SwCmd";
        QTest::newRow("external only") << "TRUE" << "FALSE" << false << "TrgIn";
        QTest::newRow("self only") << "" << "" << true << "ITL";
        QTest::newRow("software and self") << "FALSE" << "TRUE" << true << "SwCmd|ITL";
        QTest::newRow("all three") << "TRUE" << "TRUE" << true << "TrgIn|SwCmd|ITL";
    }

    void commonFirstGenerationTriggerSource()
    {
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(bool, selfTrigger);
        QFETCH(QString, source);
        window->common1Global.clear();
        window->common1Global.insert(QStringLiteral("/par/Trg_Ext_Enable"), external);
        window->common1Global.insert(QStringLiteral("/par/Trg_Sw_Enable"), software);
        // Sixty-four empty channel tables, so only channel 7 can set ITL.
        window->common1Channels = QVector<ParameterMap>(64);
        if (selfTrigger)
            window->common1Channels[7].insert(QStringLiteral("/ch/7/par/Ch_Trg_Global_Gen"), QStringLiteral("TRUE"));
        QCOMPARE(window->getCommon1TriggerSource(), source);
    }

    // Defaults: the home path, "Acq", SINGLE, YES, ASCII, NO and 0 events.
    void outputSettingsStartWithTheirDefaults()
    {
        QString folder, prefix, type, header, format, sync;
        int events = -1;
        window->getOutputSettings(folder, prefix, type, header, format, sync, events);
        QCOMPARE(QStringList({folder, prefix, type, header, format, sync}),
                 QStringList({QDir::homePath(), "Acq", "SINGLE", "YES", "ASCII", "NO"}));
        QCOMPARE(events, 0);
        // The constructor keeps them out of the live configuration.
        QCOMPARE(window->readConfigValue(QStringLiteral("OUTPUT"), QStringLiteral("prefix")), QString());
        QVERIFY(!window->configChanged);
    }

    // When stored, empty texts take the defaults, except the sync setting, which stays empty. All
    // seven OUTPUT keys are written, including nevts "0". The configuration is marked changed and
    // the four save actions are enabled.
    void storedOutputSettingsTakeDefaultsForEmptyTexts()
    {
        window->setOutputSettings(QString(), QString(), QString(), QString(), QString(), QString(), 0, true);
        QString folder, prefix, type, header, format, sync;
        int events = -1;
        window->getOutputSettings(folder, prefix, type, header, format, sync, events);
        QCOMPARE(QStringList({folder, prefix, type, header, format, sync}),
                 QStringList({QDir::homePath(), "Acq", "SINGLE", "YES", "ASCII", ""}));
        const QStringList keys{"folder", "prefix", "ftype", "header", "format", "sync", "nevts"};
        const QStringList stored{QDir::homePath(), "Acq", "SINGLE", "YES", "ASCII", "", "0"};
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(window->readConfigValue(QStringLiteral("OUTPUT"), keys.at(i)), stored.at(i));
        QVERIFY(window->configChanged);
        for (QAction* action : {window->saveConfigAction, window->saveConfigAsAction, window->saveConfigMenuAction,
                                window->saveConfigAsMenuAction})
            QVERIFY(action->isEnabled());
    }

    // The writers compare exact upper-case words: "ascii" would show ASCII and write binary.
    void outputWordsAreKeptInUpperCase()
    {
        // The folder and prefix keep their case. The four choice words come back, and are stored,
        // in upper case.
        window->setOutputSettings(QStringLiteral("/data/Mixed"), QStringLiteral("runA"), QStringLiteral("multiple"),
                                  QStringLiteral("no"), QStringLiteral("ascii"), QStringLiteral("yes"), 3, true);
        QString folder, prefix, type, header, format, sync;
        int events = -1;
        window->getOutputSettings(folder, prefix, type, header, format, sync, events);
        const QStringList expected{"/data/Mixed", "runA", "MULTIPLE", "NO", "ASCII", "YES"};
        QCOMPARE(QStringList({folder, prefix, type, header, format, sync}), expected);
        const QStringList keys{"folder", "prefix", "ftype", "header", "format", "sync"};
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(window->readConfigValue(QStringLiteral("OUTPUT"), keys.at(i)), expected.at(i));
    }

    // With storing off, the seven settings still go to the recording script and the configuration
    // stays untouched. The script converts "NO" and "YES" to FALSE and TRUE, and writes the format
    // before the header, unlike the order of the arguments.
    void outputSettingsAreRecordedWhetherStoredOrNot()
    {
        const QString path = apptest::useTemporaryHome() + QStringLiteral("/output.osets");
        window->scriptRecorder = std::make_unique<SettingsJournal>(path);
        window->scriptRecording = true;
        window->setOutputSettings(QStringLiteral("/data"), QStringLiteral("Run"), QStringLiteral("MULTIPLE"),
                                  QStringLiteral("NO"), QStringLiteral("BINARY"), QStringLiteral("YES"), 500, false);
        window->scriptRecording = false;
        // The journal is released before the file is read, so the comparison sees the file as the
        // journal leaves it.
        window->scriptRecorder.reset();
        QCOMPARE(apptest::readFile(path),
                 QByteArray("SW_OPTION SAVE_FOLDER_CHANGE /data\r\nSW_OPTION FILE_PREFIX_CHANGE Run\r\n"
                            "SW_OPTION FILE_TYPE_CHANGE MULTIPLE\r\nSW_OPTION FILE_FORMAT_CHANGE BINARY\r\n"
                            "SW_OPTION FILE_HEADER_ENABLE FALSE\r\nSW_OPTION FILE_SYNC_UNIQUE TRUE\r\n"
                            "SW_OPTION FILE_MAX_NEVTS 500\r\n"));
        QVERIFY(!window->configChanged);
        QCOMPARE(window->readConfigValue(QStringLiteral("OUTPUT"), QStringLiteral("prefix")), QString());
    }
};

OSTREL2_TEST_CLASS(QueryServicesTest)
#include "QueryServicesTest.moc"
