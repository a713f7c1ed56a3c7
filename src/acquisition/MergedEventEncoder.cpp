// Merged event layouts and sync-test lines. Text is formatted straight into the output buffer,
// a row at a time, so that a sample costs no more than converting its number.
#include "MergedEventEncoder.h"

#include "EncoderText.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>

using namespace EncoderText;

namespace {

// Each put function lets std::to_chars write at most this many bytes past its position, and no
// terminator follows the digits. Every reservation must therefore leave at least this much room at
// each point where a number is put.
constexpr std::size_t kNumberRoom = 48; // any integer, or a real in 6 significant digits
constexpr std::size_t kCountRoom = 8;   // a 16-bit count and its tab
constexpr std::size_t kTextRoom = 32;   // the longest fixed text of a header line

// Grows out by room bytes and returns where they begin; commit() trims the unused rest.
char* reserveRoom(std::string& out, std::size_t room)
{
    // Resizing may move the string's storage, which makes any pointer from an earlier reservation
    // useless. So each reservation is written and committed before the next one is made. The new
    // bytes are zero-filled until they are overwritten or trimmed.
    const std::size_t used = out.size();
    out.resize(used + room);
    return &out[used];
}

void commit(std::string& out, const char* end)
{
    // The kept length is the write position minus the start of the string. This holds only while
    // end points into the latest reservation of this same string.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* putUnsigned(char* at, quint64 value)
{
    // The result points one past the last digit. For example, 1234 written at `at` returns at + 4.
    return std::to_chars(at, at + kNumberRoom, value).ptr;
}

// Six significant digits, trailing zeros dropped (the text stream's default real format).
char* putReal(char* at, double value)
{
    // Examples: 0.004 gives "0.004", 49.288 gives "49.288", and 1234567.0 gives "1.23457e+06".
    return std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, 6).ptr;
}

char* putTabs(char* at, int tabs)
{
    // No bound is checked here, so the caller's reservation has to include these tabs.
    std::memset(at, '\t', static_cast<std::size_t>(tabs));
    return at + tabs;
}

} // namespace

MergedEventEncoder::MergedEventEncoder(const QVector<Board>& boards, bool text, bool header)
    : boards(boards)
    , text(text)
    , header(header)
{
}

QVector<MergedEventEncoder::WrittenBoard> MergedEventEncoder::writtenBoards(const GlobalEvent& event) const
{
    // Boards follow the constructor's order, not the event's. A board is skipped when its index is
    // outside the event, when it is not marked present, or when its count vector is empty. For
    // example, counts {100, 0, 80} give channels {0, 2} and largest 100. A present board whose
    // counts are all 0 is still appended, with no channels and largest 0.
    QVector<WrittenBoard> written;
    for (const Board& board : boards) {
        const int b = board.index;
        if (b < 0 || b >= event.boardCount() || !event.boardPresent[static_cast<std::size_t>(b)]
            || event.sampleCounts[static_cast<std::size_t>(b)].empty())
            continue;
        WrittenBoard entry;
        entry.board = &board;
        const int channels = std::min(board.channelCount, event.channelCapacity(b));
        for (int c = 0; c < channels; ++c) {
            const int count = event.sampleCount(b, c);
            if (count == 0)
                continue;
            entry.channels.append(c);
            entry.largest = std::max(entry.largest, count);
        }
        written.append(entry);
    }
    return written;
}

float MergedEventEncoder::millivolts(const Board& board, int channel, quint16 sample) const
{
    // The value is (sample - baseline) x volts per count x 1000. QVector::value gives 0 outside
    // the vector, so a channel with no entry has baseline 0 or scale 0 (0 mV). Example: sample
    // 9000, baseline 8192 and 0.000061 V per count give 808 x 0.061 = 49.288 mV.
    return static_cast<float>((static_cast<double>(sample) - board.baselineCounts.value(channel))
                              * board.voltsPerCount.value(channel) * 1000.0);
}

void MergedEventEncoder::encode(const GlobalEvent& event, Unit unit, std::string& out) const
{
    // Both layouts use this one selection, so they list the same boards and channels.
    const QVector<WrittenBoard> written = writtenBoards(event);
    if (text)
        encodeText(event, written, unit, out);
    else
        encodeBinary(event, written, unit, out);
}

// ---- Binary -----------------------------------------------------------------------------------

void MergedEventEncoder::encodeBinary(const GlobalEvent& event, const QVector<WrittenBoard>& written, Unit unit,
                                      std::string& out) const
{
    if (header) {
        // The event header is 16 bytes: the event number, a 32-bit zero and the 64-bit time stamp,
        // all little-endian.
        appendLittleEndian<quint32>(out, event.eventNumber);
        appendLittleEndian<quint32>(out, 0);
        appendLittleEndian<quint64>(out, event.timeStampNs);
    }
    for (const WrittenBoard& entry : written) {
        const Board& board = *entry.board;
        if (header) {
            // The board header is 16 bytes: the largest count, the period as whole nanoseconds
            // (the cast drops any fraction, so 2.5 is written as 2), and the number of channels
            // that follow.
            appendLittleEndian<quint32>(out, static_cast<quint32>(entry.largest));
            appendLittleEndian<quint64>(out, static_cast<quint64>(board.samplePeriodNs));
            appendLittleEndian<quint32>(out, static_cast<quint32>(entry.channels.size()));
        }
        for (int c : entry.channels) {
            // Each channel gives its 16-bit number and then its samples. No count of its own
            // precedes the samples.
            appendLittleEndian<quint16>(out, static_cast<quint16>(c));
            const quint16* samples = event.channelSamples(board.index, c);
            const int count = event.sampleCount(board.index, c);
            if (unit == Unit::Counts) {
                // The reservation is filled completely by the array conversion, so no commit is
                // needed.
                char* at = reserveRoom(out, static_cast<std::size_t>(count) * sizeof(quint16));
                qToLittleEndian<quint16>(samples, count, at);
                continue;
            }
            // A millivolt value takes 4 bytes as a little-endian float.
            char* at = reserveRoom(out, static_cast<std::size_t>(count) * sizeof(float));
            for (int k = 0; k < count; ++k) {
                qToLittleEndian<float>(millivolts(board, c, samples[k]), at);
                at += sizeof(float);
            }
        }
    }
}

