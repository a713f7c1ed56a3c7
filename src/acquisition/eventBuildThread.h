// eventBuildThread: the event builder of a run (online or replay, never in raw-save mode). It takes
// the decoded events out of the event ring of every board of the run and combines them into one
// merged multi-board event: in a start mode whose name contains "ASYNC" each pass merges the next
// event of every board that has one; in the chained start modes events are matched by time stamp
// within the matching window, optionally keeping only the events every board took part in (full
// matching). It keeps the run statistics, writes the merged files and, at most once per plot
// period, has the merged event turned into plot data by a task on the global thread pool, which it
// waits for before it merges further events.
//
// Run control builds it on the GUI thread with the main window's board list (the builder keeps a
// copy, so a board leaving the window's list during the run keeps its place here) and the boards
// that take part in the run, connects its signals, sets the trace sources, calls startRun and
// starts it. Run control opens the run's first merged file itself before the run starts
// (openMergedFile), so that one that cannot be made stops the start with nothing begun (or, with
// Save Data off, is only logged); a builder used without that opens it when its thread starts,
// where its connections are made. The builder
// ends by itself once the reader of every board of the run has finished and every event has been
// taken (it then releases the boards' event rings): a stopped board's reader drains the board, and
// the builder merges all of it.
//
// The definitions are split by concern:
//   eventBuildThread.cpp           construction, slots, trace sources, the fetch step, plot pacing,
//                                  waiting and the end of the run
//   eventBuildThread_loops.cpp     the asynchronous loop and the four matching loops
#pragma once

#include "FFT.h"
#include "GlobalEvent.h"
#include "MergedFileWriter.h"
#include "OutputFile.h"
#include "device/EventArrivalNotifier.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QThread>
#include <QTimeZone>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class EventBuffer;
class Ostrel2;
class PlotDataTask;
class RunStatistics;
class VEXADevice;

class eventBuildThread : public QThread
{
    Q_OBJECT
    friend class PlotDataTask;

public:
    static constexpr int kMaxBoards = GlobalEvent::kMaxBoards; // boards beyond it take no part
    static constexpr int kPlotTraces = 8;
    // A board of the run that delivers nothing is waited for this long (online matching loops).
    static constexpr qint64 kBoardWaitMs = 100;
    // An idle builder sleeps until an event arrives in a ring of the run, a reader finishes or the
    // run is started or stopped. While an event waits for the other boards' it sleeps this long
    // at most, so that the end of a board's wait is seen in time...
    static constexpr int kBoardWaitSleepBoundUs = 1000;
    // ...otherwise this long at most (the plot of an online run without events is paced by it).
    static constexpr int kIdleSleepBoundUs = 20000;
    // A sleeping builder is woken once a ring holds this many events (or by the bound above), so
    // that a reader slower than the builder does not pay a wake for every event.
    static constexpr int kEventsPerWake = 8;
    // Once the builder has taken this many events without sleeping, the readers are delivering
    // faster than it could sleep and be woken: an idle pass then waits up to kArrivalSpinUs on the
    // CPU for the next event before it announces a sleep.
    static constexpr int kBurstEvents = 16;
    static constexpr int kArrivalSpinUs = 20;

    // Every board of the list takes part in the run.
    eventBuildThread(Ostrel2* mainWindow, QList<VEXADevice*> boards);
    // Only the boards of runBoards take part (a run on one board); every board keeps its index in
    // the list (the index of the run statistics and the merged event).
    eventBuildThread(Ostrel2* mainWindow, QList<VEXADevice*> boards, const QList<VEXADevice*>& runBoards);
    // Waits for a plot task still running. The thread must have finished.
    ~eventBuildThread() override;

    // Plot units and requests; written by the main window at any time.
    std::atomic<int> xUnit{0};                  // 0 time (µs), 1 samples
    std::atomic<int> yUnit{0};                  // 0 mV, 1 ADC counts
    std::atomic<bool> axesResetRequested{false}; // the next plot preparation rebuilds the x axes
    std::atomic<bool> clearRequested{false};     // the next plot preparation zeroes the y vectors

