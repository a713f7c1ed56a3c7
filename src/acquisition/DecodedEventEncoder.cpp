// Decoded event layouts. Text is formatted straight into the output buffer, a row or a chunk of
// samples at a time, so that formatting a sample costs no more than converting its number.
#include "DecodedEventEncoder.h"

#include "DecimalText.h"
#include "EncoderText.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#include <emmintrin.h>
// Defined only with SSE2 on a little-endian host, because the vector path stores floats in host
// byte order, which is the files' little-endian order only there.
#define OSTREL2_SSE2_MILLIVOLTS 1
#endif

using namespace EncoderText;

namespace {

constexpr std::size_t kNumberRoom = DecimalText::kMaxChars;
constexpr std::size_t kCountRoom = 8; // a 16-bit count and its tab
// Channel text is reserved and committed this many samples at a time, so one reservation stays
// bounded (4096 x 65 bytes for millivolts) whatever the channel's length.
constexpr std::size_t kChunkSamples = 4096;

// 2^52: a double of this exponent holds any integer below it exactly in its low mantissa bits.
constexpr double kTwoPow52 = 4503599627370496.0;
// The bit pattern of the double 2^52 (biased exponent 0x433, zero mantissa); OR-ing a 16-bit
// sample into it gives the double 2^52 + sample.
constexpr quint64 kTwoPow52Bits = 0x4330000000000000ULL;

char* reserveRoom(ByteBuffer& out, std::size_t room)
{
    return out.reserve(room);
}

void commit(ByteBuffer& out, const char* end)
{
    out.commit(end);
}

char* putUnsigned(char* at, quint64 value)
{
    return DecimalText::number(at, value);
}

} // namespace

DecodedEventEncoder::DecodedEventEncoder(const Board& board, bool text, bool header, Unit unit)
    : board(board)
    , text(text)
    , header(header)
    , unit(unit)
{
    // A negative channel count gives no conversions; a channel missing from baselineCounts or
    // voltsPerCount gets 0 from QVector::value, so its values convert to 0 mV.
    conversions.resize(static_cast<std::size_t>(qMax(board.channelCount, 0)));
    for (int c = 0; c < board.channelCount; ++c)
        conversions[static_cast<std::size_t>(c)] = {kTwoPow52 + board.baselineCounts.value(c),
                                                    board.voltsPerCount.value(c) * 1000.0,
                                                    double(board.baselineCounts.value(c))};
}

quint32 DecodedEventEncoder::validSamples(const EventBuffer& event, int channel)
{
    // A channel outside the event, a null reference, or a reference outside the channel's array
    // gives 0 samples.
    if (channel < 0 || channel >= event.ChannelCount())
        return 0;
    const quint16* reference = event.samples[static_cast<std::size_t>(channel)];
    const quint16* array = event.ChannelArray(channel);
    if (!reference || reference < array || reference > array + event.Capacity())
        return 0;
    // The count is clipped to what remains of the array after the reference: capacity 1000, a
    // reference 200 samples in and a count of 900 give 800 valid samples.
    const quint64 room = event.Capacity() - static_cast<quint64>(reference - array);
    return static_cast<quint32>(std::min<quint64>(event.sampleCounts[static_cast<std::size_t>(channel)], room));
}

// (sample - baseline) x mV per count, rounded once to a float. The sample is placed in the low
// bits of 2^52 instead of being converted: both terms are exact integers near 2^52, so their
// difference is exactly sample - baseline, at half the cost of an integer conversion.
inline float DecodedEventEncoder::Conversion::millivolts(quint16 sample) const
{
    // Example: sample 1000 with baseline 900 gives (2^52 + 1000) - (2^52 + 900) = 100 exactly, and
    // at 0.5 mV per count that is 50 mV.
    const quint64 bits = kTwoPow52Bits | sample;
    double shifted;
    std::memcpy(&shifted, &bits, sizeof(shifted));
    return static_cast<float>((shifted - shiftedBaseline) * millivoltsPerCount);
}

#ifdef OSTREL2_SSE2_MILLIVOLTS
namespace {
// Four samples (zero-extended to 32 bits) as four floats at `at`, by the same double arithmetic as
// Conversion::millivolts: the sample and the baseline are exact doubles, so is their difference,
// and the product is rounded once to a float.
inline void storeFourMillivolts(__m128i samples, __m128d baseline, __m128d scale, char* at)
{
    const __m128d low = _mm_cvtepi32_pd(samples);
    // _mm_cvtepi32_pd converts only the two low lanes, so the shuffle first swaps the high pair
    // into the low half.
    const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(samples, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 lowFloats = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(low, baseline), scale));
    const __m128 highFloats = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(high, baseline), scale));
    // movelh joins the two converted pairs back in sample order before one unaligned store of four
    // floats.
    _mm_storeu_ps(reinterpret_cast<float*>(at), _mm_movelh_ps(lowFloats, highFloats));
}
} // namespace
#endif

