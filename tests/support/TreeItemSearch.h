// Finding a node of the Device Manager's tree by its path, for tests that click or read it.
#pragma once

#include "config/VEXATreeWidgetItem.h"

#include <QString>
#include <QTreeWidgetItem>

namespace testsupport {

// The item under `item` (itself included) whose query path is `path`, or nullptr.
inline VEXATreeWidgetItem* findTreeItem(QTreeWidgetItem* item, const QString& path)
{
    auto* node = static_cast<VEXATreeWidgetItem*>(item);
    if (node->qryString == path)
        return node;
    for (int i = 0; i < item->childCount(); ++i) {
        if (VEXATreeWidgetItem* found = findTreeItem(item->child(i), path))
            return found;
    }
    return nullptr;
}

} // namespace testsupport
