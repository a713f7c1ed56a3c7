// Walks the events of raw blocks: event and lost-event counts of a raw-save run.
#include "RawEventCounter.h"

#include "RunStatistics.h"

#include <QtEndian>

namespace {
// A second-generation record whose first 64-bit word equals one of these two words is passed over
// by the fixed size beside it, not by a size field. The header sizes are the bytes that must be in
// the block before eventBytesAt may read.
constexpr quint64 kStartOfRunWord = 0x3000000300000004ULL;
constexpr quint64 kEndOfRunWord = 0x3200000200000003ULL;
constexpr quint32 kStartOfRunBytes = 32;
constexpr quint32 kEndOfRunBytes = 24;
constexpr quint32 kSecondHeaderBytes = 8;
constexpr quint32 kFirstHeaderBytes = 16;
} // namespace

RawEventCounter::RawEventCounter(bool secondGeneration) : secondGeneration(secondGeneration) {}

RawEventCounter::Counts RawEventCounter::scan(const quint8* block, quint32 size)
{
    Counts counts;
    // The whole block is the rest of an event that began earlier, so no event starts in it. When
    // the size equals the bytes to skip, nothing is left to skip and the next block starts on a
    // header.
    if (bytesToSkip >= size) {
        bytesToSkip -= size;
        return counts;
    }
    quint32 pos = static_cast<quint32>(bytesToSkip);
    bytesToSkip = 0;
    const quint32 headerBytes = secondGeneration ? kSecondHeaderBytes : kFirstHeaderBytes;
    while (pos + headerBytes <= size) {
        if (secondGeneration) {
            const quint64 word = qFromBigEndian<quint64>(block + pos);
            if (word == kStartOfRunWord || word == kEndOfRunWord) {
                pos += word == kStartOfRunWord ? kStartOfRunBytes : kEndOfRunBytes;
                continue;
            }
        }
        quint32 counter = 0;
        const quint64 bytes = eventBytesAt(block, pos, counter);
        if (bytes == 0)
            break;
        // The event counts in the block that holds its header, before the code checks whether its
        // body ends there. Example: a 1000-byte event at position 1,048,000 of a 1,048,576-byte
        // block leaves 424 bytes to skip in the next block.
        ++counts.events;
        counts.lost += gapBefore(counter);
        if (pos + bytes > size) {
            bytesToSkip = pos + bytes - size;
            break;
        }
        pos += static_cast<quint32>(bytes);
    }
    return counts;
}

quint64 RawEventCounter::eventBytesAt(const quint8* block, quint32 pos, quint32& counter) const
{
    if (secondGeneration) {
        const quint64 word = qFromBigEndian<quint64>(block + pos);
        // Read big-endian: bits 32 to 55 are the counter and the low 29 bits the size in 8-byte
        // words. A size of 0 stops the walk in scan.
        counter = static_cast<quint32>((word >> 32) & 0xFFFFFF);
        return (word & 0x1FFFFFFF) * 8;
    }
    const quint32 first = qFromLittleEndian<quint32>(block + pos);
    if ((first >> 28) != 0xA)
        return 0;
    counter = qFromLittleEndian<quint32>(block + pos + 8) & 0xFFFFFF;
    return static_cast<quint64>(first & 0x0FFFFFFF) * 4;
}

// The matching rule of the event builder: a counter that is neither the previous one nor the
// next counts the events between them (modulo 2^24); a counter of 0 counts nothing.
int RawEventCounter::gapBefore(quint32 counter)
{
    const quint64 current = counter;
    const quint64 previous = previousCounter;
    previousCounter = current;
    // The subtraction is unsigned, so a counter below the previous one wraps to a large difference
    // and goes to triggerCounterGap. The first counter above 1 goes there too, since
    // previousCounter begins at 0. A counter of 0 still becomes the previous one.
    if (current == 0 || current - previous <= 1)
        return 0;
    return static_cast<int>(RunStatistics::triggerCounterGap(current, previous));
}
