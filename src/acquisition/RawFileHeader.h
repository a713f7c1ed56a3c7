// The header that opens every raw data file (.obin) and each of its continuation files: the
// board's family, serial number, ADC resolution, sample period, trigger sources, pre-trigger and
// one record per channel, little-endian and packed (26 + 16 x channels bytes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

class QIODevice;

class RawFileHeader
{
public:
    static constexpr int kFixedSize = 26;
    static constexpr int kChannelRecordSize = 16;
    // A board has at most 64 channels; a header naming more is not one this program wrote.
    static constexpr int kMaxChannels = 64;

    struct Channel
    {
        qint32 baselineCounts = 0;    // ADC counts
        qint32 nanoVoltsPerCount = 0; // nV per ADC count
        qint32 gainMillionths = 0;    // gain x 1e6
        qint32 threshold = 0;         // ADC counts
        bool operator==(const Channel& other) const;
    };

    quint32 familyNumber = 0;
    quint32 serialNumber = 0;
    quint32 adcBits = 0;
    quint32 samplePeriodPs = 0;
    quint32 triggerSourceMask = 0;
    quint32 preTriggerSamples = 0;
    QVector<Channel> channels; // channel count = size (at most kMaxChannels are written)

    bool operator==(const RawFileHeader& other) const;

    static int byteSize(int channelCount) { return kFixedSize + kChannelRecordSize * channelCount; }
    int byteSize() const;

    // The exact bytes of the header as they open the file.
    QByteArray toBytes() const;

    // Reads a header from the start of `data`. On failure `header` is left unchanged and
    // `error` (when given) says why. `consumed` receives the header's byte size.
    static bool parse(const char* data, qint64 size, RawFileHeader& header, QString* error = nullptr,
                      int* consumed = nullptr);
    // Reads a header from the device's current position; the position ends right after it.
    static bool read(QIODevice& device, RawFileHeader& header, QString* error = nullptr);

    // Header values from the board's own values.
    // The digits (and any ".") of the family code as an unsigned decimal number; 0 when not one.
    static quint32 familyNumberFromCode(const QString& familyCode);
    // The serial number text as an unsigned decimal number; 0 when not one.
    static quint32 serialNumberFromText(const QString& serialText);
    static quint32 picosecondsFromSeconds(double seconds);
    // 2^adcBits x offset percent / 100, truncated.
    static qint32 baselineCounts(int adcBits, double dcOffsetPercent);
    static qint32 nanoVoltsFromVolts(double voltsPerCount);
    static qint32 millionthsFromGain(double gain);
    static qint32 thresholdCounts(double threshold);
};
