// RunFileNameCheck: whether every data file a run (or a replay) is about to write can be made, its
// name within the bytes a file name holds. Run control asks before the run starts, so that a run
// whose files cannot all be made is refused before any file exists. Each name counts the index it
// can really get: none for a first file unless its name is taken now (a decoded or merged file of
// that name exists, or a board earlier in the list gives the same name), and for a raw file also
// that of the last continuation file the run's data can reach. A later index that would not fit (a
// rotation within one second, more data than the folder had room for at the start) is reported by
// its writer when it makes the file.
#pragma once

#include "OutputSettings.h"

#include <QList>
#include <QString>

class RunFileNameCheck
{
public:
    // What a run writes, as far as the names of its files go.
    struct Board
    {
        QString name;
        int channelCount = 0;
    };

    // The continuation files a raw run can reach in folder: as many as its free space holds files
    // of the size at which raw files are split.
    static int continuationsFolderHolds(const QString& folder);

    // Why the files a run of these boards would write cannot all be made, their names passing
    // OutputFileName::kMaxFileNameBytes: the text names the boards whose names are too long (a name
    // longer than a given one may be with its middle left out), or the prefix when it is too long
    // whatever the board (always so for the merged file). Empty when every name fits. raw: the
    // boards write raw files, with at most `continuations` continuation files in all; otherwise
    // each board its decoded files and the builder the merged file, as the settings choose.
    static QString problem(const OutputSettings& settings, bool raw, const QList<Board>& boards, int runNumber,
                           int continuations);
};