    // Plot trace (0..7) shows channel of the first board of the list named boardName (nothing
    // changes when there is none). GUI thread.
    void setTraceSource(int trace, const QString& boardName, int channel);

    // Least time between two plot preparations of an online run with records of that many samples.
    static int plotPeriodForRecordLength(int samples);
    int plotPeriod() const { return plotPeriodMs; }
    int mergedRecordLength() const { return recordLength; }
    // The indexes of the boards that take part in the run, ascending.
    const std::vector<int>& runBoardIndexes() const { return runBoards; }
    // The merged event; read it only while the thread is not running.
    const GlobalEvent& mergedEvent() const { return *event; }
    // A copy of the plot trace -> board * 64 + channel table.
    QHash<int, int> traceSourceTable();

    // Opens the run's first merged file (and the sync-test file) on the GUI thread, before the
    // thread starts. False with mergedFileFailure() when the merged file cannot be made; the run
    // then writes no merged file, and the thread does not try again.
    bool openMergedFile();
    QString mergedFileFailure() const { return mergedFiles->errorText(); }
    // Removes the merged file openMergedFile made: a writer of the run could not make its own.
    void removeMergedFile();

    // Replace the plot preparation or the way merged files are created (tests and benchmarks);
    // call before start().
    void setPlotDataTask(std::unique_ptr<PlotDataTask> task);
    void setOutputFileFactory(OutputFileFactory factory);

public slots:
    // Waits for the plot task, then asks the builder to end: no plot task is launched any more,
    // and the builder ends at its next end condition.
    void stopRun();
    // Lets the building loop run; called before start().
    void startRun();

signals:
    void plotData(QVector<QVector<double>> x, QVector<QVector<double>> y, QVector<bool> enabled,
                  QVector<double> offsets, double MaxY);
    void GenericError(QString text);
    // Something the log should tell that stops nothing: the sync-test file left as it is because no
    // new file can take the place of a file with other names (said once per run).
    void FileWarning(QString text);

protected:
    void run() override;

private:
    // Per-board state of a building loop; every field starts at zero for a run.
    struct BoardCursor
    {
        bool pending = false;         // an event taken from the ring waits to be merged
        quint64 timeNs = 0;           // its time stamp in ns
        quint32 counter = 0;          // its trigger counter
        quint32 eventBytes = 0;       // its size in bytes
        quint64 channelMask = 0;      // its channels that delivered samples
        quint64 previousCounter = 0;  // trigger counter of the board's previous event
        int readIndex = 0;            // next ring slot to read
        bool timedOut = false;        // no longer waited for until it delivers again
        qint64 waitStartMs = 0;       // when it was last waited for (on the run clock)
    };

    // Which trigger-counter gaps count as lost events.
    enum class GapRule { Matching, MatchingNoWait, Async };

    // What one pass of a matching loop found.
    struct Pass
    {
        bool anyEvent = false;   // some board has an event to merge
        bool anyWaiting = false; // some board is still waited for
        bool tookEvent = false;  // an event was taken from a ring
    };

    void construct(const QList<VEXADevice*>& runBoardList);
    QVector<MergedEventEncoder::Board> mergedFileBoards() const;
    void resetLoopState();

    // The building loops (eventBuildThread_loops.cpp).
    void buildEventsAsync();
    void buildEventsWindow();
    void buildEventsWindowNoWait();
    void buildEventsFullMatch();
    void buildEventsFullMatchNoWait();
    void buildMatchedEvents(bool fullMatch, bool waitForBoards);
    Pass visitBoards(bool waitForBoards, GapRule rule);
    bool buildMergedEvent(bool fullMatch);
    void writeMergedEvent(bool fullMatch);

