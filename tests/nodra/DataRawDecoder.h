// Test-side reader of raw blocks, written from the replay rules alone: it turns a raw stream of
// either board generation back into events (time stamp, trigger id, event size, channel mask
// and per-channel samples), so the simulated boards' raw output can be checked against their
// decoded reads.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct RawEvent {
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    uint32_t eventSize = 0;
    uint64_t channelMask = 0;
    std::vector<std::vector<uint16_t>> samples; // per channel; empty when the channel is absent
};

struct RawStream {
    bool ok = true;
    QString error;
    bool hasStartRecord = false;
    uint64_t startRecord[4] = {};
    bool endsWithEndRecord = false;
    std::vector<RawEvent> events;

    int recordLengthFromStart() const { return static_cast<int>((startRecord[1] & 0x1FFFFFF) * 4); }
    int decimationFromStart() const { return 1 << ((startRecord[1] >> 27) & 0xF); }
    uint64_t maskFromStart() const { return (startRecord[2] & 0xFFFFFFFFULL) | (startRecord[3] << 32); }
};

// Second generation: big-endian 64-bit words, start-of-run record, events, end-of-run record.
RawStream decodeSecondGeneration(const QByteArray& stream, int channelCount, int samplesPerChannel);
// First generation, continuous replay: little-endian 32-bit words; `family` is the decimal family
// number ("320", "331", ...).
RawStream decodeFirstGeneration(const QByteArray& stream, const QString& family, int channelCount,
                                int samplesPerChannel);
