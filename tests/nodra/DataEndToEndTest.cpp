// The data path through the device library's own calls, as the program uses it: for every
// family, decoded and raw reads of the same run agree by the replay rules; read results and a
// stop during a blocked read; faults provoked by the test controls and by the registry; two
// chained boards stamping the same triggers, sent on TRGOUT or from a pulser both are wired to;
// lost triggers showing as trigger-id gaps.
#include "DataRawDecoder.h"
#include "DataTestSupport.h"
#include "TestRunner.h"
#include "VEXA_Nodra.h"
#include "VEXA_NodraSim.h"
#include "VEXA_NodraSimData.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <future>

using namespace datatest;

namespace {

// One open board and its endpoints.
class Session
{
public:
    // ok is true only if the board opens and both the scope and raw endpoint handles are found; &&
    // skips the later lookups after a failure. Second-generation addresses start with "kel2".
    explicit Session(const char* url) : address(url)
    {
        ok = nodraOpen(url, &handle) == NODRA_OK && nodraNodeHandle(handle, "/endpoint/scope", &scope) == NODRA_OK
             && nodraNodeHandle(handle, "/endpoint/raw", &raw) == NODRA_OK;
        firstGeneration = QByteArray(url).startsWith("kel1");
    }
    ~Session() { nodraClose(handle); }

    QString get(const char* path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        return nodraGetValue(handle, path, value) == NODRA_OK ? QString::fromLatin1(value) : QString("<failed>");
    }
    bool set(const QString& path, const QString& value)
    {
        return nodraSetValue(handle, path.toLatin1().constData(), value.toLatin1().constData()) == NODRA_OK;
    }
    // Commands are nodes under "/cmd/", e.g. "ArmAcquisition" becomes "/cmd/ArmAcquisition".
    bool command(const char* name) { return nodraSendCommand(handle, (QByteArray("/cmd/") + name).constData()) == NODRA_OK; }

    int channels() const { return get("/par/NumCh").toInt(); }
    // Sample period in ns from the sampling rate; a rate of 62.5 gives 16 ns.
    double periodNs() const { return 1000.0 / get("/par/ADC_SamplRate").toDouble(); }
    QString family() const { return get("/par/FamilyCode"); }

    // The device layer's start: read format, then arm (and software start).
    bool startRun(bool rawData)
    {
        // Selects which endpoint the run feeds. Only the decoded (scope) endpoint needs a read
        // format.
        if (!set("/endpoint/par/activeendpoint", rawData ? "raw" : "scope"))
            return false;
        const char* format = firstGeneration ? kFirstGenerationFormat : kSecondGenerationFormat;
        if (!rawData && nodraSetReadFormat(scope, format) != NODRA_OK)
            return false;
        // First generation clears its memory and arms. Second generation arms and then starts by
        // software command.
        if (firstGeneration)
            return command("ClearData") && command("ArmAcquisition");
        return command("ArmAcquisition") && command("SwStartAcquisition");
    }

    // Fills event in place. Each channel's samples go through pointers into event.samples, and the
    // per-channel sample counts go into event.counts.
    int readDecoded(int timeoutMs, DecodedEvent& event, std::vector<uint16_t*>& pointers)
    {
        return nodraReadData(scope, timeoutMs, &event.timestamp, &event.triggerId, pointers.data(),
                             event.counts.data(), &event.eventSize, &event.flags);
    }

