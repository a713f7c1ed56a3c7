// Start-of-run record: big-endian words, their fields, serialisation and parsing.
#include "StartOfRunRecord.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

bool StartOfRunRecord::opensBlock(const char* block, qint64 size)
{
    // The null and size tests come first, so word 0 is read only when all 32 bytes are present.
    return block != nullptr && size >= kSize && isMarker(qFromBigEndian<quint64>(block));
}

int StartOfRunRecord::recordLengthSamples() const
{
    // The 25-bit field counts groups of four samples: a field of 100 gives 400 samples, and the
    // largest field value still fits an int.
    return static_cast<int>(words[1] & 0x1FFFFFFu) * 4;
}

int StartOfRunRecord::decimationLog2() const
{
    // Only bits 27-30 are read; bits 25-26 and everything above bit 30 are ignored.
    return static_cast<int>((words[1] >> 27) & 0xFu);
}

quint64 StartOfRunRecord::channelMask() const
{
    // Example: s2 = 0xF and s3 = 0x1 give mask 0x10000000F, channels 0-3 and 32.
    return ((words[3] & 0xFFFFFFFFu) << 32) | (words[2] & 0xFFFFFFFFu);
}

StartOfRunRecord StartOfRunRecord::compose(int recordLengthSamples, int decimationLog2, quint64 channelMask)
{
    StartOfRunRecord record;
    record.words[0] = kMarker;
    // The division truncates: 1001 samples store 250 and read back as 1000; values wider than a
    // field lose their high bits.
    record.words[1] = (static_cast<quint64>(recordLengthSamples / 4) & 0x1FFFFFFu)
        | ((static_cast<quint64>(decimationLog2) & 0xFu) << 27);
    record.words[2] = channelMask & 0xFFFFFFFFu;
    record.words[3] = channelMask >> 32;
    return record;
}

QByteArray StartOfRunRecord::toBytes() const
{
    // The buffer may start uninitialised because the loop writes all four words, 32 bytes.
    QByteArray bytes(kSize, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        qToBigEndian(words[static_cast<std::size_t>(i)], bytes.data() + 8 * i);
    return bytes;
}

bool StartOfRunRecord::parse(const char* data, qint64 size, StartOfRunRecord& record, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (data == nullptr || size < kSize)
        return fail(QStringLiteral("The start-of-run record is truncated: %1 of %2 bytes").arg(std::max<qint64>(size, 0)).arg(kSize));
    StartOfRunRecord parsed;
    for (int i = 0; i < 4; ++i)
        parsed.words[static_cast<std::size_t>(i)] = qFromBigEndian<quint64>(data + 8 * i);
    // Only word 0 is checked; words 1-3 are taken as they stand.
    if (!parsed.isValid()) {
        return fail(QStringLiteral("No start-of-run record: the first word is 0x%1")
                        .arg(parsed.words[0], 16, 16, QLatin1Char('0')));
    }
    // The caller's record is assigned only after every check has passed.
    record = parsed;
    return true;
}

bool StartOfRunRecord::read(QIODevice& device, StartOfRunRecord& record, QString* error)
{
    // A short read, at the end of the device or on an error, is reported as a truncated record
    // with the count actually read; the device position has already moved past those bytes.
    const QByteArray bytes = device.read(kSize);
    return parse(bytes.constData(), bytes.size(), record, error);
}
