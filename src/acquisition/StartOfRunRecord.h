// The start-of-run record of a second-generation board: four 64-bit words in the board's
// big-endian order that open the first raw block of a run and follow the header of every raw
// file of that run. Word 0 is the marker; words 1 to 3 carry the event size, decimation and
// enabled-channel mask as the board reports them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

class QIODevice;

class StartOfRunRecord
{
public:
    static constexpr int kSize = 32;
    static constexpr quint64 kMarker = 0x3000000300000004ULL;

    std::array<quint64, 4> words{}; // s0 .. s3 as big-endian numbers

    bool operator==(const StartOfRunRecord& other) const { return words == other.words; }

    static bool isMarker(quint64 word) { return word == kMarker; }
    bool isValid() const { return isMarker(words[0]); }
    // True when the raw block of `size` bytes begins with a whole record.
    static bool opensBlock(const char* block, qint64 size);

    // s1 bits 0-24 x 4.
    int recordLengthSamples() const;
    // s1 bits 27-30: log2 of the decimation factor.
    int decimationLog2() const;
    int decimation() const { return 1 << decimationLog2(); }
    // Low 32 bits of s3 over low 32 bits of s2.
    quint64 channelMask() const;

    // A record as a board would report it (unreported bits zero).
    static StartOfRunRecord compose(int recordLengthSamples, int decimationLog2, quint64 channelMask);

    // The 32 bytes as they stand in the raw stream.
    QByteArray toBytes() const;
    // Reads the record from the first 32 bytes of `data`. Fails, leaving `record` unchanged, when
    // fewer bytes are given or word 0 is not the marker.
    static bool parse(const char* data, qint64 size, StartOfRunRecord& record, QString* error = nullptr);
    // Reads the record at the device's current position.
    static bool read(QIODevice& device, StartOfRunRecord& record, QString* error = nullptr);
};
