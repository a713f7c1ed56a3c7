// The reader of a replayed board: continuous replay of a whole file into the event ring with its
// end, event-by-event replay with its seeks and refusals, an event that cannot be decoded in
// either replay, and a stop while the reader waits for a request.
#include "ReaderFixture.h"
#include "ReplayFixture.h"
#include "TestRunner.h"

#include "device/EventBuffer.h"

#include <QtTest>

using namespace replaytest;

namespace {
constexpr int kEvents = 8;
constexpr int kSamples = 4;

quint64 tagOf(int event)
{
    return 1000u * quint64(event + 1);
}

constexpr quint32 kPackedSampleFlag = 1u << 24;

// kEvents "304" events of channels 0 and 1 of a four-channel board; event i has the time tag
// tagOf(i) and samples i, i+1, ... With `bad`, that event's w1 also carries badBits: the
// packed-sample flag, which a "304" cannot replay, or a channel the replay's slots do not hold.
QByteArray firstGenerationRun(int bad = -1, quint32 badBits = kPackedSampleFlag)
{
    QByteArray data = headerFor(304, 4, 16).toBytes();
    for (int i = 0; i < kEvents; ++i) {
        QByteArray samples;
        for (int k = 0; k < 2 * kSamples; ++k) {
            char little[2];
            qToLittleEndian<quint16>(quint16(i + k), little);
            samples.append(little, 2);
        }
        const quint32 w1 = 0x3u | (i == bad ? badBits : 0u);
        data += firstEvent(w1, quint32(i), quint32(tagOf(i)), samples);
    }
    return data;
}

// The file cut in the middle of its last event's samples.
QByteArray cutInsideTheLastEvent(QByteArray run)
{
    run.chop(kSamples);
    return run;
}

// A 4 MiB file whose header names 64 channels and whose one event holds 2,097,152 samples of
// channel 0.
constexpr int kLongRecord = 2097152;
QByteArray longSingleChannelRun()
{
    QByteArray samples(2 * kLongRecord, '\0');
    for (int k = 0; k < kLongRecord; ++k)
        qToLittleEndian<quint16>(quint16(k), samples.data() + 2 * k);
    return headerFor(304, 64, 16).toBytes() + firstEvent(0x1, 0, 1000, samples);
}
// The replay's answers, delivered on the test's thread as the main window receives them.
struct ReplayAnswers : QObject
{
    explicit ReplayAnswers(deviceReadoutThread* reader)
    {
        connect(reader, &deviceReadoutThread::NewEvLoaded, this,
                [this](const QString&, int event, qulonglong ns) { loaded << qMakePair(event, quint64(ns)); },
                Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::ErrorLoadingEv, this, [this](const QString&, int event) { refused << event; },
                Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::LoadChMask, this, [this](const QString&, qulonglong mask) { masks << mask; },
                Qt::QueuedConnection);
    }
    QList<QPair<int, quint64>> loaded;
    QList<int> refused;
    QList<quint64> masks;
};
} // namespace

class ReplayReaderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Ostrel2> window;
    VEXADevice* board = nullptr;

    bool loadFile(const QByteArray& bytes)
    {
        const QString path = folder->filePath(QStringLiteral("run.obin"));
        if (!writeFile(path, bytes) || window->openRawFileAsVirtualDevice(path, 0) != 0)
            return false;
        board = window->devices.value(0);
        return board != nullptr;
    }

    // Armed as run control arms it; the caller starts it once it watches its signals.
    deviceReadoutThread* makeReader(bool eventByEvent)
    {
        window->eventByEventReplay = eventByEvent;
        auto* reader = new deviceReadoutThread(window.get(), board, 1);
        board->armed = 1;
        reader->armReadout();
        return reader;
    }

    // Takes what the ring holds; the time stamps taken.
    QVector<quint64> takeEvents(int& slot)
    {
        QVector<quint64> taken;
        while (board->TakeEvent(slot, [&](EventBuffer& event) { taken << event.timestamp; }))
            slot = (slot + 1) % VEXADevice::kEventRingSize;
        return taken;
    }