// ---- Text -------------------------------------------------------------------------------------

void MergedEventEncoder::encodeText(const GlobalEvent& event, const QVector<WrittenBoard>& written, Unit unit,
                                    std::string& out) const
{
    if (header) {
        // This is room for two header lines, each with a fixed text and one number.
        char* at = reserveRoom(out, 2 * (kTextRoom + kNumberRoom));
        at = putLineEnd(putUnsigned(putText(at, "Event n. "), event.eventNumber));
        at = putLineEnd(putUnsigned(putText(at, "TimeStamp: "), event.timeStampNs));
        commit(out, at);
    }
    // A count has at most 5 digits plus its tab, which fits in 8 bytes. A real gets a full
    // number's room plus its tab.
    const std::size_t valueRoom = unit == Unit::Counts ? kCountRoom : kNumberRoom + 1;
    for (const WrittenBoard& entry : written) {
        const Board& board = *entry.board;
        if (header) {
            char* at = reserveRoom(out, 3 * (kTextRoom + kNumberRoom) + static_cast<std::size_t>(entry.channels.size()) * 16);
            at = putUnsigned(putText(at, "Dev "), static_cast<quint64>(board.index));
            at = putLineEnd(putUnsigned(putText(at, " Samples: "), static_cast<quint64>(entry.largest)));
            // The period is shown in microseconds. For example, 4 ns gives "1 Sample = 0.004 us".
            at = putReal(putText(at, "1 Sample = "), board.samplePeriodNs / 1000.0);
            at = putLineEnd(putText(at, " us"));
            at = putText(at, "S \t");
            for (int c : entry.channels)
                at = putText(putUnsigned(putText(at, "CH: "), static_cast<quint64>(c)), "\t");
            commit(out, putLineEnd(at));
        }
        // A row holds the row index, its tab and line end, plus one value and one tab per channel.
        // Example: channels {0, 2} with counts 100 and 80 give rows 0 to 99. Rows 80 to 99 keep an
        // empty column for channel 2, followed by its tab.
        const std::size_t rowRoom = kNumberRoom + 3 + static_cast<std::size_t>(entry.channels.size()) * valueRoom;
        for (int t = 0; t < entry.largest; ++t) {
            char* at = putUnsigned(reserveRoom(out, rowRoom), static_cast<quint64>(t));
            *at++ = '\t';
            for (int c : entry.channels) {
                // A channel shorter than the board's longest leaves its column empty in the rest.
                if (t < event.sampleCount(board.index, c)) {
                    const quint16 sample = event.channelSamples(board.index, c)[t];
                    at = unit == Unit::Counts ? putUnsigned(at, sample) : putReal(at, millivolts(board, c, sample));
                }
                *at++ = '\t';
            }
            // Committing after each row keeps each reservation to a single row.
            commit(out, putLineEnd(at));
        }
    }
}

// ---- Sync-test file ---------------------------------------------------------------------------

void MergedEventEncoder::appendSyncTestHeader(std::string& out) const
{
    // Every configured board gets a column, including boards that are never present in an event.
    out += "ID\t";
    for (const Board& board : boards)
        out += "Board " + std::to_string(board.index) + " Timestamp\t";
    out += "\n";
}

void MergedEventEncoder::appendSyncTestLine(const GlobalEvent& event, const std::vector<quint64>& boardTimesNs,
                                            bool everyBoard, std::string& out) const
{
    // This is room for the event number and its tab, then one number and up to five tabs per
    // board.
    char* at = reserveRoom(out, kNumberRoom + 3 + static_cast<std::size_t>(boards.size()) * (kNumberRoom + 5));
    at = putUnsigned(at, event.eventNumber);
    *at++ = '\t';
    for (const Board& board : boards) {
        const std::size_t b = static_cast<std::size_t>(board.index);
        // A board beyond the given times is written as time 0.
        const quint64 timeNs = b < boardTimesNs.size() ? boardTimesNs[b] : 0;
        const bool present = b < event.boardPresent.size() && event.boardPresent[b];
        // Example with two boards, event 7, board 0 at 123 and board 1 absent. The full-matching
        // form writes "7\t123\t\t\t0\t\t\t". The other form writes "7\t123\t\t\t\t\t" followed by
        // five more tabs.
        if (everyBoard) {
            at = putTabs(putUnsigned(at, timeNs), 3);
        } else {
            if (present)
                at = putUnsigned(at, timeNs);
            at = putTabs(at, 5);
        }
    }
    commit(out, putLineEnd(at));
}
