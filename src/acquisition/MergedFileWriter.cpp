// Merged output files: names, opening, writing and closing.
#include "MergedFileWriter.h"

#include "OutputFileName.h"
#include "config/RegularFile.h"

#include <QDir>

// Without a shared record this writer gets one of its own, so its claimed names still avoid one
// another.
MergedFileWriter::MergedFileWriter(const QVector<MergedEventEncoder::Board>& boards, int runNumber,
                                   OutputFileFactory factory, std::shared_ptr<RunFileNames> runFileNames)
    : boards(boards)
    , runNumber(runNumber)
    , factory(std::move(factory))
    , fileNames(runFileNames ? std::move(runFileNames) : std::make_shared<RunFileNames>())
{
}

MergedFileWriter::~MergedFileWriter() = default;

QString MergedFileWriter::syncTestFilePath()
{
    return QDir::homePath() + QStringLiteral("/Ostrel2/SyncTestFile.txt");
}

QString MergedFileWriter::plannedMergedPath(const OutputSettings& settings, const QString& timePart) const
{
    return OutputFileName::mergedFilePath(settings, timePart, runNumber);
}

bool MergedFileWriter::open(const OutputSettings& settings, bool fastRawSave, const QString& timePart)
{
    // close() must come first: it resets the event count and closes both files. The encoder must
    // be rebuilt before openSyncTestFile(), which writes its header through it.
    close();
    error.clear();
    current = settings;
    encoder = std::make_unique<MergedEventEncoder>(boards, settings.text(), settings.withHeader());
    openSyncTestFile();
    if (settings.sync == QLatin1String("NO") || fastRawSave)
        return true;

    const QString path =
        fileNames->claimFirst({plannedMergedPath(settings, timePart)}, RunFileNames::OnDisk::Keep).paths.constFirst();
    QString reason;
    // If creation fails, mergedFile stays null. saving() is then false and write() does nothing.
    mergedFile = OutputFile::create(factory, path, OutputFile::OnDisk::Keep, reason);
    if (!mergedFile) {
        error = OutputFile::creationFailure(path, reason);
        return false;
    }
    mergedPath = path;
    return true;
}

void MergedFileWriter::openSyncTestFile()
{
    // A file of the program's own: what stands in its place but a regular file (a symbolic link,
    // a named pipe, whose other end may never come) is left as it is, and its lines are lost. So is
    // a file with another name that no new file can replace, which is said.
    syncTestWarning.clear();
    // The file reaches syncTestFile only after its header is written. On any problem syncTestFile
    // stays null, as close() left it, and write() skips the sync lines.
    auto file = std::make_unique<QFile>();
    const QString problem = RegularFile::openOwnFileForWriting(
        syncTestFilePath(), *file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    // Only the second-names refusal is reported. Every other problem leaves the sync-test file
    // unopened without a message.
    if (RegularFile::refusalOf(problem) == RegularFile::Refusal::SecondNames)
        syncTestWarning = QStringLiteral("The sync-test file ") + QDir::toNativeSeparators(syncTestFilePath())
                          + QLatin1Char(' ') + RegularFile::asPredicate(problem)
                          + QStringLiteral(". It is left as it is, and its lines are lost.");
    if (!problem.isEmpty())
        return;
    syncLine.clear();
    encoder->appendSyncTestHeader(syncLine);
    file->write(syncLine.data(), static_cast<qint64>(syncLine.size()));
    syncTestFile = std::move(file);
}

bool MergedFileWriter::write(const GlobalEvent& event, const std::vector<quint64>& boardTimesNs, bool everyBoard,
                             int yUnit)
{
    // The sync line is skipped here as well, so sync-test lines exist only for events that reach
    // the merged file.
    if (!mergedFile)
        return true;
    if (syncTestFile) {
        syncLine.clear();
        encoder->appendSyncTestLine(event, boardTimesNs, everyBoard, syncLine);
        syncTestFile->write(syncLine.data(), static_cast<qint64>(syncLine.size()));
    }
    buffer.clear();
    // yUnit 1 means counts; any other value means millivolts.
    encoder->encode(event, yUnit == 1 ? MergedEventEncoder::Unit::Counts : MergedEventEncoder::Unit::Millivolts,
                    buffer);
    if (!writeMerged(buffer))
        return false;
    // Only successful writes are counted. rotationDue() compares this count with eventsPerFile.
    ++written;
    return true;
}

bool MergedFileWriter::writeMerged(const std::string& bytes)
{
    QString reason;
    if (OutputFile::writeAll(*mergedFile, bytes.data(), static_cast<qint64>(bytes.size()), reason))
        return true;
    // The merged file is dropped, so later write() calls return true and do nothing until the next
    // open(). The sync-test file stays open.
    error = QStringLiteral("Unable to write file %1: %2").arg(mergedFile->fileName(), reason);
    mergedFile->close();
    mergedFile.reset();
    return false;
}

void MergedFileWriter::remove()
{
    // The merged file is removed from disk before close() drops the sync-test file and resets the
    // count.
    if (mergedFile)
        mergedFile->remove();
    mergedFile.reset();
    mergedPath.clear();
    close();
}

void MergedFileWriter::close()
{
    if (mergedFile)
        mergedFile->close();
    mergedFile.reset();
    if (syncTestFile)
        syncTestFile->close();
    syncTestFile.reset();
    // The count starts again at 0, so eventsInFile() counts from the last opening.
    written = 0;
}
