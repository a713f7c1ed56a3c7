// The board parts of a run's data file names.
#include "BoardFileParts.h"

#include "OutputFileName.h"

#include <QHash>
#include <QSet>

BoardFileParts::BoardFileParts(const QStringList& boardNames)
{
    // Every cleaned name is collected before any part is chosen, so a suffixed part also avoids a
    // later board's cleaned name: for boards "A", "A", "A-2" the second gets "A-3", and the third
    // keeps "A-2".
    QStringList cleaned;
    QSet<QString> cleanedNames;
    for (const QString& name : boardNames) {
        cleaned << OutputFileName::cleanBoardName(name);
        cleanedNames.insert(comparable(cleaned.constLast()));
    }
    QSet<QString> taken;
    QHash<QString, int> firstOfName;  // comparable cleaned name -> the first board that has it
    for (int i = 0; i < cleaned.size(); ++i) {
        const QString key = comparable(cleaned[i]);
        if (!firstOfName.contains(key)) {
            firstOfName.insert(key, i);
            taken.insert(key);
            parts << cleaned[i];
            sharedWith << -1;
            continue;
        }
        QString part;
        // The loop stops at the first n whose part, case-folded, is neither a board's cleaned name
        // nor a part already given.
        for (int n = 2;; ++n) {
            part = cleaned[i] + QStringLiteral("-%1").arg(n);
            const QString candidate = comparable(part);
            if (!cleanedNames.contains(candidate) && !taken.contains(candidate))
                break;
        }
        taken.insert(comparable(part));
        parts << part;
        sharedWith << firstOfName.value(key);
    }
}