void DecodedEventEncoder::Conversion::storeMillivolts(const quint16* samples, quint32 count, char* at) const
{
    quint32 k = 0;
#ifdef OSTREL2_SSE2_MILLIVOLTS
    // Eight samples a step, two at a time in each double lane.
    const __m128d baseline = _mm_set1_pd(baselineCounts);
    const __m128d scale = _mm_set1_pd(millivoltsPerCount);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k));
        // Unpacking against zero widens the low four and the high four 16-bit samples to 32 bits,
        // each group written at its own float offset.
        storeFourMillivolts(_mm_unpacklo_epi16(eight, zero), baseline, scale, at + k * sizeof(float));
        storeFourMillivolts(_mm_unpackhi_epi16(eight, zero), baseline, scale, at + (k + 4) * sizeof(float));
    }
#endif
    // Samples after the last full group of eight, or all of them without SSE2, take the scalar
    // path; 13 samples give one vector step and 5 scalar ones.
    for (; k < count; ++k)
        qToLittleEndian<float>(millivolts(samples[k]), at + k * sizeof(float));
}

const DecodedEventEncoder::Conversion& DecodedEventEncoder::conversion(int channel) const
{
    // Callers pass only channels below channelLimit(), which never exceeds board.channelCount, the
    // size of conversions.
    return conversions[static_cast<std::size_t>(channel)];
}

int DecodedEventEncoder::channelLimit(const EventBuffer& event) const
{
    return std::min(board.channelCount, event.ChannelCount());
}

void DecodedEventEncoder::encodeBoardEvent(const EventBuffer& event, ByteBuffer& out) const
{
    if (text)
        textBoardEvent(event, out);
    else
        binaryBoardEvent(event, out);
}

void DecodedEventEncoder::encodeChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const
{
    if (channel < 0 || channel >= channelLimit(event))
        return;
    if (text)
        textChannelEvent(event, channel, out);
    else
        binaryChannelEvent(event, channel, out);
}

// ---- Binary -----------------------------------------------------------------------------------

void DecodedEventEncoder::binaryBoardEvent(const EventBuffer& event, ByteBuffer& out) const
{
    // The header needs the longest channel and the number of channels with samples before any
    // sample is written, so the counts are taken in a first pass.
    const int channels = channelLimit(event);
    quint32 largest = 0;
    quint32 withSamples = 0;
    for (int c = 0; c < channels; ++c) {
        const quint32 count = validSamples(event, c);
        largest = std::max(largest, count);
        withSamples += count != 0 ? 1 : 0;
    }
    if (header) {
        // The header is packed little-endian: trigger id (32 bits), timestamp (64), longest count
        // (32), the period in ns truncated to an integer (64) and the channels with samples (32),
        // 28 bytes.
        appendLittleEndian<quint32>(out, event.triggerId);
        appendLittleEndian<quint64>(out, event.timestamp);
        appendLittleEndian<quint32>(out, largest);
        appendLittleEndian<quint64>(out, static_cast<quint64>(board.samplePeriodNs));
        appendLittleEndian<quint32>(out, withSamples);
    }
    for (int c = 0; c < channels; ++c) {
        const quint32 count = validSamples(event, c);
        if (count == 0)
            continue;
        // Each channel with samples follows as its 16-bit index and its samples; empty channels
        // are left out, matching withSamples.
        appendLittleEndian<quint16>(out, static_cast<quint16>(c));
        appendBinarySamples(event, c, count, out);
    }
}

void DecodedEventEncoder::binaryChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const
{
    const quint32 count = validSamples(event, channel);
    if (count == 0)
        return;
    if (header) {
        appendLittleEndian<quint32>(out, event.triggerId);
        appendLittleEndian<quint64>(out, event.timestamp);
        // This is the board header with this channel's own count and no channel total, 24 bytes.
        appendLittleEndian<quint32>(out, count);
        appendLittleEndian<quint64>(out, static_cast<quint64>(board.samplePeriodNs));
    }
    appendBinarySamples(event, channel, count, out);
}

