// The claimed file names of a run.
#include "RunFileNames.h"

#include "OutputFileName.h"

#include <QFileInfo>

#include <algorithm>

RunFileNames::Claim RunFileNames::claim(const QStringList& paths, OnDisk onDisk, int firstIndex)
{
    std::lock_guard<std::mutex> lock(mutex);
    Claim taken;
    // The look at the disk is made under the lock too: two writers of the run never both find a
    // name free.
    for (int n = firstIndex;; ++n) {
        QStringList candidates;
        for (const QString& path : paths)
            candidates << (n == 0 ? path : OutputFileName::withIndex(path, n));
        if (!freeAt(candidates, onDisk))
            continue;
        for (const QString& candidate : qAsConst(candidates))
            claimed.insert(candidate);
        taken.index = n;
        taken.paths = candidates;
        return taken;
    }
}

QString RunFileNames::claim(const QString& path, OnDisk onDisk)
{
    return claim(QStringList{path}, onDisk).paths.constFirst();
}

bool RunFileNames::freeAt(const QStringList& paths, OnDisk onDisk) const
{
    return std::none_of(paths.cbegin(), paths.cend(), [&](const QString& path) {
        return claimed.contains(path) || (onDisk == OnDisk::Keep && QFileInfo::exists(path));
    });
}