private slots:
    void initTestCase()
    {
        acqtest::useTemporaryHome();
        qRegisterMetaType<VEXA_Nodra_ErrorCode>("VEXA_Nodra_ErrorCode");
    }
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
    }
    void cleanup()
    {
        window.reset();
        folder.reset();
    }

    void continuousReplayReadsTheWholeFile()
    {
        QVERIFY(loadFile(firstGenerationRun()));
        QCOMPARE(board->clockTickNs, 20);
        auto* reader = makeReader(false);
        acqtest::ReaderReports reports(reader);
        ReplayAnswers answers(reader);
        reader->start();
        QVector<quint64> taken;
        int slot = 0;
        QTRY_VERIFY_WITH_TIMEOUT((taken += takeEvents(slot), taken.size() == kEvents), 10000);
        QVERIFY(reports.join());
        QCOMPARE(reports.stops, QStringList{board->name});
        QVERIFY(reports.readErrors.isEmpty());
        for (int i = 0; i < kEvents; ++i)
            QCOMPARE(taken[i], tagOf(i));
        QCOMPARE(answers.masks, QList<quint64>{0x3});
        QCOMPARE(board->armed.load(), 0);
        QVERIFY(board->poolReleased);
        QCOMPARE(board->OfflineStatus(), QStringLiteral("Ready"));
        QCOMPARE(board->replayTimeMs.load(), qint64(tagOf(kEvents - 1) * 20 / 1000000));
    }

    void eventByEventSeeks_data()
    {
        QTest::addColumn<QVector<int>>("requests");
        QTest::addColumn<QVector<int>>("shown");  // event shown after each request; -1 - n: refused, n shown

        QTest::newRow("one after the other") << QVector<int>{0, 1, 2} << QVector<int>{0, 1, 2};
        QTest::newRow("forward by two sizes, back by five") << QVector<int>{0, 1, 2, 5, 1} << QVector<int>{0, 1, 2, 5, 1};
        QTest::newRow("a seek before the first read") << QVector<int>{3, 4} << QVector<int>{3, 4};
        QTest::newRow("the last event") << QVector<int>{0, kEvents - 1} << QVector<int>{0, kEvents - 1};
        QTest::newRow("beyond the last event") << QVector<int>{0, 2, kEvents} << QVector<int>{0, 2, -1 - 2};
        QTest::newRow("a step onto the end of the data")
            << QVector<int>{kEvents - 1, kEvents, 3} << QVector<int>{kEvents - 1, -1 - (kEvents - 1), 3};
        QTest::newRow("the same event again") << QVector<int>{4, 5, 4} << QVector<int>{4, 5, 4};
    }

    void eventByEventSeeks()
    {
        QFETCH(QVector<int>, requests);
        QFETCH(QVector<int>, shown);
        QVERIFY(loadFile(firstGenerationRun()));
        auto* reader = makeReader(true);
        acqtest::ReaderReports reports(reader);
        ReplayAnswers answers(reader);
        reader->start();
        int slot = 0;
        for (int i = 0; i < requests.size(); ++i) {
            const int before = answers.loaded.size() + answers.refused.size();
            QVERIFY(reader->requestEvent(requests[i], false));
            QTRY_COMPARE_WITH_TIMEOUT(answers.loaded.size() + answers.refused.size(), before + 1, 10000);
            takeEvents(slot);
            if (shown[i] >= 0) {
                QCOMPARE(answers.loaded.last().first, shown[i]);
                QCOMPARE(answers.loaded.last().second, tagOf(shown[i]) * 20);
            } else {
                QCOMPARE(answers.refused.last(), -1 - shown[i]);
            }
        }
        QVERIFY(reports.stopAndJoin());
        QVERIFY(reports.readErrors.isEmpty());
        QVERIFY(reports.errors.isEmpty());
    }

    void undecodableEventIsReportedOnce_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::addColumn<quint32>("badBits");
        QTest::newRow("packed samples, continuous") << false << kPackedSampleFlag;
        QTest::newRow("packed samples, event by event") << true << kPackedSampleFlag;
        // Channel 2 is one of the board's, but the replay's slots hold only the file's channels.
        QTest::newRow("a channel beyond the slots, continuous") << false << 0x4u;
        QTest::newRow("a channel beyond the slots, event by event") << true << 0x4u;
    }

    void undecodableEventIsReportedOnce()
    {
        QFETCH(bool, eventByEvent);
        QFETCH(quint32, badBits);
        QVERIFY(loadFile(firstGenerationRun(2, badBits)));
        auto* reader = makeReader(eventByEvent);
        acqtest::ReaderReports reports(reader);
        ReplayAnswers answers(reader);
        reader->start();
        int slot = 0;
        QVector<quint64> taken;
        if (eventByEvent) {
            // Events 0 and 1 load, 2 cannot be decoded, 3 loads after it.
            const QVector<int> loadedAfter{1, 2, 2, 3};
            for (int request = 0; request < 4; ++request) {
                reader->requestEvent(request, false);
                if (request == 2)
                    QTRY_COMPARE_WITH_TIMEOUT(reports.errors.size(), 1, 10000);
                QTRY_COMPARE_WITH_TIMEOUT(answers.loaded.size(), loadedAfter[request], 10000);
            }
            QCOMPARE(answers.loaded.last().first, 3);
            QVERIFY(reports.stopAndJoin());
        } else {
            QVERIFY(reports.join());
        }
        taken += takeEvents(slot);
        QVERIFY(reports.readErrors.isEmpty());
        QCOMPARE(reports.errors,
                 QStringList{QStringLiteral("ReadData error from device ") + board->name
                             + QStringLiteral(" :error -8\nRaw data file ") + board->rawFilePath
                             + QStringLiteral(": event 3 cannot be decoded")});
        QVERIFY(!taken.contains(tagOf(2)));
        QVERIFY(taken.contains(tagOf(3)));
    }

    // A file cut inside an event: the events before the cut are replayed, and the report names the
    // file and the event the data end in. Event by event, the cut event is no request refused.
    void fileCutInsideAnEvent_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::newRow("continuous") << false;
        QTest::newRow("event by event") << true;
    }

    void fileCutInsideAnEvent()
    {
        QFETCH(bool, eventByEvent);
        QVERIFY(loadFile(cutInsideTheLastEvent(firstGenerationRun())));
        auto* reader = makeReader(eventByEvent);
        acqtest::ReaderReports reports(reader);
        ReplayAnswers answers(reader);
        reader->start();
        int slot = 0;
        QVector<quint64> taken;
        if (eventByEvent) {
            reader->requestEvent(kEvents - 2, false);
            QTRY_COMPARE_WITH_TIMEOUT(answers.loaded.size(), 1, 10000);
            reader->requestEvent(kEvents - 1, false);
            QTRY_COMPARE_WITH_TIMEOUT(reports.errors.size(), 1, 10000);
            QVERIFY(reports.stopAndJoin());
            QVERIFY(answers.refused.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((taken += takeEvents(slot), taken.size() == kEvents - 1), 10000);
            QVERIFY(reports.join());
            QCOMPARE(reports.stops.size(), 1);
        }
        QCOMPARE(reports.errors.size(), 1);
        QVERIFY2(reports.errors.first().endsWith(QStringLiteral("Raw data file ") + board->rawFilePath
                                                 + QStringLiteral(" ends inside event 8, after 7 complete events")),
                 qPrintable(reports.errors.first()));
    }

    // The slots hold the channels of the file's run, each for its record length: a file whose
    // header names 64 channels and whose events hold one does not make the replay reserve room for
    // 64 (each slot no larger than the event), and its event replays whole.
    void ringHoldsWhatTheFileNeeds()
    {
        QVERIFY(loadFile(longSingleChannelRun()));
        QCOMPARE(board->channelCount, 64);
        auto* reader = makeReader(false);
        acqtest::ReaderReports reports(reader);
        const quint64 eventSampleBytes = 2 * quint64(kLongRecord);
        QCOMPARE(board->eventPool.size(), std::size_t(VEXADevice::kEventRingSize));
        for (const auto& slotBuffer : board->eventPool)
            QVERIFY(slotBuffer->ArrayBytes() <= eventSampleBytes);
        reader->start();
        QVERIFY(reports.join());
        quint32 count = 0;
        quint16 last = 0;
        QVERIFY(board->TakeEvent(0, [&](EventBuffer& event) {
            count = event.sampleCounts[0];
            last = event.samples[0][kLongRecord - 1];
        }));
        QCOMPARE(count, quint32(kLongRecord));
        QCOMPARE(last, quint16(kLongRecord - 1));
        QVERIFY(reports.errors.isEmpty());
    }

    void stopWhileWaitingForARequest()
    {
        QVERIFY(loadFile(firstGenerationRun()));
        auto* reader = makeReader(true);
        acqtest::ReaderReports reports(reader);
        reader->start();
        QTest::qWait(50);
        QVERIFY(reports.stopAndJoin(5000));
        QCOMPARE(reports.stops.size(), 1);
        QCOMPARE(board->armed.load(), 0);
    }
};

OSTREL2_TEST_CLASS(ReplayReaderTest)
#include "ReplayReaderTest.moc"
