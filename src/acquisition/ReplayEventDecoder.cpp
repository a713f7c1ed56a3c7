// Decoding of one raw-file event of either board generation into a ring slot.
#include "ReplayEventDecoder.h"

#include "EndOfRunRecord.h"
#include "RawFileBlockReader.h"
#include "device/EventBuffer.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// First generation: the low 28 bits of the first word are the event size in 32-bit words. Bit 24
// of the second word is the flag that replaysPackedFlag rules on, and bit 25 selects five samples
// per 64-bit word. Time tags keep 31 bits, and second-generation times keep 48.
constexpr quint32 kFirstSizeMask = 0x0FFFFFFF;
constexpr quint32 kPackedSampleFlag = 1u << 24;
constexpr quint32 kFivePerWordFlag = 1u << 25;
constexpr quint64 kTimeTagMask = 0x7FFFFFFF;
constexpr quint64 kSecondTimeMask = 0xFFFFFFFFFFFFULL;

quint32 le32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 le64(const uchar* p)
{
    return qFromLittleEndian<quint64>(p);
}

quint64 be64(const uchar* p)
{
    return qFromBigEndian<quint64>(p);
}

quint64 channelsBelow(int count)
{
    // A shift by 64 is undefined, so 64 or more channels give all ones explicitly. A negative
    // count gives 0, and 16 gives 0xFFFF.
    return count >= 64 ? ~quint64(0) : (quint64(1) << qMax(count, 0)) - 1;
}

// The samples of a "331" word: its top two bits say how many (3, 2, 1 or 0).
int samplesInWord10(quint32 word)
{
    return static_cast<int>(word >> 30);
}

quint16 sample10(quint32 word, int k)
{
    // The k-th 10-bit field from the low end: k = 0 is bits 0 to 9, and k = 2 is bits 20 to 29.
    return static_cast<quint16>((word >> (10 * k)) & 0x3FF);
}

// Writes a sample when its channel is present and the position lies inside its count.
inline void store(EventBuffer& slot, int channel, quint32 position, quint16 value)
{
    if (channel >= slot.ChannelCount())
        return;
    quint16* samples = slot.samples[static_cast<std::size_t>(channel)];
    if (samples && position < slot.sampleCounts[static_cast<std::size_t>(channel)])
        samples[position] = value;
}

// n little-endian 16-bit words into samples, keeping the bits of `keep`. On a little-endian
// processor four words at a time pass through one 64-bit register, as they lie in the file.
void storeWords16(const uchar* data, quint16* out, quint32 n, quint16 keep)
{
    quint32 i = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // keep is repeated in each 16-bit lane, so one AND masks four samples. The tail loop takes
    // what is left of n (2 of 10 words, say), and on a big-endian host it takes all of them.
    const quint64 keepFour = quint64(keep) * 0x0001000100010001ULL;
    for (; i + 4 <= n; i += 4) {
        quint64 four = 0;
        std::memcpy(&four, data + 2 * i, sizeof four);
        four &= keepFour;
        std::memcpy(out + i, &four, sizeof four);
    }
#endif
    for (; i < n; ++i)
        out[i] = qFromLittleEndian<quint16>(data + 2 * i) & keep;
}

} // namespace

ReplayEventDecoder::ReplayEventDecoder(const Board& board)
    : board(board)
    , layout(layoutOf(board.family))
    , boardChannels(channelsBelow(board.channelCount))
{
}

void ReplayEventDecoder::resetRollOver()
{
    rollOvers = 0;
    previousTag = 0;
}

