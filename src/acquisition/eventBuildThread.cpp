// The event builder: construction on the GUI thread, its slots and trace sources, the fetch step
// every loop shares, plot pacing, idle waits and the end of the run.
#include "eventBuildThread.h"

#include "DecodedEventEncoder.h"
#include "OutputFileName.h"
#include "OutputSettings.h"
#include "PlotDataTask.h"
#include "RawFileHeader.h"
#include "RunFileNames.h"
#include "RunStatistics.h"
#include "app/Ostrel2.h"
#include "device/BriefSpin.h"
#include "device/ThreadPoolHandOver.h"
#include "device/VEXADevice.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <chrono>

namespace {
// Record length (samples, below) to plot period (ms).
struct PlotPeriodStep
{
    int below;
    int periodMs;
};
constexpr PlotPeriodStep kPlotPeriods[] = {
    {1000, 300},    {30000, 500},   {50000, 600},   {60000, 700},   {70000, 800},  {88000, 1000},
    {120000, 1500}, {250000, 2000}, {375000, 2500}, {625000, 3000},
};
constexpr int kLongestPlotPeriodMs = 4000;
} // namespace

eventBuildThread::eventBuildThread(Ostrel2* mainWindow, QList<VEXADevice*> boards)
    : eventBuildThread(mainWindow, boards, boards)
{
}

eventBuildThread::eventBuildThread(Ostrel2* mainWindow, QList<VEXADevice*> boards,
                                   const QList<VEXADevice*>& runBoards)
    : QThread(nullptr)
    , boards(std::move(boards))
    , mainWindow(mainWindow)
    , runStatistics(&mainWindow->runStatistics)
{
    construct(runBoards);
}

eventBuildThread::~eventBuildThread()
{
    // Pairs with the end of run(): whoever deletes the builder after waiting for its thread sees
    // everything the loop wrote (the wait itself goes through Qt's own locks, which the thread
    // sanitizer does not see).
    runReturned.load(std::memory_order_acquire);
    waitForPlotTaskFromOutside();
}

int eventBuildThread::plotPeriodForRecordLength(int samples)
{
    for (const PlotPeriodStep& step : kPlotPeriods) {
        if (samples < step.below)
            return step.periodMs;
    }
    return kLongestPlotPeriodMs;
}

void eventBuildThread::construct(const QList<VEXADevice*>& runBoardList)
{
    boardCount = boards.size();
    recordLength = std::max(0, mainWindow->getMaxRecordLengthSamples());

    // Only the first kMaxBoards boards fit the merged event and the statistics.
    const int usable = std::min(boardCount, kMaxBoards);
    channelCounts.assign(static_cast<std::size_t>(usable), 0);
    clockTicksNs.assign(static_cast<std::size_t>(usable), 0);
    std::vector<GlobalEvent::BoardLayout> layout(static_cast<std::size_t>(usable));
    for (int b = 0; b < usable; ++b) {
        VEXADevice* board = boards[b];
        if (!runBoardList.contains(board))
            continue;
        runBoards.push_back(b);
        const int channels = std::clamp(board->channelCount, 0, GlobalEvent::kChannelStride);
        channelCounts[static_cast<std::size_t>(b)] = channels;
        clockTicksNs[static_cast<std::size_t>(b)] = board->clockTickNs;
        // Room only for the channels the board can deliver: a replayed file may name many channels
        // and hold few.
        layout[static_cast<std::size_t>(b)] = {std::min(channels, board->RunChannelSpan()), recordLength};
    }
    event = std::make_unique<GlobalEvent>();
    event->resize(layout);

    matchingWindowNs = mainWindow->matchingWindowNs;
    fullMatchingOnly = mainWindow->fullMatchingOnly;
    offline = mainWindow->offlineMode;
    startMode = mainWindow->globalStartMode;
    runNumber = mainWindow->runNumber;
    fileNames = mainWindow->runFileNames;
    localZone = QTimeZone::systemTimeZone();
    plotPeriodMs = offline ? static_cast<int>(mainWindow->plotPeriodMs.load()) : plotPeriodForRecordLength(recordLength);

    fft.resize(recordLength);
    QVector<double> samplePositions(recordLength);
    for (int j = 0; j < recordLength; ++j)
        samplePositions[j] = j;
    xData = QVector<QVector<double>>(kPlotTraces, samplePositions);
    yData = QVector<QVector<double>>(kPlotTraces, QVector<double>(recordLength, 0.0));
    traceEnabled = QVector<bool>(kPlotTraces, true);
    traceVoltsPerCount = QVector<double>(kPlotTraces, 1.0);
    traceOffsets = QVector<double>(kPlotTraces, 0.0);

    mergedFiles = std::make_unique<MergedFileWriter>(mergedFileBoards(), runNumber, OutputFileFactory(), fileNames);
    plotPreparer = std::make_unique<PlotDataTask>(*this);
    runStatistics->reset();
}

