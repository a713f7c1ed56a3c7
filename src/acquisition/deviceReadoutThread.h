// deviceReadoutThread: the reader of one board during a run. Outside raw-save mode it reads
// decoded events from the device library into the board's event ring of 30 buffers, trims the
// samples the board acquires beyond the record length (moving the event window to the first
// threshold crossing when the board triggers itself with a latency) and writes every event to the
// decoded output files while Save Data is on. In raw-save mode it reads raw blocks into the
// board's raw ring of six buffers, which its own raw writer (dataSaveThread) empties into the
// board's raw file, and counts the events and bytes read. For a board replayed from a raw file it
// decodes the file's events into the event ring instead, continuously or one requested event at a
// time (deviceReadoutThread_replay.cpp); such a reader never reaches the device library.
//
// A stop does not drop what the board still holds: once the board has been told to stop (run
// control disarms it before it stops the reader), the reader drains it until the library says the
// run has ended (a decoded read
// answering NODRA_STOP, a second-generation raw block closed by the end-of-run record, a
// first-generation raw read timing out), or until no data came for the drain limit.
//
// Run control builds it on the GUI thread (the constructor reads everything it needs of the board
// there), connects its signals, arms it, starts it, and later stops and joins it; the object
// deletes itself once its thread has finished. Failures reach run control only through the
// signals: a read failure as ReadoutError, anything else (a file that cannot be created or
// written, a library failure while preparing, replayed data that cannot be decoded, an exception)
// as GenericError. Run control opens the board's first output files itself before the run starts
// (openOutputFiles), so that one that cannot be made stops the start with nothing begun; a reader
// used without that opens them when its thread starts, where its connections are made.
#pragma once

#include "DecodedOutputFile.h"
#include "EventWindowTrim.h"
#include "OutputFile.h"
#include "OutputSettings.h"
#include "RawEventCounter.h"
#include "ReplayEventDecoder.h"

#include <VEXA_Nodra.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class EventBuffer;
class Ostrel2;
class RawFileBlockReader;
class RunFileNames;
class RunStatistics;
class VEXADevice;
class dataSaveThread;

class deviceReadoutThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kDecodedReadTimeoutMs = 100;
    static constexpr int kRawReadTimeoutMs = 50;
    // Longest wait on a full raw ring before the stop request is looked at again.
    static constexpr unsigned long kRawSlotWaitMs = 20;
    // A draining reader gives up after this long without data.
    static constexpr int kDrainLimitMs = 2000;

    // fileBoardPart: the board's part of the run's file names (empty: the board's cleaned name).
    deviceReadoutThread(Ostrel2* mainWindow, VEXADevice* device, int runNumber,
                        const QString& fileBoardPart = QString());
    ~deviceReadoutThread() override;

    // Set once the board's event ring is allocated.
    std::atomic<bool> ready{false};

    // Empties the event ring and lets the loop run; called before start().
    void armReadout();

    // Opens the board's first output files (decoded files, or the raw file with its header) on
    // the GUI thread, before the thread starts. False with outputFailure() when one cannot be
    // made, and no file of the set stays then; a failure of the board's preparation is left to
    // the thread to report.
    bool openOutputFiles();
    QString outputFailure() const { return openingFailure; }
    // Removes the files openOutputFiles made, with an earlier raw file its first file replaced back
    // at its name: another writer of the run could not make its own.
    void removeOutputFiles();

    // Tests choose where files go wrong and how soon raw files split; call before start().
    void setOutputFileFactory(OutputFileFactory factory);
    void setRawSplitLimit(qint64 bytes);
    void setDrainLimitMs(int ms) { drainLimitMs = ms; }

    bool isRawMode() const { return rawMode; }
    bool isEventByEventReplay() const { return eventByEvent; }

    // Event-by-event replay: the GUI thread asks for an event under replayMutex and wakes
    // replayCondition; the reader waits there for a request it has not handled yet.
    std::mutex replayMutex;
    std::condition_variable replayCondition;
    int requestedEvent = kNoEvent;  // under replayMutex
    static constexpr int kNoEvent = -1;
    // Asks for event n (always, or only when it is not the event asked for last); true when asked.
    bool requestEvent(int n, bool evenIfAskedBefore);
    // Waits this long at the end of a continuous replay for the builder to take the last events.
    static constexpr int kReplayDrainMs = 1000;
    // The code the report of a replayed event that cannot be decoded names.
    static constexpr VEXA_Nodra_ErrorCode kUndecodableEvent = -8;
    // Waits this long after an event that cannot be decoded before the next read.
    static constexpr int kUndecodableRetryMs = 300;
    // A loop has ended (the object may still be waiting for its thread to finish).
    bool readoutEnded() const { return readoutFinished; }

    // Run control is about to stop the boards of the run: from now on a read answering that the
    // acquisition has ended is the end of this board's data, whichever board's stop ended it.
    void expectEndOfData();

public slots:
    // Ends the loop at its next check; wakes the reader when it waits on a full ring.
    void stopRun();

