// ReplayEventDecoder: turns the events of a raw data file back into a board's EventBuffer
// records, as the live reader would have delivered them: header fields, channel mask, sample
// counts and samples. First-generation events are little-endian 32-bit words in the sample layout
// of the board's family; second-generation events are big-endian 64-bit words. Every event is
// checked before it is decoded, and no sample is read outside the event or written outside the
// slot's arrays.
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

class EventBuffer;
class RawFileBlockReader;

class ReplayEventDecoder
{
public:
    static constexpr int kFirstHeaderBytes = 16;
    static constexpr int kSecondHeaderBytes = 24;
    static constexpr quint32 kFirstEventMark = 0xA;

    // How the samples of a first-generation family lie in an event.
    enum class FamilyLayout {
        Groups12,       // "320": groups of 8 channels, 24 twelve-bit values per nine words
        Words16Bits14,  // "310", "305": 16-bit words, 14-bit samples
        Words10,        // "331": up to three 10-bit samples per 32-bit word
        Words16,        // "304", "360", "362", "361"
        Bytes8,         // "301", "311"
        Packable12,     // "300", "370": 16-bit words, or five 12-bit samples per 64-bit word
        Interleaved10,  // "341": four interleaved streams of 10-bit words per channel
        Unknown,        // no decoder: header fields only
    };

    enum class Outcome {
        Decoded,
        DataEnded,        // end of the file, or the end-of-run record
        Undecodable,      // the event was passed over by its size (its samples cannot be decoded,
                          // or it holds channels the slot has no arrays for)
        UndecodableLast,  // the event's size cannot be trusted: nothing after it can be read
        Truncated,        // the file ends inside the event
    };

    struct Board
    {
        int deviceKind = 0;         // 1 first generation, 0 second
        QString family;             // decimal family number ("320", "331", ...)
        int channelCount = 0;
        int recordLengthSamples = 0;
    };

    explicit ReplayEventDecoder(const Board& board);

    // Reads the event at the file's position into slot and moves past it. With `continuous`, the
    // first generation's 31-bit time tags are counted on across their roll-overs.
    Outcome readEvent(RawFileBlockReader& file, EventBuffer& slot, bool continuous);
    // Byte size of the event last read (decoded or passed over).
    qint64 lastEventBytes() const { return eventBytes; }
    // Starts the roll-over count again.
    void resetRollOver();

    static FamilyLayout layoutOf(const QString& family);
    // Whether the family's decoder takes events with the packed-sample flag (w1 bit 24).
    static bool replaysPackedFlag(const QString& family);
    // The channel mask of a first-generation event ("320": each group bit stands for 8 channels).
    static quint64 firstGenerationMask(const QString& family, quint32 w1, quint32 w2);
    // Samples per channel that a first-generation event of payloadWords data words (header
    // excluded) holds under the family's layout; `payload` points at them (read only for "331").
    static qint64 firstGenerationSamples(const QString& family, quint32 w1, quint64 mask, qint64 payloadWords,
                                         const uchar* payload);
    // Samples per channel of a second-generation event of sizeWords 64-bit words.
    static qint64 secondGenerationSamples(quint32 sizeWords, quint64 mask);

    // Nine 32-bit words, as one 288-bit little-endian number, into 24 twelve-bit values.
    static void unpackPacked12BitWords(const quint32 words[9], quint16 out[24]);

private:
    Outcome readFirstGeneration(RawFileBlockReader& file, EventBuffer& slot, bool continuous);
    Outcome readSecondGeneration(RawFileBlockReader& file, EventBuffer& slot);
    // Counts set up for the mask's channels below the channel count; every other channel absent.
    // Returns the count (the record length bounded by the slot's arrays).
    quint32 setUpChannels(EventBuffer& slot, quint64 mask) const;
    void decodeFirstGenerationSamples(const uchar* data, const uchar* end, quint32 w1, quint64 mask,
                                      quint32 count, EventBuffer& slot);
    void decodeGroups(const uchar* data, const uchar* end, quint32 w1, EventBuffer& slot);
    void decodeInterleaved10(const uchar* data, const uchar* end, quint64 mask, quint32 count, EventBuffer& slot) const;
    void decodeSecondGenerationSamples(const uchar* data, const uchar* end, quint64 mask, quint32 perChannel,
                                       quint32 count, EventBuffer& slot) const;

    Board board;
    FamilyLayout layout;
    quint64 boardChannels;  // mask of the channels below the channel count
    qint64 eventBytes = 0;
    quint64 rollOvers = 0;
    quint32 previousTag = 0;
    // Scratch of the "320" decoder: one block of nine words and its 24 values.
    std::array<quint32, 9> packedWords{};
    std::array<quint16, 24> unpackedSamples{};
};
