// The reader of a board replayed from a raw data file: continuous replay, paced only by the event
// ring and the builder, and event-by-event replay, which loads the event the user asks for. Both
// decode with ReplayEventDecoder from a file read in large blocks, publish into the event ring as
// the decoded loop does and write the decoded output files while Save Data is on. Continuous
// replay reads the file's next block ahead while it decodes. Data that stop being readable (an
// event that cannot be decoded, a file that ends inside an event) are reported with the file and
// the event where they stop.
#include "deviceReadoutThread.h"

#include "RawFileBlockReader.h"
#include "ReplayEventDecoder.h"
#include "ReplayFileInfo.h"
#include "StartOfRunRecord.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <chrono>

// The ring holds what the file's events need: the channels of its run, each for its record length
// as read from the file. An event that needs more is not decoded.
void deviceReadoutThread::prepareReplay()
{
    rawMode = false;
    device->AllocEventBuffers(static_cast<quint64>(qMax(0, device->recordLengthSamples)), VEXADevice::kEventRingSize,
                              device->RunChannels());
    enabledChannelMask = device->RunChannels();
    enabledChannels = qPopulationCount(enabledChannelMask);
    prepareOutputBoard();
}

bool deviceReadoutThread::requestEvent(int n, bool evenIfAskedBefore)
{
    std::lock_guard<std::mutex> lock(replayMutex);
    if (!evenIfAskedBefore && requestedEvent == n)
        return false;
    requestedEvent = n;
    replayCondition.notify_all();
    return true;
}

// Checks the file again (it may have changed since it was loaded) and places it at its first event.
bool deviceReadoutThread::openReplayFile(RawFileBlockReader& file, qint64& firstEventBytes)
{
    ReplayFileInfo info;
    QString reason;
    if (!file.open(device->rawFilePath, &reason) || !ReplayFileInfo::inspect(file, info, reason)) {
        reportFailure(QStringLiteral("Raw data file") + device->rawFilePath + QStringLiteral(" is invalid: ") + reason);
        // The files opened for its events hold none.
        removeOutputFiles();
        return false;
    }
    firstEventBytes = info.firstEventBytes;
    file.seek(info.dataStart + (info.deviceKind == 0 ? StartOfRunRecord::kSize : 0));
    device->replayTimeMs = 0;
    device->armed = 1;
    device->SetOfflineStatus(QStringLiteral("Running Offline"));
    return firstFilesOpened || openDecodedOutputFiles();
}

deviceReadoutThread::ReplayStep deviceReadoutThread::replayNextEvent(RawFileBlockReader& file,
                                                                     ReplayEventDecoder& decoder, bool continuous,
                                                                     int& slot, qint64 eventIndex)
{
    if (!device->WaitForFreeEventSlot([this] { return stopRequested.load(); }))
        return ReplayStep::Stopped;
    EventBuffer& event = *device->eventPool[static_cast<std::size_t>(slot)];
    const ReplayEventDecoder::Outcome outcome = decoder.readEvent(file, event, continuous);
    switch (outcome) {
    case ReplayEventDecoder::Outcome::DataEnded:
        return ReplayStep::DataEnded;
    case ReplayEventDecoder::Outcome::Truncated:
    case ReplayEventDecoder::Outcome::UndecodableLast:
        // Nothing after an event cut short or of unsound size can be found: the data end with it.
        reportUnreadableEvent(outcome, eventIndex);
        return ReplayStep::Unreadable;
    case ReplayEventDecoder::Outcome::Undecodable:
        reportUnreadableEvent(outcome, eventIndex);
        waitAfterUndecodableEvent();
        return ReplayStep::Undecodable;
    case ReplayEventDecoder::Outcome::Decoded:
        break;
    }
    lastReportedCode = NODRA_OK;
    replayedTimestamp = event.timestamp;
    if (!channelMaskSent) {
        channelMaskSent = true;
        emit LoadChMask(deviceName, event.channelMask);
    }
    device->replayTimeMs = static_cast<qint64>(event.timestamp * static_cast<quint64>(device->clockTickNs) / 1000000);
    markDataFlowing(true);
    device->PublishEvent();
    if (!saveDecodedEvent(event))
        return ReplayStep::Stopped;
    slot = (slot + 1) % static_cast<int>(device->eventPool.size());
    return ReplayStep::Published;
}

// The run is stopped on the report, whose text names the file and the event where its data stopped
// being readable. A run of undecodable events one after the other is reported once.
void deviceReadoutThread::reportUnreadableEvent(ReplayEventDecoder::Outcome outcome, qint64 eventIndex)
{
    if (lastReportedCode != kUndecodableEvent)
        emit GenericError(unreadableEventText(outcome, eventIndex));
    lastReportedCode = kUndecodableEvent;
}

