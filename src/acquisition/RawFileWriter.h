// One board's raw data file (.obin) as a sequence of files: the first opens with the board's
// header, the raw blocks follow exactly as the board delivered them, and once a file has grown
// beyond the split limit (4 GiB) the next block goes to a continuation file ("_1.obin",
// "_2.obin", ...) that repeats the header and, for second-generation boards, the run's
// start-of-run record. Every name is claimed in the run's file names first: the first file takes
// the name the run's start reserved for it, and each continuation the next index of its own first
// file (no other board of the run has a name of that board part, so they run 1, 2, 3, ...). A
// regular file of an earlier run at a name is replaced by a file of the writer's own, never written
// (OutputFile::create): the one at the first file's name is kept aside until the run keeps its
// first file, so that a run that does not start puts it back as it was. Failures are kept as text
// for the caller to report.
#pragma once

#include "OutputFile.h"
#include "RunFileNames.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class RawFileWriter
{
public:
    static constexpr qint64 kDefaultSplitBytes = Q_INT64_C(4294967296);
    static constexpr int kStartRecordBytes = 32;

    // Without run file names the writer keeps a record of its own.
    explicit RawFileWriter(OutputFileFactory factory = OutputFileFactory(),
                           std::shared_ptr<RunFileNames> runFileNames = nullptr);
    ~RawFileWriter();

    RawFileWriter(const RawFileWriter&) = delete;
    RawFileWriter& operator=(const RawFileWriter&) = delete;

    // A file is split once it holds more than this many bytes.
    void setSplitLimit(qint64 bytes);
    // Continuation files repeat the start-of-run record after the header.
    void setRepeatStartRecord(bool repeat);
    // The 32 bytes of the run's start-of-run record, as they open the run's first block.
    void setStartRecord(const char* record);

    // Creates the first file at path (the name the run's start reserved for it, or path with the
    // next free index when another file of the run has it; a regular file of that name is
    // replaced, anything else there refused) and writes the header.
    bool open(const QString& path, const QByteArray& header);
    // The run goes on with its first file: an earlier file it replaced is let go.
    void keepFirstFile();
    // Appends one block; splits afterwards when the file has grown beyond the limit.
    bool writeBlock(const char* data, qint64 size);
    void close();
    // Closes the writer and removes every file it made, and puts an earlier file its first file
    // replaced back at its name: the run it opened them for did not start.
    void remove();

    bool isOpen() const { return file != nullptr; }
    // The text of the last failure ("Unable to create file: <reason>: "<path>"" or "Unable to
    // write file ...").
    QString errorText() const { return error; }
    // Every file made so far, the first one first.
    QStringList paths() const { return filePaths; }
    int splitCount() const { return splits; }
    qint64 currentFileBytes() const { return fileBytes; }

private:
    bool create(const QString& path, OutputFile::EarlierFile* earlier = nullptr);
    bool write(const char* data, qint64 size);
    bool openContinuation();

    OutputFileFactory factory;
    std::shared_ptr<RunFileNames> fileNames;
    std::unique_ptr<QFile> file;
    QByteArray headerCopy;
    char startRecord[kStartRecordBytes] = {};
    bool repeatStartRecord = false;
    qint64 splitLimit = kDefaultSplitBytes;
    qint64 fileBytes = 0;
    int splits = 0;
    int lastIndex = 0;  // the index of the current continuation; 0 for the first file
    QString firstPath;  // continuation n is its path with "_<n>" before ".obin"
    OutputFile::EarlierFile earlierFirstFile;  // replaced by the first file, until it is kept
    QStringList filePaths;
    QString error;
};
