// BoardFileParts: the board part of each board's data file names in a run. A board's part is its
// cleaned name (OutputFileName::cleanBoardName) unless a board earlier in the run's list has the
// same cleaned name, letter case aside ("A:1" and "A1", or "a" and "A", which a file system that
// does not tell case apart keeps as one file): the later board then gets its cleaned name with
// "-2", "-3", ... behind it, the first ending that is no other board's cleaned name or part. So no
// two boards of a run share a board part, a name "<first>_<k>.obin" is only ever that board's own
// continuation, and the same list of boards always gives the same parts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class BoardFileParts
{
public:
    BoardFileParts() = default;
    // The parts of the boards named boardNames, in the run's list order.
    explicit BoardFileParts(const QStringList& boardNames);

    int count() const { return parts.size(); }
    QString part(int board) const { return parts.value(board); }
    // For a board whose part is not its cleaned name: the earlier board whose cleaned name it
    // shares; -1 for a board that keeps its cleaned name.
    int sameNameAs(int board) const { return sharedWith.value(board, -1); }

    // A name as the run's record compares it: names that differ only in letter case are one.
    static QString comparable(const QString& name) { return name.toCaseFolded(); }

private:
    QStringList parts;
    QVector<int> sharedWith;
};