// What the merged files need of each board of the run, read here on the GUI thread: the values
// stay as they are at the start of the run.
QVector<MergedEventEncoder::Board> eventBuildThread::mergedFileBoards() const
{
    QVector<MergedEventEncoder::Board> described;
    for (int b : runBoards) {
        VEXADevice* board = boards[b];
        MergedEventEncoder::Board entry;
        entry.index = b;
        entry.channelCount = channelCounts[static_cast<std::size_t>(b)];
        for (int c = 0; c < entry.channelCount; ++c) {
            entry.baselineCounts << RawFileHeader::baselineCounts(board->adcBits, board->dcOffsets.value(c));
            entry.voltsPerCount << board->GetADCToVolts(c);
        }
        int decimation = 1;
        try {
            decimation = std::max(1, board->GetDecimationCached());
        } catch (const VEXANodraException&) {
            // The files then give the board's undecimated sample period.
        }
        entry.samplePeriodNs = decimation * board->SamplePeriodNs();
        described << entry;
    }
    return described;
}

void eventBuildThread::setPlotDataTask(std::unique_ptr<PlotDataTask> task)
{
    plotPreparer = std::move(task);
}

void eventBuildThread::setOutputFileFactory(OutputFileFactory factory)
{
    mergedFiles = std::make_unique<MergedFileWriter>(mergedFileBoards(), runNumber, std::move(factory), fileNames);
}

// ---- Slots and trace sources ------------------------------------------------------------------

void eventBuildThread::stopRun()
{
    waitForPlotTaskFromOutside();
    quitRequested = true;
    arrivals->wake();
}

void eventBuildThread::startRun()
{
    running = true;
    arrivals->wake();
}

void eventBuildThread::setTraceSource(int trace, const QString& boardName, int channel)
{
    if (trace < 0 || trace >= kPlotTraces)
        return;
    const auto found = std::find_if(boards.begin(), boards.end(),
                                    [&](const VEXADevice* board) { return board->name == boardName; });
    if (found == boards.end())
        return;
    VEXADevice* board = *found;
    const int b = static_cast<int>(found - boards.begin());
    if (channel < 0 || channel >= GlobalEvent::kChannelStride) {
        // The trace shows no channel; its key would name a channel of another board.
        std::lock_guard<std::mutex> lock(traceSourceMutex);
        traceSources.remove(trace);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(traceSourceMutex);
        traceSources.insert(trace, GlobalEvent::sourceKey(b, channel));
        traceVoltsPerCount[trace] = board->GetADCToVolts(channel);
    }
    board->GetGain(channel);
}

QHash<int, int> eventBuildThread::traceSourceTable()
{
    std::lock_guard<std::mutex> lock(traceSourceMutex);
    return traceSources;
}

// ---- Run --------------------------------------------------------------------------------------

void eventBuildThread::run()
{
    if (!firstFileOpened)
        openMergedFiles(true);
    resetLoopState();
    attachToRings();
    if (startMode.contains(QLatin1String("ASYNC")))
        buildEventsAsync();
    else if (!fullMatchingOnly && !offline)
        buildEventsWindow();
    else if (!fullMatchingOnly)
        buildEventsWindowNoWait();
    else if (!offline)
        buildEventsFullMatch();
    else
        buildEventsFullMatchNoWait();
    detachFromRings();
    closeMergedFiles();
    runReturned.store(true, std::memory_order_release);
}

