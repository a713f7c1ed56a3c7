// VEXATreeWidgetItem: a parameter-tree node with its board, handle, type and path.
#include "VEXATreeWidgetItem.h"

VEXATreeWidgetItem::VEXATreeWidgetItem(int type)
    : QTreeWidgetItem(type)
    , nodeType(type)
{
}

VEXATreeWidgetItem::VEXATreeWidgetItem(VEXATreeWidgetItem* parent, int type)
    : QTreeWidgetItem(parent, type)
    , nodeType(type)
{
}