ReplayEventDecoder::FamilyLayout ReplayEventDecoder::layoutOf(const QString& family)
{
    // Built once, on first use. An unlisted family maps to Unknown, and its events decode no
    // samples.
    static const QHash<QString, FamilyLayout> layouts{
        {QStringLiteral("320"), FamilyLayout::Groups12},     {QStringLiteral("310"), FamilyLayout::Words16Bits14},
        {QStringLiteral("305"), FamilyLayout::Words16Bits14}, {QStringLiteral("331"), FamilyLayout::Words10},
        {QStringLiteral("304"), FamilyLayout::Words16},      {QStringLiteral("360"), FamilyLayout::Words16},
        {QStringLiteral("362"), FamilyLayout::Words16},      {QStringLiteral("361"), FamilyLayout::Words16},
        {QStringLiteral("301"), FamilyLayout::Bytes8},       {QStringLiteral("311"), FamilyLayout::Bytes8},
        {QStringLiteral("300"), FamilyLayout::Packable12},   {QStringLiteral("370"), FamilyLayout::Packable12},
        {QStringLiteral("341"), FamilyLayout::Interleaved10},
    };
    return layouts.value(family, FamilyLayout::Unknown);
}

bool ReplayEventDecoder::replaysPackedFlag(const QString& family)
{
    // For these layouts the packed-sample flag does not stop decoding. For every other layout,
    // readFirstGeneration skips an event that sets it.
    switch (layoutOf(family)) {
    case FamilyLayout::Groups12:
    case FamilyLayout::Words10:
    case FamilyLayout::Interleaved10:
    case FamilyLayout::Unknown:
        return true;
    default:
        return false;
    }
}

quint64 ReplayEventDecoder::firstGenerationMask(const QString& family, quint32 w1, quint32 w2)
{
    // Outside Groups12, the low byte of w1 gives channels 0 to 7 and the top byte of w2 gives
    // channels 8 to 15. In Groups12 each low bit of w1 enables a group of eight channels: w1 =
    // 0x05 gives 0xFF00FF.
    if (layoutOf(family) != FamilyLayout::Groups12)
        return (w1 & 0xFF) | (quint64(w2 >> 24) << 8);
    quint64 mask = 0;
    for (int g = 0; g < 8; ++g) {
        if ((w1 >> g) & 1u)
            mask |= quint64(0xFF) << (8 * g);
    }
    return mask;
}

qint64 ReplayEventDecoder::firstGenerationSamples(const QString& family, quint32 w1, quint64 mask,
                                                  qint64 payloadWords, const uchar* payload)
{
    // The per-channel sample count is worked out from the payload size alone. A mask with no bit
    // set, or an empty payload, gives 0.
    const int channels = qPopulationCount(mask);
    if (channels == 0 || payloadWords <= 0)
        return 0;
    const qint64 wordsPerChannel = payloadWords / channels;
    switch (layoutOf(family)) {
    case FamilyLayout::Groups12: {
        // Nine words carry three samples of each of a group's eight channels.
        const int groups = qPopulationCount(w1 & 0xFF);
        // Each group spends 36 bytes per three samples, which is 12 bytes a sample. For example,
        // 2304 payload words with two groups give 9216 / 2 / 12 = 384.
        return groups == 0 ? 0 : (payloadWords * 4 / groups) / 12;
    }
    case FamilyLayout::Words10: {
        // The first channel's words, up to its first word of one or two samples.
        qint64 samples = 0;
        // A word that holds no sample adds nothing and the walk goes on; a partial word ends the
        // channel.
        for (qint64 w = 0; w < wordsPerChannel; ++w) {
            const int inWord = samplesInWord10(le32(payload + 4 * w));
            samples += inWord;
            if (inWord == 1 || inWord == 2)
                break;
        }
        return samples;
    }
    case FamilyLayout::Bytes8:
        return payloadWords * 4 / channels;
    case FamilyLayout::Packable12:
        // Five samples per 64-bit word, which spans two 32-bit words: 100 words per channel give
        // 50 x 5 = 250 samples. Otherwise each word holds two 16-bit samples.
        if (w1 & kFivePerWordFlag)
            return wordsPerChannel / 2 * 5;
        return payloadWords * 2 / channels;
    case FamilyLayout::Interleaved10:
        // Each of a channel's four streams holds count / 4 words.
        return wordsPerChannel * 4;
    default:
        return payloadWords * 2 / channels;
    }
}

