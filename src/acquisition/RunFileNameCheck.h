// RunFileNameCheck: whether every data file a run (or a replay) is about to write can be made, its
// name within the bytes a file name holds and its first files taken by the file system. Run
// control asks before the run starts, so that a run whose files cannot all be made is refused
// before any file exists and before any board is touched. The check acts the run's first files
// out in the run's record of file names: it reserves them there, the builder's merged file first
// and then the boards' files in list order, each board under its board part, and the writers take
// exactly those names for their first files, so what the check measured is what they make. Each
// name counts the index it really gets (none unless a decoded or merged file of that name exists),
// a raw file also that of the last continuation file the run's data can reach, and files begun
// anew after a number of events the index a later file of the same second can take; the index
// counts in the path's bytes as in the name's, one rule for both limits. Then each
// first file is made in its folder as its writer makes it (OutputFile) and removed again: what the
// file system refuses there (a character it does not allow, a path past its limit, something that
// is no regular file at the name, no right to write) refuses the run, and nothing stays behind.
#pragma once

#include "OutputSettings.h"

#include <QList>
#include <QString>

class RunFileNames;

class RunFileNameCheck
{
public:
    // What a run writes, as far as the names of its files go.
    struct Board
    {
        QString name;
        int channelCount = 0;
        // The channels whose files the board's writer makes when each channel has a file.
        quint64 fileChannels = ~quint64(0);
    };

    // A file begun within the same second as an earlier one of the same name takes the next free
    // index. Six digits hold more files than any board can fill within one second, so the check
    // leaves room for "_999999" behind every name of files that are begun anew after a number of
    // events.
    static constexpr int kRotationIndexBytes = sizeof("_999999") - 1;

    // The continuation files a raw run can reach in folder: as many as its free space holds files
    // of splitBytes, the size at which its raw files are split (at most INT_MAX).
    static int continuationsFolderHolds(const QString& folder, qint64 splitBytes);

    // Why the files a run of these boards would write cannot all be made: their names passing
    // OutputFileName::kMaxFileNameBytes (the text names the boards whose names are too long, a
    // name longer than a given one may be with its middle left out, or the prefix when it is too
    // long whatever the board, always so for the merged file), the file system refusing a first
    // file ("Unable to create file: <reason>: "<path>"", the first refused), or a later file's path
    // passing OutputFileName::kMaxPathBytes with the index it can get, which is counted in the path
    // as in the name. Empty when every file can be made. raw: the boards write raw files, with at most `continuations` continuation files
    // each; otherwise each board its decoded files and the builder the merged file, as the
    // settings choose. The first files' names are reserved in names, the run's record made for
    // these boards in this order (whose board parts and start time the names carry); after a
    // refusal the record is of no use.
    static QString problem(const OutputSettings& settings, bool raw, const QList<Board>& boards, int runNumber,
                           int continuations, RunFileNames& names);
};
