// The reader thread against simulated boards of both generations: decoded runs into the event
// ring and the decoded files, the full ring holding the reader until an event is taken and a stop
// request ending that wait, the end of an acquisition (quiet, or a failure for boards run by their
// S-IN level), read failures reported once, raw runs written to .obin files and read back (header,
// start-of-run record, every event, end-of-run record), continuation files, and every failure to
// prepare, create or write reported with GenericError while the reader ends cleanly.
#include "ReaderFixture.h"
#include "TestRunner.h"
#include "acquisition/EndOfRunRecord.h"
#include "acquisition/RawFileHeader.h"
#include "acquisition/RunStatistics.h"
#include "acquisition/StartOfRunRecord.h"
#include "acquisition/dataSaveThread.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr int kRecordSamples = 100;

// Takes events from a board's ring as the event builder does, on a thread of its own.
class RingConsumer
{
public:
    struct Taken
    {
        quint32 triggerId = 0;
        quint64 channelMask = 0;
        QVector<quint32> counts;
    };

    explicit RingConsumer(VEXADevice& board)
        : board(board)
        , worker([this] { consume(); })
    {
    }
    ~RingConsumer() { finish(); }

    void finish()
    {
        done = true;
        if (worker.joinable())
            worker.join();
    }
    int count() const { return taken; }
    // Read once finish() has returned.
    QList<Taken> events;

private:
    void consume()
    {
        int slot = 0;
        while (!done) {
            const bool took = board.TakeEvent(slot, [this](EventBuffer& event) {
                Taken copy;
                copy.triggerId = event.triggerId;
                copy.channelMask = event.channelMask;
                for (int c = 0; c < event.ChannelCount(); ++c)
                    copy.counts << event.sampleCounts[std::size_t(c)];
                events << copy;
            });
            if (took) {
                slot = (slot + 1) % VEXADevice::kEventRingSize;
                ++taken;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    VEXADevice& board;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread worker;
};

QString channelPath(int channel, const char* name)
{
    return QStringLiteral("/ch/%1/par/%2").arg(channel).arg(QLatin1String(name));
}

} // namespace

class ReaderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<acqtest::SimulatedBoard> sim;
    std::unique_ptr<Ostrel2> window;
    VEXADevice* board = nullptr;

    // A board of the chosen generation on software triggers, channels 0 and 2 enabled, a record
    // length of kRecordSamples set through the device layer (which adds the board's pad).
    bool connectBoard(bool firstGeneration, const QString& extraSettings = QString())
    {
        const QString settings = (firstGeneration ? QStringLiteral("Family=XX310") : QStringLiteral("Family=G320;Channels=4"))
            + extraSettings;
        sim = std::make_unique<acqtest::SimulatedBoard>(firstGeneration, settings);
        if (!sim->isOpen())
            return false;
        bool ok = true;
        if (firstGeneration) {
            ok = sim->set(QStringLiteral("/par/Trg_Sw_Enable"), QStringLiteral("TRUE"))
                && sim->set(QStringLiteral("/par/Trg_Ext_Enable"), QStringLiteral("FALSE"))
                && sim->set(QStringLiteral("/par/StartMode"), QStringLiteral("START_MODE_SW"))
                && sim->set(QStringLiteral("/par/PostTrg"), QStringLiteral("0"));
            for (int c = 0; c < 8; ++c)
                ok = ok && sim->set(channelPath(c, "Ch_Enabled"), c == 0 || c == 2 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        } else {
            ok = sim->set(QStringLiteral("/par/AcqTriggerSource"), QStringLiteral("SwTrg"))
                && sim->set(QStringLiteral("/par/StartSource"), QStringLiteral("SWcmd"))
                && sim->set(QStringLiteral("/par/PreTriggerS"), QStringLiteral("16"));
            for (int c = 0; c < 4; ++c)
                ok = ok && sim->set(channelPath(c, "ChEnable"), c == 0 || c == 2 ? QStringLiteral("True") : QStringLiteral("False"));
        }
        if (!ok)
            return false;
        board = sim->build(QStringLiteral("B"));
        window->devices << board;
        board->SetRecordLength(QString::number(kRecordSamples * board->SamplePeriodNs()));
        return true;
    }

    void useOutput(int saveData, bool rawSave, const QString& format = QStringLiteral("BINARY"),
                   const QString& fileType = QStringLiteral("SINGLE"), int eventsPerFile = 0,
                   const QString& outputFolder = QString())
    {
        window->saveDataEnabled = saveData;
        window->fastRawSave = rawSave;
        window->yUnit = 1;
        window->setOutputSettings(outputFolder.isEmpty() ? folder->path() : outputFolder, QStringLiteral("Acq"),
                                  fileType, QStringLiteral("YES"), format, QStringLiteral("NO"), eventsPerFile, false);
    }

    // Run control's order for a run with event building: read format, reader, boards started,
    // reader armed and started.
    deviceReadoutThread* startDecodedRun()
    {
        board->SetDataFormat(QStringLiteral("WAVEFORMS"));
        auto* reader = new deviceReadoutThread(window.get(), board, 7);
        board->StartAcquisition();
        return reader;
    }

    void trigger(int count)
    {
        for (int i = 0; i < count; ++i) {
            nodraSimAdvanceClock(2000);
            board->SendSWTrigger();
        }
        nodraSimAdvanceClock(100000);
    }

private slots:
    void initTestCase() { acqtest::useTemporaryHome(); }
    void init()
    {
        nodraSimHoldClock(1000000000ULL);
        folder = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
    }
    void cleanup()
    {
        window.reset();
        sim.reset();
        folder.reset();
        nodraSimReleaseClock();
    }

    void decodedRun_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::newRow("second generation") << false;
        QTest::newRow("first generation") << true;
    }

    // Every event reaches the ring whole and in order, trimmed to the record length, and the
    // decoded file holds every one of them.
    void decodedRun()
    {
        QFETCH(bool, firstGeneration);
        QVERIFY(connectBoard(firstGeneration));
        useOutput(1, false);
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        reader->armReadout();
        reader->start();
        constexpr int kEvents = 40;
        trigger(kEvents);
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), kEvents, 10000);
        QVERIFY(reports.stopAndJoin());
        consumer.finish();

        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
        QCOMPARE(reports.errors, QStringList());
        QCOMPARE(reports.readErrors.size(), 0);
        QCOMPARE(consumer.events.size(), kEvents);
        const quint32 first = consumer.events.first().triggerId;
        for (int i = 0; i < kEvents; ++i) {
            const RingConsumer::Taken& event = consumer.events[i];
            QCOMPARE(event.triggerId, first + quint32(i));
            QCOMPARE(event.channelMask, quint64(0b101));
            QCOMPARE(event.counts[0], quint32(kRecordSamples));
            QCOMPARE(event.counts[1], 0u);
            QCOMPARE(event.counts[2], quint32(kRecordSamples));
        }
        QVERIFY(board->poolReleased);

