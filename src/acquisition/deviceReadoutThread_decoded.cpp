// The reader's decoded loop: events from the library into the event ring, the trim of the samples
// beyond the record length, and the decoded output files.
#include "deviceReadoutThread.h"

#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <QDateTime>

#include <algorithm>

void deviceReadoutThread::readDecodedEvents()
{
    if (!openDecodedOutputFiles())
        return;
    const int ringSize = static_cast<int>(device->eventPool.size());
    int slot = 0;
    while (running) {
        if (stopRequested || device->armed == 0)
            return;
        // Blocks while the builder has not taken any of the 30 events; a stop request wakes it.
        if (!device->WaitForFreeEventSlot([this] { return stopRequested.load(); }))
            return;
        EventBuffer& event = *device->eventPool[static_cast<std::size_t>(slot)];
        // The library writes every channel from the start of its array, whatever the last event
        // of this slot left of the references.
        event.ResetSampleReferences();
        const VEXA_Nodra_ErrorCode result
            = nodraReadData(endpoint, kDecodedReadTimeoutMs, &event.timestamp, &event.triggerId, event.samples.data(),
                            event.sampleCounts.data(), &event.eventSize, &event.flags);
        if (result == NODRA_TIMEOUT) {
            device->dataFlowing = false;
            continue;
        }
        if (result == NODRA_STOP) {
            // The acquisition has ended; for a board run by its S-IN level that is a failure.
            if (startSource.contains(QLatin1String("SINlevel"), Qt::CaseInsensitive))
                reportReadFailure(result, kDecodedReadTimeoutMs);
            else
                requestStop();
            continue;
        }
        if (result != NODRA_OK) {
            reportReadFailure(result, kDecodedReadTimeoutMs);
            continue;
        }
        lastReportedCode = NODRA_OK;
        device->dataFlowing = true;
        completeEvent(event);
        device->PublishEvent();
        if (!saveDecodedEvent(event))
            return;
        slot = (slot + 1) % ringSize;
    }
}

void deviceReadoutThread::completeEvent(EventBuffer& event)
{
    const int channels = qMin(channelCount, event.ChannelCount());
    const quint32 capacity = static_cast<quint32>(std::min<quint64>(event.Capacity(), 0xFFFFFFFFu));
    for (int c = 0; c < channels; ++c) {
        quint32& count = event.sampleCounts[static_cast<std::size_t>(c)];
        count = std::min(count, capacity);
    }
    event.channelMask = event.DeliveredChannels(channels);
    // A channel without samples has no reference: the builder copies only channels that have one.
    for (int c = 0; c < channels; ++c) {
        if (event.sampleCounts[static_cast<std::size_t>(c)] == 0)
            event.samples[static_cast<std::size_t>(c)] = nullptr;
    }

    const quint32 pad = static_cast<quint32>(qMax(0, device->recordLengthPad.load()));
    const bool softwareTriggered = device->swTriggerPending.exchange(false);
    const int shift = realign && !softwareTriggered ? crossingShift(event, pad) : 0;
    for (int c = 0; c < channels; ++c) {
        if (!((event.channelMask >> c) & 1u))
            continue;
        quint32& count = event.sampleCounts[static_cast<std::size_t>(c)];
        // The window moves inside the samples the board delivered, never beyond them.
        const quint32 offset = std::min(static_cast<quint32>(shift), count);
        event.samples[static_cast<std::size_t>(c)] += offset;
        count = count > pad ? count - pad : 0;
    }
}

// The displacement that puts the event window at the first sample above its level on any channel
// of the self-trigger mask, searched from the pre-trigger position over the pad; the whole pad
// when no channel crosses.
int deviceReadoutThread::crossingShift(const EventBuffer& event, quint32 pad) const
{
    const int end = preTrigger + static_cast<int>(pad);
    int first = end;
    const int channels = qMin(qMin(channelCount, event.ChannelCount()), 32);
    for (int c = 0; c < channels; ++c) {
        const quint16* samples = event.samples[static_cast<std::size_t>(c)];
        if (!((selfTriggerMask >> c) & 1u) || !samples)
            continue;
        const int last = qMin(end, static_cast<int>(event.sampleCounts[static_cast<std::size_t>(c)]));
        const int level = crossingLevel[static_cast<std::size_t>(c)];
        for (int k = qMax(preTrigger, 0); k < last; ++k) {
            if (samples[k] > level) {
                first = qMin(first, k);
                break;
            }
        }
    }
    return qBound(0, first - preTrigger, static_cast<int>(pad));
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
    if (!output)
        output = std::make_unique<DecodedOutputFile>(outputBoard, runNumber, fileFactory);
    output->close();
    outputSettings = OutputSettings::fromMainWindow(*mainWindow);
    eventsInFiles = 0;
    if (mainWindow->saveDataEnabled != 1)
        return true;
    if (!output->open(outputSettings, mainWindow->yUnit, QDateTime::currentDateTime())) {
        reportFailure(output->errorText());
        return false;
    }
    return true;
}
