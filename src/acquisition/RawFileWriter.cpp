// Raw data files: header, blocks and continuation files.
#include "RawFileWriter.h"

#include <cstring>

// With null run file names the writer keeps a record of its own, so its names are claimed only
// against its own files.
RawFileWriter::RawFileWriter(OutputFileFactory fileFactory, std::shared_ptr<RunFileNames> runFileNames)
    : factory(std::move(fileFactory))
    , fileNames(runFileNames ? std::move(runFileNames) : std::make_shared<RunFileNames>())
{
}

// A writer whose first file was neither kept nor removed leaves it as it is, like every file it
// made.
RawFileWriter::~RawFileWriter()
{
    keepFirstFile();
}

void RawFileWriter::setSplitLimit(qint64 bytes)
{
    // The limit is not checked. The header's bytes count toward it, so a limit below the header
    // size sends every block to a file of its own.
    splitLimit = bytes;
}

void RawFileWriter::setRepeatStartRecord(bool repeat)
{
    repeatStartRecord = repeat;
}

void RawFileWriter::setStartRecord(const char* record)
{
    // Copies exactly kStartRecordBytes bytes, so record must point at that many.
    std::memcpy(startRecord, record, kStartRecordBytes);
}

bool RawFileWriter::open(const QString& path, const QByteArray& header)
{
    // The previous run's file is closed, and any earlier file its first file replaced is let go,
    // before the new name is claimed. The split count, index and path list then start again.
    close();
    keepFirstFile();
    splits = 0;
    lastIndex = 0;
    filePaths.clear();
    headerCopy = header;
    firstPath = fileNames->claimFirst({path}, RunFileNames::OnDisk::Replace).paths.constFirst();
    return create(firstPath, &earlierFirstFile) && write(headerCopy.constData(), headerCopy.size());
}

void RawFileWriter::keepFirstFile()
{
    OutputFile::letGo(earlierFirstFile);
}

bool RawFileWriter::writeBlock(const char* data, qint64 size)
{
    // A failed write closes the file, so every later block fails here as well.
    if (!file)
        return false;
    if (!write(data, size))
        return false;
    // The block that crosses the limit stays in the file it was written to.
    return fileBytes <= splitLimit || openContinuation();
}

void RawFileWriter::close()
{
    if (file)
        file->close();
    file.reset();
}

void RawFileWriter::remove()
{
    close();
    for (const QString& path : qAsConst(filePaths))
        QFile::remove(path);
    filePaths.clear();
    OutputFile::putBack(earlierFirstFile);
}

bool RawFileWriter::create(const QString& path, OutputFile::EarlierFile* earlier)
{
    QString reason;
    // fileBytes is reset even when creation fails. Only a created path joins filePaths, so remove
    // deletes only files the writer made.
    file = OutputFile::create(factory, path, OutputFile::OnDisk::Replace, reason, earlier);
    fileBytes = 0;
    if (!file) {
        error = OutputFile::creationFailure(path, reason);
        return false;
    }
    filePaths << path;
    return true;
}

bool RawFileWriter::write(const char* data, qint64 size)
{
    QString reason;
    if (!OutputFile::writeAll(*file, data, size, reason)) {
        // The message is formed before close, because close resets `file` and the name with it.
        error = QStringLiteral("Unable to write file %1: %2").arg(file->fileName(), reason);
        close();
        return false;
    }
    fileBytes += size;
    return true;
}

bool RawFileWriter::openContinuation()
{
    close();
    ++splits;
    // The claim may return an index above lastIndex + 1 when that one is taken, and lastIndex
    // follows the index actually claimed. A continuation keeps no earlier file aside.
    const RunFileNames::Claim next = fileNames->claim({firstPath}, RunFileNames::OnDisk::Replace, lastIndex + 1);
    lastIndex = next.index;
    if (!create(next.paths.constFirst()))
        return false;
    if (!write(headerCopy.constData(), headerCopy.size()))
        return false;
    return !repeatStartRecord || write(startRecord, kStartRecordBytes);
}
