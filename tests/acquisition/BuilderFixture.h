// Shared fixtures of the event builder tests: a main window with offline boards whose event rings
// the tests fill directly (as a reader would), a plot preparation that notes what it was given,
// and readers of the merged output.
#pragma once

#include "ReaderFixture.h"

#include "acquisition/GlobalEvent.h"
#include "acquisition/MergedFileWriter.h"
#include "acquisition/PlotDataTask.h"
#include "acquisition/eventBuildThread.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace buildertest {

// One event as a reader hands it over: per channel its samples (an empty channel delivered none).
struct TestEvent
{
    quint64 timestamp = 0; // clock ticks
    quint32 triggerId = 0;
    std::vector<std::vector<quint16>> channels;
    quint32 eventSize = 0;
};

// n samples first, first + 1, ...
inline std::vector<quint16> ramp(quint16 first, int n)
{
    std::vector<quint16> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<quint16>(first + i);
    return samples;
}

// A board of the run and the producer side of its event ring.
class RingBoard
{
public:
    RingBoard(const QString& name, int channels, int recordLength, int clockTickNs)
    {
        acqtest::OfflineSpec spec;
        spec.channels = channels;
        board.reset(acqtest::offlineBoard<VEXAKel2Device>(name, spec));
        board->SetOfflineRecordLength(recordLength);
        board->clockTickNs = clockTickNs;
        board->AllocEventBuffers(static_cast<quint64>(recordLength), VEXADevice::kEventRingSize);
        board->armed = 1;
    }

    // Publishes one event into the next slot; waits while the ring is full.
    void publish(const TestEvent& event)
    {
        board->WaitForFreeEventSlot([] { return false; });
        EventBuffer& buffer = *board->eventPool[static_cast<std::size_t>(slot)];
        buffer.ResetSampleReferences();
        buffer.timestamp = event.timestamp;
        buffer.triggerId = event.triggerId;
        buffer.eventSize = event.eventSize;
        buffer.channelMask = 0;
        for (int c = 0; c < buffer.ChannelCount(); ++c) {
            const std::vector<quint16> none;
            const std::vector<quint16>& samples
                = static_cast<std::size_t>(c) < event.channels.size() ? event.channels[static_cast<std::size_t>(c)] : none;
            buffer.sampleCounts[static_cast<std::size_t>(c)] = static_cast<quint32>(samples.size());
            if (samples.empty()) {
                buffer.samples[static_cast<std::size_t>(c)] = nullptr;
                continue;
            }
            std::copy(samples.begin(), samples.end(), buffer.samples[static_cast<std::size_t>(c)]);
            buffer.channelMask |= quint64(1) << c;
        }
        board->PublishEvent();
        slot = (slot + 1) % VEXADevice::kEventRingSize;
    }

    // One event of one channel of `samples` samples (all `value`) at `timestamp`.
    void publishAt(quint64 timestamp, quint32 triggerId, int samples = 4, quint16 value = 100)
    {
        TestEvent event;
        event.timestamp = timestamp;
        event.triggerId = triggerId;
        event.channels = {std::vector<quint16>(static_cast<std::size_t>(samples), value)};
        event.eventSize = 64;
        publish(event);
    }

    // The reader has ended: the board delivers no more events.
    void finish() { board->poolReleased = true; }

    std::unique_ptr<VEXADevice> board;

private:
    int slot = 0;
};

// What one plot preparation was given.
struct PlotSnapshot
{
    bool async = false;
    quint32 eventNumber = 0;
    std::vector<bool> boardPresent;
    std::vector<std::vector<int>> sampleCounts;
    std::vector<qint32> relativeTimeNs;
};

// A plot preparation that notes every merged event it is given.
class RecordingPlotTask : public PlotDataTask
{
public:
    using PlotDataTask::PlotDataTask;

    void preparePlotData(const GlobalEvent& event) override { note(event, false); }
    void prepareAsyncPlotData(const GlobalEvent& event) override { note(event, true); }

    std::vector<PlotSnapshot> snapshots()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return taken;
    }