signals:
    void StopReadout(QString name);
    void ReadoutError(QString name, VEXA_Nodra_ErrorCode code);
    void GenericError(QString text);
    // Replay: the event loaded on request (time stamp in ns), a request that cannot be met (with
    // the event still shown), the channel mask of the replay's first event.
    void NewEvLoaded(QString name, int event, qulonglong timestampNs);
    void ErrorLoadingEv(QString name, int event);
    void LoadChMask(QString name, qulonglong mask);

protected:
    void run() override;

private:
    // Construction, on the GUI thread.
    void prepareDecodedReadout();
    void prepareOutputBoard();
    void prepareRawReadout();

    // Decoded loop (deviceReadoutThread_decoded.cpp).
    void readDecodedEvents();
    bool saveDecodedEvent(const EventBuffer& event);
    // Opens the decoded files, reporting a failure; openDecodedFiles leaves that to its caller.
    bool openDecodedOutputFiles();
    bool openDecodedFiles();

    // Raw loop (deviceReadoutThread_raw.cpp).
    bool openRawFile();
    void runRawSave();
    void readRawBlocks(dataSaveThread& saver);
    void inspectRawBlock(dataSaveThread& saver, const quint8* block, quint32 size);
    bool endsRawData(const quint8* block, quint32 size) const;
    void countRawEvents(const quint8* block, quint32 size);

    // Draining after a stop.
    bool keepReading();
    bool drainExpired() const { return sinceData.hasExpired(drainLimitMs); }

    // Replay loops (deviceReadoutThread_replay.cpp).
    void prepareReplay();
    bool openReplayFile(RawFileBlockReader& file, qint64& firstEventBytes);
    void replayRawFile();
    void replayRawFileByEvent();
    // Decodes the event at the file's position into the next free slot and publishes it (and
    // saves it with Save Data on); an undecodable event is reported.
    // eventIndex counts the file's events from 0.
    enum class ReplayStep { Published, Undecodable, Unreadable, DataEnded, Stopped };
    ReplayStep replayNextEvent(RawFileBlockReader& file, ReplayEventDecoder& decoder, bool continuous, int& slot,
                               qint64 eventIndex);
    void reportUnreadableEvent(ReplayEventDecoder::Outcome outcome, qint64 eventIndex);
    QString unreadableEventText(ReplayEventDecoder::Outcome outcome, qint64 eventIndex) const;
    void waitAfterUndecodableEvent();
    bool waitForReplayRequest(int& request);
    bool seekToEvent(RawFileBlockReader& file, int request, int current, qint64 eventBytes, qint64 firstEvent);
    void waitForRingDrained();

    // Shared by the loops.
    void requestStop();
    void endLoop(bool disarm);
    void reportReadFailure(VEXA_Nodra_ErrorCode code, int retryAfterMs);
    // The board's shared flags are written only when they change: the run control reads them
    // while this thread writes them once per read.
    void markDataFlowing(bool flowing);
    bool takeSoftwareTriggerMark();
    void reportFailure(const QString& text);

    Ostrel2* mainWindow;
    VEXADevice* device;
    QString deviceName;
    QString fileBoardPart;                  // the board's part of the run's file names
    quint64 endpoint = 0;
    int channelCount = 0;
    quint64 enabledChannelMask = 0;
    int enabledChannels = 0;
    int runNumber;
    RunStatistics* runStatistics;

    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> readoutFinished{false};
    std::atomic<bool> draining{false};      // the board was told to stop: read what it holds
    std::atomic<bool> endOfDataExpected{false};  // the run is being stopped
    QElapsedTimer sinceData;                // since the drain began or data last came
    int drainLimitMs = kDrainLimitMs;
    bool rawMode = false;
    bool eventByEvent = false;             // event-by-event replay
    int handledRequest = kNoEvent;         // the last request the replay has dealt with
    bool channelMaskSent = false;          // LoadChMask of the replay's first event went out
    quint64 replayedTimestamp = 0;         // time stamp of the event replayed last
    std::mutex stateMutex;                  // guards the changes of the three flags above
    std::condition_variable stopCondition;  // woken by a stop request

    // Failure found while preparing on the GUI thread; reported when the thread starts.
    QString setupError;
    bool firstFilesOpened = false;    // run control has opened the first output files
    QString openingFailure;           // why they could not be opened
    VEXA_Nodra_ErrorCode lastReportedCode = NODRA_OK;  // repeated read failures are reported once

    // Decoded readout.
    QString startSource;
    EventWindowTrim::Realignment realignment;
    DecodedOutputFile::Board outputBoard;
    std::unique_ptr<DecodedOutputFile> output;
    OutputSettings outputSettings;    // copied whenever the output files are opened
    int eventsInFiles = 0;
    bool firstDecodedOpening = true;  // the next opening of decoded files is the one at the run's start

    // Raw readout.
    QByteArray rawHeader;
    std::unique_ptr<RawEventCounter> rawEvents;
    std::atomic<bool> rawRingReleased{false};  // read by the destructor on the GUI thread
    std::unique_ptr<dataSaveThread> rawSaver;  // the board's raw writer, from its opening to the loop's end
    qint64 rawSplitLimit = 0;         // 0: the writer's own limit

    OutputFileFactory fileFactory;
    std::shared_ptr<RunFileNames> fileNames;  // the names of the run's files, where the writers claim theirs
};
