// The reader's finish of each decoded event: counts bounded by the buffer, the mask of channels
// that delivered, absent channels without a reference, the pad removed without wrapping below
// zero, and the window moved to the first threshold crossing after the pre-trigger position when
// the board triggers itself (but not for a software trigger).
#include "TestRunner.h"
#include "acquisition/EventWindowTrim.h"
#include "device/EventBuffer.h"

#include <QtTest>

namespace {
constexpr int kPre = 4;
constexpr quint32 kPad = 4;
constexpr int kCapacity = 16;
constexpr int kLevel = 150;

// Channel 0 (of the self-trigger mask) at 100 counts with one sample of 200 at `crossing`
// (none when negative); channel 1 at 100 with one sample of 300 at index 5, which does not count.
std::unique_ptr<EventBuffer> makeEvent(const QVector<quint32>& counts, int crossing)
{
    auto event = std::make_unique<EventBuffer>(2, kCapacity);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kCapacity; ++k)
            event->ChannelArray(c)[k] = quint16(100 + k % 3);
        event->sampleCounts[std::size_t(c)] = counts[c];
    }
    if (crossing >= 0)
        event->ChannelArray(0)[crossing] = 200;
    event->ChannelArray(1)[5] = 300;
    return event;
}
} // namespace

class ReaderWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void finishEvent_data()
    {
        QTest::addColumn<bool>("realign");
        QTest::addColumn<bool>("softwareTriggered");
        QTest::addColumn<QVector<quint32>>("counts");
        QTest::addColumn<int>("crossing");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QVector<quint32>>("trimmed");
        QTest::addColumn<quint64>("mask");

        QTest::newRow("crossing 3 samples after the pre-trigger")
            << true << false << QVector<quint32>{12, 12} << kPre + 3 << 3 << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("crossing at the pre-trigger position")
            << true << false << QVector<quint32>{12, 12} << kPre << 0 << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("crossing before the pre-trigger is not looked at")
            << true << false << QVector<quint32>{12, 12} << kPre - 1 << int(kPad) << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("no crossing: the whole pad")
            << true << false << QVector<quint32>{12, 12} << -1 << int(kPad) << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("software trigger keeps the first samples")
            << true << true << QVector<quint32>{12, 12} << kPre + 3 << 0 << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("without realignment only the pad goes")
            << false << false << QVector<quint32>{12, 12} << kPre + 3 << 0 << QVector<quint32>{8, 8} << quint64(3);
        QTest::newRow("fewer samples than the pad leave none")
            << false << false << QVector<quint32>{3, 12} << -1 << 0 << QVector<quint32>{0, 8} << quint64(3);
        QTest::newRow("realigned, fewer samples than the pad")
            << true << false << QVector<quint32>{6, 12} << -1 << int(kPad) << QVector<quint32>{2, 8} << quint64(3);
        QTest::newRow("a count beyond the buffer is bounded by it")
            << false << false << QVector<quint32>{1000, 12} << -1 << 0 << QVector<quint32>{kCapacity - kPad, 8}
            << quint64(3);
        QTest::newRow("a channel without samples is absent")
            << true << false << QVector<quint32>{12, 0} << kPre + 2 << 2 << QVector<quint32>{8, 0} << quint64(1);
    }

    void finishEvent()
    {
        QFETCH(bool, realign);
        QFETCH(bool, softwareTriggered);
        QFETCH(QVector<quint32>, counts);
        QFETCH(int, crossing);
        QFETCH(int, shift);
        QFETCH(QVector<quint32>, trimmed);
        QFETCH(quint64, mask);

        EventWindowTrim::Realignment realignment;
        realignment.enabled = realign;
        realignment.preTrigger = kPre;
        realignment.selfTriggerMask = 0b01;
        realignment.levels[0] = kLevel;
        realignment.levels[1] = kLevel;
        const EventWindowTrim trim(2, realignment);
        auto event = makeEvent(counts, crossing);

        QCOMPARE(trim.apply(*event, kPad, softwareTriggered), shift);
        QCOMPARE(event->channelMask, mask);
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(event->sampleCounts[std::size_t(c)], trimmed[c]);
            const quint16* reference = event->samples[std::size_t(c)];
            if (!((mask >> c) & 1u)) {
                QCOMPARE(reference, nullptr);
                continue;
            }
            const quint32 moved = std::min<quint32>(quint32(shift), std::min<quint32>(counts[c], kCapacity));
            QCOMPARE(reference, event->ChannelArray(c) + moved);
            QVERIFY(reference + event->sampleCounts[std::size_t(c)] <= event->ChannelArray(c) + kCapacity);
        }
    }

    // A slot realigned for one event and then given a software-triggered event starts at its
    // array again once the reader points the references back before the read.
    void nextEventOfARealignedSlotStartsAtTheArray()
    {
        EventWindowTrim::Realignment realignment;
        realignment.enabled = true;
        realignment.preTrigger = kPre;
        realignment.selfTriggerMask = 0b01;
        realignment.levels[0] = kLevel;
        const EventWindowTrim trim(2, realignment);
        auto event = makeEvent({12, 12}, kPre + 3);
        QCOMPARE(trim.apply(*event, kPad, false), 3);
        event->ResetSampleReferences();
        event->sampleCounts = {12, 12};
        QCOMPARE(trim.apply(*event, kPad, true), 0);
        QCOMPARE(event->samples[0], event->ChannelArray(0));
        QCOMPARE(event->samples[1], event->ChannelArray(1));
    }
};

OSTREL2_TEST_CLASS(ReaderWindowTest)

#include "ReaderWindowTest.moc"