void eventBuildThread::resetLoopState()
{
    {
        std::lock_guard<std::mutex> lock(builderMutex);
        std::fill(traceOffsets.begin(), traceOffsets.end(), 0.0);
    }
    cursors.assign(static_cast<std::size_t>(channelCounts.size()), BoardCursor());
    boardTimesNs.assign(cursors.size(), 0);
    eventCount = 0;
    firstPlot = true;
    firstGap = true;
    sleepAnnounced = false;
    eventsSinceSleep = 0;
    runClock.start();
    passNowMs = 0;
    lastPlotLaunchMs = 0;
}

// ---- Fetch step -------------------------------------------------------------------------------

bool eventBuildThread::fetchEvent(int b, GapRule rule)
{
    BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
    // The slot is the builder's until TakeEvent releases it; the copy holds only the builder's lock.
    const bool taken = boards[b]->TakeEvent(cursor.readIndex, [this, b](EventBuffer& buffer) {
        std::lock_guard<std::mutex> lock(builderMutex);
        copyEvent(b, buffer);
    });
    if (!taken)
        return false;
    const quint32 eventSize = cursor.eventBytes;
    // Counted once the ring is free again for its reader.
    ++eventsSinceSleep;
    runStatistics->addReadEvents(b, 1);
    runStatistics->addReadBytes(b, static_cast<int>(eventSize));
    runStatistics->addTotalBytes(static_cast<int>(eventSize));
    cursor.readIndex = (cursor.readIndex + 1) % VEXADevice::kEventRingSize;
    prefetchNextEvents(b);
    countLostEvents(b, cursor.counter, rule);
    cursor.pending = true;
    cursor.timedOut = false;
    cursor.waitStartMs = passNowMs;
    if (rule == GapRule::Async) {
        std::lock_guard<std::mutex> lock(builderMutex);
        event->boardPresent[static_cast<std::size_t>(b)] = true;
    }
    return true;
}

namespace {

constexpr std::size_t kCacheLine = 64;
// Of each channel only the start is asked for; the processor streams the rest of a long copy.
constexpr std::size_t kPrefetchedSampleBytes = 4 * kCacheLine;

void prefetchBytes(const void* start, std::size_t bytes)
{
    const char* line = static_cast<const char*>(start);
    for (std::size_t offset = 0; offset < bytes; offset += kCacheLine)
        __builtin_prefetch(line + offset);
}

} // namespace

// The reader filled the ring's next events on its own core: asking for their memory now, while
// this event is merged, spares the take of each one a string of cache misses. Only published
// slots are touched (the reader is still writing the others). The next event's header was asked
// for at the previous take; its arrays are asked for now, those of the channels that delivered
// in the event just taken, and the header of the event after it.
void eventBuildThread::prefetchNextEvents(int b)
{
    VEXADevice* board = boards[b];
    const int published = board->EventsKnownFilled();
    if (published <= 0)
        return;
    const BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
    const std::size_t ringSize = board->eventPool.size();
    const EventBuffer& next = *board->eventPool[static_cast<std::size_t>(cursor.readIndex) % ringSize];
    prefetchBytes(next.samples.data(), next.samples.size() * sizeof(quint16*));
    prefetchBytes(next.sampleCounts.data(), next.sampleCounts.size() * sizeof(quint32));
    const std::size_t sampleBytes = std::min<std::size_t>(next.Capacity() * sizeof(quint16), kPrefetchedSampleBytes);
    const int channels = std::min(channelCounts[static_cast<std::size_t>(b)], next.ChannelCount());
    for (int c = 0; c < channels && c < 64; ++c) {
        if ((cursor.channelMask >> c) & 1u)
            prefetchBytes(next.ChannelArray(c), sampleBytes);
    }
    if (published > 1)
        prefetchBytes(board->eventPool[static_cast<std::size_t>(cursor.readIndex + 1) % ringSize].get(), sizeof(EventBuffer));
}