    // Shared steps (eventBuildThread.cpp).
    bool fetchEvent(int b, GapRule rule);
    void copyEvent(int b, const EventBuffer& buffer);
    void prefetchNextEvents(int b);
    void countLostEvents(int b, quint32 counter, GapRule rule);
    void plotCheck(bool afterEvent, bool asyncPreparation);
    void launchPlotTask(bool asyncPreparation);
    // The builder thread's wait for the task it launched last.
    void waitForPlotTask();
    // Any other thread's wait for the task launched last.
    void waitForPlotTaskFromOutside();
    bool endCheck();
    // Called after a pass that found nothing to do: the first call announces a sleep (the next
    // pass looks at the rings once more), the second one sleeps.
    void idleWait();
    // Within a burst of events, true when one arrives within kArrivalSpinUs.
    bool nextEventArrivesSoon();
    // Called after a pass that took an event: no sleep is pending any more.
    void cancelIdleSleep();
    void waitForStart();
    void attachToRings();
    void detachFromRings();
    // Opens the merged files, reporting a failure; openMergedFilesQuietly leaves that to its caller.
    void openMergedFiles(bool firstFile);
    bool openMergedFilesQuietly(bool firstFile);
    void closeMergedFiles();
    void reportMergedFileError();
    void warnOfSyncTestFile();

    QList<VEXADevice*> boards;   // copy of the board list at construction
    Ostrel2* mainWindow;
    std::atomic<bool> runReturned{false};  // set as run() returns
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> running{false};
    int boardCount = 0;
    int recordLength = 0;        // samples: the largest record length over the boards
    double matchingWindowNs = 100.0;
    std::atomic<int> plotPeriodMs{300};
    QString startMode;
    bool fullMatchingOnly = false;
    bool offline = false;
    int runNumber = 0;
    std::vector<int> runBoards;        // indexes of the boards that take part
    std::vector<int> channelCounts;    // per board index: channels copied into the merged event
    std::vector<int> clockTicksNs;     // per board index: time-stamp unit

    // Plot data: the plot preparation reads and writes these (PlotDataTask).
    std::mutex traceSourceMutex;       // guards traceSources and traceVoltsPerCount
    QVector<double> traceVoltsPerCount;
    QHash<int, int> traceSources;      // plot trace -> board * 64 + channel
    QVector<QVector<double>> yData;
    QVector<QVector<double>> xData;
    QVector<bool> traceEnabled;
    QVector<double> traceOffsets;
    FFT fft;

    std::mutex builderMutex;           // guards the merged event and the plot data
    std::unique_ptr<GlobalEvent> event;
    RunStatistics* runStatistics;
    std::unique_ptr<PlotDataTask> plotPreparer;
    std::mutex plotTaskMutex;          // guards plotTask (the GUI thread waits for it in stopRun)
    QFuture<void> plotTask;            // assigned by the builder thread only
    bool plotTaskLaunched = false;     // builder thread: a task was launched since the last wait

    // Merged files. Their names carry the local time, taken through the time zone read at
    // construction rather than the C library's, which other threads use at the same time.
    std::unique_ptr<MergedFileWriter> mergedFiles;
    std::shared_ptr<RunFileNames> fileNames;  // the names of the run's files, where the merged file claims its own
    QTimeZone localZone;
    bool saveMerged = false;
    bool firstFileOpened = false;      // run control has opened (or tried) the run's first merged file
    bool syncTestFileWarned = false;   // the sync-test file's warning has been given this run

    // Idle sleeps: ended by an event published into a ring of the run, by startRun and stopRun.
    std::shared_ptr<EventArrivalNotifier> arrivals = std::make_shared<EventArrivalNotifier>(kEventsPerWake);
    quint64 sleepToken = 0;            // builder thread: the token of the sleep announced
    bool sleepAnnounced = false;       // builder thread: an idle pass has announced a sleep
    int eventsSinceSleep = 0;          // builder thread: events taken since the last sleep

    // Loop state of the run.
    std::vector<BoardCursor> cursors;  // per board index
    std::vector<quint64> boardTimesNs; // per board index, for the sync-test lines
    quint32 eventCount = 0;
    QElapsedTimer runClock;            // read once per pass
    qint64 passNowMs = 0;              // the run clock at the start of the current pass
    qint64 lastPlotLaunchMs = 0;
    bool firstPlot = true;
    bool firstGap = true;
};
