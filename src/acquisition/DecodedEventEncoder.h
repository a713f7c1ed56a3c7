// The bytes one decoded event takes in a decoded output file: text or binary (little-endian,
// packed), for the one-file-per-board layout or one channel's file, with or without the event
// header, samples as millivolts (32-bit floats) or as the board's raw 16-bit counts. The sample
// unit and the conversion values are fixed for the encoder's life, so one file never mixes them.
#pragma once

#include "ByteBuffer.h"
#include "device/EventBuffer.h"

#include <QVector>
#include <QtGlobal>

#include <vector>

class DecodedEventEncoder
{
public:
    enum class Unit { Millivolts, Counts };

    // What the conversion to millivolts and the header need of the board.
    struct Board
    {
        int channelCount = 0;
        QVector<qint32> baselineCounts; // per channel: the baseline in ADC counts
        QVector<double> voltsPerCount;  // per channel
        double samplePeriodNs = 0.0;    // decimation x the board's sample period
    };

    DecodedEventEncoder(const Board& board, bool text, bool header, Unit unit);

    // The one-file-per-board layout of an event, appended to out.
    void encodeBoardEvent(const EventBuffer& event, ByteBuffer& out) const;
    // The layout of channel c's own file, appended to out. In binary nothing is appended for a
    // channel without samples; in text such a channel gives a line end alone.
    void encodeChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const;

    // Samples of channel c the event holds, bounded by the array behind its waveform reference.
    static quint32 validSamples(const EventBuffer& event, int channel);

private:
    struct Conversion
    {
        double shiftedBaseline = 0.0; // 2^52 + the baseline in counts (see millivolts)
        double millivoltsPerCount = 0.0;
        double baselineCounts = 0.0;
        float millivolts(quint16 sample) const;
        // count samples as little-endian floats at `at`, each exactly as millivolts() gives it.
        void storeMillivolts(const quint16* samples, quint32 count, char* at) const;
    };

    const Conversion& conversion(int channel) const;
    int channelLimit(const EventBuffer& event) const;

    void textBoardEvent(const EventBuffer& event, ByteBuffer& out) const;
    void textChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const;
    void binaryBoardEvent(const EventBuffer& event, ByteBuffer& out) const;
    void binaryChannelEvent(const EventBuffer& event, int channel, ByteBuffer& out) const;
    void appendBinarySamples(const EventBuffer& event, int channel, quint32 count, ByteBuffer& out) const;
    void appendTextHeader(const EventBuffer& event, quint32 samples, bool fixedNotation, ByteBuffer& out) const;

    Board board;
    std::vector<Conversion> conversions; // per channel
    bool text;
    bool header;
    Unit unit;
};
