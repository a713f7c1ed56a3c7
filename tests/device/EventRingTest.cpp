// The event ring and raw ring hand-over between one producer and one consumer: a full ring holds
// its producer until half of it is free again, a stop request releases it, slots taken are all
// handed back before the ring looks empty and are forgotten by a clear, events arrive whole
// and in order, a consumer sleeping across several rings is woken by every publication it waits
// for, and a raw block of 0 bytes leaves the raw ring as it was.
#include "SimBoardFixture.h"
#include "TestRunner.h"

#include <QSemaphore>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {
// An offline board with a ring of `count` buffers of `samples` samples on `channels` channels.
std::unique_ptr<BaseTestDevice> ringBoard(int channels, quint64 samples, int count)
{
    auto board = std::make_unique<BaseTestDevice>(QStringLiteral("ring"), QStringLiteral("virtual"),
                                                  QStringLiteral("virtual.1"), 0, true);
    board->channelCount = channels;
    board->AllocEventBuffers(samples, count);
    return board;
}

// A producer thread on board's ring; when it is left behind (a failed check) it is told to give up,
// woken and joined.
class ProducerThread
{
public:
    template<typename Body>
    ProducerThread(VEXADevice& board, Body body)
        : board(board)
        , thread([this, body] { body(giveUp); })
    {
    }
    ~ProducerThread() { join(); }

    void join()
    {
        if (!thread.joinable())
            return;
        giveUp = true;
        board.WakeEventProducer();
        thread.join();
    }

private:
    VEXADevice& board;
    std::atomic<bool> giveUp{false};
    std::thread thread;
};

void fillRing(VEXADevice& board)
{
    for (int i = 0; i < VEXADevice::kEventRingSize; ++i) {
        QVERIFY(board.WaitForFreeEventSlot([] { return false; }));
        board.PublishEvent();
    }
}
} // namespace

