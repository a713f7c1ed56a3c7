// VEXATreeWidgetItem: one node of a board's parameter tree in the Device Manager: the board it
// belongs to, the node's device-library handle, its node type and its path. The item type is the
// node type.
#pragma once

#include <QString>
#include <QTreeWidgetItem>

class VEXATreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit VEXATreeWidgetItem(int type);
    // Attached to parent.
    VEXATreeWidgetItem(VEXATreeWidgetItem* parent, int type);

    QString rootName;   // the board's name, the same for every item of one board's tree
    quint64 handle = 0; // the node's library handle; the board's handle for a root item
    int nodeType = 0;
    QString qryString;  // the node's path as the tree walk built it
};
