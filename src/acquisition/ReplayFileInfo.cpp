// Opening checks of a raw data file and the run values read from its first event.
#include "ReplayFileInfo.h"

#include "EndOfRunRecord.h"
#include "RawFileBlockReader.h"
#include "ReplayEventDecoder.h"
#include "StartOfRunRecord.h"

#include <QtEndian>

#include <limits>

namespace {
// The low 28 bits of a first-generation event's first little-endian word give its size in 32-bit
// words: 0x0000000C is 12 words, or 48 bytes.
constexpr quint32 kFirstSizeMask = 0x0FFFFFFF;

quint64 channelsBelow(int count)
{
    // Mask of channels 0 to count-1: a count of 8 gives 0xFF. A count of 64 or more gives every
    // bit, because a 64-bit shift by 64 is undefined. A negative count gives 0.
    return count >= 64 ? ~quint64(0) : (quint64(1) << qMax(count, 0)) - 1;
}
} // namespace

bool ReplayFileInfo::inspect(const QString& path, ReplayFileInfo& info, QString& reason)
{
    RawFileBlockReader file;
    if (!file.open(path, &reason))
        return false;
    return inspect(file, info, reason);
}

// The fixed part is read first only for the channel count at offset 24. The full header's size
// depends on that count, bounded by kMaxChannels so that a large count cannot ask for an oversized
// read.
bool ReplayFileInfo::inspect(RawFileBlockReader& file, ReplayFileInfo& info, QString& reason)
{
    QString error;
    file.seek(0);
    const int fixed = RawFileHeader::kFixedSize;
    const uchar* start = file.peek(fixed);
    if (!start) {
        reason = QStringLiteral("the header is incomplete");
        return false;
    }
    const int channels = qFromLittleEndian<quint16>(start + 24);
    const qint64 headerBytes = RawFileHeader::byteSize(qMin(channels, RawFileHeader::kMaxChannels));
    const uchar* header = file.peek(headerBytes);
    if (!header || !RawFileHeader::parse(reinterpret_cast<const char*>(header), headerBytes, info.header, &error)) {
        reason = header ? error : QStringLiteral("the header is incomplete");
        return false;
    }
    if (info.header.channels.isEmpty()) {
        reason = QStringLiteral("the header names no channel");
        return false;
    }
    if (info.header.adcBits == 0 || info.header.adcBits > kMaxAdcBits) {
        reason = QStringLiteral("the header gives %1 ADC bits").arg(info.header.adcBits);
        return false;
    }
    if (info.header.samplePeriodPs == 0) {
        reason = QStringLiteral("the header gives no sample period");
        return false;
    }
    // Events start right after the header, second-generation ones behind a start-of-run record.
    file.skip(headerBytes);
    info.dataStart = file.position();
    const qint64 available = file.size() - file.position();
    // The first event, or the start-of-run record and the first event's header, in one piece;
    // the size checks below keep every read inside the file.
    const uchar* data = file.peek(qMin<qint64>(available, RawFileBlockReader::kBlockBytes));
    // At least 8 bytes are needed for the 64-bit word that tells the generation.
    if (!data || available < 8) {
        reason = QStringLiteral("the first event is missing");
        return false;
    }
    // Read big-endian, bits 36 to 39 of this word are the top nibble of the first little-endian
    // 32-bit word. That nibble sits above the 28 size bits, where a first-generation event carries
    // its mark.
    const quint64 w = qFromBigEndian<quint64>(data);
    bool sound = false;
    if (StartOfRunRecord::isMarker(w)) {
        info.deviceKind = 0;
        sound = info.inspectSecondGeneration(data, qMin<qint64>(available, RawFileBlockReader::kBlockBytes), available,
                                             reason);
    } else if (((w >> 36) & 0xF) == ReplayEventDecoder::kFirstEventMark) {
        info.deviceKind = 1;
        const qint64 eventBytes = qint64(qFromLittleEndian<quint32>(data) & kFirstSizeMask) * 4;
        // The event is peeked whole only when it fits in the file. Otherwise the first bytes are
        // passed with an available size of 0, so its size check refuses it as running past the
        // end.
        const uchar* event = eventBytes <= available ? file.peek(eventBytes) : nullptr;
        sound = info.inspectFirstGeneration(event ? event : data, event ? eventBytes : 0, reason);
    } else {
        reason = QStringLiteral("its data begin with neither a start-of-run record nor an event");
    }
    if (!sound)
        return false;
    // Every event is taken to be the size of the first. For example, 10 000 bytes of events with a
    // 48-byte first event count as 208. The division cannot be by zero, since both inspections
    // refuse sizes below the header.
    const qint64 events = (file.size() - info.dataStart - (info.deviceKind == 0 ? StartOfRunRecord::kSize : 0))
                          / info.firstEventBytes;
    // The count is bounded to fit an int.
    info.eventCount = qMin<qint64>(events, std::numeric_limits<int>::max());
    return true;
}

