// The reader's raw loop: raw blocks from the library into the raw ring, emptied by the board's
// raw writer, with the events and bytes read counted per block.
#include "deviceReadoutThread.h"

#include "RunStatistics.h"
#include "StartOfRunRecord.h"
#include "dataSaveThread.h"
#include "device/VEXADevice.h"

#include <QtEndian>

void deviceReadoutThread::runRawSave()
{
    dataSaveThread saver(mainWindow, device, runNumber, fileFactory);
    // The writer's failures reach run control through the reader's own connection.
    connect(&saver, &dataSaveThread::GenericError, this, &deviceReadoutThread::GenericError, Qt::DirectConnection);
    if (rawSplitLimit > 0)
        saver.setSplitLimit(rawSplitLimit);
    if (saver.openRawOutputFiles(rawHeader)) {
        saver.startSave();
        saver.start(QThread::InheritPriority);
        readRawBlocks(saver);
        saver.stopRun();
        saver.wait();
    }
}

void deviceReadoutThread::readRawBlocks(dataSaveThread& saver)
{
    runStatistics->reset();
    const int board = device->deviceIndex;
    const bool firstGeneration = device->deviceKind == 1;
    eventSize = 1;
    device->ResetRawRing();
    int slot = -1;
    while (running) {
        if (stopRequested) {
            endLoop(true);
            return;
        }
        // A writer that failed has reported it; the run ends without reading further.
        if (saver.failed())
            return;
        if (!device->WaitForFreeRawSlot(kRawSlotWaitMs))
            continue;
        const int next = (slot + 1) % VEXADevice::kRawRingSize;
        std::vector<quint8>& buffer = device->rawBuffers[static_cast<std::size_t>(next)];
        quint32 size = 0;
        const VEXA_Nodra_ErrorCode result = nodraReadData(endpoint, kRawReadTimeoutMs, buffer.data(), &size);
        if (result == NODRA_TIMEOUT) {
            markDataFlowing(false);
            if (firstGeneration && (stopRequested || device->armed == 0))
                return;
            continue;
        }
        if (result != NODRA_OK) {
            reportReadFailure(result, kRawReadTimeoutMs);
            continue;
        }
        lastReportedCode = NODRA_OK;
        size = qMin<quint32>(size, static_cast<quint32>(buffer.size()));
        if (size == 0)
            continue;
        markDataFlowing(true);
        slot = next;
        inspectRawBlock(saver, buffer.data(), size);
        const bool lastBlock = endsRawData(buffer.data(), size);
        device->PublishRawBlock(slot, size);
        runStatistics->addReadEvents(board, static_cast<int>(size / eventSize));
        runStatistics->addReadBytes(board, static_cast<int>(size));
        runStatistics->addTotalBytes(static_cast<int>(size));
        if (lastBlock)
            return;
    }
}

// A block that opens a run (second generation: the start-of-run record; first generation: an
// event header) gives the size of the run's events.
void deviceReadoutThread::inspectRawBlock(dataSaveThread& saver, const quint8* block, quint32 size)
{
    if (size < 8 || !device->IsRawEventHeader(qFromBigEndian<quint64>(block)))
        return;
    if (device->deviceKind == 0) {
        if (size < StartOfRunRecord::kSize)
            return;
        saver.setStartRecord(block);
        // Word 1 of the record holds the record length in 64-bit words of four samples.
        const quint64 quarterLength = qFromBigEndian<quint64>(block + 8) & 0x1FFFFFF;
        eventSize = static_cast<qint64>(quarterLength * static_cast<quint64>(enabledChannels)) * 8 + 24;
    } else {
        eventSize = static_cast<qint64>(qFromLittleEndian<quint32>(block) & 0x0FFFFFFF) * 4;
    }
    eventSize = qMax<qint64>(eventSize, 1);
}

// Second generation: the block ends with the end-of-run record. First generation: the board has
// been disarmed or the reader asked to stop.
bool deviceReadoutThread::endsRawData(const quint8* block, quint32 size) const
{
    if (device->deviceKind == 1)
        return device->armed == 0 || stopRequested;
    return size >= 24 && device->IsRawEventTrailer(qFromBigEndian<quint64>(block + size - 24));
}
