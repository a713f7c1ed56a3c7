// The decoded output of one board: the files its reader writes every published event to, one
// per board ("SINGLE") or one per enabled channel, as text or binary. Names are built from the
// output folder and prefix, the board's part of the run's file names, the time of opening
// ("yyyyMMddhhmmss") and the run number; the first files take the names the run's start reserved
// for them. A name that is already taken (a rotation within the same second, a regular file on
// disk) gets "_1", "_2", ... before its extension, so no file is ever truncated by the next one;
// anything else at a name (a folder, a link) is refused. The settings and the sample unit are
// fixed when the files are opened.
#pragma once

#include "DecodedEventEncoder.h"
#include "OutputFile.h"
#include "OutputSettings.h"
#include "RunFileNames.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DecodedOutputFile
{
public:
    struct Board
    {
        QString name;                // the board part of the file names (a board name is cleaned)
        quint64 enabledChannels = 0; // channels that get a file of their own
        DecodedEventEncoder::Board conversion;
    };

    // The file names are claimed in runFileNames, the names of the run's files (without it, in a
    // record of this output's own).
    DecodedOutputFile(const Board& board, int runNumber, OutputFileFactory factory = OutputFileFactory(),
                      std::shared_ptr<RunFileNames> runFileNames = nullptr);
    ~DecodedOutputFile();

    DecodedOutputFile(const DecodedOutputFile&) = delete;
    DecodedOutputFile& operator=(const DecodedOutputFile&) = delete;

    // Closes any open files, then opens new ones for settings: nothing with the merged ("sync")
    // output. yUnit 0 writes millivolts, 1 ADC counts. False with errorText() when a file cannot
    // be created; no file of the set then stays open or on disk.
    bool open(const OutputSettings& settings, int yUnit, const QString& timePart);
    // Writes the event to every open file and flushes it. False with errorText() when a write
    // fails; the files are closed then. Without open files it does nothing.
    bool write(const EventBuffer& event);
    void close();
    // Closes the files opened last and removes them with the channel folders made for them: the
    // run they were opened for did not start, or the set could not be made whole.
    void remove();

    bool filesOpen() const { return isOpen; }
    // Events written since the files were opened.
    int eventsWritten() const { return written; }
    // The paths of the files opened last.
    QStringList paths() const { return openedPaths; }
    QString errorText() const { return error; }

    // The file name parts (without the extension's uniqueness suffix).
    QString boardFilePath(const OutputSettings& settings, const QString& timePart) const;
    QString channelFilePath(const OutputSettings& settings, int channel, const QString& timePart) const;

private:
    struct ChannelFile
    {
        int channel = 0;
        std::unique_ptr<QFile> file;
    };

    // The channels that get a file: 0 alone for the one-file-per-board layout.
    QList<int> fileChannels(const OutputSettings& settings) const;
    QStringList plannedPaths(const OutputSettings& settings, const QList<int>& channels, const QString& timePart) const;
    bool writeOut(QFile& file);

    Board board;
    int runNumber;
    OutputFileFactory factory;
    std::shared_ptr<RunFileNames> fileNames;
    std::unique_ptr<DecodedEventEncoder> encoder;
    bool single = true;
    std::vector<ChannelFile> files;
    bool isOpen = false;
    int written = 0;
    QStringList openedPaths;
    QStringList madeFolders;  // the channel folders the last opening made
    ByteBuffer buffer;       // one event's bytes, reused
    QString error;
};