void eventBuildThread::copyEvent(int b, const EventBuffer& buffer)
{
    BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
    cursor.timeNs = static_cast<quint64>(clockTicksNs[static_cast<std::size_t>(b)]) * buffer.timestamp;
    cursor.counter = buffer.triggerId;
    cursor.eventBytes = buffer.eventSize;
    cursor.channelMask = buffer.channelMask;

    const int channels = channelCounts[static_cast<std::size_t>(b)];
    event->beginBoard(b, channels);
    for (int c = 0; c < channels; ++c) {
        // Only channels the reader left a waveform for are copied, never beyond their array.
        const quint32 count = DecodedEventEncoder::validSamples(buffer, c);
        const bool delivered = (buffer.channelMask >> c) & 1u;
        event->storeChannel(b, c, count != 0 ? buffer.samples[static_cast<std::size_t>(c)] : nullptr, count, delivered);
    }
    event->maxSamples[static_cast<std::size_t>(b)] = event->largestSampleCount(b);
}

void eventBuildThread::countLostEvents(int b, quint32 counter, GapRule rule)
{
    BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
    const quint64 current = counter;
    const quint64 previous = cursor.previousCounter;
    cursor.previousCounter = current;
    if (current == 0)
        return;
    bool gap = false;
    switch (rule) {
    case GapRule::MatchingNoWait:
        if (mainWindow->eventByEventReplay)
            return;
        [[fallthrough]];
    case GapRule::Matching:
        // A counter that wrapped below the previous one is a gap too (modulo 2^24).
        gap = current - previous > 1;
        break;
    case GapRule::Async:
        gap = current > previous;
        if (gap && offline && firstGap) {
            // A replayed file starts wherever the recording did.
            firstGap = false;
            return;
        }
        break;
    }
    if (gap)
        runStatistics->addLostEvents(b, static_cast<int>(RunStatistics::triggerCounterGap(current, previous)));
}

// ---- Plot pacing ------------------------------------------------------------------------------

void eventBuildThread::plotCheck(bool afterEvent, bool asyncPreparation)
{
    if (offline)
        plotPeriodMs = static_cast<int>(mainWindow->plotPeriodMs.load());
    const bool due = passNowMs - lastPlotLaunchMs > plotPeriodMs || (afterEvent && firstPlot);
    if (due && !quitRequested) {
        launchPlotTask(asyncPreparation);
        lastPlotLaunchMs = passNowMs;
        if (afterEvent)
            firstPlot = false;
    }
    waitForPlotTask();
}

void eventBuildThread::launchPlotTask(bool asyncPreparation)
{
    PlotDataTask* preparer = plotPreparer.get();
    const GlobalEvent* merged = event.get();
    QFuture<void> task = ThreadPoolHandOver::run([preparer, merged, asyncPreparation] {
        if (asyncPreparation)
            preparer->prepareAsyncPlotData(*merged);
        else
            preparer->preparePlotData(*merged);
    });
    std::lock_guard<std::mutex> lock(plotTaskMutex);
    plotTask = task;
    plotTaskLaunched = true;
}

void eventBuildThread::waitForPlotTask()
{
    if (!plotTaskLaunched)
        return;
    plotTask.waitForFinished();
    plotTaskLaunched = false;
    ThreadPoolHandOver::takeBack();
}

void eventBuildThread::waitForPlotTaskFromOutside()
{
    QFuture<void> task;
    {
        std::lock_guard<std::mutex> lock(plotTaskMutex);
        task = plotTask;
    }
    task.waitForFinished();
    ThreadPoolHandOver::takeBack();
}

// ---- Waiting and the end of the run ------------------------------------------------------------

void eventBuildThread::idleWait()
{
    if (!sleepAnnounced && nextEventArrivesSoon())
        return;
    if (!sleepAnnounced) {
        // The next pass looks at the rings after the announcement, so an event published after
        // that look always ends the sleep.
        sleepToken = arrivals->prepareSleep();
        sleepAnnounced = true;
        return;
    }
    const bool eventWaitsForBoards = std::any_of(cursors.begin(), cursors.end(),
                                                 [](const BoardCursor& cursor) { return cursor.pending; });
    arrivals->sleep(sleepToken,
                    std::chrono::microseconds(eventWaitsForBoards ? kBoardWaitSleepBoundUs : kIdleSleepBoundUs));
    sleepAnnounced = false;
    eventsSinceSleep = 0;
}

