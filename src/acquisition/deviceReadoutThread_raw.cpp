// The reader's raw loop: raw blocks from the library into the raw ring, emptied by the board's
// raw writer, with the events, lost events and bytes read counted per block.
#include "deviceReadoutThread.h"

#include "RunStatistics.h"
#include "StartOfRunRecord.h"
#include "dataSaveThread.h"
#include "device/VEXADevice.h"

#include <QtEndian>

// Makes the board's raw writer and its first file. Its failure is reported by the caller: the
// writer is connected to nobody yet.
bool deviceReadoutThread::openRawFile()
{
    rawSaver = std::make_unique<dataSaveThread>(mainWindow, device, runNumber, fileFactory, fileNames);
    rawSaver->setFileBoardPart(fileBoardPart);
    if (rawSplitLimit > 0)
        rawSaver->setSplitLimit(rawSplitLimit);
    if (rawSaver->openRawOutputFiles(rawHeader))
        return true;
    openingFailure = rawSaver->errorText();
    return false;
}

void deviceReadoutThread::runRawSave()
{
    if (!firstFilesOpened && !openRawFile()) {
        reportFailure(openingFailure);
        rawSaver.reset();
        return;
    }
    dataSaveThread& saver = *rawSaver;
    // The writer's failures reach run control through the reader's own connection.
    connect(&saver, &dataSaveThread::GenericError, this, &deviceReadoutThread::GenericError, Qt::DirectConnection);
    saver.startSave();
    saver.start(QThread::InheritPriority);
    readRawBlocks(saver);
    saver.stopRun();
    saver.wait();
    rawSaver.reset();
}

void deviceReadoutThread::readRawBlocks(dataSaveThread& saver)
{
    const bool firstGeneration = device->deviceKind == 1;
    rawEvents = std::make_unique<RawEventCounter>(!firstGeneration);
    device->ResetRawRing();
    int slot = -1;
    while (running) {
        if (!keepReading())
            break;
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
            // A first-generation stream has no end-of-run record: once stopped, a read that finds
            // nothing is its end.
            if (firstGeneration && draining)
                break;
            continue;
        }
        // The end of the board's data once the run is being stopped.
        if (result == NODRA_STOP && (draining || endOfDataExpected))
            break;
        if (result != NODRA_OK) {
            reportReadFailure(result, kRawReadTimeoutMs);
            continue;
        }
        lastReportedCode = NODRA_OK;
        size = qMin<quint32>(size, static_cast<quint32>(buffer.size()));
        if (size == 0)
            continue;
        sinceData.restart();
        markDataFlowing(true);
        slot = next;
        inspectRawBlock(saver, buffer.data(), size);
        const bool lastBlock = endsRawData(buffer.data(), size);
        countRawEvents(buffer.data(), size);
        device->PublishRawBlock(slot, size);
        if (lastBlock)
            break;
    }
    // A stopped board is disarmed: its run has ended.
    endLoop(stopRequested);
}

void deviceReadoutThread::countRawEvents(const quint8* block, quint32 size)
{
    const int board = device->deviceIndex;
    const RawEventCounter::Counts counts = rawEvents->scan(block, size);
    runStatistics->addReadEvents(board, counts.events);
    runStatistics->addLostEvents(board, counts.lost);
    runStatistics->addReadBytes(board, static_cast<int>(size));
    runStatistics->addTotalBytes(static_cast<int>(size));
}

// A second-generation block that opens the run carries the start-of-run record, which the writer
// repeats at the start of every continuation file.
void deviceReadoutThread::inspectRawBlock(dataSaveThread& saver, const quint8* block, quint32 size)
{
    if (device->deviceKind != 0 || size < StartOfRunRecord::kSize)
        return;
    if (device->IsRawEventHeader(qFromBigEndian<quint64>(block)))
        saver.setStartRecord(block);
}

// Second generation: the block ends with the end-of-run record. A first-generation stream ends
// with the first read that finds nothing after the stop.
bool deviceReadoutThread::endsRawData(const quint8* block, quint32 size) const
{
    if (device->deviceKind == 1)
        return false;
    return size >= 24 && device->IsRawEventTrailer(qFromBigEndian<quint64>(block + size - 24));
}
