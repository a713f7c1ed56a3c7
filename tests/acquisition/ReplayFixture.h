// Raw data files for the replay tests: recorded from simulated boards of every stand-in family
// (header, then the board's raw stream), or put together byte by byte.
#pragma once

#include "acquisition/RawFileHeader.h"
#include "acquisition/StartOfRunRecord.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraData.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

namespace replaytest {

using nodra::data::Generation;

struct Recording
{
    QByteArray stream;      // the raw data as the board sent them
    RawFileHeader header;
};

inline RawFileHeader headerFor(quint32 family, int channels, int adcBits, quint32 serial = 4711)
{
    RawFileHeader header;
    header.familyNumber = family;
    header.serialNumber = serial;
    header.adcBits = static_cast<quint32>(adcBits);
    header.samplePeriodPs = 4000;
    header.preTriggerSamples = 10;
    header.channels.resize(channels);
    for (RawFileHeader::Channel& channel : header.channels) {
        channel.nanoVoltsPerCount = 122070;
        channel.gainMillionths = 1000000;
    }
    return header;
}

// Software triggers at known instants of the simulated clock, then the raw stream up to the end
// of the run. `ticks` spaces the triggers (in ns).
inline Recording record(Generation generation, const char* family, quint32 familyNumber, int channels,
                        quint64 enabled, int recordLength, int adcBits, int events, bool packed300 = false,
                        quint64 spacingNs = 1000)
{
    nodra::data::SimClock::useManual(1000000000ULL);
    nodra::data::RunConfig config;
    config.generation = generation;
    config.family = family;
    config.channels = channels;
    config.enabledMask = enabled;
    config.recordLength = static_cast<uint32_t>(recordLength);
    config.preTrigger = static_cast<uint32_t>(recordLength / 4);
    config.adcBits = adcBits;
    config.triggerSources = nodra::data::TriggerSoftware;
    config.startSources = generation == Generation::First ? nodra::data::StartOnArm : nodra::data::StartOnCommand;
    config.clockTickNs = generation == Generation::Second ? 8.0 : 16.0;
    config.memoryEvents = 65536;
    config.packed300 = packed300;
    nodra::data::Board board;
    board.configure(config);
    board.arm();
    board.start();
    for (int i = 0; i < events; ++i) {
        nodra::data::SimClock::advance(spacingNs);
        board.softwareTrigger();
    }
    board.disarm();
    const int endCode = generation == Generation::Second ? NODRA_STOP : NODRA_TIMEOUT;
    std::vector<uint8_t> buffer(config.maxRawBlockBytes);
    Recording recording;
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t size = 0;
        const int result = board.readRaw(20, buffer.data(), &size);
        if (result == endCode || result != NODRA_OK)
            break;
        recording.stream.append(reinterpret_cast<const char*>(buffer.data()), static_cast<int>(size));
    }
    nodra::data::SimClock::useRealTime();
    recording.header = headerFor(familyNumber, channels, adcBits);
    return recording;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline void put32(QByteArray& bytes, quint32 value)
{
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, 4);
}

inline void put64be(QByteArray& bytes, quint64 value)
{
    char big[8];
    qToBigEndian(value, big);
    bytes.append(big, 8);
}

// A first-generation event: header words w0 (mark and size filled in) to w3 and the data words.
inline QByteArray firstEvent(quint32 w1, quint32 w2, quint32 w3, const QByteArray& data)
{
    QByteArray event;
    put32(event, 0xA0000000u | static_cast<quint32>(4 + data.size() / 4));
    put32(event, w1);
    put32(event, w2);
    put32(event, w3);
    return event + data;
}

// A first-generation "304" file of 10 events whose event `bad` carries a flag a "304" cannot replay.
// Event i is stamped (i + 1) x 100000 ticks of 20 ns: (i + 1) x 2 ms.
inline QByteArray firstGenerationFile(quint32 serial, int bad = -1)
{
    QByteArray data = headerFor(304, 2, 16, serial).toBytes();
    for (int i = 0; i < 10; ++i)
        data += firstEvent(0x3u | (i == bad ? 1u << 24 : 0u), quint32(i), quint32(100000 * (i + 1)), QByteArray(16, '\1'));
    return data;
}

} // namespace replaytest
