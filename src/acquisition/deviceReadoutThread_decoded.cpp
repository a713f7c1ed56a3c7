// The reader's decoded loop: events from the library into the event ring, the trim of the samples
// beyond the record length, and the decoded output files.
#include "deviceReadoutThread.h"

#include "OutputFileName.h"
#include "RunFileNames.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

void deviceReadoutThread::readDecodedEvents()
{
    if (!firstFilesOpened && !openDecodedOutputFiles())
        return;
    const EventWindowTrim trim(channelCount, realignment);
    const int ringSize = static_cast<int>(device->eventPool.size());
    int slot = 0;
    while (running) {
        if (!keepReading())
            return;
        // Blocks while the builder has not taken any of the 30 events; a stop request wakes it,
        // and a draining reader looks at its time limit now and then.
        const bool freeSlot = draining
            ? device->WaitForFreeEventSlot([this] { return drainExpired(); }, kDecodedReadTimeoutMs)
            : device->WaitForFreeEventSlot([this] { return stopRequested.load(); });
        if (!freeSlot)
            continue;
        EventBuffer& event = *device->eventPool[static_cast<std::size_t>(slot)];
        // The library writes every channel from the start of its array, whatever the last event
        // of this slot left of the references.
        event.ResetSampleReferences();
        const VEXA_Nodra_ErrorCode result
            = nodraReadData(endpoint, kDecodedReadTimeoutMs, &event.timestamp, &event.triggerId, event.samples.data(),
                            event.sampleCounts.data(), &event.eventSize, &event.flags);
        if (result == NODRA_TIMEOUT) {
            markDataFlowing(false);
            continue;
        }
        if (result == NODRA_STOP) {
            // The acquisition has ended and the board has given all it held. Once the run is being
            // stopped that is the end of the readout, also for a board that the chain stops before
            // the program does; for a board run by its S-IN level an end nobody asked for is a
            // failure.
            if (draining || endOfDataExpected
                || !startSource.contains(QLatin1String("SINlevel"), Qt::CaseInsensitive))
                return;
            reportReadFailure(result, kDecodedReadTimeoutMs);
            continue;
        }
        if (result != NODRA_OK) {
            reportReadFailure(result, kDecodedReadTimeoutMs);
            continue;
        }
        lastReportedCode = NODRA_OK;
        sinceData.restart();
        markDataFlowing(true);
        const quint32 pad = static_cast<quint32>(qMax(0, device->recordLengthPad.load()));
        trim.apply(event, pad, takeSoftwareTriggerMark());
        device->PublishEvent();
        if (!saveDecodedEvent(event))
            return;
        slot = (slot + 1) % ringSize;
    }
}

bool deviceReadoutThread::saveDecodedEvent(const EventBuffer& event)
{
    if (mainWindow->saveDataEnabled != 1)
        return true;
    if (outputSettings.eventsPerFile != 0 && eventsInFiles == outputSettings.eventsPerFile) {
        if (!openDecodedOutputFiles())
            return false;
    }
    if (!output->write(event)) {
        reportFailure(output->errorText());
        return false;
    }
    ++eventsInFiles;
    return true;
}

bool deviceReadoutThread::openDecodedOutputFiles()
{
    if (openDecodedFiles())
        return true;
    reportFailure(openingFailure);
    return false;
}

bool deviceReadoutThread::openDecodedFiles()
{
    if (!output)
        output = std::make_unique<DecodedOutputFile>(outputBoard, runNumber, fileFactory, fileNames);
    output->close();
    outputSettings = OutputSettings::fromMainWindow(*mainWindow);
    eventsInFiles = 0;
    const bool runStart = firstDecodedOpening;
    firstDecodedOpening = false;
    if (mainWindow->saveDataEnabled != 1)
        return true;
    // The files opened as the run starts carry the moment it started: its start reserved their
    // names.
    const QString timePart
        = runStart && fileNames ? fileNames->firstFilesTimePart() : OutputFileName::currentTimePart();
    if (output->open(outputSettings, mainWindow->yUnit, timePart))
        return true;
    openingFailure = output->errorText();
    return false;
}