qint64 ReplayEventDecoder::secondGenerationSamples(quint32 sizeWords, quint64 mask)
{
    const int channels = qPopulationCount(mask);
    if (channels == 0 || sizeWords < 3)
        return 0;
    return (qint64(sizeWords) * 4 - 12) / channels;
}

void ReplayEventDecoder::unpackPacked12BitWords(const quint32 words[9], quint16 out[24])
{
    // 24 samples of 12 bits fill the 288 bits of nine words, so a sample can straddle two words.
    // For example, k = 2 starts at bit 24 and takes 8 bits of word 0 and 4 of word 1. The guard
    // keeps the last word from reading past the array; its samples (k = 23 at bits 20 to 31) fit
    // within it.
    for (int k = 0; k < 24; ++k) {
        const int bit = 12 * k;
        const int w = bit / 32;
        quint64 pair = words[w];
        if (w + 1 < 9)
            pair |= quint64(words[w + 1]) << 32;
        out[k] = static_cast<quint16>((pair >> (bit % 32)) & 0xFFF);
    }
}

ReplayEventDecoder::Outcome ReplayEventDecoder::readEvent(RawFileBlockReader& file, EventBuffer& slot, bool continuous)
{
    // Reset first, so an outcome reached before a header is read reports no event size. A
    // deviceKind of 1 selects the first generation; any other value selects the second.
    eventBytes = 0;
    return board.deviceKind == 1 ? readFirstGeneration(file, slot, continuous) : readSecondGeneration(file, slot);
}

quint32 ReplayEventDecoder::setUpChannels(EventBuffer& slot, quint64 mask) const
{
    // Every present channel gets the same count: the board's record length clamped to 0..Capacity,
    // not a count taken from the payload. Channels outside the mask or beyond the board get 0 and
    // a null array, and store and the decoders test for these before writing.
    const quint32 count = static_cast<quint32>(
        std::min<quint64>(static_cast<quint64>(qMax(board.recordLengthSamples, 0)), slot.Capacity()));
    slot.ResetSampleReferences();
    for (int c = 0; c < slot.ChannelCount(); ++c) {
        const bool present = c < board.channelCount && c < 64 && ((mask >> c) & 1u);
        slot.sampleCounts[static_cast<std::size_t>(c)] = present ? count : 0;
        if (!present)
            slot.samples[static_cast<std::size_t>(c)] = nullptr;
    }
    return count;
}

// ---- First generation ---------------------------------------------------------------------------

ReplayEventDecoder::Outcome ReplayEventDecoder::readFirstGeneration(RawFileBlockReader& file, EventBuffer& slot,
                                                                   bool continuous)
{
    if (file.position() >= file.size())
        return Outcome::DataEnded;
    const uchar* header = file.peek(kFirstHeaderBytes);
    if (!header)
        return Outcome::Truncated;
    const quint32 w0 = le32(header);
    const quint32 w1 = le32(header + 4);
    const quint32 w2 = le32(header + 8);
    const quint32 w3 = le32(header + 12);
    eventBytes = qint64(w0 & kFirstSizeMask) * 4;
    // A header without the mark, or a size below the header's own 16 bytes, returns
    // UndecodableLast without moving the position, because that size cannot serve as a step to the
    // next event.
    if ((w0 >> 28) != kFirstEventMark || eventBytes < kFirstHeaderBytes)
        return Outcome::UndecodableLast;
    const uchar* event = file.peek(eventBytes);
    if (!event)
        return Outcome::Truncated;
    const quint64 mask = firstGenerationMask(board.family, w1, w2);
    // Each of these events is stepped over whole, so the next call starts at the following header:
    // an event with no channel the board has, one with a packed flag this family does not replay,
    // or one whose slot lacks an array for a wanted channel.
    if ((mask & boardChannels) == 0 || ((w1 & kPackedSampleFlag) && !replaysPackedFlag(board.family))
        || !slot.HasArrays(mask & boardChannels)) {
        file.skip(eventBytes);
        return Outcome::Undecodable;
    }

    slot.triggerId = w2 & 0xFFFFFF;
    slot.eventSize = static_cast<quint32>(eventBytes);
    slot.channelMask = mask;
    slot.flags = 0;
    if (continuous) {
        // Example: a previous tag of 0x7FFFFF00 followed by tag 0x100 is a roll-over, giving 0x100
        // + 0x7FFFFFFF. A first tag with bit 31 set while previousTag is still 0 also counts as
        // one. Roll-overs accumulate across calls until resetRollOver.
        const quint32 tag = static_cast<quint32>(w3 & kTimeTagMask);
        // A roll-over adds 0x7FFFFFFF: the count that the 31-bit tag lost.
        if (((w3 >> 31) && previousTag == 0) || tag < previousTag)
            ++rollOvers;
        previousTag = tag;
        slot.timestamp = tag + rollOvers * kTimeTagMask;
    } else {
        // Without unwrapping, the raw word is kept, bit 31 included.
        slot.timestamp = w3;
    }
    const quint32 count = setUpChannels(slot, mask);
    decodeFirstGenerationSamples(event + kFirstHeaderBytes, event + eventBytes, w1, mask, count, slot);
    file.skip(eventBytes);
    return Outcome::Decoded;
}

