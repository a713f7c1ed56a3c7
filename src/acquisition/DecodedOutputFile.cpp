// Decoded output files: names, opening, writing and closing.
#include "DecodedOutputFile.h"

#include "OutputFileName.h"

#include <QDir>
#include <QFileInfo>

DecodedOutputFile::DecodedOutputFile(const Board& board, int runNumber, OutputFileFactory factory,
                                     std::shared_ptr<RunFileNames> runFileNames)
    : board(board)
    , runNumber(runNumber)
    , factory(std::move(factory))
    , fileNames(runFileNames ? std::move(runFileNames) : std::make_shared<RunFileNames>())
{
}

DecodedOutputFile::~DecodedOutputFile() = default;

QString DecodedOutputFile::boardFilePath(const OutputSettings& settings, const QString& timePart) const
{
    return OutputFileName::boardFilePath(settings, board.name, timePart, runNumber,
                                         OutputFileName::dataEnding(settings));
}

QString DecodedOutputFile::channelFilePath(const OutputSettings& settings, int channel, const QString& timePart) const
{
    return OutputFileName::channelFilePath(settings, board.name, channel, timePart, runNumber);
}

QList<int> DecodedOutputFile::fileChannels(const OutputSettings& settings) const
{
    // In the one-file layout every channel goes into one file, listed under channel 0.
    if (settings.singleFile())
        return {0};
    QList<int> channels;
    // Bit c of enabledChannels enables channel c and at most 64 channels are looked at: mask 0b101
    // gives channels 0 and 2.
    for (int c = 0; c < qMin(board.conversion.channelCount, 64); ++c) {
        if ((board.enabledChannels >> c) & 1u)
            channels << c;
    }
    return channels;
}

QStringList DecodedOutputFile::plannedPaths(const OutputSettings& settings, const QList<int>& channels,
                                            const QString& timePart) const
{
    if (settings.singleFile())
        return {boardFilePath(settings, timePart)};
    QStringList paths;
    for (int c : channels)
        paths << channelFilePath(settings, c, timePart);
    return paths;
}

bool DecodedOutputFile::open(const OutputSettings& settings, int yUnit, const QString& timePart)
{
    // The previous set is closed first, so two sets are never open at once; the merged output
    // opens nothing and reports success.
    close();
    error.clear();
    if (settings.merged())
        return true;
    single = settings.singleFile();
    // yUnit 1 selects counts and any other value millivolts; text or binary, header and unit stay
    // fixed for this set.
    encoder = std::make_unique<DecodedEventEncoder>(
        board.conversion, settings.text(), settings.withHeader(),
        yUnit == 1 ? DecodedEventEncoder::Unit::Counts : DecodedEventEncoder::Unit::Millivolts);

    const QList<int> channels = fileChannels(settings);
    const QStringList paths
        = fileNames->claimFirst(plannedPaths(settings, channels, timePart), RunFileNames::OnDisk::Keep).paths;
    openedPaths.clear();
    madeFolders.clear();
    for (int i = 0; i < paths.size(); ++i) {
        // Per-channel files of rotated runs live in one folder per channel, made when missing.
        QString reason;
        // When the folder step leaves a reason, no file is created and that reason is reported.
        if (!single && settings.eventsPerFile != 0 && OutputFile::makeFolderOf(paths[i], reason))
            madeFolders << QFileInfo(paths[i]).path();
        std::unique_ptr<QFile> file
            = reason.isEmpty() ? OutputFile::create(factory, paths[i], OutputFile::OnDisk::Keep, reason) : nullptr;
        if (!file) {
            error = OutputFile::creationFailure(paths[i], reason);
            // The files of a set that could not be made whole hold nothing yet.
            remove();
            return false;
        }
        openedPaths << paths[i];
        files.push_back(ChannelFile{channels[i], std::move(file)});
    }
    isOpen = true;
    return true;
}

void DecodedOutputFile::remove()
{
    for (ChannelFile& entry : files) {
        entry.file->close();
        entry.file->remove();
    }
    files.clear();
    openedPaths.clear();
    // QDir::rmdir removes only empty folders, so a channel folder that holds other files stays.
    for (const QString& folder : qAsConst(madeFolders))
        QDir().rmdir(folder);
    madeFolders.clear();
    close();
}

bool DecodedOutputFile::write(const EventBuffer& event)
{
    // Without open files, for example with the merged output, a write succeeds and does nothing.
    if (!isOpen)
        return true;
    for (ChannelFile& entry : files) {
        // The buffer is refilled for each file, since a channel file takes only that channel's
        // encoding; an empty encoding writes nothing.
        buffer.clear();
        if (single)
            encoder->encodeBoardEvent(event, buffer);
        else
            encoder->encodeChannelEvent(event, entry.channel, buffer);
        if (!buffer.empty() && !writeOut(*entry.file))
            return false;
    }
    // written counts events, not files: it grows once, after every file took the event.
    ++written;
    return true;
}

bool DecodedOutputFile::writeOut(QFile& file)
{
    QString reason;
    if (OutputFile::writeAll(file, buffer.data(), static_cast<qint64>(buffer.size()), reason))
        return true;
    error = QStringLiteral("Unable to write file %1: %2").arg(file.fileName(), reason);
    // A failed write closes the whole set, so later writes do nothing until the next open.
    close();
    return false;
}

void DecodedOutputFile::close()
{
    for (ChannelFile& entry : files)
        entry.file->close();
    files.clear();
    isOpen = false;
    // The event count is reset here, so eventsWritten() counts from the latest open.
    written = 0;
}
