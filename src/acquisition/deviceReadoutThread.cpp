// The reader thread: construction on the GUI thread, arming, stopping, the choice of loop, and the
// end of a run with its report.
#include "deviceReadoutThread.h"

#include "OutputFileName.h"
#include "RawFileHeader.h"
#include "RunStatistics.h"
#include "dataSaveThread.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <exception>

deviceReadoutThread::deviceReadoutThread(Ostrel2* mainWindow, VEXADevice* device, int runNumber,
                                         const QString& fileBoardPart)
    : QThread(nullptr)
    , mainWindow(mainWindow)
    , device(device)
    , deviceName(device->name)
    , fileBoardPart(fileBoardPart.isEmpty() ? OutputFileName::cleanBoardName(device->name) : fileBoardPart)
    , endpoint(device->scopeEndpoint)
    , channelCount(device->channelCount)
    , runNumber(runNumber)
    , runStatistics(&mainWindow->runStatistics)
    , fileNames(mainWindow->runFileNames)
{
    eventByEvent = mainWindow->eventByEventReplay;
    if (device->offline) {
        // A board replayed from a file never reaches the library.
        prepareReplay();
        ready = true;
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        return;
    }
    device->AllocEventBuffers(static_cast<quint64>(qMax(0, mainWindow->getMaxReadoutLengthSamples())),
                              VEXADevice::kEventRingSize);
    ready = true;
    if (mainWindow->saveDataEnabled == 1)
        rawMode = mainWindow->fastRawSave;
    try {
        enabledChannelMask = device->EnabledChannelMask();
        enabledChannels = qPopulationCount(enabledChannelMask);
        if (rawMode)
            prepareRawReadout();
        else
            prepareDecodedReadout();
    } catch (const VEXANodraException& failure) {
        setupError = failure.fullText;
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

deviceReadoutThread::~deviceReadoutThread()
{
    // A reader that never ran still holds the raw ring it allocated.
    if (rawMode && !rawRingReleased)
        device->FreeRawBuffers();
}

void deviceReadoutThread::prepareRawReadout()
{
    // Zeroed here, on the GUI thread, before any reader of the run counts: a reader that began
    // counting is never zeroed by another one starting.
    runStatistics->reset();
    endpoint = device->rawEndpoint;
    device->AllocRawBuffers();
    rawHeader = dataSaveThread::boardHeader(*device).toBytes();
}

void deviceReadoutThread::prepareDecodedReadout()
{
    startSource = device->GetStartSource();
    // The event window follows the first threshold crossing when the board triggers itself
    // with a latency.
    realignment.enabled = device->GetAcqTriggerSource() == QLatin1String("SwTrg|ITLA") && device->latencySamples != 0;
    if (realignment.enabled) {
        realignment.preTrigger = static_cast<int>(device->GetPreTriggerSamples());
        bool isNumber = false;
        const quint32 mask = device->GetSelfTriggerMask().trimmed().toUInt(&isNumber);
        realignment.selfTriggerMask = isNumber ? mask : 0;
        for (int c = 0; c < qMin(channelCount, 32); ++c) {
            if ((realignment.selfTriggerMask >> c) & 1u)
                realignment.levels[static_cast<std::size_t>(c)] = device->GetThreshold(c)
                    + RawFileHeader::baselineCounts(device->adcBits, device->dcOffsets.value(c));
        }
    }
    prepareOutputBoard();
}

// What the decoded output files need of the board.
void deviceReadoutThread::prepareOutputBoard()
{
    outputBoard.name = fileBoardPart;
    outputBoard.enabledChannels = enabledChannelMask;
    outputBoard.conversion.channelCount = channelCount;
    outputBoard.conversion.samplePeriodNs = device->GetDecimationCached() * device->SamplePeriodNs();
    for (int c = 0; c < channelCount; ++c) {
        outputBoard.conversion.baselineCounts << RawFileHeader::baselineCounts(device->adcBits, device->dcOffsets.value(c));
        outputBoard.conversion.voltsPerCount << device->GetADCToVolts(c);
    }
}

bool deviceReadoutThread::openOutputFiles()
{
    if (!setupError.isEmpty())
        return true;
    firstFilesOpened = rawMode ? openRawFile() : openDecodedFiles();
    return firstFilesOpened;
}

void deviceReadoutThread::removeOutputFiles()
{
    if (output)
        output->remove();
    if (rawSaver)
        rawSaver->removeRawOutputFiles();
}

void deviceReadoutThread::setOutputFileFactory(OutputFileFactory factory)
{
    fileFactory = std::move(factory);
}

void deviceReadoutThread::setRawSplitLimit(qint64 bytes)
{
    rawSplitLimit = bytes;
}

void deviceReadoutThread::armReadout()
{
    device->ClearEventRing();
    std::lock_guard<std::mutex> lock(stateMutex);
    running = true;
    stopRequested = false;
    readoutFinished = false;
    draining = false;
    endOfDataExpected = false;
}

void deviceReadoutThread::expectEndOfData()
{
    endOfDataExpected = true;
}

void deviceReadoutThread::stopRun()
{
    requestStop();
    device->WakeEventProducer();
    device->WakeRawRing();
    // An event-by-event replay waits for its next request.
    std::lock_guard<std::mutex> lock(replayMutex);
    replayCondition.notify_all();
}

// Once the board has been told to stop (it is disarmed), the reader reads on until the board has
// given what it holds, or until nothing came for the drain limit. A stop request while the board
// still runs ends the loop at once: there is no end of the board's data to wait for.
bool deviceReadoutThread::keepReading()
{
    if (!draining && device->armed == 0) {
        sinceData.start();
        draining = true;
    }
    if (draining)
        return !sinceData.hasExpired(drainLimitMs);
    return !stopRequested;
}

void deviceReadoutThread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        stopRequested = true;
    }
    stopCondition.notify_all();
}

