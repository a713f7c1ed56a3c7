// Decoded event layouts. Text is formatted straight into the output buffer, a row or a chunk of
// samples at a time, so that formatting a sample costs no more than converting its number.
#include "DecodedEventEncoder.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Room for any number the text layouts hold (a float in fixed notation needs at most 48 chars).
constexpr std::size_t kNumberRoom = 64;
constexpr std::size_t kCountRoom = 8; // a 16-bit count and its tab
constexpr std::size_t kChunkSamples = 4096;

// Grows out by room bytes and returns where they begin; commit() trims the unused rest.
char* reserveRoom(std::string& out, std::size_t room)
{
    const std::size_t used = out.size();
    out.resize(used + room);
    return &out[used];
}

void commit(std::string& out, const char* end)
{
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* putUnsigned(char* at, quint64 value)
{
    return std::to_chars(at, at + 24, value).ptr;
}

// Fixed notation with 6 decimals, or 6 significant digits (the "%g" form).
char* putReal(char* at, double value, bool fixedNotation)
{
    const auto form = fixedNotation ? std::chars_format::fixed : std::chars_format::general;
    return std::to_chars(at, at + kNumberRoom, value, form, 6).ptr;
}

char* putText(char* at, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    return at + length;
}

char* putLineEnd(char* at)
{
    at[0] = '\r';
    at[1] = '\n';
    return at + 2;
}

template <typename T>
void appendLittleEndian(std::string& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

DecodedEventEncoder::DecodedEventEncoder(const Board& board, bool text, bool header, Unit unit)
    : board(board)
    , text(text)
    , header(header)
    , unit(unit)
{
    millivoltsPerCount.resize(board.channelCount);
    for (int c = 0; c < board.channelCount; ++c)
        millivoltsPerCount[c] = board.voltsPerCount.value(c) * 1000.0;
}

quint32 DecodedEventEncoder::validSamples(const EventBuffer& event, int channel)
{
    if (channel < 0 || channel >= event.ChannelCount())
        return 0;
    const quint16* reference = event.samples[static_cast<std::size_t>(channel)];
    const quint16* array = event.ChannelArray(channel);
    if (!reference || reference < array || reference > array + event.Capacity())
        return 0;
    const quint64 room = event.Capacity() - static_cast<quint64>(reference - array);
    return static_cast<quint32>(std::min<quint64>(event.sampleCounts[static_cast<std::size_t>(channel)], room));
}

float DecodedEventEncoder::millivolts(int channel, quint16 sample) const
{
    return static_cast<float>((static_cast<double>(sample) - board.baselineCounts.value(channel))
                              * millivoltsPerCount[channel]);
}

int DecodedEventEncoder::channelLimit(const EventBuffer& event) const
{
    return std::min(board.channelCount, event.ChannelCount());
}

void DecodedEventEncoder::encodeBoardEvent(const EventBuffer& event, std::string& out) const
{
    if (text)
        textBoardEvent(event, out);
    else
        binaryBoardEvent(event, out);
}

void DecodedEventEncoder::encodeChannelEvent(const EventBuffer& event, int channel, std::string& out) const
{
    if (channel < 0 || channel >= channelLimit(event))
        return;
    if (text)
        textChannelEvent(event, channel, out);
    else
        binaryChannelEvent(event, channel, out);
}

// ---- Binary -----------------------------------------------------------------------------------

void DecodedEventEncoder::binaryBoardEvent(const EventBuffer& event, std::string& out) const
{
    const int channels = channelLimit(event);
    quint32 largest = 0;
    quint32 withSamples = 0;
    for (int c = 0; c < channels; ++c) {
        const quint32 count = validSamples(event, c);
        largest = std::max(largest, count);
        withSamples += count != 0 ? 1 : 0;
    }
    if (header) {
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
        appendLittleEndian<quint16>(out, static_cast<quint16>(c));
        appendBinarySamples(event, c, count, out);
    }
}

void DecodedEventEncoder::binaryChannelEvent(const EventBuffer& event, int channel, std::string& out) const
{
    const quint32 count = validSamples(event, channel);
    if (count == 0)
        return;
    if (header) {
        appendLittleEndian<quint32>(out, event.triggerId);
        appendLittleEndian<quint64>(out, event.timestamp);
        appendLittleEndian<quint32>(out, count);
        appendLittleEndian<quint64>(out, static_cast<quint64>(board.samplePeriodNs));
    }
    appendBinarySamples(event, channel, count, out);
}

void DecodedEventEncoder::appendBinarySamples(const EventBuffer& event, int channel, quint32 count,
                                              std::string& out) const
{
    const quint16* samples = event.samples[static_cast<std::size_t>(channel)];
    if (unit == Unit::Counts) {
        char* at = reserveRoom(out, count * sizeof(quint16));
        qToLittleEndian<quint16>(samples, count, at);
        return;
    }
    char* at = reserveRoom(out, count * sizeof(float));
    for (quint32 k = 0; k < count; ++k) {
        qToLittleEndian<float>(millivolts(channel, samples[k]), at);
        at += sizeof(float);
    }
}

// ---- Text -------------------------------------------------------------------------------------

void DecodedEventEncoder::appendTextHeader(const EventBuffer& event, quint32 samples, bool fixedNotation,
                                           std::string& out) const
{
    char* at = reserveRoom(out, 4 * 32 + 2 * kNumberRoom);
    at = putLineEnd(putUnsigned(putText(at, "Event n. "), event.triggerId));
    at = putLineEnd(putUnsigned(putText(at, "TimeStamp: "), event.timestamp));
    at = putLineEnd(putUnsigned(putText(at, "Samples: "), samples));
    at = putReal(putText(at, "1 Sample = "), board.samplePeriodNs / 1000.0, fixedNotation);
    at = putLineEnd(putText(at, " us"));
    commit(out, at);
}

void DecodedEventEncoder::textBoardEvent(const EventBuffer& event, std::string& out) const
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
        char* at = reserveRoom(out, 4 + static_cast<std::size_t>(present.size()) * 16);
        at = putText(at, "S \t");
        for (int c : present)
            at = putText(putUnsigned(putText(at, "CH: "), static_cast<quint64>(c)), "\t");
        commit(out, putLineEnd(at));
    }
    const std::size_t valueRoom = unit == Unit::Counts ? kCountRoom : kNumberRoom + 1;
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
                at = unit == Unit::Counts ? putUnsigned(at, sample) : putReal(at, millivolts(c, sample), true);
            }
            *at++ = '\t';
        }
        commit(out, putLineEnd(at));
    }
}

void DecodedEventEncoder::textChannelEvent(const EventBuffer& event, int channel, std::string& out) const
{
    const quint32 count = validSamples(event, channel);
    if (count != 0) {
        if (header)
            appendTextHeader(event, count, false, out);
        const quint16* samples = event.samples[static_cast<std::size_t>(channel)];
        const std::size_t valueRoom = unit == Unit::Counts ? kCountRoom : kNumberRoom + 1;
        for (quint32 first = 0; first < count; first += kChunkSamples) {
            const quint32 last = std::min<quint32>(count, first + kChunkSamples);
            char* at = reserveRoom(out, (last - first) * valueRoom);
            for (quint32 k = first; k < last; ++k) {
                at = unit == Unit::Counts ? putUnsigned(at, samples[k])
                                          : putReal(at, millivolts(channel, samples[k]), false);
                *at++ = '\t';
            }
            commit(out, at);
        }
    }
    commit(out, putLineEnd(reserveRoom(out, 2)));
}