private:
    void note(const GlobalEvent& event, bool async)
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.push_back({async, event.eventNumber, event.boardPresent, event.sampleCounts, event.relativeTimeNs});
    }

    std::mutex mutex;
    std::vector<PlotSnapshot> taken;
};

// A main window with a temporary output folder, and the boards of one test.
class BuilderRig
{
public:
    explicit BuilderRig(Ostrel2& window)
        : window(window)
    {
        QDir().mkpath(QFileInfo(MergedFileWriter::syncTestFilePath()).absolutePath());
        QFile::remove(MergedFileWriter::syncTestFilePath());
        window.globalStartMode = QStringLiteral("SW_CHAIN_SIN-GPIO");
        window.fullMatchingOnly = false;
        window.offlineMode = false;
        window.eventByEventReplay = false;
        window.matchingWindowNs = 100.0;
        window.saveDataEnabled = 1;
        window.fastRawSave = false;
        window.yUnit = 1;
        window.runNumber = 3;
        setOutput(QStringLiteral("ASCII"), QStringLiteral("YES"), QStringLiteral("YES"), 0);
    }

    ~BuilderRig()
    {
        if (builder && builder->isRunning()) {
            for (auto& board : boards)
                board->finish();
            waitForBuilder(ULONG_MAX);
        }
        builder.reset();
        window.devices.clear();
    }

    void setOutput(const QString& format, const QString& header, const QString& sync, int eventsPerFile)
    {
        window.setOutputSettings(output.path(), QStringLiteral("Acq"), QStringLiteral("SINGLE"), header, format, sync,
                                 eventsPerFile, false);
    }

    RingBoard& addBoard(int channels = 1, int recordLength = 16, int clockTickNs = 1)
    {
        boards.push_back(std::make_unique<RingBoard>(QStringLiteral("B%1").arg(boards.size()), channels,
                                                     recordLength, clockTickNs));
        window.devices.append(boards.back()->board.get());
        return *boards.back();
    }

    // The builder over every board (or over runBoards only), with a recording plot preparation.
    eventBuildThread& makeBuilder(const QList<VEXADevice*>& runBoards = {})
    {
        builder = runBoards.isEmpty() ? std::make_unique<eventBuildThread>(&window, window.devices)
                                      : std::make_unique<eventBuildThread>(&window, window.devices, runBoards);
        // Taken once more when the thread ends, and by waitForBuilder after the join: the join
        // itself is not visible to the thread sanitizer when the thread had already ended.
        QObject::connect(
            builder.get(), &QThread::finished, builder.get(),
            [this] { std::lock_guard<std::mutex> lock(endMutex); }, Qt::DirectConnection);
        auto task = std::make_unique<RecordingPlotTask>(*builder);
        plots = task.get();
        builder->setPlotDataTask(std::move(task));
        return *builder;
    }

    void start()
    {
        builder->startRun();
        builder->start();
    }

    // Joins the builder; false when it did not end within ms.
    bool waitForBuilder(unsigned long ms = 10000)
    {
        const bool ended = builder->wait(ms);
        std::lock_guard<std::mutex> lock(endMutex);
        return ended;
    }

    // Every board's reader has ended; the builder must then end by itself.
    bool finishAndWait(unsigned long ms = 10000)
    {
        for (auto& board : boards)
            board->finish();
        return waitForBuilder(ms);
    }

    QStringList mergedFiles() const { return acqtest::filesIn(output.path(), QStringLiteral("Acq_SYNC_*")); }
    QByteArray mergedBytes() const
    {
        const QStringList files = mergedFiles();
        return files.size() == 1 ? acqtest::readFile(files.first()) : QByteArray();
    }
    QByteArray syncTestBytes() const { return acqtest::readFile(MergedFileWriter::syncTestFilePath()); }

    Ostrel2& window;
    QTemporaryDir output;
    std::vector<std::unique_ptr<RingBoard>> boards;
    std::unique_ptr<eventBuildThread> builder;
    RecordingPlotTask* plots = nullptr;

private:
    std::mutex endMutex;
};

} // namespace buildertest