void DecodedEventEncoder::appendBinarySamples(const EventBuffer& event, int channel, quint32 count,
                                              ByteBuffer& out) const
{
    const quint16* samples = event.samples[static_cast<std::size_t>(channel)];
    // Counts go out as 16-bit words and millivolts as 32-bit floats; the room is reserved exactly
    // and committed in full.
    if (unit == Unit::Counts) {
        char* at = reserveRoom(out, count * sizeof(quint16));
        qToLittleEndian<quint16>(samples, count, at);
        commit(out, at + count * sizeof(quint16));
        return;
    }
    char* at = reserveRoom(out, count * sizeof(float));
    conversion(channel).storeMillivolts(samples, count, at);
    commit(out, at + count * sizeof(float));
}

// ---- Text -------------------------------------------------------------------------------------

void DecodedEventEncoder::appendTextHeader(const EventBuffer& event, quint32 samples, bool fixedNotation,
                                           ByteBuffer& out) const
{
    char* at = reserveRoom(out, 4 * 32 + 2 * kNumberRoom);
    at = putLineEnd(putUnsigned(putText(at, "Event n. "), event.triggerId));
    at = putLineEnd(putUnsigned(putText(at, "TimeStamp: "), event.timestamp));
    at = putLineEnd(putUnsigned(putText(at, "Samples: "), samples));
    // The period is shown in microseconds: 4 ns gives "0.004000" in fixed notation (board layout)
    // and "0.004" in general notation (channel files).
    at = DecimalText::real(putText(at, "1 Sample = "), board.samplePeriodNs / 1000.0, fixedNotation);
    at = putLineEnd(putText(at, " us"));
    commit(out, at);
}

void DecodedEventEncoder::textBoardEvent(const EventBuffer& event, ByteBuffer& out) const
{
    const int channels = channelLimit(event);
    QVarLengthArray<int, 64> present;
    QVarLengthArray<quint32, 64> counts;
    quint32 largest = 0;
    for (int c = 0; c < channels; ++c) {
        const quint32 count = validSamples(event, c);
        if (count == 0)
            continue;
        present.append(c);
        counts.append(count);
        largest = std::max(largest, count);
    }
    if (header) {
        appendTextHeader(event, largest, true, out);
        char* at = reserveRoom(out, 8 + static_cast<std::size_t>(present.size()) * 16);
        at = putText(at, "S \t");
        for (int c : present)
            at = putText(putUnsigned(putText(at, "CH: "), static_cast<quint64>(c)), "\t");
        // The title line holds "S" and one "CH: c" column for each channel with samples, in
        // channel order.
        commit(out, putLineEnd(at));
    }
    const std::size_t valueRoom = unit == Unit::Counts ? kCountRoom : kNumberRoom + 1;
    // The 32 extra bytes of a row hold the row number, its tab and the line end, on top of one
    // value and tab per present channel.
    const std::size_t rowRoom = 32 + static_cast<std::size_t>(present.size()) * valueRoom;
    for (quint32 k = 0; k < largest; ++k) {
        char* at = reserveRoom(out, rowRoom);
        at = putUnsigned(at, k);
        *at++ = '\t';
        for (int i = 0; i < present.size(); ++i) {
            // A channel shorter than the longest leaves its column empty in the remaining rows.
            if (k < counts[i]) {
                const int c = present[i];
                const quint16 sample = event.samples[static_cast<std::size_t>(c)][k];
                // Millivolts here take six fixed decimals, so 10 mV prints "10.000000", while a
                // channel file prints "10".
                at = unit == Unit::Counts ? putUnsigned(at, sample)
                                          : DecimalText::fixed6(at, conversion(c).millivolts(sample));
            }
            *at++ = '\t';
        }
        commit(out, putLineEnd(at));
    }
}

void DecodedEventEncoder::textChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const
{
    const quint32 count = validSamples(event, channel);
    // A channel without samples still gets the final line end, so each event's samples end with
    // one line end even when there are none.
    if (count != 0) {
        if (header)
            appendTextHeader(event, count, false, out);
        const quint16* samples = event.samples[static_cast<std::size_t>(channel)];
        const Conversion& toMillivolts = conversion(channel);
        const std::size_t valueRoom = unit == Unit::Counts ? kCountRoom : kNumberRoom + 1;
        // 10000 samples are formatted in chunks of 4096, 4096 and 1808, each with its own
        // reservation.
        for (quint32 first = 0; first < count; first += kChunkSamples) {
            const quint32 last = std::min<quint32>(count, first + kChunkSamples);
            char* at = reserveRoom(out, (last - first) * valueRoom);
            for (quint32 k = first; k < last; ++k) {
                // Every value, the last one included, is followed by a tab before the line end.
                at = unit == Unit::Counts ? putUnsigned(at, samples[k])
                                          : DecimalText::general6(at, toMillivolts.millivolts(samples[k]));
                *at++ = '\t';
            }
            commit(out, at);
        }
    }
    commit(out, putLineEnd(reserveRoom(out, 2)));
}
