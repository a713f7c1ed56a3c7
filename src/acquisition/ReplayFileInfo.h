// ReplayFileInfo: what a raw data file tells about the board that recorded it, read and checked
// before the file is replayed: its header, the board generation, the channel mask, record length
// and decimation of the run, where the events begin and how many there are. A file is refused
// (with the reason) when nothing sound can be replayed from it, before anything is allocated
// from its values.
#pragma once

#include "RawFileHeader.h"

#include <QString>
#include <QtGlobal>

class RawFileBlockReader;

class ReplayFileInfo
{
public:
    // The largest ADC resolution a sample of 16 bits holds.
    static constexpr quint32 kMaxAdcBits = 16;

    RawFileHeader header;
    int deviceKind = 0;            // 1 first generation, 0 second generation
    quint64 channelMask = 0;
    int recordLengthSamples = 0;
    int decimation = 1;
    qint64 dataStart = 0;          // byte offset of the first event
    qint64 firstEventBytes = 0;
    qint64 eventCount = 0;         // file size over the first event's size

    // The decimal family number ("320", ...), as the replayed board's family code.
    QString family() const { return QString::number(header.familyNumber); }

    // Reads and checks the file; false with the reason when it cannot be replayed.
    static bool inspect(const QString& path, ReplayFileInfo& info, QString& reason);
    // The same for a file already open, read from its start; its position is left anywhere.
    static bool inspect(RawFileBlockReader& file, ReplayFileInfo& info, QString& reason);

private:
    bool inspectFirstGeneration(const uchar* event, qint64 available, QString& reason);
    bool inspectSecondGeneration(const uchar* data, qint64 peeked, qint64 available, QString& reason);
};
