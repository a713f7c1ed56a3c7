// Raw stream reader for the tests, following the replay rules word by word.
#include "DataRawDecoder.h"

namespace {

// Compared with the first big-endian word of a second-generation stream. A match means the 32-byte
// start-of-run record is there, and decoding of events starts after it.
constexpr uint64_t kStartMarker = 0x3000000300000004ULL;
// Compared with the first word of every 24-byte step. A match stops decoding, and it counts as a
// proper end only when those 24 bytes are the last ones in the stream.
constexpr uint64_t kEndMarker = 0x3200000200000003ULL;

// Assembles eight bytes, the byte at offset being most significant, so bytes 01 02 … 08 give
// 0x0102030405060708. Callers keep offset + 8 within the data.
uint64_t bigEndian64(const QByteArray& data, int offset)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<uint8_t>(data[offset + i]);
    return value;
}

// Walks from the fourth byte down to the first so that the byte at offset lands lowest: bytes 78
// 56 34 12 give 0x12345678.
uint32_t littleEndian32(const QByteArray& data, qint64 offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(data[static_cast<int>(offset + i)]);
    return value;
}

uint16_t littleEndian16(const QByteArray& data, qint64 offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(data[static_cast<int>(offset)])
                                 | static_cast<uint8_t>(data[static_cast<int>(offset + 1)]) << 8);
}

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xB takes three passes
// and returns 3.
int bitCount(uint64_t mask)
{
    int count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// Works on a copy, so the events decoded before the failure stay in the returned stream next to
// the false ok flag and the message.
RawStream failed(RawStream stream, const QString& why)
{
    stream.ok = false;
    stream.error = why;
    return stream;
}

// Channels of the mask below the channel count get `count` slots (filled as the layout says).
void setUpChannels(RawEvent& event, uint64_t mask, int channelCount, int count)
{
    event.channelMask = mask;
    // Every channel below channelCount gets an empty vector, so samples.size() equals
    // channelCount. Mask bits at or above channelCount get no slot, and store drops their values.
    event.samples.assign(static_cast<size_t>(channelCount), {});
    // Only reserves. The size stays zero because store uses the current size as the next expected
    // position.
    for (int c = 0; c < channelCount; ++c) {
        if ((mask >> c) & 1)
            event.samples[static_cast<size_t>(c)].reserve(static_cast<size_t>(count));
    }
}

// Appends only the value whose position equals the channel's current size, so samples must arrive
// in order. Values for channels beyond the event's slots, or at positions at or past count, are
// read from the stream but not kept.
void store(RawEvent& event, int channel, int position, int count, uint16_t value)
{
    if (channel >= static_cast<int>(event.samples.size()) || position >= count)
        return; // read and discarded
    std::vector<uint16_t>& samples = event.samples[static_cast<size_t>(channel)];
    if (static_cast<int>(samples.size()) == position)
        samples.push_back(value);
}

// Nine words as one 288-bit little-endian number: 24 twelve-bit values.
void unpack12(const uint32_t words[9], uint16_t values[24])
{
    for (int k = 0; k < 24; ++k) {
        // Example: k = 2 starts at bit 24, so its value takes bits 24–31 of word 0 and bits 0–3 of
        // word 1.
        const int bit = 12 * k;
        uint64_t pair = words[bit / 32];
        // Word 8 has no successor. The last value, k = 23, starts at bit 276, which is bit 20 of
        // word 8, and ends exactly at bit 31, so it needs no second word.
        if (bit / 32 + 1 < 9)
            pair |= uint64_t(words[bit / 32 + 1]) << 32;
        values[k] = static_cast<uint16_t>((pair >> (bit % 32)) & 0xFFF);
    }
}

} // namespace