void ReplayEventDecoder::decodeFirstGenerationSamples(const uchar* data, const uchar* end, quint32 w1, quint64 mask,
                                                      quint32 count, EventBuffer& slot)
{
    if (layout == FamilyLayout::Groups12) {
        decodeGroups(data, end, w1, slot);
        return;
    }
    if (layout == FamilyLayout::Interleaved10) {
        decodeInterleaved10(data, end, mask, count, slot);
        return;
    }
    // For Unknown the counts are set up but no sample is written.
    if (layout == FamilyLayout::Unknown)
        return;
    const quint64 read = mask & boardChannels;
    const bool fivePerWord = layout == FamilyLayout::Packable12 && (w1 & kFivePerWordFlag);
    const qint64 eventWords = (end - data) / 4 + 4;
    // Counts 64-bit words per read channel. For example, 1000 payload words over four channels
    // give 250 32-bit words, then 125 packed words and 625 samples.
    const qint64 packedWords = fivePerWord ? ((eventWords - 4) / qPopulationCount(read)) / 2 : 0;
    // Channels lie one after another in the payload in channel order, so data keeps walking on
    // across the loop. Only the channels the board has are read.
    for (int c = 0; c < board.channelCount && c < 64; ++c) {
        if (!((read >> c) & 1u))
            continue;
        quint16* out = slot.samples[static_cast<std::size_t>(c)];
        switch (layout) {
        case FamilyLayout::Words16Bits14:
        case FamilyLayout::Words16:
        case FamilyLayout::Packable12:
            if (fivePerWord) {
                quint32 position = 0;
                for (qint64 w = 0; w < packedWords && data + 8 <= end; ++w, data += 8) {
                    const quint64 word = le64(data);
                    // The third sample is split: its low 6 bits sit at bits 24 to 29 and its high
                    // 6 at bits 32 to 37. Bits 30, 31, 62 and 63 carry nothing.
                    const quint16 values[5] = {
                        static_cast<quint16>(word & 0xFFF), static_cast<quint16>((word >> 12) & 0xFFF),
                        static_cast<quint16>(((word >> 24) & 0x3F) | (((word >> 32) & 0x3F) << 6)),
                        static_cast<quint16>((word >> 38) & 0xFFF), static_cast<quint16>((word >> 50) & 0xFFF)};
                    for (quint16 value : values) {
                        // Samples past count are consumed but not stored, so data still ends after
                        // the channel's last word.
                        if (position < count)
                            out[position] = value;
                        ++position;
                    }
                }
            } else {
                const quint16 keep = layout == FamilyLayout::Words16Bits14 ? 0x3FFF : 0xFFFF;
                // Bounded both by count and by the bytes left in the event.
                const quint32 n = static_cast<quint32>(std::min<qint64>(count, (end - data) / 2));
                storeWords16(data, out, n, keep);
                data += 2 * qint64(n);
            }
            break;
        case FamilyLayout::Bytes8: {
            const quint32 n = static_cast<quint32>(std::min<qint64>(count, end - data));
            for (quint32 i = 0; i < n; ++i)
                out[i] = data[i];
            data += n;
            break;
        }
        case FamilyLayout::Words10: {
            quint32 stored = 0;
            while (stored < count && data + 4 <= end) {
                const quint32 word = le32(data);
                data += 4;
                const int inWord = samplesInWord10(word);
                for (int k = 0; k < inWord; ++k, ++stored) {
                    if (stored < count)
                        out[stored] = sample10(word, k);
                }
                if (inWord == 1 || inWord == 2)
                    break;
            }
            break;
        }
        default:
            break;
        }
    }
}

