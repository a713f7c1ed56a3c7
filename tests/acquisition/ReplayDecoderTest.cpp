// Replay decoding: raw files recorded from simulated boards of every stand-in family decode as the
// reference reader of raw streams reads them; byte fixtures of every first-generation layout
// (families the stand-in lacks too); the 12-bit unpacking; both time-tag roll-overs; events that
// cannot be decoded; and the checks that refuse a file before anything is allocated from it.
#include "../nodra/DataRawDecoder.h"
#include "ReplayFixture.h"
#include "TestRunner.h"

#include "acquisition/RawFileBlockReader.h"
#include "acquisition/ReplayEventDecoder.h"
#include "acquisition/ReplayFileInfo.h"
#include "device/EventBuffer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace replaytest;
using Outcome = ReplayEventDecoder::Outcome;

// Registers the generation enum as a Qt metatype so that QTest::addColumn<Generation> and QFETCH
// can carry it through the data rows of standInFilesDecodeLikeTheReference.
Q_DECLARE_METATYPE(nodra::data::Generation)

namespace {

// Copies a channel's samples from wherever the event's reference points, sampleCounts of them, so
// a window the decoder moved is read as it was moved; a null reference, which marks an absent
// channel, gives an empty vector, which is why the fixtures write an absent channel as S{}.
QVector<quint16> samplesOf(const EventBuffer& event, int channel)
{
    QVector<quint16> samples;
    const quint16* data = event.samples[static_cast<std::size_t>(channel)];
    for (quint32 k = 0; data && k < event.sampleCounts[static_cast<std::size_t>(channel)]; ++k)
        samples << data[k];
    return samples;
}

// The file holding header and data; the decoder set up as a replayed board of it would be.
struct Replay
{
    // Removed with the Replay, so each test's run.obin is gone once its Replay leaves scope.
    QTemporaryDir folder;
    QString path;
    RawFileBlockReader file;
    // Built in open() because its Board description comes from the header: kind, family number as
    // text, channel count and record length.
    std::unique_ptr<ReplayEventDecoder> decoder;
    // The one event buffer that every readEvent call fills in turn; it is reused, so each read
    // overwrites the previous event.
    std::unique_ptr<EventBuffer> slot;

    // Writes the header bytes followed by data to run.obin, opens it and places the reader at the
    // first event; returns false on a failed write or open, leaving decoder and slot unset, so
    // callers must check the result before using them.
    bool open(const RawFileHeader& header, const QByteArray& data, int recordLength, int kind)
    {
        path = folder.filePath(QStringLiteral("run.obin"));
        if (!writeFile(path, header.toBytes() + data) || !file.open(path))
            return false;
        // Kind 0 is the second generation, whose data begins with a start-of-run record; the seek
        // skips it as well as the header, so for kind 0 the data passed in must start with that
        // record.
        file.seek(header.byteSize() + (kind == 0 ? StartOfRunRecord::kSize : 0));
        decoder = std::make_unique<ReplayEventDecoder>(ReplayEventDecoder::Board{
            kind, QString::number(header.familyNumber), header.channels.size(), recordLength});
        // At least one sample per channel, so a record length of 0 still gets a buffer to write
        // into.
        slot = std::make_unique<EventBuffer>(header.channels.size(), quint64(qMax(recordLength, 1)));
        return true;
    }
};

// Two little-endian bytes per value in order; for example {0x4001} gives the bytes 0x01, 0x40.
QByteArray words16(const QVector<quint16>& values)
{
    QByteArray bytes;
    for (quint16 v : values) {
        char little[2];
        qToLittleEndian(v, little);
        bytes.append(little, 2);
    }
    return bytes;
}

// Packs up to three values into bits 0-9, 10-19 and 20-29, with n in bits 30-31; for example
// word10(2, 4, 5) is 0x80000000 | 4 | 0x1400 = 0x80001404. The values are not masked, so one above
// 1023 would spill into the next field.
quint32 word10(int n, int a, int b = 0, int c = 0)
{
    return (quint32(n) << 30) | quint32(a) | (quint32(b) << 10) | (quint32(c) << 20);
}

// Concatenates put32's encoding of each word in order.
QByteArray wordsOf(const QVector<quint32>& words)
{
    QByteArray bytes;
    for (quint32 w : words)
        put32(bytes, w);
    return bytes;
}

// Nine words whose bit stream holds the 24 twelve-bit values first, first + 1, ...
QByteArray groupBlock(int first)
{
    // Zeroed first because every value is ORed in, and a value split across two words ORs into
    // both.
    std::array<quint32, 9> words{};
    for (int k = 0; k < 24; ++k) {
        // Only the low 12 bits are kept, so a start near the top wraps: groupBlock(0xFF0) holds
        // 0xFF0 up to 0xFFF, then 0x000 to 0x007.
        const quint64 value = quint64(first + k) & 0xFFF;
        // 24 values of 12 bits fill exactly 288 bits, the nine 32-bit words.
        const int bit = 12 * k;
        words[std::size_t(bit / 32)] |= static_cast<quint32>(value << (bit % 32));
        // A value starting past bit 20 does not fit in the rest of its word: for k = 2 the start
        // is bit 24, the low 8 bits go to bits 24-31 of word 0 and value >> 8 to bits 0-3 of word
        // 1. The last value, k = 23, starts at bit 20 of word 8 and ends at its bit 31, so the
        // index never reaches 9.
        if (bit % 32 > 20)
            words[std::size_t(bit / 32 + 1)] |= static_cast<quint32>(value >> (32 - bit % 32));
    }
    return wordsOf(QVector<quint32>(words.begin(), words.end()));
}

} // namespace

class ReplayDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void standInFilesDecodeLikeTheReference_data()
    {
        QTest::addColumn<Generation>("generation");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("familyNumber");
        QTest::addColumn<int>("channels");
        QTest::addColumn<quint64>("enabled");
        QTest::addColumn<int>("recordLength");
        QTest::addColumn<int>("adcBits");
        QTest::addColumn<bool>("packed");

        const auto second = Generation::Second;
        const auto first = Generation::First;
        QTest::newRow("G320") << second << "G320" << 320 << 16 << quint64(0xB) << 128 << 14 << false;
        QTest::newRow("G325 channels 0, 33, 63") << second << "G325" << 325 << 64 << quint64(0x8000000200000001ULL)
                                                 << 64 << 14 << false;
        QTest::newRow("G310") << second << "G310" << 310 << 16 << quint64(0xFFFF) << 200 << 14 << false;
        QTest::newRow("G331") << second << "G331" << 331 << 16 << quint64(0x81) << 40 << 12 << false;
        QTest::newRow("XX320 groups 0 and 4") << first << "XX320" << 320 << 64 << quint64(0xFF000000FFULL) << 96
                                              << 12 << false;
        QTest::newRow("XX310") << first << "XX310" << 310 << 8 << quint64(0x81) << 100 << 14 << false;
        QTest::newRow("XX305") << first << "XX305" << 305 << 8 << quint64(0x3) << 64 << 14 << false;
        QTest::newRow("XX331 whole words") << first << "XX331" << 331 << 8 << quint64(0x5) << 99 << 10 << false;
        QTest::newRow("XX331 two left") << first << "XX331" << 331 << 8 << quint64(0x5) << 101 << 10 << false;
        QTest::newRow("XX331 one left") << first << "XX331" << 331 << 8 << quint64(0x80) << 100 << 10 << false;
        QTest::newRow("XX304") << first << "XX304" << 304 << 8 << quint64(0xF0) << 50 << 16 << false;
        QTest::newRow("XX300") << first << "XX300" << 300 << 8 << quint64(0x6) << 76 << 12 << false;
        QTest::newRow("XX300 packed") << first << "XX300" << 300 << 8 << quint64(0x6) << 75 << 12 << true;
    }

    // Records kEvents events from a simulated board, decodes the stream with the reference
    // decoder, then replays the same bytes and compares each event's timestamp, trigger id, mask
    // and samples of every channel, absent ones included.
    void standInFilesDecodeLikeTheReference()
    {
        QFETCH(Generation, generation);
        QFETCH(QString, family);
        QFETCH(int, familyNumber);
        QFETCH(int, channels);
        QFETCH(quint64, enabled);
        QFETCH(int, recordLength);
        QFETCH(int, adcBits);
        QFETCH(bool, packed);

        constexpr int kEvents = 9;
        const Recording recording = record(generation, family.toLatin1().constData(), quint32(familyNumber), channels,
                                           enabled, recordLength, adcBits, kEvents, packed);
        // An empty recording would make every later comparison hold trivially, so it fails here
        // first.
        QVERIFY(!recording.stream.isEmpty());
        const bool second = generation == Generation::Second;
        const RawStream reference = second ? decodeSecondGeneration(recording.stream, channels, recordLength)
                                           : decodeFirstGeneration(recording.stream, QString::number(familyNumber),
                                                                   channels, recordLength);
        QVERIFY2(reference.ok, qPrintable(reference.error));
        // Nine reference events prove the reference itself saw the whole recording before it is
        // trusted as the expectation.
        QCOMPARE(int(reference.events.size()), kEvents);

        Replay replay;
        // Kind 0 for the second generation makes open() skip the start-of-run record as well as
        // the header.
        QVERIFY(replay.open(recording.header, recording.stream, recordLength, second ? 0 : 1));
        ReplayFileInfo info;
        QString reason;
        // The file summary must agree with what was recorded: the generation, the record length
        // and the count of events.
        QVERIFY2(ReplayFileInfo::inspect(replay.path, info, reason), qPrintable(reason));
        QCOMPARE(info.deviceKind, second ? 0 : 1);
        QCOMPARE(info.recordLengthSamples, recordLength);
        QCOMPARE(info.eventCount, qint64(kEvents));

        for (const RawEvent& expected : reference.events) {
            // The third argument selects continuous time-tag handling; every event must decode in
            // the same order the reference gave.
            QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, true), Outcome::Decoded);
            QCOMPARE(replay.slot->timestamp, quint64(expected.timestamp));
            QCOMPARE(replay.slot->triggerId, expected.triggerId);
            QCOMPARE(replay.slot->channelMask, quint64(expected.channelMask));
            for (int c = 0; c < channels; ++c) {
                const std::vector<uint16_t>& samples = expected.samples[std::size_t(c)];
                QCOMPARE(samplesOf(*replay.slot, c), QVector<quint16>(samples.begin(), samples.end()));
            }
        }
        // After the last event the reader must report the clean end, not Truncated or Undecodable.
        QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, true), Outcome::DataEnded);
    }

    // One event of a first-generation family, as bytes: the samples per channel it gives.
    void firstGenerationLayouts_data()
    {
        // w1 and w2 are the first two arguments of firstEvent; in the rows, w1 carries the channel
        // mask, and w2's top byte carries the channels from 8 upward for family 305.
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("recordLength");
        QTest::addColumn<quint32>("w1");
        QTest::addColumn<quint32>("w2");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QVector<quint16>>>("samples");  // per channel; empty: absent

        using S = QVector<quint16>;
        // Mask 0x2 leaves channel 0 absent; channel 1 keeps the low 14 bits, so 0xFFFF becomes
        // 0x3FFF and 0x4001 becomes 0x0001; the fourth word lies beyond the record length of 3 and
        // is not read.
        QTest::newRow("310 keeps 14 bits") << 310 << 2 << 3 << 0x2u << 0u << words16({0xFFFF, 0x4001, 7, 0})
                                           << QList<S>{S{}, S{0x3FFF, 0x0001, 7}};
        // Six samples per channel with channel 0 first; each keeps its low 14 bits, for example
        // 0xE006 becomes 0x2006 and 0x8005 becomes 0x0005.
        QTest::newRow("310 keeps 14 bits four at a time, then one by one")
            << 310 << 2 << 6 << 0x3u << 0u
            << words16({0xC001, 0x8002, 0x4003, 0xFFFF, 0x0005, 0xE006, 0x7FFF, 0x1, 0xC002, 0x3, 0x4, 0x8005})
            << QList<S>{S{0x0001, 0x0002, 0x0003, 0x3FFF, 0x0005, 0x2006}, S{0x3FFF, 0x1, 0x0002, 0x3, 0x4, 0x0005}};
        // 0x2 << 24 sets bit 25 of w2, the second bit of its top byte, which the expected samples
        // show is channel 9 of ten.
        QTest::newRow("305 channel 9 from the high mask bits") << 305 << 10 << 2 << 0x0u << (0x2u << 24)
                                                               << words16({5, 6}) << QList<S>{S{}, S{}, S{}, S{}, S{}, S{}, S{}, S{}, S{}, S{5, 6}};
        // These families keep all 16 bits: 0xFFFF and 0x8000 come through unmasked.
        QTest::newRow("360 full 16 bits") << 360 << 1 << 2 << 0x1u << 0u << words16({0xFFFF, 0x8000})
                                          << QList<S>{S{0xFFFF, 0x8000}};
        QTest::newRow("362") << 362 << 1 << 2 << 0x1u << 0u << words16({1, 2}) << QList<S>{S{1, 2}};
        QTest::newRow("361") << 361 << 1 << 2 << 0x1u << 0u << words16({3, 4}) << QList<S>{S{3, 4}};
        QTest::newRow("304") << 304 << 1 << 2 << 0x1u << 0u << words16({0xABCD, 9}) << QList<S>{S{0xABCD, 9}};
        // One sample per byte, read unsigned: 0xFF gives 255, not -1.
        QTest::newRow("301 byte 0xFF is 255") << 301 << 2 << 2 << 0x3u << 0u << QByteArray("\xFF\x01\x02\x03", 4)
                                              << QList<S>{S{255, 1}, S{2, 3}};
        QTest::newRow("311") << 311 << 1 << 4 << 0x1u << 0u << QByteArray("\x10\x20\x30\x40", 4)
                             << QList<S>{S{0x10, 0x20, 0x30, 0x40}};
        // Channel 0 takes 1, 2, 3 from the first word and 4, 5 from the two-sample word, which
        // ends it; its sixth sample stays 0 because the test zeroes the arrays before the read.
        // Channel 1 then takes 7, 8, 9 and 10.
        QTest::newRow("331 last word of two ends the channel")
            << 331 << 2 << 6 << 0x3u << 0u << wordsOf({word10(3, 1, 2, 3), word10(2, 4, 5), word10(3, 7, 8, 9), word10(1, 10)})
            << QList<S>{S{1, 2, 3, 4, 5, 0}, S{7, 8, 9, 10, 0, 0}};
        // A word with 0 in its top bits adds nothing, so its 99 never appears.
        QTest::newRow("331 word without samples is skipped")
            << 331 << 1 << 4 << 0x1u << 0u << wordsOf({word10(3, 1, 2, 3), word10(0, 99), word10(1, 4)})
            << QList<S>{S{1, 2, 3, 4}};
        // Without bit 25 in w1, family 300 reads plain 16-bit words as 304 does.
        QTest::newRow("300 unpacked as 304") << 300 << 1 << 2 << 0x1u << 0u << words16({0x0FFF, 1})
                                             << QList<S>{S{0x0FFF, 1}};
        // With bit 25 set, samples 1 and 2 are bits 0-11 and 12-23 of the first word; the third
        // joins its bits 24-29 (0x3F) with bits 0-5 of the second word (3), giving 0x3F | 0xC0 =
        // 0xFF; 4 and 5 follow at bits 6-17 and 18-29.
        QTest::newRow("300 five 12-bit samples per word, the second from bits 12-23")
            << 300 << 1 << 5 << (0x1u | (1u << 25)) << 0u
            << wordsOf({0x00002001u | (0x3Fu << 24), 0x3u | (0x4u << 6) | (0x5u << 18)})
            << QList<S>{S{1, 2, 0x3F | (0x3 << 6), 4, 5}};
        // The second word is zero, so samples 3 to 5 come out 0.
        QTest::newRow("370 packed like 300") << 370 << 1 << 5 << (0x1u | (1u << 25)) << 0u
                                             << wordsOf({0x00002001u, 0x0u}) << QList<S>{S{1, 2, 0, 0, 0}};
        // One block of 24 values serves eight channels with three samples each, as consecutive
        // triples.
        QTest::newRow("320 values 0 to 23: channel 0 gets 0, 1, 2, channel 7 gets 21, 22, 23")
            << 320 << 8 << 3 << 0x1u << 0u << groupBlock(0)
            << QList<S>{S{0, 1, 2}, S{3, 4, 5}, S{6, 7, 8}, S{9, 10, 11}, S{12, 13, 14}, S{15, 16, 17}, S{18, 19, 20},
                        S{21, 22, 23}};
        // All four streams land in channel 0, interleaved as 5, 7, 6, 8; the other enabled
        // channels keep the zeros written before the read.
        QTest::newRow("341 four streams into channel 0")
            << 341 << 4 << 4 << 0xFu << 0u
            << wordsOf({word10(2, 1, 2), word10(2, 3, 4), word10(2, 5, 6), word10(2, 7, 8)})
            << QList<S>{S{5, 7, 6, 8}, S{0, 0, 0, 0}, S{0, 0, 0, 0}, S{0, 0, 0, 0}};
    }

    void firstGenerationLayouts()
    {
        QFETCH(int, family);
        QFETCH(int, channels);
        QFETCH(int, recordLength);
        QFETCH(quint32, w1);
        QFETCH(quint32, w2);
        QFETCH(QByteArray, data);
        QFETCH(QList<QVector<quint16>>, samples);

        // Appends zero bytes up to whole 32-bit words; data that already fills whole words passes
        // unchanged.
        QByteArray padded = data;
        while (padded.size() % 4)
            padded.append('\0');
        Replay replay;
        QVERIFY(replay.open(headerFor(quint32(family), channels, 16), firstEvent(w1, w2, 5, padded), recordLength, 1));
        // Zeroed so that positions a layout leaves unwritten compare as 0, as the 331 and 341 rows
        // expect.
        for (int c = 0; c < channels; ++c)
            std::fill_n(replay.slot->ChannelArray(c), recordLength, quint16(0));
        QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, true), Outcome::Decoded);
        for (int c = 0; c < channels; ++c)
            QCOMPARE(samplesOf(*replay.slot, c), samples.value(c));
        // Each fixture holds exactly one event, so a second read must find the clean end.
        QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, true), Outcome::DataEnded);
    }

    // Calls the unpacker directly on a block whose values wrap from 0xFFF to 0 at index 16, so a
    // carry between words or a missing 12-bit mask would show.
    void unpacksTwelveBitStream()
    {
        const QByteArray block = groupBlock(0xFF0);
        quint32 words[9];
        for (int i = 0; i < 9; ++i)
            words[i] = qFromLittleEndian<quint32>(block.constData() + 4 * i);
        quint16 values[24];
        ReplayEventDecoder::unpackPacked12BitWords(words, values);
        for (int k = 0; k < 24; ++k)
            QCOMPARE(int(values[k]), (0xFF0 + k) & 0xFFF);
    }

    void timeTagRollOver_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<quint32>("secondTag");
        QTest::addColumn<quint64>("secondTimestamp");
        // In continuous mode a tag smaller than the last adds 0x7FFFFFFF: 0x7FFFFFF0 followed by 5
        // gives 5 + 0x7FFFFFFF.
        QTest::newRow("continuous: a smaller tag adds 0x7FFFFFFF") << true << 5u << quint64(5) + 0x7FFFFFFF;
        // After a tag of 0, a tag with bit 31 set also counts as a roll-over: 0x80000007 gives 7 +
        // 0x7FFFFFFF, without bit 31.
        QTest::newRow("continuous: bit 31 after a tag of 0 adds 0x7FFFFFFF")
            << true << 0x80000007u << quint64(7) + 0x7FFFFFFF;
        // Event by event, no roll-over is added and the timestamp is the tag itself.
        QTest::newRow("event by event: the tag as it stands") << false << 5u << quint64(5);
    }

    void timeTagRollOver()
    {
        QFETCH(bool, continuous);
        QFETCH(quint32, secondTag);
        QFETCH(quint64, secondTimestamp);
        // A roll-over after a tag just below the top, or after a tag of 0 with bit 31 set.
        const quint32 firstTag = secondTag & 0x80000000u ? 0u : 0x7FFFFFF0u;
        const QByteArray samples = words16({1, 2});
        Replay replay;
        // Two events of family 304, one channel of two samples each, differing only in their
        // trigger argument and tag.
        QVERIFY(replay.open(headerFor(304, 1, 16),
                            firstEvent(1, 0, firstTag, samples) + firstEvent(1, 1, secondTag, samples), 2, 1));
        // The first read sets the tag that the second is compared with.
        QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, continuous), Outcome::Decoded);
        QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, continuous), Outcome::Decoded);
        QCOMPARE(replay.slot->timestamp, secondTimestamp);
    }

    // Events that cannot be decoded: passed over by their size when it is sound, else the end; a
    // file that ends inside an event (its header or its samples) is told from its clean end.
    void eventsThatCannotBeDecoded_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<int>("outcome");
        const QByteArray samples = words16({1, 2});
        // An Undecodable outcome is stepped over by its size, so these rows are followed by a good
        // event.
        QTest::newRow("packed-sample flag of a family that has none")
            << firstEvent(1u | (1u << 24), 0, 0, samples) << int(Outcome::Undecodable);
        // Mask 0x80 names channel 7, but the header describes a board of two channels.
        QTest::newRow("no channel of the board") << firstEvent(0x80, 0, 0, samples) << int(Outcome::Undecodable);
        QByteArray unmarked = firstEvent(1, 0, 0, samples);
        unmarked[3] = 0x50;
        // Without its mark the event's size cannot be trusted, so the read gives up on the rest of
        // the file.
        QTest::newRow("no event mark") << unmarked << int(Outcome::UndecodableLast);
        QByteArray tiny = firstEvent(1, 0, 0, samples);
        tiny[0] = 2;
        // A size field of 2 is smaller than the event's header, so nothing can be stepped over.
        QTest::newRow("smaller than its header") << tiny << int(Outcome::UndecodableLast);
        QByteArray long_ = firstEvent(1, 0, 0, samples);
        long_[0] = 0x40;
        // A size field of 0x40 claims more bytes than the file holds, which reads as a file cut
        // short, not as a bad event.
        QTest::newRow("runs past the end of the file") << long_ << int(Outcome::Truncated);
        QTest::newRow("the file ends inside its samples") << firstEvent(1, 0, 0, samples).chopped(2)
                                                          << int(Outcome::Truncated);
        QTest::newRow("the file ends inside its header") << firstEvent(1, 0, 0, samples).left(10)
                                                         << int(Outcome::Truncated);
        // No bytes after the header at all is the clean end.
        QTest::newRow("the file ends before it") << QByteArray() << int(Outcome::DataEnded);
    }

    void eventsThatCannotBeDecoded()
    {
        QFETCH(QByteArray, bad);
        QFETCH(int, outcome);
        Replay replay;
        // Only an event passed over has an event after it; the others end the file.
        const QByteArray after = outcome == int(Outcome::Undecodable) ? firstEvent(1, 0, 9, words16({3, 4})) : QByteArray();
        // A header of family 310 with two channels, matching the fixtures of the rows.
        QVERIFY(replay.open(headerFor(310, 2, 14), bad + after, 2, 1));
        // Counts start at zero so that a slot which received nothing reads back empty.
        replay.slot->sampleCounts.assign(2, 0);
        QCOMPARE(int(replay.decoder->readEvent(replay.file, *replay.slot, true)), outcome);
        // After passing over the bad event, the event behind it must decode whole: channel 0 holds
        // 3 and 4.
        if (outcome == int(Outcome::Undecodable)) {
            QCOMPARE(replay.decoder->readEvent(replay.file, *replay.slot, true), Outcome::Decoded);
            QCOMPARE(samplesOf(*replay.slot, 0), (QVector<quint16>{3, 4}));
        }
    }

    // Files that no replay can use are refused before anything is taken from their values.
    void refusedFiles_data()
    {
        // The reason column is a fragment that the refusal's text must contain, not the whole
        // message.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");

        const QByteArray header = headerFor(304, 2, 14).toBytes();
        const QByteArray event = firstEvent(0x3, 0, 0, words16({1, 2, 3, 4}));
        QTest::newRow("text file") << QByteArray("just some text that is no raw data\n") << "header";
        QTest::newRow("short header") << header.left(20) << "header is incomplete";
        // Bytes 24 and 25 are overwritten so that the header claims 65 channels, one past what a
        // 64-bit mask can name.
        QByteArray many = header;
        many[24] = 65;
        many[25] = 0;
        QTest::newRow("65 channels") << many + QByteArray(1040, '\0') + event << "65 channels";
        QTest::newRow("channel records cut short") << header.left(40) << "header is incomplete";
        QTest::newRow("no event") << header << "first event is missing";
        QTest::newRow("neither marker") << header + QByteArray(16, '\x11') << "neither";
        QByteArray zero = event;
        zero[0] = 0;
        // A size of 0 is refused outright, since stepping by it would never advance.
        QTest::newRow("first event of size 0") << header + zero << "size of 0 bytes";
        QByteArray small = event;
        small[0] = 3;
        // A size field of 3 makes the refusal name 12 bytes, smaller than an event's header.
        QTest::newRow("first event smaller than its header") << header + small << "size of 12 bytes";
        QTest::newRow("first event cut short") << header + event.left(event.size() - 4) << "past the end";
        QTest::newRow("empty mask") << header + firstEvent(0, 0, 0, words16({1, 2})) << "no channel";
        // Byte 11 is overwritten so that the header's ADC bits fall outside what any family uses.
        QByteArray bits = headerFor(304, 2, 14).toBytes();
        bits[11] = '\x7F';
        QTest::newRow("ADC bits") << bits + event << "ADC bits";

        const QByteArray second = headerFor(320, 4, 14).toBytes();
        // The start-of-run record asks for 64 samples, while the event built below carries only
        // 16.
        QByteArray run = second + StartOfRunRecord::compose(64, 0, 0x1).toBytes();
        QByteArray e;
        // A size of 7 words: three header words and four words of samples.
        put64be(e, 3 + 4);  // 4 words of samples: 16 samples of one channel
        put64be(e, 1);
        put64be(e, 0x1);
        e.append(QByteArray(32, '\0'));
        QTest::newRow("record length beyond the first event") << run + e << "exceeds the first event";
        // The event holds 16 samples of one channel; the run names four channels of 16 samples.
        QTest::newRow("record length beyond the first event for the run's channels")
            << second + StartOfRunRecord::compose(16, 0, 0xF).toBytes() + e << "exceeds the first event";
        QByteArray end;
        put64be(end, 0x3200000200000003ULL);
        // An end-of-run record directly after the start-of-run record: a run that ended with no
        // event, refused because nothing fixes its record length.
        QTest::newRow("second generation without events") << run + end + QByteArray(16, '\0') << "first event is missing";
        // Only 12 bytes of the start-of-run record remain, too few to parse.
        QTest::newRow("start-of-run record cut short") << second + StartOfRunRecord::compose(64, 0, 1).toBytes().left(12)
                                                       << "start-of-run record";
    }

    // Each file must be refused, and the reason given must contain the row's fragment.
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bad.obin"));
        QVERIFY(writeFile(path, bytes));
        ReplayFileInfo info;
        QString why;
        QVERIFY(!ReplayFileInfo::inspect(path, info, why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void groupMaskOfFirstGenerationFile()
    {
        // Groups 4 and 7 of an XX320: channels 32-39 and 56-63; two groups of 4 blocks.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("groups.obin"));
        const QByteArray data = groupBlock(0) + groupBlock(1) + groupBlock(2) + groupBlock(3) + groupBlock(4)
                                + groupBlock(5) + groupBlock(6) + groupBlock(7);
        // Mask 0x90 selects groups 4 and 7; the eight blocks are four for each group.
        QVERIFY(writeFile(path, headerFor(320, 64, 12).toBytes() + firstEvent(0x90, 0, 0, data)));
        ReplayFileInfo info;
        QString reason;
        QVERIFY2(ReplayFileInfo::inspect(path, info, reason), qPrintable(reason));
        // Each group spans eight channels: 4 × 8 = 32 to 39 and 7 × 8 = 56 to 63.
        QCOMPARE(info.channelMask, quint64(0xFF0000FF00000000ULL));
        // (payload words x 4 / 2 groups) / 12.
        QCOMPARE(info.recordLengthSamples, (72 * 4 / 2) / 12);
        // The file holds a single event, so the count is 1.
        QCOMPARE(info.eventCount, qint64(1));
    }
};

// Registers the class with the shared test runner; the moc include that follows supplies the
// Q_OBJECT code for this file.
OSTREL2_TEST_CLASS(ReplayDecoderTest)
#include "ReplayDecoderTest.moc"