// Events are counted from 1 here, as a user counts them in a file.
QString deviceReadoutThread::unreadableEventText(ReplayEventDecoder::Outcome outcome, qint64 eventIndex) const
{
    const QString failure = QStringLiteral("ReadData error from device ") + deviceName
                            + QStringLiteral(" :error %1\n").arg(static_cast<int>(kUndecodableEvent));
    const QString file = QStringLiteral("Raw data file ") + device->rawFilePath;
    const qint64 event = eventIndex + 1;
    switch (outcome) {
    case ReplayEventDecoder::Outcome::Truncated:
        return failure + file + QStringLiteral(" ends inside event %1, after %2 complete events").arg(event).arg(eventIndex);
    case ReplayEventDecoder::Outcome::UndecodableLast:
        return failure + file + QStringLiteral(" cannot be read from event %1 on: it has no sound event header").arg(event);
    default:
        return failure + file + QStringLiteral(": event %1 cannot be decoded").arg(event);
    }
}

// The next read follows an undecodable event no sooner than a read that times out would.
void deviceReadoutThread::waitAfterUndecodableEvent()
{
    std::unique_lock<std::mutex> lock(stateMutex);
    stopCondition.wait_for(lock, std::chrono::milliseconds(kUndecodableRetryMs), [this] { return stopRequested.load(); });
}

void deviceReadoutThread::replayRawFile()
{
    RawFileBlockReader file;
    qint64 firstEventBytes = 0;
    if (!openReplayFile(file, firstEventBytes))
        return;
    file.startReadAhead();
    ReplayEventDecoder decoder({device->deviceKind, device->familyCode, channelCount, device->recordLengthSamples});
    int slot = 0;
    for (qint64 eventIndex = 0; running && !stopRequested; ++eventIndex) {
        const ReplayStep step = replayNextEvent(file, decoder, true, slot, eventIndex);
        if (step == ReplayStep::Stopped)
            return;
        if (step == ReplayStep::DataEnded || step == ReplayStep::Unreadable) {
            waitForRingDrained();
            return;
        }
    }
}

// The builder does not take the events of a board that has ended: the last ones are left to it
// first, for as long as it takes them.
void deviceReadoutThread::waitForRingDrained()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplayDrainMs);
    std::unique_lock<std::mutex> lock(stateMutex);
    while (!stopRequested && device->FilledEventBuffers() > 0 && std::chrono::steady_clock::now() < deadline)
        stopCondition.wait_for(lock, std::chrono::milliseconds(5));
}

void deviceReadoutThread::replayRawFileByEvent()
{
    RawFileBlockReader file;
    qint64 eventBytes = 0;
    if (!openReplayFile(file, eventBytes))
        return;
    const qint64 firstEvent = file.position();
    ReplayEventDecoder decoder({device->deviceKind, device->familyCode, channelCount, device->recordLengthSamples});
    int current = kNoEvent;
    int slot = 0;
    int request = kNoEvent;
    while (running && waitForReplayRequest(request)) {
        const qint64 shownEventEnd = file.position();
        if (request != current + 1 && !seekToEvent(file, request, current, eventBytes, firstEvent)) {
            emit ErrorLoadingEv(deviceName, current);
            continue;
        }
        const ReplayStep step = replayNextEvent(file, decoder, false, slot, request);
        if (step == ReplayStep::Stopped)
            return;
        if (step == ReplayStep::DataEnded || step == ReplayStep::Unreadable) {
            // The event shown stays. A request beyond the last event is refused; data that stop
            // being readable were reported (and stop the replay).
            file.seek(shownEventEnd);
            if (step == ReplayStep::DataEnded)
                emit ErrorLoadingEv(deviceName, current);
            continue;
        }
        current = request;
        eventBytes = decoder.lastEventBytes();
        if (step == ReplayStep::Published)
            emit NewEvLoaded(deviceName, current, replayedTimestamp * static_cast<quint64>(device->clockTickNs));
    }
}

bool deviceReadoutThread::waitForReplayRequest(int& request)
{
    std::unique_lock<std::mutex> lock(replayMutex);
    replayCondition.wait(lock, [this] { return stopRequested.load() || requestedEvent != handledRequest; });
    if (stopRequested)
        return false;
    // A request counts as handled whether it can be met or not.
    handledRequest = requestedEvent;
    request = requestedEvent;
    return true;
}

// Random access assumes events of equal size: the last event read (or the first event, before
// any was read) gives it.
bool deviceReadoutThread::seekToEvent(RawFileBlockReader& file, int request, int current, qint64 eventBytes,
                                      qint64 firstEvent)
{
    if (request < 0 || eventBytes <= 0)
        return false;
    const qint64 distance = qAbs(qint64(request) - current);
    qint64 target = 0;
    if (request <= current) {
        target = file.position() - (distance + 1) * eventBytes;
    } else {
        target = file.position() + (distance - 1) * eventBytes;
        if (target >= file.size())
            return false;
    }
    return target >= firstEvent && file.seek(target);
}
