// Raw file header serialisation, parsing and the conversions of board values into header fields.
#include "RawFileHeader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncates a scaled value toward zero, except that a value within rounding error of an integer
// (799.9999999999999 ps for 0.8 ns) is taken as that integer. Clamped to the target's range.
template <typename T>
T truncatedScaled(double value)
{
    // Non-finite input becomes 0. The tolerance is relative: 1e-9 of the magnitude, and never less
    // than 1e-9. For example 0.8e-9 s x 1e12 gives 799.9999999999999, which is within 8e-7 of 800,
    // so the result is 800 and not 799. A negative value clamps to 0 for an unsigned target.
    if (!std::isfinite(value))
        return 0;
    const double nearest = std::round(value);
    const double whole = std::abs(value - nearest) <= 1e-9 * std::max(1.0, std::abs(value)) ? nearest : std::trunc(value);
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(whole, low, high));
}

template <typename T>
T truncated(double value)
{
    // Plain truncation toward zero, with no snap to a near integer: 100.9 gives 100 and -3.5 gives
    // -3. Values past the type's range clamp to its ends.
    if (!std::isfinite(value))
        return 0;
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::trunc(value), low, high));
}

template <typename T>
void append(QByteArray& bytes, T value)
{
    // Written little-endian whatever the host's byte order, so the bytes in the file do not depend
    // on the machine.
    char little[sizeof(T)];
    qToLittleEndian(value, little);
    bytes.append(little, sizeof(T));
}

template <typename T>
T at(const char* data, int offset)
{
    // An unaligned little-endian read at the byte offset; each caller has already checked that the
    // bytes are there.
    return qFromLittleEndian<T>(data + offset);
}

} // namespace

bool RawFileHeader::Channel::operator==(const Channel& other) const
{
    return baselineCounts == other.baselineCounts && nanoVoltsPerCount == other.nanoVoltsPerCount
        && gainMillionths == other.gainMillionths && threshold == other.threshold;
}

bool RawFileHeader::operator==(const RawFileHeader& other) const
{
    // Channels compare as vectors, so their count and their order both matter.
    return familyNumber == other.familyNumber && serialNumber == other.serialNumber && adcBits == other.adcBits
        && samplePeriodPs == other.samplePeriodPs && triggerSourceMask == other.triggerSourceMask
        && preTriggerSamples == other.preTriggerSamples && channels == other.channels;
}

int RawFileHeader::byteSize() const
{
    // Capped the same way as toBytes, so the size matches the bytes written even when more than
    // kMaxChannels channels are held.
    return byteSize(std::min(channels.size(), kMaxChannels));
}

QByteArray RawFileHeader::toBytes() const
{
    const int count = std::min(channels.size(), kMaxChannels);
    QByteArray bytes;
    bytes.reserve(byteSize(count));
    // Offsets 0 to 20 hold the six 32-bit fields, offset 24 the 16-bit channel count, and offset
    // 26 onward the 16-byte channel records. For example, 16 channels give 26 + 256 = 282 bytes.
    append<quint32>(bytes, familyNumber);
    append<quint32>(bytes, serialNumber);
    append<quint32>(bytes, adcBits);
    append<quint32>(bytes, samplePeriodPs);
    append<quint32>(bytes, triggerSourceMask);
    append<quint32>(bytes, preTriggerSamples);
    append<quint16>(bytes, static_cast<quint16>(count));
    for (int k = 0; k < count; ++k) {
        const Channel& channel = channels.at(k);
        append<qint32>(bytes, channel.baselineCounts);
        append<qint32>(bytes, channel.nanoVoltsPerCount);
        append<qint32>(bytes, channel.gainMillionths);
        append<qint32>(bytes, channel.threshold);
    }
    return bytes;
}

