// The end-of-run record with which a second-generation board closes its raw data stream: three
// big-endian 64-bit words at the end of the last raw block, the first being the marker (the
// other two are not examined).
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

class EndOfRunRecord
{
public:
    static constexpr int kSize = 24;
    static constexpr quint64 kMarker = 0x3200000200000003ULL;

    std::array<quint64, 3> words{kMarker, 0, 0};

    bool operator==(const EndOfRunRecord& other) const { return words == other.words; }

    static bool isMarker(quint64 word) { return word == kMarker; }
    // True when the raw block of `size` bytes ends with the record (its marker at size - 24).
    static bool endsBlock(const char* block, qint64 size);

    QByteArray toBytes() const;
    // Reads the record from the first 24 bytes of `data`; fails when fewer bytes are given or
    // word 0 is not the marker, leaving `record` unchanged.
    static bool parse(const char* data, qint64 size, EndOfRunRecord& record);
};
