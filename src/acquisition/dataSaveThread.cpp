// The raw writer thread: raw file header, first file, save loop over the raw ring.
#include "dataSaveThread.h"

#include "OutputFileName.h"
#include "OutputSettings.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <cstring>
#include <exception>

dataSaveThread::dataSaveThread(Ostrel2* mainWindow, VEXADevice* board, int runNumber, OutputFileFactory factory,
                               std::shared_ptr<RunFileNames> runFileNames)
    : mainWindow(mainWindow)
    , board(board)
    , boardName(board->name)
    , fileBoardPart(OutputFileName::cleanBoardName(board->name))
    , runNumber(runNumber)
    , channelCount(static_cast<quint16>(board->channelCount))
    , rawMode(mainWindow->saveDataEnabled == 1 && mainWindow->fastRawSave)
    , fileNames(runFileNames ? std::move(runFileNames) : std::make_shared<RunFileNames>())
    , writer(std::move(factory), fileNames)
{
    // Second-generation continuation files repeat the run's start-of-run record.
    writer.setRepeatStartRecord(board->deviceKind == 0);
}

dataSaveThread::~dataSaveThread()
{
    stopRun();
    wait();
}

RawFileHeader dataSaveThread::boardHeader(VEXADevice& board)
{
    RawFileHeader header;
    header.familyNumber = RawFileHeader::familyNumberFromCode(board.GetFamilyCode());
    header.serialNumber = RawFileHeader::serialNumberFromText(board.GetSerialNumber());
    header.adcBits = static_cast<quint32>(board.adcBits);
    header.samplePeriodPs = RawFileHeader::picosecondsFromSeconds(board.samplePeriod);
    header.triggerSourceMask = static_cast<quint32>(board.TriggerSourceMask());
    header.preTriggerSamples = static_cast<quint32>(board.preTriggerSamples);
    const int channels = qMin(board.channelCount, RawFileHeader::kMaxChannels);
    header.channels.resize(channels);
    for (int k = 0; k < channels; ++k) {
        RawFileHeader::Channel& channel = header.channels[k];
        channel.baselineCounts = RawFileHeader::baselineCounts(board.adcBits, board.dcOffsets.value(k));
        channel.nanoVoltsPerCount = RawFileHeader::nanoVoltsFromVolts(board.GetADCToVolts(k));
        channel.gainMillionths = RawFileHeader::millionthsFromGain(board.gains.value(k));
        channel.threshold = RawFileHeader::thresholdCounts(board.ReadThreshold(k));
    }
    return header;
}

bool dataSaveThread::openRawOutputFiles(const QByteArray& header)
{
    if (!rawMode)
        return true;
    const OutputSettings settings = OutputSettings::fromMainWindow(*mainWindow);
    // The first file carries the moment the run started: its start reserved that name.
    const QString path = OutputFileName::boardFilePath(settings, fileBoardPart, fileNames->firstFilesTimePart(),
                                                       runNumber, OutputFileName::rawEnding());
    if (writer.open(path, header))
        return true;
    reportFailure();
    return false;
}

void dataSaveThread::removeRawOutputFiles()
{
    writer.remove();
}

void dataSaveThread::setFileBoardPart(const QString& part)
{
    fileBoardPart = part;
}

void dataSaveThread::startSave()
{
    writer.keepFirstFile();
    std::lock_guard<std::mutex> lock(stateMutex);
    running = true;
    stopRequested = false;
}

void dataSaveThread::setStartRecord(const quint8* block)
{
    std::lock_guard<std::mutex> lock(startRecordMutex);
    std::memcpy(pendingStartRecord, block, RawFileWriter::kStartRecordBytes);
    startRecordPending = true;
}

void dataSaveThread::setSplitLimit(qint64 bytes)
{
    writer.setSplitLimit(bytes);
}

void dataSaveThread::stopRun()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stopRequested = true;
    }
    board->WakeRawRing();
}

void dataSaveThread::run()
{
    if (!rawMode)
        return;
    try {
        saveLoop();
    } catch (const std::exception& failure) {
        emit GenericError(QStringLiteral("Raw data writer of %1 failed: %2")
                              .arg(boardName, QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        emit GenericError(QStringLiteral("Raw data writer of %1 failed").arg(boardName));
    }
    writer.close();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        running = false;
    }
    emit StopSave();
}

void dataSaveThread::saveLoop()
{
    ReadyBlocks ready{};
    int slot = -1;
    while (running) {
        // A stop is honoured only once every block handed over has been saved.
        if (stopRequested && board->FilledRawBuffers() == 0)
            return;
        const int count = takeReadyBlocks(slot, ready);
        if (count == 0)
            continue;
        saveBlocks(ready, count);
        slot = ready[static_cast<std::size_t>(count - 1)];
    }
}

void dataSaveThread::saveBlocks(const ReadyBlocks& ready, int count)
{
    // Each block is freed as soon as it is written: the reader, which waits a few microseconds on
    // a full ring before it sleeps, refills it while the next is written and seldom needs a wake.
    for (int i = 0; i < count; ++i) {
        const int slot = ready[static_cast<std::size_t>(i)];
        saveBlock(slot);
        board->ReleaseRawBlock(slot);
    }
}

int dataSaveThread::takeReadyBlocks(int lastSlot, ReadyBlocks& ready)
{
    static_assert(std::tuple_size<ReadyBlocks>::value == VEXADevice::kRawRingSize, "one entry per slot");
    int next = board->WaitForRawBlock(lastSlot, kBlockWaitMs);
    int count = 0;
    // Every further filled block is taken without waiting, until the search comes round again to
    // the first one taken.
    while (next >= 0 && count < VEXADevice::kRawRingSize) {
        ready[static_cast<std::size_t>(count++)] = next;
        next = board->WaitForRawBlock(next, 0);
        if (next == ready[0])
            break;
    }
    return count;
}

void dataSaveThread::saveBlock(int slot)
{
    if (writeFailed)
        return;
    const auto index = static_cast<std::size_t>(slot);
    const char* data = reinterpret_cast<const char*>(board->rawBuffers[index].data());
    const qint64 size = board->rawSizes[index];
    // The reader hands the record over before the block that carries it.
    if (startRecordPending.exchange(false)) {
        std::lock_guard<std::mutex> lock(startRecordMutex);
        writer.setStartRecord(pendingStartRecord);
    }
    if (!writer.writeBlock(data, size))
        reportFailure();
}

void dataSaveThread::reportFailure()
{
    writeFailed = true;
    emit GenericError(writer.errorText());
}