bool eventBuildThread::nextEventArrivesSoon()
{
    if (eventsSinceSleep < kBurstEvents)
        return false;
    // Only a publication raises a count while the builder takes nothing, whatever a board that
    // waits to be merged still holds.
    std::array<int, kMaxBoards> seen{};
    for (int b : runBoards)
        seen[static_cast<std::size_t>(b)] = boards[b]->FilledEventBuffers();
    return BriefSpin::until(std::chrono::microseconds(kArrivalSpinUs), [this, &seen] {
        return std::any_of(runBoards.begin(), runBoards.end(), [this, &seen](int b) {
            return boards[b]->FilledEventBuffers() > seen[static_cast<std::size_t>(b)];
        });
    });
}

void eventBuildThread::cancelIdleSleep()
{
    if (!sleepAnnounced)
        return;
    arrivals->cancelSleep();
    sleepAnnounced = false;
}

void eventBuildThread::waitForStart()
{
    sleepAnnounced = false;
    const quint64 token = arrivals->prepareSleep();
    if (running || quitRequested)
        arrivals->cancelSleep();
    else
        arrivals->sleep(token, std::chrono::microseconds(kIdleSleepBoundUs));
}

// Every event published into a ring of the run ends an idle sleep of the builder.
void eventBuildThread::attachToRings()
{
    for (int b : runBoards)
        boards[b]->AttachEventArrivalNotifier(arrivals);
}

// From here on the rings no longer tell the builder (a reader publishing at this moment may still
// wake the notifier once, through its own share of it).
void eventBuildThread::detachFromRings()
{
    for (int b : runBoards)
        boards[b]->DetachEventArrivalNotifier(arrivals.get());
}

bool eventBuildThread::endCheck()
{
    for (int b : runBoards) {
        if (!boards[b]->poolReleased)
            return false;
    }
    // Read after the flags: an event a reader published before it finished is still taken, a
    // stopped board's as well.
    for (int b : runBoards) {
        if (boards[b]->FilledEventBuffers() != 0)
            return false;
    }
    for (int b : runBoards)
        boards[b]->FreeEventBuffers();
    quitRequested = true;
    running = false;
    return true;
}

// ---- Merged files -----------------------------------------------------------------------------

bool eventBuildThread::openMergedFile()
{
    firstFileOpened = true;
    return openMergedFilesQuietly(true);
}

void eventBuildThread::removeMergedFile()
{
    mergedFiles->remove();
    saveMerged = false;
}

void eventBuildThread::openMergedFiles(bool firstFile)
{
    if (!openMergedFilesQuietly(firstFile))
        reportMergedFileError();
}

bool eventBuildThread::openMergedFilesQuietly(bool firstFile)
{
    // The run's first file carries the moment the run started: its start reserved that name.
    const QString timePart = firstFile && fileNames
                                 ? fileNames->firstFilesTimePart()
                                 : OutputFileName::timePart(QDateTime::currentDateTimeUtc().toTimeZone(localZone));
    saveMerged = mergedFiles->open(OutputSettings::fromMainWindow(*mainWindow), mainWindow->fastRawSave, timePart)
        && mergedFiles->saving();
    warnOfSyncTestFile();
    return mergedFiles->errorText().isEmpty();
}

// Said once a run: with files begun anew every few events, the same words would fill the log.
void eventBuildThread::warnOfSyncTestFile()
{
    const QString warning = mergedFiles->syncTestFileWarning();
    if (warning.isEmpty() || syncTestFileWarned)
        return;
    syncTestFileWarned = true;
    emit FileWarning(warning);
}

void eventBuildThread::closeMergedFiles()
{
    if (saveMerged)
        mergedFiles->close();
}

void eventBuildThread::reportMergedFileError()
{
    saveMerged = false;
    emit GenericError(mergedFiles->errorText());
}