bool RawFileHeader::parse(const char* data, qint64 size, RawFileHeader& header, QString* error, int* consumed)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The fixed part is checked before the count at offset 24 is read from it. A negative size
    // shows as 0 in the message.
    if (data == nullptr || size < kFixedSize)
        return fail(QStringLiteral("The raw file header is truncated: %1 of %2 bytes").arg(std::max<qint64>(size, 0)).arg(kFixedSize));
    const int count = at<quint16>(data, 24);
    // A count above kMaxChannels fails even when enough bytes follow it.
    if (count > kMaxChannels)
        return fail(QStringLiteral("The raw file header names %1 channels; a board has at most %2").arg(count).arg(kMaxChannels));
    if (size < byteSize(count))
        return fail(QStringLiteral("The raw file header is truncated: %1 of %2 bytes").arg(size).arg(byteSize(count)));

    // The fields are filled in a local copy, which is assigned to `header` only after every check
    // has passed.
    RawFileHeader parsed;
    parsed.familyNumber = at<quint32>(data, 0);
    parsed.serialNumber = at<quint32>(data, 4);
    parsed.adcBits = at<quint32>(data, 8);
    parsed.samplePeriodPs = at<quint32>(data, 12);
    parsed.triggerSourceMask = at<quint32>(data, 16);
    parsed.preTriggerSamples = at<quint32>(data, 20);
    parsed.channels.resize(count);
    for (int k = 0; k < count; ++k) {
        const int offset = kFixedSize + kChannelRecordSize * k;
        Channel& channel = parsed.channels[k];
        channel.baselineCounts = at<qint32>(data, offset);
        channel.nanoVoltsPerCount = at<qint32>(data, offset + 4);
        channel.gainMillionths = at<qint32>(data, offset + 8);
        channel.threshold = at<qint32>(data, offset + 12);
    }
    header = parsed;
    if (consumed)
        *consumed = byteSize(count);
    return true;
}

bool RawFileHeader::read(QIODevice& device, RawFileHeader& header, QString* error)
{
    QByteArray bytes = device.read(kFixedSize);
    // The channel records are read only when the fixed part is complete and its count is valid.
    // Otherwise parse reports the short or oversized header from the bytes that were read.
    if (bytes.size() == kFixedSize) {
        const int count = at<quint16>(bytes.constData(), 24);
        if (count <= kMaxChannels)
            bytes.append(device.read(static_cast<qint64>(kChannelRecordSize) * count));
    }
    return parse(bytes.constData(), bytes.size(), header, error);
}

quint32 RawFileHeader::familyNumberFromCode(const QString& familyCode)
{
    QString digits;
    // Only digits and dots are kept, so "AB7" gives 7. A kept dot makes the text no integer, and
    // toUInt then returns 0, as it does for an empty result.
    for (const QChar c : familyCode) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            digits.append(c);
    }
    return digits.toUInt();
}

quint32 RawFileHeader::serialNumberFromText(const QString& serialText)
{
    return serialText.toUInt();
}

quint32 RawFileHeader::picosecondsFromSeconds(double seconds)
{
    // Seconds become picoseconds through the near-integer snap, so 0.8e-9 s gives 800.
    return truncatedScaled<quint32>(seconds * 1e12);
}

qint32 RawFileHeader::baselineCounts(int adcBits, double dcOffsetPercent)
{
    // adcBits is clamped to 0..31 before the power of two is formed. For example, 14 bits at 50 %
    // give 16384 x 50 / 100 = 8192.
    const double fullRange = std::ldexp(1.0, std::clamp(adcBits, 0, 31));
    return truncated<qint32>(fullRange * dcOffsetPercent / 100.0);
}

qint32 RawFileHeader::nanoVoltsFromVolts(double voltsPerCount)
{
    // Volts become nanovolts by x1e9. For example, 2 V over 16384 counts is 1.220703125e-4 V, or
    // 122070.3125 nV, which truncates to 122070 because the fraction is far beyond the snap
    // tolerance.
    return truncatedScaled<qint32>(voltsPerCount * 1000.0 * 1e6);
}

qint32 RawFileHeader::millionthsFromGain(double gain)
{
    // Gain 2.5 gives 2,500,000.
    return truncatedScaled<qint32>(gain * 1e6);
}

qint32 RawFileHeader::thresholdCounts(double threshold)
{
    return truncated<qint32>(threshold);
}