bool ReplayFileInfo::inspectFirstGeneration(const uchar* event, qint64 available, QString& reason)
{
    const qint64 headerBytes = ReplayEventDecoder::kFirstHeaderBytes;
    const quint32 w0 = qFromLittleEndian<quint32>(event);
    firstEventBytes = qint64(w0 & kFirstSizeMask) * 4;
    // A size below the 16-byte header cannot hold the header, and a size of zero would make the
    // event count's division fail.
    if (firstEventBytes < headerBytes) {
        reason = QStringLiteral("the first event has a size of %1 bytes").arg(firstEventBytes);
        return false;
    }
    if (available < firstEventBytes) {
        reason = QStringLiteral("the first event runs past the end of the file");
        return false;
    }
    const quint32 w1 = qFromLittleEndian<quint32>(event + 4);
    const quint32 w2 = qFromLittleEndian<quint32>(event + 8);
    const QString familyText = family();
    channelMask = ReplayEventDecoder::firstGenerationMask(familyText, w1, w2);
    if ((channelMask & channelsBelow(header.channels.size())) == 0) {
        reason = QStringLiteral("the first event holds no channel of the board");
        return false;
    }
    // Data words after the header: a 48-byte event holds 8.
    const qint64 payloadWords = (firstEventBytes - headerBytes) / 4;
    // The sample count is bounded so that it fits the int field.
    recordLengthSamples = static_cast<int>(qMin<qint64>(
        ReplayEventDecoder::firstGenerationSamples(familyText, w1, channelMask, payloadWords, event + headerBytes),
        std::numeric_limits<int>::max()));
    // First-generation events carry no decimation, so the run is taken as undecimated.
    decimation = 1;
    return true;
}

bool ReplayFileInfo::inspectSecondGeneration(const uchar* data, qint64 peeked, qint64 available, QString& reason)
{
    StartOfRunRecord start;
    if (!StartOfRunRecord::parse(reinterpret_cast<const char*>(data), peeked, start)) {
        reason = QStringLiteral("the start-of-run record is incomplete");
        return false;
    }
    const uchar* event = data + StartOfRunRecord::kSize;
    const qint64 rest = available - StartOfRunRecord::kSize;
    // Only one block was peeked, so the start-of-run record and a whole 24-byte event header must
    // lie inside it. An end-of-run record right after the start means the run has no event.
    if (peeked - StartOfRunRecord::kSize < ReplayEventDecoder::kSecondHeaderBytes || EndOfRunRecord::isMarker(qFromBigEndian<quint64>(event))) {
        reason = QStringLiteral("the first event is missing");
        return false;
    }
    const quint64 e0 = qFromBigEndian<quint64>(event);
    const quint64 e2 = qFromBigEndian<quint64>(event + 16);
    // The low 29 bits give the size in 64-bit words.
    const quint32 sizeWords = static_cast<quint32>(e0 & 0x1FFFFFFF);
    firstEventBytes = qint64(sizeWords) * 8;
    if (firstEventBytes < ReplayEventDecoder::kSecondHeaderBytes) {
        reason = QStringLiteral("the first event has a size of %1 bytes").arg(firstEventBytes);
        return false;
    }
    if (rest < firstEventBytes) {
        reason = QStringLiteral("the first event runs past the end of the file");
        return false;
    }
    channelMask = start.channelMask();
    if ((channelMask & channelsBelow(header.channels.size())) == 0) {
        reason = QStringLiteral("the run's channel mask holds no channel of the board");
        return false;
    }
    recordLengthSamples = start.recordLengthSamples();
    decimation = start.decimation();
    // The replay's event slots hold the record length for every channel of the run: the first
    // event must hold that much, so that the slots are no larger than the events they take.
    if (recordLengthSamples > ReplayEventDecoder::secondGenerationSamples(sizeWords, e2 | channelMask)) {
        reason = QStringLiteral("the record length of %1 samples exceeds the first event").arg(recordLengthSamples);
        return false;
    }
    return true;
}