class EventRingTest : public QObject
{
    Q_OBJECT

private slots:
    void allocationGivesEmptyRingOfSizedRecords()
    {
        auto board = ringBoard(4, 100, VEXADevice::kEventRingSize);
        QCOMPARE(board->eventPool.size(), std::size_t(VEXADevice::kEventRingSize));
        QVERIFY(!board->poolReleased);
        QCOMPARE(board->FilledEventBuffers(), 0);
        const EventBuffer& record = *board->eventPool.front();
        QCOMPARE(record.ChannelCount(), 4);
        QCOMPARE(record.Capacity(), quint64(100));
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(record.samples[c], record.ChannelArray(c));
            QCOMPARE(record.sampleCounts[c], 0u);
        }
        QCOMPARE(record.timestamp, quint64(0));
        QCOMPARE(record.channelMask, quint64(0));
    }

    void reallocationReplacesRecordsOfEarlierRun()
    {
        auto board = ringBoard(2, 10, VEXADevice::kEventRingSize);
        board->PublishEvent();
        board->poolReleased = true;
        board->AllocEventBuffers(20, VEXADevice::kEventRingSize);
        QCOMPARE(board->eventPool.size(), std::size_t(VEXADevice::kEventRingSize));
        QCOMPARE(board->eventPool.front()->Capacity(), quint64(20));
        QCOMPARE(board->FilledEventBuffers(), 0);
        QVERIFY(!board->poolReleased);
    }

    void freeingReleasesRecordsAndIsRepeatable()
    {
        auto board = ringBoard(2, 10, VEXADevice::kEventRingSize);
        board->PublishEvent();
        board->poolReleased = true;  // the reader has finished before the builder releases
        board->FreeEventBuffers();
        QVERIFY(board->eventPool.empty());
        QVERIFY(board->poolReleased);
        QCOMPARE(board->FilledEventBuffers(), 0);
        board->FreeEventBuffers();
        QVERIFY(board->eventPool.empty());
        QVERIFY(board->poolReleased);
    }

    void countStaysWithinRing()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        for (int i = 0; i < VEXADevice::kEventRingSize + 3; ++i)
            board->PublishEvent();
        QCOMPARE(board->FilledEventBuffers(), VEXADevice::kEventRingSize);
        int taken = 0;
        while (board->TakeEvent(taken % VEXADevice::kEventRingSize, [](EventBuffer&) {}))
            ++taken;
        QCOMPARE(taken, VEXADevice::kEventRingSize);
        QCOMPARE(board->FilledEventBuffers(), 0);
        QVERIFY(!board->TakeEvent(0, [](EventBuffer&) { QFAIL("an empty ring gave an event"); }));
    }

    // The consumer hands taken slots back a few at a time; a ring cleared between two hand-backs
    // (a run's end) must not carry the slots taken before into the next run's count.
    void clearedRingForgetsSlotsTakenButNotHandedBack()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        for (int i = 0; i < 20; ++i)
            board->PublishEvent();
        for (int slot = 0; slot < 3; ++slot)
            QVERIFY(board->TakeEvent(slot, [](EventBuffer&) {}));
        board->ClearEventRing();
        QCOMPARE(board->FilledEventBuffers(), 0);

        for (int i = 0; i < 5; ++i)
            board->PublishEvent();
        for (int slot = 0; slot < 5; ++slot)
            QVERIFY(board->TakeEvent(slot, [](EventBuffer&) {}));
        QCOMPARE(board->FilledEventBuffers(), 0);
        QVERIFY(!board->TakeEvent(5, [](EventBuffer&) { QFAIL("an empty ring gave an event"); }));
    }

    // A producer waiting on a full ring is woken once half of the ring is free, not at every take
    // (it would otherwise wake, read one event and wait again for each event taken).
    void fullRingHoldsProducerUntilHalfIsFree_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("takesToRelease");
        QTest::newRow("30 slots") << VEXADevice::kEventRingSize << 15;
        QTest::newRow("odd count of slots") << 5 << 3;
        QTest::newRow("one slot") << 1 << 1;
    }

    void fullRingHoldsProducerUntilHalfIsFree()
    {
        QFETCH(int, capacity);
        QFETCH(int, takesToRelease);
        auto board = ringBoard(1, 4, capacity);
        for (int i = 0; i < capacity; ++i)
            board->PublishEvent();

        QSemaphore checkedWhileFull;
        QSemaphore returned;
        bool freeSlot = false;
        ProducerThread producer(*board, [&](const std::atomic<bool>& giveUp) {
            freeSlot = board->WaitForFreeEventSlot([&] {
                checkedWhileFull.release();
                return giveUp.load();
            });
            returned.release();
        });
        checkedWhileFull.acquire();
        // Takes need no lock, so the producer must be asleep before they begin: it announces its
        // wait under the ring's mutex and releases the mutex only in the wait itself.
        QTRY_VERIFY_WITH_TIMEOUT(board->EventProducerWaiting(), 10000);
        {
            std::lock_guard<std::mutex> asleep(board->ringMutex);
        }

        int slot = 0;
        for (; slot < takesToRelease - 1; ++slot)
            QVERIFY(board->TakeEvent(slot, [](EventBuffer&) {}));
        QVERIFY(board->EventProducerWaiting());
        QCOMPARE(returned.available(), 0);

        QVERIFY(board->TakeEvent(slot, [](EventBuffer&) {}));
        QVERIFY(returned.tryAcquire(1, 10000));
        producer.join();
        QVERIFY(freeSlot);
        QVERIFY(!board->EventProducerWaiting());
        QCOMPARE(board->FilledEventBuffers(), capacity - takesToRelease);
    }

    void stopRequestReleasesWaitingProducer()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        fillRing(*board);

        QSemaphore checkedWhileFull;
        std::atomic<bool> stopRequested{false};
        bool freeSlot = true;
        std::thread producer([&] {
            freeSlot = board->WaitForFreeEventSlot([&] {
                checkedWhileFull.release();
                return stopRequested.load();
            });
        });
        checkedWhileFull.acquire();
        stopRequested = true;
        board->WakeEventProducer();
        producer.join();
        QVERIFY(!freeSlot);
        QCOMPARE(board->FilledEventBuffers(), VEXADevice::kEventRingSize);
    }

    void clearingRingReleasesWaitingProducer()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        fillRing(*board);
        QSemaphore checkedWhileFull;
        bool freeSlot = false;
        std::thread producer([&] {
            freeSlot = board->WaitForFreeEventSlot([&] {
                checkedWhileFull.release();
                return false;
            });
        });
        checkedWhileFull.acquire();
        board->ClearEventRing();
        producer.join();
        QVERIFY(freeSlot);
        QCOMPARE(board->FilledEventBuffers(), 0);
    }

    void producerWithoutRingDoesNotWait()
    {
        BaseTestDevice board(QStringLiteral("none"), QStringLiteral("virtual"), QString(), 0, true);
        QVERIFY(!board.WaitForFreeEventSlot([] { return false; }));
    }

    // The producer fills its slot with no lock held; the consumer must still see every event
    // whole and in order. Run under the thread sanitizer this also checks the hand-over.
    void eventsCrossThreadsWholeAndInOrder()
    {
        constexpr int kChannels = 3;
        constexpr quint64 kSamples = 64;
        constexpr quint32 kEvents = 3000;
        auto board = ringBoard(kChannels, kSamples, VEXADevice::kEventRingSize);

        std::thread producer([&] {
            int slot = 0;
            for (quint32 id = 0; id < kEvents; ++id) {
                if (!board->WaitForFreeEventSlot([] { return false; }))
                    return;
                EventBuffer& event = *board->eventPool[static_cast<std::size_t>(slot)];
                event.triggerId = id;
                event.timestamp = quint64(id) * 7;
                for (int c = 0; c < kChannels; ++c) {
                    const quint32 count = (id + c) % kSamples;
                    for (quint32 s = 0; s < count; ++s)
                        event.samples[c][s] = static_cast<quint16>(id + c + s);
                    event.sampleCounts[c] = count;
                }
                event.channelMask = event.DeliveredChannels(kChannels);
                board->PublishEvent();
                slot = (slot + 1) % VEXADevice::kEventRingSize;
            }
        });

        quint32 expected = 0;
        int slot = 0;
        bool intact = true;
        while (expected < kEvents) {
            const bool took = board->TakeEvent(slot, [&](EventBuffer& event) {
                intact = intact && event.triggerId == expected && event.timestamp == quint64(expected) * 7;
                for (int c = 0; c < kChannels; ++c) {
                    const quint32 count = (expected + c) % kSamples;
                    intact = intact && event.sampleCounts[c] == count;
                    intact = intact && ((event.channelMask >> c) & 1u) == (count != 0 ? 1u : 0u);
                    for (quint32 s = 0; s < event.sampleCounts[c]; ++s)
                        intact = intact && event.samples[c][s] == static_cast<quint16>(expected + c + s);
                }
            });
            if (took) {
                ++expected;
                slot = (slot + 1) % VEXADevice::kEventRingSize;
            } else {
                std::this_thread::yield();
            }
        }
        producer.join();
        QVERIFY(intact);
        QCOMPARE(board->FilledEventBuffers(), 0);
    }

    // One consumer empties three rings, one event per ring and pass as the event builder does, and
    // sleeps on one notifier when a pass finds nothing. Now and then it leaves the first ring alone
    // until its producer waits on it full. No event may be lost or reordered, and no sleep may run
    // out its (long) bound: a wake-up lost by either side would show as one.
    void consumerSleepingOnSeveralRingsIsWokenForEveryEvent()
    {
        constexpr int kBoards = 3;
        constexpr quint32 kEvents = 4000;
        constexpr auto kLongBound = std::chrono::seconds(10);
        std::vector<std::unique_ptr<BaseTestDevice>> boards;
        std::vector<std::unique_ptr<QSemaphore>> foundFull;
        auto notifier = std::make_shared<EventArrivalNotifier>();
        for (int b = 0; b < kBoards; ++b) {
            boards.push_back(ringBoard(1, 4, VEXADevice::kEventRingSize));
            boards.back()->AttachEventArrivalNotifier(notifier);
            foundFull.push_back(std::make_unique<QSemaphore>());
        }

        std::vector<std::unique_ptr<ProducerThread>> producers;
        for (int b = 0; b < kBoards; ++b) {
            VEXADevice* board = boards[static_cast<std::size_t>(b)].get();
            QSemaphore* full = foundFull[static_cast<std::size_t>(b)].get();
            producers.push_back(std::make_unique<ProducerThread>(*board, [board, full](const std::atomic<bool>& giveUp) {
                int slot = 0;
                for (quint32 id = 0; id < kEvents; ++id) {
                    // The predicate runs under the ring's mutex, where the count may be read.
                    if (!board->WaitForFreeEventSlot([&] {
                            if (board->filledBuffers == VEXADevice::kEventRingSize)
                                full->release();
                            return giveUp.load();
                        }))
                        return;
                    board->eventPool[static_cast<std::size_t>(slot)]->triggerId = id;
                    board->PublishEvent();
                    slot = (slot + 1) % VEXADevice::kEventRingSize;
                }
            }));
        }

        std::vector<quint32> next(kBoards, 0);
        bool inOrder = true;
        int sleepsRunOut = 0;
        bool sleepAnnounced = false;
        quint64 token = 0;
        auto pass = [&] {
            bool took = false;
            for (int b = 0; b < kBoards; ++b) {
                quint32& expected = next[static_cast<std::size_t>(b)];
                if (expected == kEvents)
                    continue;
                if (b == 0 && expected % 700 == 350 && expected != 0)
                    foundFull[0]->acquire();  // let the first ring fill up and its producer wait
                const int slot = static_cast<int>(expected % VEXADevice::kEventRingSize);
                if (boards[static_cast<std::size_t>(b)]->TakeEvent(
                        slot, [&](EventBuffer& event) { inOrder = inOrder && event.triggerId == expected; })) {
                    ++expected;
                    took = true;
                }
            }
            return took;
        };
        auto done = [&] { return std::all_of(next.begin(), next.end(), [](quint32 n) { return n == kEvents; }); };
        while (!done() && sleepsRunOut == 0) {
            if (pass()) {
                if (sleepAnnounced)
                    notifier->cancelSleep();
                sleepAnnounced = false;
            } else if (!sleepAnnounced) {
                token = notifier->prepareSleep();
                sleepAnnounced = true;
            } else {
                if (!notifier->sleep(token, kLongBound))
                    ++sleepsRunOut;
                sleepAnnounced = false;
            }
        }
        producers.clear();
        QCOMPARE(sleepsRunOut, 0);
        QVERIFY(inOrder);
        QCOMPARE(next, std::vector<quint32>(kBoards, kEvents));
    }

    // A sleep announced before an event is published ends at once; without a notifier attached
    // (or after it was detached) the sleep runs out its bound. Detaching another notifier leaves
    // the attached one in place.
    void publishingWakesAttachedNotifier_data()
    {
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("detach");
        QTest::addColumn<bool>("detachOther");
        QTest::addColumn<bool>("woken");
        QTest::newRow("attached") << true << false << false << true;
        QTest::newRow("never attached") << false << false << false << false;
        QTest::newRow("detached") << true << true << false << false;
        QTest::newRow("another one detached") << true << false << true << true;
    }

    void publishingWakesAttachedNotifier()
    {
        QFETCH(bool, attach);
        QFETCH(bool, detach);
        QFETCH(bool, detachOther);
        QFETCH(bool, woken);
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        auto notifier = std::make_shared<EventArrivalNotifier>();
        EventArrivalNotifier other;
        if (attach)
            board->AttachEventArrivalNotifier(notifier);
        if (detach)
            board->DetachEventArrivalNotifier(notifier.get());
        if (detachOther)
            board->DetachEventArrivalNotifier(&other);

        const quint64 token = notifier->prepareSleep();
        board->PublishEvent();
        QCOMPARE(notifier->sleep(token, std::chrono::milliseconds(woken ? 10000 : 1)), woken);
        QCOMPARE(board->FilledEventBuffers(), 1);
    }

    // A wake (run start or stop) ends a sleep of a token taken before it, even when it came
    // before the sleep began; a cancelled announcement is not claimed by a producer.
    void wakeBeforeSleepIsNotLost()
    {
        EventArrivalNotifier notifier;
        const quint64 token = notifier.prepareSleep();
        QVERIFY(notifier.claimSleeper());
        QVERIFY(!notifier.claimSleeper());
        notifier.wake();
        QVERIFY(notifier.sleep(token, std::chrono::seconds(10)));

        notifier.prepareSleep();
        notifier.cancelSleep();
        QVERIFY(!notifier.claimSleeper());
    }

    // A notifier asking for several events per wake is not woken by the publications before the
    // ring holds that many; the one that fills it that far wakes it.
    void notifierWakesOnceRingHoldsEnoughEvents()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        auto notifier = std::make_shared<EventArrivalNotifier>(3);
        board->AttachEventArrivalNotifier(notifier);
        const quint64 token = notifier->prepareSleep();
        for (int event = 0; event < 2; ++event) {
            QVERIFY(board->WaitForFreeEventSlot([] { return false; }));
            board->PublishEvent();
        }
        QVERIFY(!notifier->sleep(token, std::chrono::milliseconds(1)));

        const quint64 next = notifier->prepareSleep();
        QVERIFY(board->WaitForFreeEventSlot([] { return false; }));
        board->PublishEvent();
        QVERIFY(notifier->sleep(next, std::chrono::seconds(10)));
        QCOMPARE(board->FilledEventBuffers(), 3);
    }

    // A producer that finishes wakes the attached notifier, however few events its ring holds,
    // so that the consumer sees the end at once; once detached, it is not woken.
    void finishingProducerWakesConsumer()
    {
        auto board = ringBoard(1, 4, VEXADevice::kEventRingSize);
        auto notifier = std::make_shared<EventArrivalNotifier>(3);
        board->AttachEventArrivalNotifier(notifier);
        const quint64 token = notifier->prepareSleep();
        board->WakeEventConsumer();
        QVERIFY(notifier->sleep(token, std::chrono::seconds(10)));

        board->DetachEventArrivalNotifier(notifier.get());
        const quint64 next = notifier->prepareSleep();
        board->WakeEventConsumer();
        QVERIFY(!notifier->sleep(next, std::chrono::milliseconds(1)));
    }

    void recordReferencesReturnToArrayStart()
    {
        EventBuffer event(2, 16);
        event.samples[0] += 5;
        event.samples[1] = nullptr;
        event.ResetSampleReferences();
        QCOMPARE(event.samples[0], event.ChannelArray(0));
        QCOMPARE(event.samples[1], event.ChannelArray(1));
        QVERIFY(event.samples[0] != event.samples[1]);
        QCOMPARE(event.ChannelArray(2), static_cast<quint16*>(nullptr));
    }

    void deliveredChannelsFollowCounts()
    {
        EventBuffer event(64, 1);
        event.sampleCounts[0] = 1;
        event.sampleCounts[40] = 3;
        event.sampleCounts[63] = 2;
        QCOMPARE(event.DeliveredChannels(64), (quint64(1) << 0) | (quint64(1) << 40) | (quint64(1) << 63));
        QCOMPARE(event.DeliveredChannels(40), quint64(1));
    }

    // ---- Raw ring ----

    void emptyRawBlockLeavesRingUnchanged()
    {
        BaseTestDevice board(QStringLiteral("raw"), QStringLiteral("virtual"), QString(), 0, true);
        board.AllocRawBuffers();
        QVERIFY(board.PublishRawBlock(0, 100));
        const auto sizesBefore = board.rawSizes;

        QVERIFY(!board.PublishRawBlock(1, 0));
        QCOMPARE(board.FilledRawBuffers(), 1u);
        QVERIFY(board.rawSizes == sizesBefore);
        // The slot stays free: the next non-empty read goes into the same slot.
        QVERIFY(board.PublishRawBlock(1, 8));
        QCOMPARE(board.FilledRawBuffers(), 2u);
        QCOMPARE(board.rawSizes[1], 8u);
    }

    void fullRawRingRefusesUntilReleased()
    {
        BaseTestDevice board(QStringLiteral("raw"), QStringLiteral("virtual"), QString(), 0, true);
        for (int slot = 0; slot < VEXADevice::kRawRingSize; ++slot)
            QVERIFY(board.PublishRawBlock(slot, 10u + slot));
        QCOMPARE(board.FilledRawBuffers(), quint32(VEXADevice::kRawRingSize));
        QVERIFY(!board.WaitForFreeRawSlot(0));
        QVERIFY(!board.PublishRawBlock(0, 5));

        QCOMPARE(board.WaitForRawBlock(-1, 0), 0);
        board.ReleaseRawBlock(0);
        QCOMPARE(board.rawSizes[0], 0u);
        QCOMPARE(board.FilledRawBuffers(), quint32(VEXADevice::kRawRingSize - 1));
        QVERIFY(board.WaitForFreeRawSlot(0));
        QCOMPARE(board.WaitForRawBlock(0, 0), 1);
    }

    void emptyRawRingGivesNoBlock()
    {
        BaseTestDevice board(QStringLiteral("raw"), QStringLiteral("virtual"), QString(), 0, true);
        QCOMPARE(board.WaitForRawBlock(-1, 0), -1);
        board.ReleaseRawBlock(3);
        QCOMPARE(board.FilledRawBuffers(), 0u);
    }

    void offlineRawBuffersAreEmptyAndFreed()
    {
        BaseTestDevice board(QStringLiteral("raw"), QStringLiteral("virtual"), QString(), 0, true);
        board.PublishRawBlock(2, 9);
        board.AllocRawBuffers();
        for (const auto& buffer : board.rawBuffers)
            QVERIFY(buffer.empty());
        QCOMPARE(board.FilledRawBuffers(), 0u);
        board.FreeRawBuffers();
        for (const auto& buffer : board.rawBuffers)
            QCOMPARE(buffer.capacity(), std::size_t(0));
    }

    void rawBlocksCrossThreadsWholeAndInOrder()
    {
        constexpr int kBlocks = 2000;
        constexpr std::size_t kBlockBytes = 256;
        BaseTestDevice board(QStringLiteral("raw"), QStringLiteral("virtual"), QString(), 0, true);
        for (auto& buffer : board.rawBuffers)
            buffer.assign(kBlockBytes, 0);
        board.ResetRawRing();

        std::thread producer([&] {
            int lastSlot = -1;
            for (int block = 0; block < kBlocks;) {
                if (!board.WaitForFreeRawSlot(50))
                    continue;
                const int slot = (lastSlot + 1) % VEXADevice::kRawRingSize;
                // Every third read comes back empty and must not use up the slot.
                const quint32 size = block % 3 == 1 && block != kBlocks - 1 ? 0 : quint32(1 + block % kBlockBytes);
                for (quint32 i = 0; i < size; ++i)
                    board.rawBuffers[static_cast<std::size_t>(slot)][i] = static_cast<quint8>(block + i);
                if (board.PublishRawBlock(slot, size))
                    lastSlot = slot;
                ++block;
            }
        });

        bool intact = true;
        int received = 0;
        int expectedBlock = 0;
        int lastSlot = -1;
        while (expectedBlock < kBlocks) {
            const int slot = board.WaitForRawBlock(lastSlot, 50);
            if (slot < 0)
                continue;
            while (expectedBlock % 3 == 1 && expectedBlock != kBlocks - 1)
                ++expectedBlock;
            const auto& buffer = board.rawBuffers[static_cast<std::size_t>(slot)];
            const quint32 size = board.rawSizes[static_cast<std::size_t>(slot)];
            intact = intact && slot == (lastSlot + 1) % VEXADevice::kRawRingSize;
            intact = intact && size == quint32(1 + expectedBlock % kBlockBytes);
            for (quint32 i = 0; i < size; ++i)
                intact = intact && buffer[i] == static_cast<quint8>(expectedBlock + i);
            board.ReleaseRawBlock(slot);
            lastSlot = slot;
            ++received;
            ++expectedBlock;
        }
        producer.join();
        QVERIFY(intact);
        QVERIFY(received > kBlocks / 2);
        QCOMPARE(board.FilledRawBuffers(), 0u);
    }
};

OSTREL2_TEST_CLASS(EventRingTest)
#include "EventRingTest.moc"
