// End-of-run record: the block-end test, serialisation and parsing.
#include "EndOfRunRecord.h"

#include <QtEndian>

// A null block or one shorter than the 24-byte record can't end with it, so the test fails before
// any read.
bool EndOfRunRecord::endsBlock(const char* block, qint64 size)
{
    if (block == nullptr || size < kSize)
        return false;
    // The marker opens the record, so it sits 24 bytes before the end; for a 100-byte block the
    // word is read big-endian from offset 76.
    return isMarker(qFromBigEndian<quint64>(block + (size - kSize)));
}

QByteArray EndOfRunRecord::toBytes() const
{
    // Leaving the bytes uninitialised is harmless: the loop writes all 24, words 0, 1 and 2 at
    // offsets 0, 8 and 16.
    QByteArray bytes(kSize, Qt::Uninitialized);
    for (int i = 0; i < 3; ++i)
        qToBigEndian(words[static_cast<std::size_t>(i)], bytes.data() + 8 * i);
    return bytes;
}

bool EndOfRunRecord::parse(const char* data, qint64 size, EndOfRunRecord& record)
{
    if (data == nullptr || size < kSize)
        return false;
    // Words go into this local copy and reach the caller's record only after the marker check
    // passes.
    EndOfRunRecord parsed;
    for (int i = 0; i < 3; ++i)
        parsed.words[static_cast<std::size_t>(i)] = qFromBigEndian<quint64>(data + 8 * i);
    if (!isMarker(parsed.words[0]))
        return false;
    record = parsed;
    return true;
}
