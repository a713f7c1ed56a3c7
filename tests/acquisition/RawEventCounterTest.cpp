// Counting the events of raw blocks: the run records of the second generation are passed over, an
// event larger than a block is counted once, and trigger-counter gaps count the lost events.
#include "TestRunner.h"

#include "acquisition/RawEventCounter.h"

#include <QtEndian>
#include <QtTest>

#include <vector>

namespace {

void appendBigEndian(std::vector<quint8>& out, quint64 word)
{
    quint8 bytes[8];
    qToBigEndian(word, bytes);
    out.insert(out.end(), bytes, bytes + 8);
}

void appendLittleEndian(std::vector<quint8>& out, quint32 word)
{
    quint8 bytes[4];
    qToLittleEndian(word, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

// A second-generation event of `words` 64-bit words with trigger counter `counter`.
void appendSecond(std::vector<quint8>& out, quint32 counter, quint32 words)
{
    appendBigEndian(out, (quint64(counter) << 32) | words);
    for (quint32 w = 1; w < words; ++w)
        appendBigEndian(out, 0x1111);
}

// A first-generation event of `words` 32-bit words with event counter `counter`.
void appendFirst(std::vector<quint8>& out, quint32 counter, quint32 words)
{
    appendLittleEndian(out, 0xA0000000u | words);
    appendLittleEndian(out, 0);
    appendLittleEndian(out, counter);
    for (quint32 w = 3; w < words; ++w)
        appendLittleEndian(out, 0x2222);
}

} // namespace

class RawEventCounterTest : public QObject
{
    Q_OBJECT

private slots:
    void secondGenerationRunWithRecordsAndAGap()
    {
        std::vector<quint8> block;
        appendBigEndian(block, 0x3000000300000004ULL);  // start-of-run record, 32 bytes
        for (int i = 0; i < 3; ++i)
            appendBigEndian(block, 0);
        appendSecond(block, 0, 5);
        appendSecond(block, 1, 5);
        appendSecond(block, 5, 5);  // 2, 3 and 4 were lost
        RawEventCounter counter(true);
        const RawEventCounter::Counts first = counter.scan(block.data(), static_cast<quint32>(block.size()));
        QCOMPARE(first.events, 3);
        QCOMPARE(first.lost, 3);

        std::vector<quint8> last;
        appendSecond(last, 6, 5);
        appendBigEndian(last, 0x3200000200000003ULL);  // end-of-run record, 24 bytes
        appendBigEndian(last, 0);
        appendBigEndian(last, 0);
        const RawEventCounter::Counts second = counter.scan(last.data(), static_cast<quint32>(last.size()));
        QCOMPARE(second.events, 1);
        QCOMPARE(second.lost, 0);
    }

    void anEventLargerThanABlockIsCountedOnce()
    {
        std::vector<quint8> stream;
        appendFirst(stream, 7, 100);  // 400 bytes
        appendFirst(stream, 8, 4);
        RawEventCounter counter(false);
        int events = 0;
        int lost = 0;
        for (std::size_t at = 0; at < stream.size(); at += 150) {
            const quint32 size = static_cast<quint32>(std::min<std::size_t>(150, stream.size() - at));
            const RawEventCounter::Counts counts = counter.scan(stream.data() + at, size);
            events += counts.events;
            lost += counts.lost;
        }
        QCOMPARE(events, 2);
        QCOMPARE(lost, 6);  // 1 to 6 before the first counter seen
    }

    void aCounterThatWrapsCountsModulo24Bits()
    {
        std::vector<quint8> block;
        appendSecond(block, 0xFFFFFE, 3);
        appendSecond(block, 1, 3);  // 0xFFFFFF and 0 were lost
        RawEventCounter counter(true);
        QCOMPARE(counter.scan(block.data(), static_cast<quint32>(block.size())).lost, 0xFFFFFD + 2);
    }
};

OSTREL2_TEST_CLASS(RawEventCounterTest)
#include "RawEventCounterTest.moc"
