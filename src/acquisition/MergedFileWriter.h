// The merged output of a run: one text or binary file that receives every merged event the event
// builder completes, begun anew after a set number of events, and the companion sync-test file
// "SyncTestFile.txt" in the program's folder of the home folder, with one line of board time
// stamps per written event. Merged file names are built from the output folder and prefix, the
// time of opening and the run number; the run's first file takes the name the run's start
// reserved for it. A name already taken (two openings within one second, a regular file on disk,
// another file of the run) gets "_1", "_2", ... before its extension, so no file is truncated by
// the next one; anything else at a name (a folder, a link) is refused. The sync-test file is never
// written through a link nor through another name (a hard link) of the file at its place.
#pragma once

#include "MergedEventEncoder.h"
#include "OutputFile.h"
#include "OutputSettings.h"
#include "RunFileNames.h"

#include <QFile>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class MergedFileWriter
{
public:
    // The merged file names are claimed in runFileNames, the names of the run's files (without it,
    // in a record of this writer's own).
    MergedFileWriter(const QVector<MergedEventEncoder::Board>& boards, int runNumber,
                     OutputFileFactory factory = OutputFileFactory(),
                     std::shared_ptr<RunFileNames> runFileNames = nullptr);
    ~MergedFileWriter();

    MergedFileWriter(const MergedFileWriter&) = delete;
    MergedFileWriter& operator=(const MergedFileWriter&) = delete;

    // Closes both files, then opens the sync-test file (always; when it cannot be created, or
    // something else than a regular file is in its place, its lines are lost; a file with other
    // names is replaced by a new one, or left with syncTestFileWarning()) and, unless the settings
    // turn the merged output off or fastRawSave is set, the merged file. False with errorText()
    // when the merged file cannot be created; merged output is then off until the next opening.
    // timePart: the time of the name ("yyyyMMddhhmmss").
    bool open(const OutputSettings& settings, bool fastRawSave, const QString& timePart);
    // Appends the event's sync-test line (see MergedEventEncoder) and the event itself, one write
    // each. yUnit 0 writes millivolts, 1 ADC counts. False with errorText() when the merged file
    // cannot be written; merged output is then off until the next opening. Nothing while off.
    bool write(const GlobalEvent& event, const std::vector<quint64>& boardTimesNs, bool everyBoard, int yUnit);
    void close();
    // Closes both files and removes the merged file opened last: the run it was opened for did
    // not start.
    void remove();

    // The merged file is open and events are written.
    bool saving() const { return mergedFile != nullptr; }
    // The settings of the last opening.
    const OutputSettings& settings() const { return current; }
    // Events written since the last opening.
    int eventsInFile() const { return written; }
    // The set number of events is in the current file: the next event begins new files.
    bool rotationDue() const { return current.eventsPerFile != 0 && written == current.eventsPerFile; }
    QString mergedFilePath() const { return mergedPath; }
    QString errorText() const { return error; }
    // Why the last opening left the sync-test file as it was although a regular file is there (it
    // has other names and no new file can take its place); empty otherwise.
    QString syncTestFileWarning() const { return syncTestWarning; }

    // The merged file's name for settings at the time part (without the uniqueness suffix).
    QString plannedMergedPath(const OutputSettings& settings, const QString& timePart) const;
    // home folder + "/Ostrel2/SyncTestFile.txt"
    static QString syncTestFilePath();

private:
    void openSyncTestFile();
    bool writeMerged(const std::string& bytes);

    QVector<MergedEventEncoder::Board> boards;
    int runNumber;
    OutputFileFactory factory;
    std::shared_ptr<RunFileNames> fileNames;
    std::unique_ptr<MergedEventEncoder> encoder;
    OutputSettings current;
    std::unique_ptr<QFile> mergedFile;
    std::unique_ptr<QFile> syncTestFile;
    QString mergedPath;
    int written = 0;
    std::string buffer;      // one event's bytes, reused
    std::string syncLine;    // one sync-test line, reused
    QString error;
    QString syncTestWarning;
};