void deviceReadoutThread::endLoop(bool disarm)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        running = false;
        if (disarm)
            device->armed = 0;
        // Tells the event builder that this board delivers no more events.
        device->poolReleased = true;
        readoutFinished = true;
    }
    device->WakeEventConsumer();
}

void deviceReadoutThread::run()
{
    try {
        if (!setupError.isEmpty())
            reportFailure(setupError);
        else if (device->offline && eventByEvent)
            replayRawFileByEvent();
        else if (device->offline)
            replayRawFile();
        else if (rawMode)
            runRawSave();
        else
            readDecodedEvents();
    } catch (const VEXANodraException& failure) {
        reportFailure(failure.fullText);
    } catch (const std::exception& failure) {
        reportFailure(QStringLiteral("Readout of %1 failed: %2").arg(deviceName, QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        reportFailure(QStringLiteral("Readout of %1 failed").arg(deviceName));
    }
    if (output)
        output->close();
    if (rawMode) {
        device->FreeRawBuffers();
        rawRingReleased = true;
    }
    endLoop(device->offline);
    if (device->offline)
        device->SetOfflineStatus(QStringLiteral("Ready"));
    emit StopReadout(deviceName);
}

void deviceReadoutThread::reportFailure(const QString& text)
{
    emit GenericError(text);
}

void deviceReadoutThread::reportReadFailure(VEXA_Nodra_ErrorCode code, int retryAfterMs)
{
    if (code != lastReportedCode)
        emit ReadoutError(deviceName, code);
    lastReportedCode = code;
    // The read is retried until run control stops the reader, but not faster than a read that
    // times out would be.
    std::unique_lock<std::mutex> lock(stateMutex);
    stopCondition.wait_for(lock, std::chrono::milliseconds(retryAfterMs),
                           [this] { return stopRequested.load() && !draining.load(); });
}

void deviceReadoutThread::markDataFlowing(bool flowing)
{
    if (device->dataFlowing.load(std::memory_order_relaxed) != flowing)
        device->dataFlowing = flowing;
}

bool deviceReadoutThread::takeSoftwareTriggerMark()
{
    return device->swTriggerPending.load(std::memory_order_relaxed) && device->swTriggerPending.exchange(false);
}