        const QStringList files = acqtest::filesIn(folder->path());
        QCOMPARE(files.size(), 1);
        const QByteArray bytes = acqtest::readFile(files[0]);
        const int eventBytes = 28 + 2 * (2 + 2 * kRecordSamples);
        QCOMPARE(bytes.size(), kEvents * eventBytes);
        for (int i = 0; i < kEvents; ++i)
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + i * eventBytes), first + quint32(i));
    }

    // With 30 events in the ring the reader waits and overwrites nothing; once the ring is emptied it
    // reads on; a stop request ends the wait at once.
    void fullRingHoldsTheReaderUntilStopped()
    {
        QVERIFY(connectBoard(false));
        useOutput(0, false);
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        reader->armReadout();
        reader->start();
        trigger(VEXADevice::kEventRingSize + 5);
        QTRY_COMPARE_WITH_TIMEOUT(board->FilledEventBuffers(), VEXADevice::kEventRingSize, 10000);

        QList<quint32> ids;
        auto takeAll = [&](int count) {
            static int slot = 0;
            for (int i = 0; i < count; ++i) {
                QVERIFY(board->TakeEvent(slot, [&](EventBuffer& event) { ids << event.triggerId; }));
                slot = (slot + 1) % VEXADevice::kEventRingSize;
            }
        };
        takeAll(VEXADevice::kEventRingSize);
        QTRY_COMPARE_WITH_TIMEOUT(board->FilledEventBuffers(), 5, 10000);
        takeAll(5);
        QCOMPARE(ids.size(), VEXADevice::kEventRingSize + 5);
        for (int i = 1; i < ids.size(); ++i)
            QCOMPARE(ids[i], ids[0] + quint32(i));

        // Full again, then stopped while it waits.
        trigger(VEXADevice::kEventRingSize + 3);
        QTRY_COMPARE_WITH_TIMEOUT(board->FilledEventBuffers(), VEXADevice::kEventRingSize, 10000);
        QVERIFY(reports.stopAndJoin(5000));
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
        QCOMPARE(reports.readErrors.size(), 0);
        QVERIFY(board->poolReleased);
    }

    // The acquisition ending by itself ends the reader quietly, unless the board is run by its
    // S-IN level, where it is reported (once) and the reader waits for run control's stop. Once
    // run control is stopping the run, the end is the end of the board's data in either case.
    void endOfAcquisition_data()
    {
        QTest::addColumn<QString>("startSource");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<bool>("reported");
        QTest::newRow("software start") << "SwCmd" << false << false;
        QTest::newRow("run by the S-IN level") << "SINLevel|SwCmd" << false << true;
        QTest::newRow("run by the S-IN level, the run being stopped") << "SINLevel|SwCmd" << true << false;
    }

    void endOfAcquisition()
    {
        QFETCH(QString, startSource);
        QFETCH(bool, stopping);
        QFETCH(bool, reported);
        QVERIFY(connectBoard(false));
        QVERIFY(sim->set(QStringLiteral("/par/StartSource"), startSource));
        useOutput(0, false);
        QCOMPARE(nodraSimEndRunAfter(sim->address.constData(), 3), NODRA_OK);
        // Three events and the acquisition has ended: once they are read, reads answer its end.
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        reader->armReadout();
        if (stopping)
            reader->expectEndOfData();
        reader->start();
        trigger(3);
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), 3, 10000);
        if (reported) {
            QTRY_COMPARE_WITH_TIMEOUT(reports.readErrors.size(), 1, 10000);
            QCOMPARE(reports.readErrors[0], qMakePair(QStringLiteral("B"), int(NODRA_STOP)));
            QVERIFY(!reader->readoutEnded());
            QVERIFY(reports.stopAndJoin());
            QCOMPARE(reports.readErrors.size(), 1);
        } else {
            QVERIFY(reports.join());
            QCOMPARE(reports.readErrors.size(), 0);
            QCOMPARE(consumer.count(), 3);
        }
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
    }

    // A failing read is reported with its code, once for a run of failures, and retried until
    // run control stops the reader; the events before it arrive.
    void readFailuresAreReportedOnce()
    {
        QVERIFY(connectBoard(false));
        useOutput(0, false);
        QCOMPARE(nodraSimFailReadsAfter(sim->address.constData(), 4, NODRA_COMMUNICATION_ERROR, -1), NODRA_OK);
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        reader->armReadout();
        reader->start();
        trigger(8);
        QTRY_COMPARE_WITH_TIMEOUT(reports.readErrors.size(), 1, 10000);
        QCOMPARE(reports.readErrors[0], qMakePair(QStringLiteral("B"), int(NODRA_COMMUNICATION_ERROR)));
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), 4, 10000);
        QVERIFY(!reader->readoutEnded());
        QVERIFY(reports.stopAndJoin());
        QCOMPARE(reports.readErrors.size(), 1);
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
    }

    void rawRun_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<qint64>("splitLimit"); // 0: the writer's own 4 GiB
        QTest::newRow("second generation") << false << qint64(0);
        QTest::newRow("first generation") << true << qint64(0);
        QTest::newRow("second generation, continuation files") << false << qint64(3000);
        QTest::newRow("first generation, continuation files") << true << qint64(3000);
    }

    // A raw-save run: the reader counts what it reads, its writer saves the header and every block
    // as delivered; read back, the files hold the header, the start-of-run record, every event in
    // order and the end-of-run record (second generation), split past the limit into continuation
    // files that repeat the header and the start-of-run record.
    void rawRun()
    {
        QFETCH(bool, firstGeneration);
        QFETCH(qint64, splitLimit);
        constexpr int kEvents = 30;
        // Blocks of about two events, so that a run takes many and is counted block by block.
        QVERIFY(connectBoard(firstGeneration, QStringLiteral(";MaxRawDataSize=4096")));
        useOutput(1, true);
        board->SetDataFormat(QStringLiteral("RAW"));
        const QByteArray header = dataSaveThread::boardHeader(*board).toBytes();
        auto* reader = new deviceReadoutThread(window.get(), board, 7);
        if (splitLimit > 0)
            reader->setRawSplitLimit(splitLimit);
        acqtest::ReaderReports reports(reader);
        board->ClearData();
        board->armed = 1;
        reader->armReadout();
        reader->start();
        // The second-generation run ends by itself and closes its stream with the end-of-run
        // record, which ends the reader; the first-generation reader ends once the board is
        // disarmed and has nothing more to read.
        if (!firstGeneration)
            QCOMPARE(nodraSimEndRunAfter(sim->address.constData(), kEvents), NODRA_OK);
        board->StartAcquisition();
        trigger(kEvents);
        QTRY_COMPARE_WITH_TIMEOUT(window->runStatistics.readEvents(0) >= kEvents, true, 10000);
        if (firstGeneration)
            board->StopAcquisition();
        QVERIFY(reports.join());
        QCOMPARE(reports.errors, QStringList());
        QCOMPARE(reports.readErrors.size(), 0);
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});

        const QStringList files = acqtest::filesIn(folder->path(), QStringLiteral("*.obin"));
        QVERIFY(!files.isEmpty());
        const QString first = files.filter(QRegularExpression(QStringLiteral("/Acq_B_\\d{14}-07\\.obin$"))).value(0);
        QVERIFY2(!first.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
        QByteArray stream;
        QByteArray startRecord;
        const QString base = first.left(first.size() - 5);
        for (int k = 0; k < files.size(); ++k) {
            const QString path = k == 0 ? first : base + QStringLiteral("_%1.obin").arg(k);
            QVERIFY2(files.contains(path), qPrintable(path));
            const QByteArray bytes = acqtest::readFile(path);
            QCOMPARE(bytes.left(header.size()), header);
            if (k == 0) {
                stream = bytes.mid(header.size());
                startRecord = stream.left(StartOfRunRecord::kSize);
                if (splitLimit > 0)
                    QVERIFY(bytes.size() > splitLimit);
                continue;
            }
            // A continuation repeats the header and, second generation, the start-of-run record.
            const int repeated = firstGeneration ? 0 : StartOfRunRecord::kSize;
            QCOMPARE(bytes.mid(header.size(), repeated), startRecord.left(repeated));
            stream += bytes.mid(header.size() + repeated);
        }
        if (splitLimit > 0)
            QVERIFY(files.size() >= 3);
        else
            QCOMPARE(files.size(), 1);

        QCOMPARE(window->runStatistics.readBytes(0), qint64(stream.size()));
        QCOMPARE(window->runStatistics.totalBytes(), qint64(stream.size()));
        QList<quint32> counters;
        int at = 0;
        if (!firstGeneration) {
            StartOfRunRecord record;
            QVERIFY(StartOfRunRecord::parse(stream.constData(), stream.size(), record));
            QCOMPARE(record.channelMask(), quint64(0b101));
            at = StartOfRunRecord::kSize;
            while (at + 8 <= stream.size()) {
                const quint64 e0 = qFromBigEndian<quint64>(stream.constData() + at);
                if (e0 == EndOfRunRecord::kMarker)
                    break;
                counters << quint32((e0 >> 32) & 0xFFFFFF);
                at += int(8 * (e0 & 0xFFFFFFFF));
            }
            QCOMPARE(stream.size() - at, EndOfRunRecord::kSize);
        } else {
            while (at + 16 <= stream.size()) {
                const quint32 w0 = qFromLittleEndian<quint32>(stream.constData() + at);
                QCOMPARE(w0 >> 28, 0xAu);
                counters << (qFromLittleEndian<quint32>(stream.constData() + at + 8) & 0xFFFFFF);
                at += int(4 * (w0 & 0x0FFFFFFF));
            }
            QCOMPARE(at, stream.size());
        }
        QCOMPARE(counters.size(), kEvents);
        for (int i = 1; i < counters.size(); ++i)
            QCOMPARE(counters[i], counters[0] + quint32(i));
        QCOMPARE(window->runStatistics.readEvents(0), qint64(kEvents));
    }

    void saveDataOffWritesNothing()
    {
        QVERIFY(connectBoard(false));
        useOutput(0, false);
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        reader->armReadout();
        reader->start();
        trigger(5);
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), 5, 10000);
        QVERIFY(reports.stopAndJoin());
        QCOMPARE(acqtest::filesIn(folder->path()), QStringList());
        QCOMPARE(reports.errors, QStringList());
    }

    // The sample unit is fixed per file: a unit change during a run shows in the files opened
    // after it, never inside one.
    void unitChangeNeverMixesSampleSizes()
    {
        QVERIFY(connectBoard(false));
        useOutput(1, false, QStringLiteral("BINARY"), QStringLiteral("SINGLE"), 5);
        deviceReadoutThread* reader = startDecodedRun();
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        reader->armReadout();
        reader->start();
        trigger(10);
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), 10, 10000);
        window->yUnit = 0;
        trigger(10);
        QTRY_COMPARE_WITH_TIMEOUT(consumer.count(), 20, 10000);
        QVERIFY(reports.stopAndJoin());

        const int countsEvent = 28 + 2 * (2 + 2 * kRecordSamples);
        const int millivoltsEvent = 28 + 2 * (2 + 4 * kRecordSamples);
        QList<int> sizes;
        for (const QString& path : acqtest::filesIn(folder->path()))
            sizes << int(QFileInfo(path).size());
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{5 * countsEvent, 5 * countsEvent, 5 * millivoltsEvent, 5 * millivoltsEvent}));
    }

    // An output folder that cannot hold files: reported when the reader starts, which then ends
    // without reading anything, so that the run stops before data is lost unseen.
    void unwritableFolderIsReported_data()
    {
        QTest::addColumn<bool>("rawSave");
        QTest::newRow("decoded files") << false;
        QTest::newRow("raw file") << true;
    }

    void unwritableFolderIsReported()
    {
        QFETCH(bool, rawSave);
        QVERIFY(connectBoard(false));
        useOutput(1, rawSave, QStringLiteral("BINARY"), QStringLiteral("SINGLE"), 0,
                  folder->path() + QStringLiteral("/missing/folder"));
        board->SetDataFormat(rawSave ? QStringLiteral("RAW") : QStringLiteral("WAVEFORMS"));
        auto* reader = new deviceReadoutThread(window.get(), board, 7);
        acqtest::ReaderReports reports(reader);
        board->StartAcquisition();
        reader->armReadout();
        reader->start();
        trigger(3);
        QVERIFY(reports.join());
        QCOMPARE(reports.errors.size(), 1);
        QVERIFY2(reports.errors[0].startsWith(QLatin1String("Unable to create file: ")), qPrintable(reports.errors[0]));
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
        QCOMPARE(board->FilledEventBuffers(), 0);
        QCOMPARE(window->runStatistics.readBytes(0), qint64(0));
        QVERIFY(board->rawBuffers[0].empty());
        QVERIFY(board->poolReleased);
    }

    // A full disk during a run: reported once, and the reader ends the run by itself.
    void fullDiskEndsTheRun_data()
    {
        QTest::addColumn<bool>("rawSave");
        QTest::newRow("decoded files") << false;
        QTest::newRow("raw file") << true;
    }

    void fullDiskEndsTheRun()
    {
        QFETCH(bool, rawSave);
        QVERIFY(connectBoard(false));
        useOutput(1, rawSave);
        board->SetDataFormat(rawSave ? QStringLiteral("RAW") : QStringLiteral("WAVEFORMS"));
        auto* reader = new deviceReadoutThread(window.get(), board, 7);
        reader->setOutputFileFactory(acqtest::fullDiskFactory(2000));
        acqtest::ReaderReports reports(reader);
        RingConsumer consumer(*board);
        board->StartAcquisition();
        reader->armReadout();
        reader->start();
        trigger(30);
        QVERIFY(reports.join());
        QCOMPARE(reports.errors.size(), 1);
        const QString file = acqtest::filesIn(folder->path()).value(0);
        QCOMPARE(reports.errors[0], QStringLiteral("Unable to write file %1: No space left on device").arg(file));
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
        QVERIFY(board->poolReleased);
    }

    // A library failure while the reader is prepared on the GUI thread is reported once the
    // reader starts (its connections exist by then); it reads nothing and creates no file.
    void preparationFailureIsReportedAtStart_data()
    {
        QTest::addColumn<bool>("rawSave");
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decoded: start source") << false << "/par/StartSource" << "Error getting start source of B";
        QTest::newRow("raw: block size") << true << "/par/MaxRawDataSize" << "Error getting max raw data size for B";
    }

    void preparationFailureIsReportedAtStart()
    {
        QFETCH(bool, rawSave);
        QFETCH(QString, failingPath);
        QFETCH(QString, expected);
        QVERIFY(connectBoard(false));
        useOutput(1, rawSave);
        board->SetDataFormat(rawSave ? QStringLiteral("RAW") : QStringLiteral("WAVEFORMS"));
        QCOMPARE(nodraSimFailPath(sim->address.constData(), failingPath.toLatin1().constData(), NODRA_SIM_READ,
                                  NODRA_COMMUNICATION_ERROR),
                 NODRA_OK);
        auto* reader = new deviceReadoutThread(window.get(), board, 7);
        QVERIFY(reader->ready);
        acqtest::ReaderReports reports(reader);
        reader->armReadout();
        reader->start();
        QVERIFY(reports.join());
        QCOMPARE(reports.errors.size(), 1);
        QVERIFY2(reports.errors[0].startsWith(expected), qPrintable(reports.errors[0]));
        QCOMPARE(reports.stops, QStringList{QStringLiteral("B")});
        QCOMPARE(acqtest::filesIn(folder->path()), QStringList());
    }
};

OSTREL2_TEST_CLASS(ReaderTest)

#include "ReaderTest.moc"