void ReplayEventDecoder::decodeGroups(const uchar* data, const uchar* end, quint32 w1, EventBuffer& slot)
{
    for (int g = 0; g < 8; ++g) {
        if (!((w1 >> g) & 1u))
            continue;
        const int first = 8 * g;
        // setUpChannels gives every present channel the same count, so the group's first channel
        // stands for the whole group. The count is 0 when that channel is absent.
        const quint32 groupCount =
            first < slot.ChannelCount() ? slot.sampleCounts[static_cast<std::size_t>(first)] : 0;
        // Each 36-byte chunk holds three consecutive samples of each of the group's eight
        // channels; channel k's samples are entries 3k to 3k+2 of the unpacked 24. With a count of
        // 10, the last chunk at j = 9 also writes positions 10 and 11, which store drops.
        for (quint32 j = 0; j < groupCount && data + 36 <= end; j += 3, data += 36) {
            for (int i = 0; i < 9; ++i)
                packedWords[static_cast<std::size_t>(i)] = le32(data + 4 * i);
            unpackPacked12BitWords(packedWords.data(), unpackedSamples.data());
            for (int k = 0; k < 8; ++k) {
                for (int i = 0; i < 3; ++i)
                    store(slot, first + k, j + static_cast<quint32>(i), unpackedSamples[static_cast<std::size_t>(3 * k + i)]);
            }
        }
    }
}

void ReplayEventDecoder::decodeInterleaved10(const uchar* data, const uchar* end, quint64 mask, quint32 count,
                                             EventBuffer& slot) const
{
    for (int i = 0; i < 64; ++i) {
        if (!((mask >> i) & 1u))
            continue;
        // Every mask bit of the 64 is a stream of count / 4 words that feeds channel i / 4.
        // Streams of channels past the board read no words.
        const quint32 entryCount = i < board.channelCount ? count : 0;
        const int target = i / 4;
        quint32 position = i % 4 == 3 ? 1 : 0;
        for (quint32 w = 0; w < entryCount / 4 && data + 4 <= end; ++w) {
            const quint32 word = le32(data);
            data += 4;
            const int inWord = samplesInWord10(word);
            // A word's samples land two positions apart, starting at position, and a full word
            // moves position on by 6. For example, stream 3 fills 1, 3, 5 and then 7, 9, 11.
            for (int k = 0; k < inWord; ++k)
                store(slot, target, position + 2 * static_cast<quint32>(k), sample10(word, k));
            if (inWord == 3)
                position += 6;
            if (inWord == 1 || inWord == 2)
                break;
        }
    }
}

// ---- Second generation --------------------------------------------------------------------------