    QByteArray address;
    // Zero until nodraOpen hands out a handle; scope and raw stay zero if their lookups are not
    // reached.
    uint64_t handle = 0;
    uint64_t scope = 0;
    uint64_t raw = 0;
    bool ok = false;
    bool firstGeneration = false;
};

// Buffers of decoded reads sized for `samples` per channel.
struct DecodedBuffers {
    // Each channel buffer holds samples + kGuardSamples entries preset to kGuard, so a read
    // writing past the record changes a guard value. pointers holds each buffer's data(); those
    // buffers are not resized afterwards.
    DecodedBuffers(int channels, uint32_t samples)
    {
        event.counts.assign(static_cast<size_t>(channels), 0);
        event.samples.assign(static_cast<size_t>(channels), std::vector<uint16_t>(samples + kGuardSamples, kGuard));
        for (auto& channel : event.samples)
            pointers.push_back(channel.data());
    }
    int read(Session& session, int timeoutMs) { return session.readDecoded(timeoutMs, event, pointers); }
    // The trigger id of the next event, or ~0 when the read fails.
    uint32_t nextId(Session& session) { return read(session, 10) == NODRA_OK ? event.triggerId : ~0u; }

    DecodedEvent event;
    std::vector<uint16_t*> pointers;
};

// channelPath(3, "ChEnable") gives "/ch/3/par/ChEnable".
QString channelPath(int channel, const char* name)
{
    return QString("/ch/%1/par/%2").arg(channel).arg(name);
}

} // namespace

class DataEndToEndTest : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so each test runs on a fresh clock.
    ManualClock* clock = nullptr;

    // Software triggers only; channel 0 and the last channel (first generation "320": group 0).
    static bool configureSoftwareRun(Session& board, int samples)
    {
        // Second generation sets the record in samples, a pre-trigger of 16, software triggering
        // and software start. Only channel 0 and the last channel are enabled. && stops at the
        // first rejected write, making the result false.
        const int channels = board.channels();
        bool ok = true;
        if (!board.firstGeneration) {
            ok = board.set("/par/RecordLengthS", QString::number(samples)) && board.set("/par/PreTriggerS", "16")
                 && board.set("/par/AcqTriggerSource", "SwTrg") && board.set("/par/StartSource", "SWcmd");
            for (int c = 0; c < channels; ++c)
                ok = ok && board.set(channelPath(c, "ChEnable"), c == 0 || c == channels - 1 ? "True" : "False");
            return ok;
        }
        // First generation takes the record length in ns: 60 samples at 16 ns is 960.
        const double period = board.periodNs();
        ok = board.set("/par/RecLen", QString::number(samples * period)) && board.set("/par/PostTrg", "0")
             && board.set("/par/Trg_Sw_Enable", "TRUE") && board.set("/par/Trg_Ext_Enable", "FALSE")
             && board.set("/par/StartMode", "START_MODE_SW");
        if (board.family() == "XX320") {
            // XX320 is enabled by groups of eight channels; only group 0 is turned on.
            const int groups = channels / 8;
            for (int g = 0; g < groups; ++g)
                ok = ok && board.set(QString("/group/%1/par/Gr_Enabled").arg(g), g == 0 ? "TRUE" : "FALSE");
        } else {
            for (int c = 0; c < channels; ++c)
                ok = ok && board.set(channelPath(c, "Ch_Enabled"), c == 0 || c == channels - 1 ? "TRUE" : "FALSE");
        }
        return ok;
    }

    // Converts the first-generation RecLen back to samples, rounded to the nearest: 960 / 16 + 0.5
    // gives 60.
    int samplesOf(Session& board) const
    {
        if (!board.firstGeneration)
            return board.get("/par/RecordLengthS").toInt();
        return static_cast<int>(board.get("/par/RecLen").toDouble() / board.periodNs() + 0.5);
    }

    void triggerAndDisarm(Session& board, int triggers)
    {
        for (int i = 0; i < triggers; ++i) {
            // Trigger gaps grow by 61 units each time (1000, 1061, 1122, …), so each event's
            // timestamp differs from the others. Disarming then ends the run.
            clock->advance(1000 + 61 * static_cast<uint64_t>(i));
            QVERIFY(board.command("SendSWTrigger"));
        }
        QVERIFY(board.command("DisarmAcquisition"));
    }