// Decodes the optional start record, then each 24-byte header and the sample words behind it,
// until an end marker or the end of the data. ok turns false only for an inconsistent header or a
// stream cut inside an event.
RawStream decodeSecondGeneration(const QByteArray& stream, int channelCount, int samplesPerChannel)
{
    RawStream result;
    int pos = 0;
    // Without at least 32 bytes and a matching first word, the start record is treated as absent
    // and events are read from byte 0.
    if (stream.size() >= 32 && bigEndian64(stream, 0) == kStartMarker) {
        result.hasStartRecord = true;
        for (int i = 0; i < 4; ++i)
            result.startRecord[i] = bigEndian64(stream, 8 * i);
        pos = 32;
    }
    // A header needs 24 bytes. Fewer left over without an end marker is caught after the loop.
    while (pos + 24 <= stream.size()) {
        const uint64_t e0 = bigEndian64(stream, pos);
        if (e0 == kEndMarker) {
            result.endsWithEndRecord = pos + 24 == stream.size();
            return result;
        }
        const uint64_t e1 = bigEndian64(stream, pos + 8);
        const uint64_t e2 = bigEndian64(stream, pos + 16);
        RawEvent event;
        // The trigger id is bits 32–55 of the first word, 24 bits.
        event.triggerId = static_cast<uint32_t>((e0 >> 32) & 0xFFFFFF);
        // The time stamp is the low 48 bits of the second word.
        event.timestamp = e1 & 0xFFFFFFFFFFFFULL;
        // eventSize scales all 32 low bits of the size field by 8, while the step length below
        // keeps only its low 29 bits. The two agree while bits 29–31 are clear.
        event.eventSize = static_cast<uint32_t>(8 * static_cast<uint32_t>(e0));
        const int bytes = static_cast<int>((e0 & 0x1FFFFFFF) * 8);
        const int channelsInMask = bitCount(e2);
        // Refuses an event shorter than its own header, one with an empty mask (the division below
        // needs at least one channel), or one that runs past the data.
        if (bytes < 24 || channelsInMask == 0 || pos + bytes > stream.size())
            return failed(result, QString("bad event header at byte %1").arg(pos));
        const uint32_t sizeWords = static_cast<uint32_t>(e0);
        // The size in 64-bit words times 4 gives 16-bit slots. The 12 slots of the three header
        // words are subtracted, and the rest is shared among the channels. Example: 51 words with
        // 3 channels gives (204 − 12) / 3 = 64 samples and 16 words per channel.
        const uint32_t perChannel = (sizeWords * 4 - 12) / static_cast<uint32_t>(channelsInMask);
        const uint32_t wordsPerChannel = (perChannel + 3) / 4;
        // Slots are sized by the caller's samplesPerChannel, not by perChannel. Extra decoded
        // samples are dropped by store.
        setUpChannels(event, e2, channelCount, samplesPerChannel);
        int wordPos = pos + 24;
        // The channel data is interleaved. Each block holds one word for every masked channel in
        // ascending channel order, then the next block follows.
        for (uint32_t block = 0; block < wordsPerChannel; ++block) {
            // All 64 mask bits are walked, so words of channels at or above channelCount are still
            // consumed to keep wordPos aligned.
            for (int c = 0; c < 64; ++c) {
                if (!((e2 >> c) & 1))
                    continue;
                const uint64_t word = bigEndian64(stream, wordPos);
                wordPos += 8;
                // Each word carries four 16-bit samples, lowest 16 bits first.
                for (int k = 0; k < 4; ++k)
                    store(event, c, static_cast<int>(4 * block) + k, samplesPerChannel,
                          static_cast<uint16_t>(word >> (16 * k)));
            }
        }
        result.events.push_back(std::move(event));
        // The next event is found from the declared size, not from where the sample loop stopped.
        pos += bytes;
    }
    // Without an end record, a stream that ends exactly on an event boundary is accepted with
    // endsWithEndRecord left false.
    if (pos != stream.size())
        return failed(result, "stream ends inside an event");
    return result;
}

