// The claimed file names of a run.
#include "RunFileNames.h"

#include "OutputFile.h"
#include "OutputFileName.h"

#include <algorithm>

RunFileNames::RunFileNames(const QStringList& boardNames, const QString& startTimePart)
    : parts(boardNames)
    , startTimePart(startTimePart)
{
}

QString RunFileNames::firstFilesTimePart() const
{
    // An empty start part marks a record made without a run (the default constructor), so every
    // call then returns the time of the call rather than one fixed moment.
    return startTimePart.isEmpty() ? OutputFileName::currentTimePart() : startTimePart;
}

RunFileNames::Claim RunFileNames::claim(const QStringList& paths, OnDisk onDisk, int firstIndex)
{
    std::lock_guard<std::mutex> lock(mutex);
    return claimLocked(paths, onDisk, firstIndex);
}

QString RunFileNames::claim(const QString& path, OnDisk onDisk)
{
    // The single path goes through the list overload from index 0, so it takes the same lock and
    // the same lowest-free-index search.
    return claim(QStringList{path}, onDisk).paths.constFirst();
}

RunFileNames::Claim RunFileNames::reserve(const QStringList& paths, OnDisk onDisk)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Reserving claims the names at once, so no other writer can take them between the start's
    // check and the writer's first open.
    const Claim taken = claimLocked(paths, onDisk, 0);
    for (int i = 0; i < paths.size(); ++i)
        reserved[BoardFileParts::comparable(paths[i])] << Reserved{taken.paths[i], taken.index};
    return taken;
}

RunFileNames::Claim RunFileNames::claimFirst(const QStringList& paths, OnDisk onDisk)
{
    std::lock_guard<std::mutex> lock(mutex);
    // All or nothing: if any path lacks an unused reservation, the whole request becomes a fresh
    // claim and every reservation stays queued.
    if (!allReserved(paths))
        return claimLocked(paths, onDisk, 0);
    Claim handedOut;
    for (const QString& path : paths) {
        const QString key = BoardFileParts::comparable(path);
        QList<Reserved>& queue = reserved[key];
        // allReserved() has just counted each key, so the queue holds at least one entry here.
        const Reserved names = queue.takeFirst();
        if (queue.isEmpty())
            reserved.remove(key);
        // The claim's index is the first path's, since paths reserved in separate calls may have
        // got different indices.
        if (handedOut.paths.isEmpty())
            handedOut.index = names.index;
        handedOut.paths << names.path;
    }
    return handedOut;
}

bool RunFileNames::allReserved(const QStringList& paths) const
{
    // Counting per key means a path asked for twice in one request needs two reservations.
    QHash<QString, int> wanted;
    for (const QString& path : paths)
        ++wanted[BoardFileParts::comparable(path)];
    // An empty request never counts as reserved; claimLocked() then returns index 0 with no paths.
    return !paths.isEmpty() && std::all_of(wanted.keyValueBegin(), wanted.keyValueEnd(), [this](const auto& entry) {
        return reserved.value(entry.first).size() >= entry.second;
    });
}

RunFileNames::Claim RunFileNames::claimLocked(const QStringList& paths, OnDisk onDisk, int firstIndex)
{
    // The look at the disk is made under the lock too: two writers of the run never both find a
    // name free.
    for (int n = firstIndex;; ++n) {
        QStringList candidates;
        for (const QString& path : paths)
            candidates << (n == 0 ? path : OutputFileName::withIndex(path, n));
        if (!freeAt(candidates, onDisk))
            continue;
        // Claimed names are never dropped, so a name stays taken for the record's whole life even
        // if its file is later removed.
        for (const QString& candidate : qAsConst(candidates))
            claimed.insert(BoardFileParts::comparable(candidate));
        Claim taken;
        taken.index = n;
        taken.paths = candidates;
        return taken;
    }
}

bool RunFileNames::freeAt(const QStringList& paths, OnDisk onDisk) const
{
    return std::none_of(paths.cbegin(), paths.cend(), [&](const QString& path) {
        // Names compare by their comparable form, so names differing only in case collide; the
        // disk is consulted only with Keep, and then only regular files block a name.
        return claimed.contains(BoardFileParts::comparable(path))
               || (onDisk == OnDisk::Keep && OutputFile::holdsRegularFile(path));
    });
}
