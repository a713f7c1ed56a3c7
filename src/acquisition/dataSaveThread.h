// dataSaveThread: the raw writer of a board in raw-save mode. Its reader fills the board's raw
// ring of six blocks; this thread empties it, block by block in ring order, into the board's raw
// data file (.obin) and its continuation files, taking every block ready in one hand-over. It
// waits with a short bounded wait only while the ring is empty, finishes only once the ring is
// empty after a stop request, and reports every failure to create or write a file with
// GenericError; after a failure it keeps emptying the ring (so the reader never blocks) but writes
// nothing more.
#pragma once

#include "OutputFile.h"
#include "RawFileHeader.h"
#include "RawFileWriter.h"
#include "RunFileNames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class Ostrel2;
class VEXADevice;

class dataSaveThread : public QThread
{
    Q_OBJECT

public:
    // Longest wait for a block before the stop request is looked at again.
    static constexpr unsigned long kBlockWaitMs = 20;

    // Raw mode is on when the main window's Save Data is on and its fast raw save is chosen. The
    // file names are claimed in runFileNames, the names of the run's files (without it, in a
    // record of this writer's own).
    dataSaveThread(Ostrel2* mainWindow, VEXADevice* board, int runNumber,
                   OutputFileFactory factory = OutputFileFactory(),
                   std::shared_ptr<RunFileNames> runFileNames = nullptr);
    ~dataSaveThread() override;

    // The header of the board's raw files from the board's current values. Reads the library
    // (family code, serial number, thresholds, trigger sources): failures throw VEXANodraException.
    static RawFileHeader boardHeader(VEXADevice& board);

    // The board part of the file names: the board's part in the run's record (its cleaned name
    // unless set). Called before openRawOutputFiles.
    void setFileBoardPart(const QString& part);
    // Creates the first raw file (named from the output folder and prefix, the board part, the
    // time the run started and the run number: the name the run's start reserved) and writes the
    // header. A failure is reported with GenericError and returns false. Outside raw mode nothing
    // is created and the result is true.
    bool openRawOutputFiles(const QByteArray& header);
    // Removes the files made so far and puts back the earlier file the first one replaced: the run
    // they were made for did not start. Only before start().
    void removeRawOutputFiles();
    // Lets the save loop run, with the first file kept (an earlier file it replaced is let go);
    // called before start().
    void startSave();
    // The run's start-of-run record: the first 32 bytes of the block that opened the run.
    void setStartRecord(const quint8* block);
    // Files are split beyond this many bytes (4 GiB unless a test chooses less).
    void setSplitLimit(qint64 bytes);

    bool isRawMode() const { return rawMode; }
    // A file could not be created or written; the blocks since then are lost.
    bool failed() const { return writeFailed; }
    // The text of the last failure; read it while the thread is not running.
    QString errorText() const { return writer.errorText(); }
    // The files written; read them once the thread has finished.
    QStringList filePaths() const { return writer.paths(); }

public slots:
    // The reader has handed over its last block: finish once the ring is empty.
    void stopRun();

signals:
    void GenericError(QString text);
    void StopSave();

protected:
    void run() override;

private:
    using ReadyBlocks = std::array<int, 6>; // one entry per slot of the raw ring

    void saveLoop();
    // Waits for the next filled block after lastSlot and takes it with every block filled behind
    // it, in ring order; returns how many slots it put in ready (0 when none came in time).
    int takeReadyBlocks(int lastSlot, ReadyBlocks& ready);
    // Saves the first count blocks of ready in order and frees their slots.
    void saveBlocks(const ReadyBlocks& ready, int count);
    void saveBlock(int slot);
    void reportFailure();

    Ostrel2* mainWindow;
    VEXADevice* board;
    QString boardName;
    QString fileBoardPart;
    int runNumber;
    quint16 channelCount;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    bool rawMode = false;
    std::mutex stateMutex;        // guards the changes of running and stopRequested
    std::mutex startRecordMutex;  // guards pendingStartRecord, set by the reader
    char pendingStartRecord[RawFileWriter::kStartRecordBytes] = {};
    std::atomic<bool> startRecordPending{false};
    std::shared_ptr<RunFileNames> fileNames;
    RawFileWriter writer;
    std::atomic<bool> writeFailed{false};
};