// Reads 16-byte little-endian headers and then each event's samples in its family's layout. The
// 31-bit time tags are extended into a running count across rollovers.
RawStream decodeFirstGeneration(const QByteArray& stream, const QString& family, int channelCount,
                                int samplesPerChannel)
{
    RawStream result;
    qint64 pos = 0;
    uint64_t rollovers = 0;
    uint32_t previousTag = 0;
    const int count = samplesPerChannel;
    while (pos + 16 <= stream.size()) {
        const uint32_t w0 = littleEndian32(stream, pos);
        const uint32_t w1 = littleEndian32(stream, pos + 4);
        const uint32_t w2 = littleEndian32(stream, pos + 8);
        const uint32_t w3 = littleEndian32(stream, pos + 12);
        // The top four bits of the first word must be 0xA, or the event is refused.
        if ((w0 >> 28) != 0xA)
            return failed(result, QString("no event header at byte %1").arg(pos));
        // The size is counted in 32-bit words and includes the four header words.
        const qint64 sizeWords = w0 & 0x0FFFFFFF;
        if (sizeWords < 4 || pos + 4 * sizeWords > stream.size())
            return failed(result, QString("bad event size at byte %1").arg(pos));
        // An event with bit 24 of its second word set is refused, not decoded.
        if ((w1 >> 24) & 1)
            return failed(result, "packed-sample flag set");

        RawEvent event;
        event.triggerId = w2 & 0xFFFFFF;
        event.eventSize = static_cast<uint32_t>(sizeWords * 4);
        const uint32_t tag = w3 & 0x7FFFFFFF;
        // A tag lower than the last one counts as a rollover. So does a tag with bit 31 set while
        // the previous tag is zero. Example: after 0x7FFFFFF0, a tag of 0x10 raises rollovers to 1
        // and gives a time stamp of 0x10 + 0x7FFFFFFF.
        if (((w3 >> 31) && previousTag == 0) || tag < previousTag)
            ++rollovers;
        previousTag = tag;
        event.timestamp = tag + rollovers * 0x7FFFFFFFULL;

        // Bits 0–7 of the second word are channels 0–7, and the top byte of the third word is
        // channels 8–15.
        uint64_t mask = (w1 & 0xFF) | ((w2 >> 24) << 8);
        if (family == "320") {
            mask = 0;
            // For "320", each of the low eight bits of the second word enables a group of eight
            // channels. Low bits 0x11 give the mask 0xFF000000FF.
            for (int g = 0; g < 8; ++g) {
                if ((w1 >> g) & 1)
                    mask |= 0xFFULL << (8 * g);
            }
        }
        setUpChannels(event, mask, channelCount, count);
        qint64 data = pos + 16;
        // Counts only the mask bits below channelCount. The shift is guarded because shifting by
        // 64 is undefined. Only the "300" packed layout uses this count.
        const int channelsInMask = bitCount(mask & (channelCount >= 64 ? ~0ULL : ((1ULL << channelCount) - 1)));

        if (family == "320") {
            for (int g = 0; g < 8; ++g) {
                if (!((w1 >> g) & 1))
                    continue;
                // Each nine-word block holds three samples for each of the eight channels in the
                // group: value 3k + i is channel 8g + k at sample j + i. If count is not a
                // multiple of 3, the last block is still read whole, and store drops the positions
                // past count.
                for (int j = 0; j < count; j += 3) {
                    uint32_t words[9];
                    for (int i = 0; i < 9; ++i)
                        words[i] = littleEndian32(stream, data + 4 * i);
                    data += 36;
                    uint16_t values[24];
                    unpack12(words, values);
                    for (int k = 0; k < 8; ++k) {
                        for (int i = 0; i < 3; ++i)
                            store(event, 8 * g + k, j + i, count, values[3 * k + i]);
                    }
                }
            }
        } else {
            // In the other families, every masked channel's samples are contiguous, with channels
            // in ascending order.
            for (int c = 0; c < channelCount; ++c) {
                if (!((mask >> c) & 1))
                    continue;
                if (family == "310" || family == "305" || family == "304"
                    || (family == "300" && !((w1 >> 25) & 1))) {
                    // "310" and "305" keep the low 14 bits of each 16-bit sample. "304" and "300"
                    // with bit 25 of the second word clear keep all 16 bits.
                    const uint16_t keep = (family == "310" || family == "305") ? 0x3FFF : 0xFFFF;
                    for (int i = 0; i < count; ++i, data += 2)
                        store(event, c, i, count, littleEndian16(stream, data) & keep);
                } else if (family == "301") {
                    for (int i = 0; i < count; ++i, ++data)
                        store(event, c, i, count, static_cast<uint8_t>(stream[static_cast<int>(data)]));
                } else if (family == "331") {
                    int stored = 0;
                    // The top two bits of each word give how many 10-bit samples it holds, lowest
                    // first. A word holding one or two samples ends the channel. Example: 101
                    // samples take 33 words of three and one word of two.
                    while (stored < count) {
                        const uint32_t word = littleEndian32(stream, data);
                        data += 4;
                        const int inWord = static_cast<int>(word >> 30);
                        for (int k = 0; k < inWord; ++k)
                            store(event, c, stored++, count, static_cast<uint16_t>((word >> (10 * k)) & 0x3FF));
                        if (inWord == 1 || inWord == 2)
                            break;
                    }
                } else if (family == "300") {
                    // (sizeWords − 4) / channelsInMask is one channel's share in 32-bit words, and
                    // halving it gives 64-bit words of five 12-bit samples. Example: 64
                    // header-free words for 2 channels gives 32 words, so 16 words.
                    const qint64 m = ((sizeWords - 4) / channelsInMask) / 2;
                    int position = 0;
                    for (qint64 w = 0; w < m; ++w, data += 8) {
                        const uint64_t word = uint64_t(littleEndian32(stream, data))
                                              | uint64_t(littleEndian32(stream, data + 4)) << 32;
                        // The third sample joins bits 24–29 (low part) and bits 32–37 (high part).
                        // Bits 30–31 and 62–63 carry no sample.
                        const uint16_t values[5] = {
                            static_cast<uint16_t>(word & 0xFFF), static_cast<uint16_t>((word >> 12) & 0xFFF),
                            static_cast<uint16_t>(((word >> 24) & 0x3F) | (((word >> 32) & 0x3F) << 6)),
                            static_cast<uint16_t>((word >> 38) & 0xFFF), static_cast<uint16_t>((word >> 50) & 0xFFF)};
                        for (uint16_t value : values)
                            store(event, c, position++, count, value);
                    }
                } else {
                    // An unknown family fails only when a masked channel has to be decoded. With
                    // an empty mask the event is accepted without samples.
                    return failed(result, "no decoder for family " + family);
                }
            }
        }
        result.events.push_back(std::move(event));
        pos += 4 * sizeWords;
    }
    // Trailing bytes too few for a 16-byte header make the stream fail.
    if (pos != stream.size())
        return failed(result, "stream ends inside an event");
    return result;
}
