// RawEventCounter: walks the events of a board's raw blocks as the reader hands them to the raw
// writer, so that a raw-save run counts exactly the events it read and, from the gaps in their
// 24-bit trigger counters, the events the board lost. An event larger than a block continues in
// the next blocks; the start-of-run and end-of-run records of the second generation are passed
// over. Blocks of a layout it does not recognise stop the walk until the next event header.
#pragma once

#include <QtGlobal>

class RawEventCounter
{
public:
    explicit RawEventCounter(bool secondGeneration);

    struct Counts
    {
        int events = 0;  // events whose header is in the block
        int lost = 0;    // events missing between the trigger counters seen so far
    };

    // The events of one block, in the order of the raw stream.
    Counts scan(const quint8* block, quint32 size);

private:
    // The header at `pos` (enough bytes are there): its size in bytes, 0 when it is no event.
    quint64 eventBytesAt(const quint8* block, quint32 pos, quint32& counter) const;
    int gapBefore(quint32 counter);

    bool secondGeneration;
    quint64 bytesToSkip = 0;  // rest of an event that began in an earlier block
    quint64 previousCounter = 0;
};
