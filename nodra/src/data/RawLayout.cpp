// Raw event encoding of both board generations.
#include "RawLayout.h"

#include <cstring>

namespace nodra {
namespace data {

namespace {

constexpr uint64_t kTimeTagModulus = 0x7FFFFFFF; // first generation: 31-bit tag, bit 31 clear

// Writes value as eight bytes, most significant first; little-endian hosts do it with one byte
// swap and a memcpy, and other hosts fill out[7] down to out[0] from the low byte up.
inline void put64be(uint8_t* out, uint64_t value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
    std::memcpy(out, &value, 8);
#else
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
#endif
}

// Shifts fix the byte order, so the result is little-endian on any host.
inline void put32le(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline void put64le(uint8_t* out, uint64_t value)
{
    // The low half goes first, which makes the eight bytes one little-endian 64-bit word.
    put32le(out, static_cast<uint32_t>(value));
    put32le(out + 4, static_cast<uint32_t>(value >> 32));
}

inline uint32_t ceilDiv(uint32_t value, uint32_t divisor)
{
    // Rounds up, e.g. ceilDiv(10, 4) = 3 and ceilDiv(8, 4) = 2.
    return (value + divisor - 1) / divisor;
}

// Sample i of a channel; positions past the record repeat its last sample.
inline uint16_t sampleAt(const uint16_t* row, uint32_t count, uint32_t i)
{
    // count must be at least 1; with count 10, position 11 reads row[9].
    return row[i < count ? i : count - 1];
}

// Returns 0 for 0 and 1 and rounds down otherwise, e.g. 12 halves to 6, 3, 1 and gives 3.
int log2Floor(uint32_t value)
{
    int result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

} // namespace

RawLayout::RawLayout(const RunConfig& config) : settings(config), layoutKind(layoutKindOf(config))
{
    // channelList takes the enabled channels below the channel count, in ascending order.
    for (int c = 0; c < settings.channels; ++c) {
        if (settings.enabledMask & (1ULL << c))
            channelList.push_back(c);
    }
    if (layoutUsesGroups(layoutKind)) {
        // Each delivered channel c marks group c / 8, so channels 3 and 17 give groupMask 0b101.
        for (int c : channelList)
            groupMask |= 1u << (c / 8);
    }
    // The event size depends on channelList and groupMask, so it is computed only after both are
    // filled.
    bytesPerEvent = computeEventBytes();
}

uint32_t RawLayout::computeEventBytes() const
{
    const uint32_t n = settings.recordLength;
    const uint32_t channels = static_cast<uint32_t>(channelList.size());
    // Second generation uses three 8-byte header words plus ceil(n/4) words per channel, e.g. 2
    // channels and n 10 give 8 * (3 + 6) = 72 bytes; the other layouts use four 32-bit header
    // words plus the payload rounded up to whole 32-bit words, e.g. Words10 with 2 channels and n
    // 10 gives 4 * (4 + 8) = 48, and Packed12Groups with one group and n 10 gives 4 * (4 + 9 * 4)
    // = 160.
    switch (layoutKind) {
    case LayoutKind::Second:
        return 8 * (3 + channels * ceilDiv(n, 4));
    case LayoutKind::Packed12Groups:
        return 4 * (4 + static_cast<uint32_t>(__builtin_popcount(groupMask)) * 9 * ceilDiv(n, 3));
    case LayoutKind::U16Bits14:
    case LayoutKind::U16:
        return 4 * (4 + ceilDiv(channels * n, 2));
    case LayoutKind::Words10:
        return 4 * (4 + channels * ceilDiv(n, 3));
    case LayoutKind::Bytes8:
        return 4 * (4 + ceilDiv(channels * n, 4));
    case LayoutKind::Packed12x5:
        return 4 * (4 + channels * 2 * ceilDiv(n, 5));
    }
    // Reached only for a layoutKind value outside the enumerators.
    return 0;
}

void RawLayout::writeStartOfRun(uint8_t* out) const
{
    // Record length in units of four samples, kept to 25 bits, shares a word with the decimation's
    // log2 at bit 27; recordLength 1000 and decimation 8 give 250 | 3 << 27.
    const uint64_t quarterLength = ceilDiv(settings.recordLength, 4) & 0x1FFFFFF;
    const uint64_t decimationLog2 = static_cast<uint64_t>(log2Floor(settings.decimation)) & 0xF;
    put64be(out, kStartOfRunMarker);
    put64be(out + 8, quarterLength | (decimationLog2 << 27));
    // The 64-bit channel mask is split over two words, low 32 bits first.
    put64be(out + 16, settings.enabledMask & 0xFFFFFFFFULL);
    put64be(out + 24, settings.enabledMask >> 32);
}

void RawLayout::writeEndOfRun(uint8_t* out, uint64_t eventsInRun)
{
    // Static because it needs only the event count; it writes kEndOfRunBytes bytes: marker, count
    // and a zero word.
    put64be(out, kEndOfRunMarker);
    put64be(out + 8, eventsInRun);
    put64be(out + 16, 0);
}

void RawLayout::encodeEvent(const TriggerRecord& event, const uint16_t* samples, size_t stride, uint8_t* out) const
{
    // The second generation has its own header and interleaved words, so it skips the 16-byte
    // first-generation header.
    if (layoutKind == LayoutKind::Second) {
        encodeSecond(event, samples, stride, out);
        return;
    }
    encodeFirstHeader(event, out);
    // The payload starts after the four 32-bit header words.
    uint8_t* data = out + 16;
    uint8_t* end = data;
    switch (layoutKind) {
    case LayoutKind::Packed12Groups:
        end = encodeGroups(samples, stride, data);
        break;
    case LayoutKind::U16Bits14:
    case LayoutKind::U16:
        end = encodeWords16(samples, stride, data);
        break;
    case LayoutKind::Words10:
        end = encodeWords10(samples, stride, data);
        break;
    case LayoutKind::Bytes8:
        end = encodeBytes(samples, stride, data);
        break;
    case LayoutKind::Packed12x5:
        end = encodePacked5(samples, stride, data);
        break;
    // Handled before the switch; the case keeps every enumerator covered.
    case LayoutKind::Second:
        break;
    }
    // Zero the padding up to the 32-bit word the header counts.
    std::memset(end, 0, static_cast<size_t>(out + bytesPerEvent - end));
}

void RawLayout::encodeSecond(const TriggerRecord& event, const uint16_t* samples, size_t stride, uint8_t* out) const
{
    // Size in 64-bit words (72 bytes give 9), with the low 24 bits of the trigger id in the upper
    // half of the same word and 48 bits of timestamp in the next.
    const uint64_t sizeWords = bytesPerEvent / 8;
    const uint64_t counter = event.triggerId & 0xFFFFFFULL;
    put64be(out, (counter << 32) | sizeWords);
    put64be(out + 8, event.timestamp & 0xFFFFFFFFFFFFULL);
    put64be(out + 16, settings.enabledMask);
    uint8_t* p = out + 24;
    const uint32_t n = settings.recordLength;
    const uint32_t fullWords = n / 4;
    // Channels are interleaved: word w of each delivered channel in turn, holding samples 4w to
    // 4w+3 with the earliest in the low 16 bits.
    for (uint32_t w = 0; w < fullWords; ++w) {
        const uint32_t i = 4 * w;
        for (int c : channelList) {
            const uint16_t* row = samples + static_cast<size_t>(c) * stride + i;
            const uint64_t word = uint64_t(row[0]) | uint64_t(row[1]) << 16 | uint64_t(row[2]) << 32
                | uint64_t(row[3]) << 48;
            put64be(p, word);
            p += 8;
        }
    }
    // A partial last word repeats the channel's last sample, so n 10 gives a third word of samples
    // 8, 9, 9, 9.
    if (n % 4) {
        const uint32_t i = 4 * fullWords;
        for (int c : channelList) {
            const uint16_t* row = samples + static_cast<size_t>(c) * stride;
            uint64_t word = 0;
            for (uint32_t k = 0; k < 4; ++k)
                word |= uint64_t(sampleAt(row, n, i + k)) << (16 * k);
            put64be(p, word);
            p += 8;
        }
    }
}

void RawLayout::encodeFirstHeader(const TriggerRecord& event, uint8_t* out) const
{
    // The header names carried groups for the grouped layout and channels otherwise; only 16 mask
    // bits fit, 8 in word 1 and 8 in bits 24 to 31 of word 2.
    const uint32_t mask = layoutUsesGroups(layoutKind) ? groupMask : static_cast<uint32_t>(settings.enabledMask);
    const uint32_t packedFlag = layoutKind == LayoutKind::Packed12x5 ? (1u << 25) : 0u;
    // Word 0 holds the event size in 32-bit words (48 bytes give 12) under fixed top bits.
    put32le(out, 0xA0000000u | ((bytesPerEvent / 4) & 0x0FFFFFFFu));
    put32le(out + 4, (mask & 0xFF) | packedFlag);
    put32le(out + 8, (event.triggerId & 0xFFFFFFu) | (((mask >> 8) & 0xFF) << 24));
    // The time tag wraps at kTimeTagModulus.
    put32le(out + 12, static_cast<uint32_t>(event.timestamp % kTimeTagModulus));
}

uint8_t* RawLayout::encodeGroups(const uint16_t* samples, size_t stride, uint8_t* out) const
{
    const uint32_t n = settings.recordLength;
    // Only carried groups produce data, in ascending order; every three samples of a group become
    // nine 32-bit words.
    for (int group = 0; group < 8; ++group) {
        if (!(groupMask & (1u << group)))
            continue;
        for (uint32_t j = 0; j < n; j += 3) {
            // 24 twelve-bit values, value 3k + i = sample j + i of channel 8 * group + k.
            uint32_t words[9] = {};
            for (int k = 0; k < 8; ++k) {
                const int channel = 8 * group + k;
                // A carried group can reach past the channel count (with 12 channels, group 1
                // spans channels 8 to 15), and those missing channels encode as zeros.
                const uint16_t* row = channel < settings.channels ? samples + static_cast<size_t>(channel) * stride : nullptr;
                for (uint32_t i = 0; i < 3; ++i) {
                    const uint32_t value = row ? (sampleAt(row, n, j + i) & 0xFFFu) : 0u;
                    // Value 3k + i starts at bit 12 * (3k + i); for k 0, i 2 that is bit 24, so
                    // the low 8 bits land in word 0 and the shift > 20 branch puts the upper 4
                    // bits into word 1.
                    const uint32_t bit = 12 * (3 * static_cast<uint32_t>(k) + i);
                    words[bit / 32] |= value << (bit % 32);
                    if (bit % 32 > 20)
                        words[bit / 32 + 1] |= value >> (32 - bit % 32);
                }
            }
            for (uint32_t word : words) {
                put32le(out, word);
                out += 4;
            }
        }
    }
    return out;
}

uint8_t* RawLayout::encodeWords16(const uint16_t* samples, size_t stride, uint8_t* out) const
{
    const uint32_t n = settings.recordLength;
    const uint16_t mask = layoutKind == LayoutKind::U16Bits14 ? 0x3FFF : 0xFFFF;
    for (int c : channelList) {
        const uint16_t* row = samples + static_cast<size_t>(c) * stride;
        for (uint32_t i = 0; i < n; ++i) {
            // No repetition here: exactly 2 * channels * n bytes are written, and encodeEvent
            // zeroes the padding to the next 32-bit word.
            const uint16_t value = row[i] & mask;
            out[0] = static_cast<uint8_t>(value);
            out[1] = static_cast<uint8_t>(value >> 8);
            out += 2;
        }
    }
    return out;
}

uint8_t* RawLayout::encodeWords10(const uint16_t* samples, size_t stride, uint8_t* out) const
{
    const uint32_t n = settings.recordLength;
    for (int c : channelList) {
        const uint16_t* row = samples + static_cast<size_t>(c) * stride;
        for (uint32_t i = 0; i < n; i += 3) {
            // The top two bits count the samples the word holds, so n 10 gives three words of
            // three samples and a last word of one.
            const uint32_t inWord = n - i < 3 ? n - i : 3;
            uint32_t word = inWord << 30;
            for (uint32_t k = 0; k < inWord; ++k)
                word |= (row[i + k] & 0x3FFu) << (10 * k);
            put32le(out, word);
            out += 4;
        }
    }
    return out;
}

uint8_t* RawLayout::encodeBytes(const uint16_t* samples, size_t stride, uint8_t* out) const
{
    const uint32_t n = settings.recordLength;
    for (int c : channelList) {
        const uint16_t* row = samples + static_cast<size_t>(c) * stride;
        // Only the low 8 bits of each sample are kept.
        for (uint32_t i = 0; i < n; ++i)
            *out++ = static_cast<uint8_t>(row[i]);
    }
    return out;
}

uint8_t* RawLayout::encodePacked5(const uint16_t* samples, size_t stride, uint8_t* out) const
{
    const uint32_t n = settings.recordLength;
    for (int c : channelList) {
        const uint16_t* row = samples + static_cast<size_t>(c) * stride;
        for (uint32_t i = 0; i < n; i += 5) {
            uint64_t s[5];
            for (uint32_t k = 0; k < 5; ++k)
                s[k] = sampleAt(row, n, i + k) & 0xFFFu;
            // Five 12-bit samples fill 60 of 64 bits: sample 2 is split into its low 6 bits at 24
            // to 29 and its high 6 bits at 32 to 37, while bits 30, 31, 62 and 63 stay zero; a
            // partial last word repeats the channel's last sample.
            const uint64_t word = s[0] | s[1] << 12 | (s[2] & 0x3F) << 24 | (s[2] >> 6) << 32 | s[3] << 38 | s[4] << 50;
            put64le(out, word);
            out += 8;
        }
    }
    return out;
}

} // namespace data
} // namespace nodra