ReplayEventDecoder::Outcome ReplayEventDecoder::readSecondGeneration(RawFileBlockReader& file, EventBuffer& slot)
{
    if (file.position() >= file.size())
        return Outcome::DataEnded;
    const uchar* header = file.peek(kSecondHeaderBytes);
    if (!header)
        return Outcome::Truncated;
    const quint64 e0 = be64(header);
    // The end-of-run marker ends the data without moving the position.
    if (EndOfRunRecord::isMarker(e0))
        return Outcome::DataEnded;
    const quint64 e1 = be64(header + 8);
    const quint64 e2 = be64(header + 16);
    const quint32 sizeWords = static_cast<quint32>(e0 & 0x1FFFFFFF);
    eventBytes = qint64(sizeWords) * 8;
    // A size below the header gives no step to the next event, so the position stays where it is.
    if (eventBytes < kSecondHeaderBytes)
        return Outcome::UndecodableLast;
    const uchar* event = file.peek(eventBytes);
    if (!event)
        return Outcome::Truncated;
    // e2 is the channel mask. An event with no board channel, or whose slot lacks the needed
    // arrays, is stepped over whole.
    if ((e2 & boardChannels) == 0 || !slot.HasArrays(e2 & boardChannels)) {
        file.skip(eventBytes);
        return Outcome::Undecodable;
    }

    // The timestamp is the low 48 bits of e1, and the trigger id is bits 32 to 55 of e0.
    slot.timestamp = e1 & kSecondTimeMask;
    slot.triggerId = static_cast<quint32>((e0 >> 32) & 0xFFFFFF);
    slot.eventSize = 8u * static_cast<quint32>(e0);
    slot.channelMask = e2;
    slot.flags = 0;
    const quint32 count = setUpChannels(slot, e2);
    const quint32 perChannel = static_cast<quint32>(secondGenerationSamples(sizeWords, e2));
    decodeSecondGenerationSamples(event + kSecondHeaderBytes, event + eventBytes, e2, perChannel, count, slot);
    file.skip(eventBytes);
    return Outcome::Decoded;
}

void ReplayEventDecoder::decodeSecondGenerationSamples(const uchar* data, const uchar* end, quint64 mask,
                                                       quint32 perChannel, quint32 count, EventBuffer& slot) const
{
    // Output of every channel of the mask, in the order its words come; null for a channel the
    // board does not have.
    std::array<quint16*, 64> outputs{};
    int channels = 0;
    // Compacted in mask order: entry i is the channel of the i-th set bit, so entry i's word sits
    // 8 x i bytes into each block.
    for (int c = 0; c < 64; ++c) {
        if ((mask >> c) & 1u)
            outputs[static_cast<std::size_t>(channels++)] = c < slot.ChannelCount() ? slot.samples[static_cast<std::size_t>(c)] : nullptr;
    }
    // Each block holds one 64-bit word per channel, with four samples per word, lowest 16 bits
    // first. readSecondGeneration calls this only when the mask holds at least one board channel,
    // so blockBytes is nonzero.
    const quint32 blocks = (perChannel + 3) / 4;
    const qint64 blockBytes = qint64(channels) * 8;
    // Whole blocks whose four samples all lie inside the count, a channel at a time so that each
    // channel's samples are written in one run, then the last few one by one.
    const quint32 fullBlocks = std::min<qint64>(std::min<quint32>(blocks, count / 4), (end - data) / blockBytes);
    for (int i = 0; i < channels; ++i) {
        quint16* out = outputs[static_cast<std::size_t>(i)];
        if (!out)
            continue;
        const uchar* in = data + 8 * i;
        for (quint32 position = 0; position < 4 * fullBlocks; position += 4, in += blockBytes) {
            const quint64 word = be64(in);
            out[position] = static_cast<quint16>(word);
            out[position + 1] = static_cast<quint16>(word >> 16);
            out[position + 2] = static_cast<quint16>(word >> 32);
            out[position + 3] = static_cast<quint16>(word >> 48);
        }
    }
    data += fullBlocks * blockBytes;
    // Example: with perChannel 10, count 10 and two channels, blocks is 3 and count / 4 is 2. With
    // the bytes present, the full blocks write positions 0 to 7. The tail then decodes block 2,
    // writing positions 8 and 9 and dropping 10 and 11.
    quint32 b = fullBlocks;
    for (; b < blocks && data + blockBytes <= end; ++b) {
        // data advances for a null output too, which keeps the next channel's word in line.
        for (int i = 0; i < channels; ++i, data += 8) {
            quint16* out = outputs[static_cast<std::size_t>(i)];
            const quint64 word = be64(data);
            for (quint32 k = 0; k < 4 && out; ++k) {
                if (4 * b + k < count)
                    out[4 * b + k] = static_cast<quint16>(word >> (16 * k));
            }
        }
    }
}