private slots:
    void init()
    {
        // Clears boards defined by earlier tests through nodraSimDefineBoard or
        // nodraSimLoadConfig.
        nodraSimResetRegistry();
        clock = new ManualClock;
    }

    void cleanup()
    {
        delete clock;
        clock = nullptr;
        nodraSimResetRegistry();
    }

    // Rows: the board URL, the family number the raw decoder needs for first-generation streams,
    // and the timestamp tick in ns.
    void decodedAndRawReadsAgree_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("familyNumber");
        QTest::addColumn<double>("tickNs");
        QTest::newRow("G310") << "kel2://sim-g310" << "310" << 8.0;
        QTest::newRow("G320") << "kel2://sim-g320" << "320" << 8.0;
        QTest::newRow("G325") << "kel2://sim-g325" << "325" << 8.0;
        QTest::newRow("G331") << "kel2://sim-g331" << "331" << 8.0;
        QTest::newRow("XX320") << "kel1://sim/usb?link_num=0" << "320" << 16.0;
        QTest::newRow("XX310") << "kel1://sim/usb?link_num=1" << "310" << 16.0;
        QTest::newRow("XX331") << "kel1://sim/usb?link_num=2" << "331" << 16.0;
        QTest::newRow("XX304") << "kel1://sim/usb?link_num=3" << "304" << 20.0;
        QTest::newRow("XX305") << "kel1://sim/usb?link_num=4" << "305" << 16.0;
        QTest::newRow("XX300") << "kel1://sim/usb?link_num=5" << "300" << 16.0;
    }

    // The same five software triggers are read once through the decoded endpoint and once as raw
    // blocks. The raw blocks are decoded here and must match the decoded events field by field and
    // sample by sample.
    void decodedAndRawReadsAgree()
    {
        QFETCH(QString, url);
        QFETCH(QString, familyNumber);
        QFETCH(double, tickNs);
        constexpr int kTriggers = 5;
        Session board(url.toLatin1().constData());
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        const int channels = board.channels();
        const int samples = samplesOf(board);
        // The requested 60 samples may come back rounded up by the board; anything from 60 to 63
        // is accepted.
        QVERIFY(samples >= 60 && samples < 64);

        QVERIFY(board.startRun(false));
        const uint64_t start = clock->now();
        triggerAndDisarm(board, kTriggers);
        DecodedBuffers buffers(channels, static_cast<uint32_t>(samples));
        std::vector<DecodedEvent> decoded;
        int result = NODRA_OK;
        while ((result = buffers.read(board, 20)) == NODRA_OK)
            decoded.push_back(buffers.event);
        // After the disarm, the decoded reads end with NODRA_STOP, not a timeout, and exactly five
        // events have been read.
        QCOMPARE(result, NODRA_STOP);
        QCOMPARE(int(decoded.size()), kTriggers);

        // Clears the decoded run's data so the raw run holds only its own five triggers.
        QVERIFY(board.command("ClearData"));
        QVERIFY(board.startRun(true));
        triggerAndDisarm(board, kTriggers);
        // Each raw block is read into a buffer of MaxRawDataSize bytes and must not report more
        // than that. The blocks are joined in order into one stream for decoding.
        const uint32_t capacity = board.get("/par/MaxRawDataSize").toUInt();
        std::vector<uint8_t> block(capacity);
        QByteArray stream;
        for (;;) {
            uint32_t size = 0;
            result = nodraReadData(board.raw, 20, block.data(), &size);
            if (result != NODRA_OK)
                break;
            QVERIFY(size <= capacity);
            stream.append(reinterpret_cast<const char*>(block.data()), static_cast<int>(size));
        }
        // As the test expects, the raw stream ends with a timeout on first generation and with
        // NODRA_STOP on second generation.
        QCOMPARE(result, board.firstGeneration ? NODRA_TIMEOUT : NODRA_STOP);
        const RawStream raw = board.firstGeneration ? decodeFirstGeneration(stream, familyNumber, channels, samples)
                                                    : decodeSecondGeneration(stream, channels, samples);
        QVERIFY2(raw.ok, qPrintable(raw.error));
        // Second-generation streams are framed by a start record and an end record, and the start
        // record repeats the record length in samples.
        if (!board.firstGeneration) {
            QVERIFY(raw.hasStartRecord);
            QVERIFY(raw.endsWithEndRecord);
            QCOMPARE(raw.recordLengthFromStart(), samples);
        }
        QCOMPARE(int(raw.events.size()), kTriggers);

        for (size_t i = 0; i < decoded.size(); ++i) {
            QCOMPARE(decoded[i].triggerId, uint32_t(i));
            QCOMPARE(raw.events[i].triggerId, decoded[i].triggerId);
            QCOMPARE(raw.events[i].timestamp, decoded[i].timestamp);
            QCOMPARE(raw.events[i].eventSize, decoded[i].eventSize);
            QVERIFY(decoded[i].timestamp > 0);
            // A timestamp can be no later than the elapsed clock in ticks. The five gaps sum to
            // 5610 units, so at 8 ns up to 701 ticks.
            QVERIFY(decoded[i].timestamp <= uint64_t((clock->now() - start) / tickNs));
            for (int c = 0; c < channels; ++c) {
                const std::vector<uint16_t>& samplesRead = decoded[i].samples[static_cast<size_t>(c)];
                // A disabled channel gives a count of 0 in the decoded read and no samples in the
                // raw one.
                if (decoded[i].counts[static_cast<size_t>(c)] == 0) {
                    QVERIFY(raw.events[i].samples[static_cast<size_t>(c)].empty());
                    continue;
                }
                QCOMPARE(int(decoded[i].counts[static_cast<size_t>(c)]), samples);
                QCOMPARE(raw.events[i].samples[static_cast<size_t>(c)],
                         std::vector<uint16_t>(samplesRead.begin(), samplesRead.begin() + samples));
                QCOMPARE(samplesRead[static_cast<size_t>(samples)], kGuard); // nothing past the record
            }
        }
        // Channel 0 is enabled in every family, through group 0 on XX320, so the first event must
        // carry channel 0 data.
        QVERIFY(decoded[0].counts[0] != 0);
    }

    void stopEndsABlockedRead()
    {
        Session board("kel2://sim-g320");
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.startRun(false));
        // Started with no triggers, so the first 20-unit read times out and leaves nothing queued.
        QCOMPARE(board.get("/par/AcquisitionStatus"), QString("3"));
        DecodedBuffers buffers(board.channels(), 64);
        QCOMPARE(buffers.read(board, 20), NODRA_TIMEOUT);

        QElapsedTimer elapsed;
        elapsed.start();
        // The read blocks on a second thread with a 3000 ms timeout. If a check below fails and
        // the test returns, the future's destructor waits for that read, so board and buffers
        // outlive it.
        auto blocked = std::async(std::launch::async, [&] { return buffers.read(board, 3000); });
        QCOMPARE(blocked.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
        // Parameter writes, status reads and commands go through meanwhile.
        QVERIFY(board.set(channelPath(0, "DCOffset"), "30"));
        QCOMPARE(board.get("/par/AcquisitionStatus"), QString("3"));
        QVERIFY(board.command("DisarmAcquisition"));
        // The disarm must end the blocked read with NODRA_STOP well before its 3000 ms timeout,
        // and the status must then read 0.
        QCOMPARE(blocked.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
        QCOMPARE(blocked.get(), NODRA_STOP);
        QVERIFY(elapsed.elapsed() < 2500);
        QCOMPARE(board.get("/par/AcquisitionStatus"), QString("0"));
    }

    void offsetWrittenDuringARunMovesTheBaseline()
    {
        Session board("kel2://sim-g320");
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.set(channelPath(0, "DCOffset"), "20"));
        QVERIFY(board.startRun(false));
        DecodedBuffers buffers(board.channels(), 64);
        const int bits = board.get("/par/ADC_Nbit").toInt();
        // The offset is written during the run before each trigger. The median of 60 samples
        // (element 30 after nth_element) must lie within 10 counts of 2^bits × offset / 100; with
        // 14 bits that is 3276.8 for 20 and 9830.4 for 60.
        for (double offset : {20.0, 60.0}) {
            QVERIFY(board.set(channelPath(0, "DCOffset"), QString::number(offset)));
            QVERIFY(board.command("SendSWTrigger"));
            QCOMPARE(buffers.read(board, 10), NODRA_OK);
            std::vector<uint16_t> samples(buffers.event.samples[0].begin(), buffers.event.samples[0].begin() + 60);
            std::nth_element(samples.begin(), samples.begin() + 30, samples.end());
            const double baseline = std::ldexp(1.0, bits) * offset / 100.0;
            QVERIFY2(std::abs(samples[30] - baseline) < 10, qPrintable(QString::number(samples[30])));
        }
    }

    void recordLengthWrittenDuringARunWaitsForTheNextArm()
    {
        // The reader's arrays are sized at the start of the run: a longer record written during
        // the run must not reach them.
        Session board("kel2://sim-g320");
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.startRun(false));
        QVERIFY(board.set("/par/RecordLengthS", "4000"));
        QVERIFY(board.command("SendSWTrigger"));
        // The run was armed with a 60-sample record, so 60 samples arrive and the guard at index
        // 60 is untouched.
        DecodedBuffers buffers(board.channels(), 60);
        QCOMPARE(buffers.read(board, 10), NODRA_OK);
        QCOMPARE(buffers.event.counts[0], 60u);
        QCOMPARE(buffers.event.samples[0][60], kGuard);
        // A new arm picks up the 4000-sample record written earlier.
        QVERIFY(board.command("DisarmAcquisition") && board.command("ArmAcquisition")
                && board.command("SwStartAcquisition") && board.command("SendSWTrigger"));
        DecodedBuffers longer(board.channels(), 4000);
        QCOMPARE(longer.read(board, 10), NODRA_OK);
        QCOMPARE(longer.event.counts[0], 4000u);
    }

    void firstGenerationReportsRunningWhileArmed()
    {
        Session board("kel1://sim/usb?link_num=1");
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        // S-IN start mode, so nothing in this test starts the board after it is armed.
        QVERIFY(board.set("/par/StartMode", "START_MODE_S_IN"));
        QVERIFY(board.startRun(false));
        QCOMPARE(board.get("/par/AcqRunning"), QString("TRUE")); // armed, waiting for its start
        QVERIFY(board.command("DisarmAcquisition"));
        QCOMPARE(board.get("/par/AcqRunning"), QString("FALSE"));
    }

    void faultsFromTheTestControls()
    {
        const char* url = "kel2://sim-g320";
        Session board(url);
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.startRun(false));
        // Six events are queued before the fault controls are set.
        for (int i = 0; i < 6; ++i)
            QVERIFY(board.command("SendSWTrigger"));
        DecodedBuffers buffers(board.channels(), 64);

        // Expected sequence: the first read succeeds, the next fails with -7, and the one after
        // succeeds. The failed read takes no event, since ids 0 and 1 are followed by 2 to 5. Flag
        // 0x800 then reads back as 2048 in ErrorFlags.
        QCOMPARE(nodraSimFailReadsAfter(url, 1, -7, 1), NODRA_OK);
        QCOMPARE(nodraSimRaiseFlagsAfter(url, 2, 0x800), NODRA_OK);
        QCOMPARE(buffers.read(board, 10), NODRA_OK);
        QCOMPARE(buffers.read(board, 10), -7);
        QCOMPARE(buffers.read(board, 10), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QString("2048"));

        // The next 100 triggers are lost before the one software trigger is sent.
        QCOMPARE(nodraSimLoseTriggersAfter(url, 0, 100), NODRA_OK);
        QVERIFY(board.command("SendSWTrigger"));
        QCOMPARE(nodraSimStopAnsweringAfter(url, 4), NODRA_OK);
        for (uint32_t id : {2u, 3u, 4u, 5u})
            QCOMPARE(buffers.nextId(board), id);
        // The whole board falls silent after the fourth event.
        QCOMPARE(buffers.read(board, 10), NODRA_COMMUNICATION_ERROR);
        // While silent, parameter reads fail with NODRA_COMMUNICATION_ERROR just as data reads do.
        char value[NODRA_VALUE_SIZE] = {};
        QCOMPARE(nodraGetValue(board.handle, "/par/AcquisitionStatus", value), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraSimSetAnswering(url, 1), NODRA_OK);
        QCOMPARE(buffers.read(board, 10), NODRA_OK);
        // Ids 0 to 5 were the first six triggers and 6 to 105 the 100 lost ones, so the next id is
        // 106.
        QCOMPARE(buffers.event.triggerId, 106u); // the burst of 100 shows as a gap

        // Ends the run at once: status reads 0 and the next read gives NODRA_STOP.
        QCOMPARE(nodraSimEndRunAfter(url, 0), NODRA_OK);
        QCOMPARE(board.get("/par/AcquisitionStatus"), QString("0"));
        QCOMPARE(buffers.read(board, 10), NODRA_STOP);
    }

    void faultsFromTheRegistry()
    {
        const char* url = "kel2://faulty";
        // The board's faults come from its registry entry instead of the test controls. The
        // results show that the -9 failure follows two good reads and takes no event, since all
        // four events still arrive before NODRA_STOP.
        QCOMPARE(nodraSimDefineBoard(url, "Family=G320;FailReadsAfter=2;FailReadCode=-9;EndRunAfter=3"), NODRA_OK);
        Session board(url);
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.startRun(false));
        for (int i = 0; i < 4; ++i)
            QVERIFY(board.command("SendSWTrigger"));
        DecodedBuffers buffers(board.channels(), 64);
        QVector<int> results;
        for (int i = 0; i < 6; ++i)
            results << buffers.read(board, 10);
        QCOMPARE(results, (QVector<int>{0, 0, -9, 0, 0, NODRA_STOP}));
    }

    void fullMemoryDropsTriggers()
    {
        const char* url = "kel2://small-memory";
        // The board's memory holds four events.
        QCOMPARE(nodraSimDefineBoard(url, "Family=G320;MemoryEvents=4"), NODRA_OK);
        Session board(url);
        QVERIFY(board.ok);
        QVERIFY(configureSoftwareRun(board, 60));
        QVERIFY(board.startRun(false));
        for (int i = 0; i < 10; ++i)
            QVERIFY(board.command("SendSWTrigger"));
        QCOMPARE(board.get("/par/AcquisitionStatus"), QString::number(0x13)); // busy
        DecodedBuffers buffers(board.channels(), 64);
        for (uint32_t id = 0; id < 4; ++id)
            QCOMPARE(buffers.nextId(board), id);
        QVERIFY(board.command("SendSWTrigger"));
        QCOMPARE(buffers.read(board, 10), NODRA_OK);
        QCOMPARE(buffers.event.triggerId, 10u); // six lost triggers
    }

    void chainedBoardsStampTheSameTriggers()
    {
        // SYNC-CLKIN chain: the master's start reaches the follower through the clock, its
        // self triggers (ITLB) go out on TRGOUT to the follower's TRGIN.
        QCOMPARE(nodraSimDefineBoard("kel2://master", "Family=G320;SelfTriggerRate=200000"), NODRA_OK);
        // The follower's trigger input adds up to 16 ns of jitter.
        QCOMPARE(nodraSimDefineBoard("kel2://follower", "Family=G320;JitterNs=16"), NODRA_OK);
        Session master("kel2://master");
        Session follower("kel2://follower");
        QVERIFY(master.ok && follower.ok);
        QVERIFY(configureSoftwareRun(master, 60) && configureSoftwareRun(follower, 60));
        // The master triggers on software and ITLA, sends ITLB on TRGOUT with both masks on
        // channel 0 at a threshold of 100, and drives SyncOut with its run. The follower takes
        // TRGIN and starts on the encoded clock.
        QVERIFY(master.set("/par/AcqTriggerSource", "SwTrg|ITLA") && master.set("/par/ITLAMask", "1")
                && master.set("/par/ITLBMask", "1") && master.set("/par/TRGOUTMode", "ITLB")
                && master.set(channelPath(0, "TriggerThr"), "100") && master.set("/par/SyncOutMode", "Run"));
        QVERIFY(follower.set("/par/AcqTriggerSource", "TrgIn") && follower.set("/par/StartSource", "EncodedClkIn"));

        // The follower is armed by hand, not through startRun, so it waits in status 1 until the
        // master's start moves it to 3.
        QVERIFY(follower.set("/endpoint/par/activeendpoint", "scope"));
        QCOMPARE(nodraSetReadFormat(follower.scope, kSecondGenerationFormat), NODRA_OK);
        QVERIFY(follower.command("ArmAcquisition"));
        QCOMPARE(follower.get("/par/AcquisitionStatus"), QString("1"));
        QVERIFY(master.startRun(false));
        QCOMPARE(follower.get("/par/AcquisitionStatus"), QString("3"));
        clock->advance(200000);
        QVERIFY(master.command("SwStopAcquisition") && master.command("DisarmAcquisition"));
        QVERIFY(follower.command("DisarmAcquisition"));

        DecodedBuffers fromMaster(master.channels(), 64);
        DecodedBuffers fromFollower(follower.channels(), 64);
        int matched = 0;
        // Reads the two boards in step. Each master event needs a follower event with the same id,
        // 0 to 24 ns later (16 ns jitter plus one 8 ns tick). The follower must then end with
        // NODRA_STOP, holding no events of its own.
        while (fromMaster.read(master, 10) == NODRA_OK) {
            QCOMPARE(fromFollower.read(follower, 10), NODRA_OK);
            QCOMPARE(fromFollower.event.triggerId, fromMaster.event.triggerId);
            const double differenceNs = (double(fromFollower.event.timestamp) - double(fromMaster.event.timestamp)) * 8;
            QVERIFY2(differenceNs >= 0 && differenceNs <= 16 + 8, qPrintable(QString::number(differenceNs)));
            ++matched;
        }
        QCOMPARE(fromFollower.read(follower, 10), NODRA_STOP);
        QVERIFY2(matched > 5, qPrintable(QString::number(matched)));
    }

    void boardsOnOneSharedTriggerStampItsPulses_data()
    {
        QTest::addColumn<QByteArray>("followerEntry"); // the follower's INI lines
        QTest::addColumn<QString>("followerSource");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<double>("offsetNs");
        QTest::addColumn<double>("jitterNs");
        // The pulser's rate is the master's, the first board to name it: the follower's is ignored.
        QTest::newRow("both on TRGIN") << QByteArray("SharedTrigger = bench\nExternalTriggerRate = 5\n") << "TrgIn"
                                       << true << 0.0 << 0.0;
        QTest::newRow("follower on GPIO") << QByteArray("SharedTrigger = bench\nGpioTriggerRate = 5\n") << "GPIO"
                                          << true << 0.0 << 0.0;
        QTest::newRow("follower 40 ns down the cable, 16 ns jitter")
            << QByteArray("SharedTrigger = bench\nTimeOffsetNs = 40\nJitterNs = 16\n") << "TrgIn" << true << 40.0
            << 16.0;
        QTest::newRow("follower on a pulser of its own") << QByteArray("ExternalTriggerRate = 200000\n") << "TrgIn"
                                                         << false << 0.0 << 0.0;
    }

    void boardsOnOneSharedTriggerStampItsPulses()
    {
        // An S-IN chain whose boards take their triggers from one pulser fanned out to their inputs.
        // The follower is armed well before its master starts it: both meet the pulser's train where
        // the run starts.
        QFETCH(QByteArray, followerEntry);
        QFETCH(QString, followerSource);
        QFETCH(bool, shared);
        QFETCH(double, offsetNs);
        QFETCH(double, jitterNs);
        QTemporaryDir dir;
        QFile file(dir.filePath("bench.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The INI defines both boards. The master runs the shared pulser at 200000 per second, and
        // each row appends the follower's own lines.
        file.write("[master]\nUrl = kel2://bench-master\nFamily = G320\nSharedTrigger = Bench\n"
                   "ExternalTriggerRate = 200000\n"
                   "[follower]\nUrl = kel2://bench-follower\nFamily = G320\n"
                   + followerEntry);
        file.close();
        QCOMPARE(nodraSimLoadConfig(file.fileName().toLocal8Bit().constData()), NODRA_OK);
        Session master("kel2://bench-master");
        Session follower("kel2://bench-follower");
        QVERIFY(master.ok && follower.ok);
        QVERIFY(configureSoftwareRun(master, 60) && configureSoftwareRun(follower, 60));
        // The master takes TRGIN and drives GPIO with its run. The follower takes the row's
        // trigger source and starts on the S-IN level.
        QVERIFY(master.set("/par/AcqTriggerSource", "TrgIn") && master.set("/par/GPIOMode", "Run"));
        QVERIFY(follower.set("/par/AcqTriggerSource", followerSource) && follower.set("/par/StartSource", "SINLevel"));

        QVERIFY(follower.set("/endpoint/par/activeendpoint", "scope"));
        QCOMPARE(nodraSetReadFormat(follower.scope, kSecondGenerationFormat), NODRA_OK);
        QVERIFY(follower.command("ArmAcquisition"));
        // The follower waits 123457 units between its arm and the master's start.
        clock->advance(123457);
        QVERIFY(master.startRun(false));
        QCOMPARE(follower.get("/par/AcquisitionStatus"), QString("3"));
        clock->advance(500000);
        QVERIFY(master.command("SwStopAcquisition"));

        std::vector<DecodedEvent> sent;
        std::vector<DecodedEvent> received;
        DecodedBuffers fromMaster(master.channels(), 64);
        DecodedBuffers fromFollower(follower.channels(), 64);
        while (fromMaster.read(master, 10) == NODRA_OK)
            sent.push_back(fromMaster.event);
        while (fromFollower.read(follower, 10) == NODRA_OK)
            received.push_back(fromFollower.event);
        QVERIFY2(sent.size() > 50, qPrintable(QString::number(sent.size())));
        // With separate pulsers, fewer than half of the master's pulses may have a follower pulse
        // within 100 ns (12.5 ticks).
        if (!shared) {
            // Two pulsers of the same rate: a pulse of one seldom falls near a pulse of the other.
            int near = 0;
            for (const DecodedEvent& event : sent) {
                near += std::any_of(received.begin(), received.end(), [&](const DecodedEvent& other) {
                    return std::abs(double(other.timestamp) - double(event.timestamp)) * 8 <= 100;
                });
            }
            QVERIFY2(near < int(sent.size()) / 2, qPrintable(QString("%1 of %2").arg(near).arg(sent.size())));
            return;
        }
        // With a shared pulser the events pair one to one, with the same ids and within offset − 8
        // to offset + jitter + 8 ns. For the cable row that is 32 to 64 ns, 4 to 8 ticks.
        QCOMPARE(received.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(received[i].triggerId, sent[i].triggerId);
            const double differenceNs = (double(received[i].timestamp) - double(sent[i].timestamp)) * 8;
            QVERIFY2(differenceNs >= offsetNs - 8 && differenceNs <= offsetNs + jitterNs + 8,
                     qPrintable(QString("event %1: %2 ns").arg(i).arg(differenceNs)));
        }
    }
};

OSTREL2_TEST_CLASS(DataEndToEndTest)
#include "DataEndToEndTest.moc"
