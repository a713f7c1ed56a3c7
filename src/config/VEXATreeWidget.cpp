// VEXATreeWidget: node clicks and the "Show in manual controller" context menu of the tree.
#include "VEXATreeWidget.h"

#include "VEXATreeWidgetItem.h"

#include <QMenu>

VEXATreeWidget::VEXATreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    // The highlighted node is the one the property table shows, selected by the Device Manager once
    // it shows the node; a press or a key moves only the current item.
    setSelectionMode(QAbstractItemView::NoSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &VEXATreeWidget::onCustomContextMenuRequested);
    connect(this, &QTreeWidget::itemClicked, this, &VEXATreeWidget::itemClickedSlot);
}

QMenu* VEXATreeWidget::contextMenuFor(QTreeWidgetItem* item)
{
    auto* node = static_cast<VEXATreeWidgetItem*>(item);
    contextHandle = node->handle;
    contextQry = node->qryString;
    contextRootName = node->rootName;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString text = QStringLiteral("Show in manual controller");
    if (node->nodeType == 0)
        menu->addAction(text, this, &VEXATreeWidget::showManualPClicked);
    else if (node->nodeType == 1)
        menu->addAction(text, this, &VEXATreeWidget::showManualCClicked);
    return menu;
}

void VEXATreeWidget::onCustomContextMenuRequested(const QPoint& pos)
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return;
    // The node under the menu is shown (and selected) as a click would show it, so the property
    // table and its Execute button never belong to another node.
    emit itemClickedSignal(static_cast<VEXATreeWidgetItem*>(item), columnAt(pos.x()));
    contextMenuFor(item)->popup(viewport()->mapToGlobal(pos));
}

void VEXATreeWidget::itemClickedSlot(QTreeWidgetItem* item, int column)
{
    emit itemClickedSignal(static_cast<VEXATreeWidgetItem*>(item), column);
}

void VEXATreeWidget::showManualPClicked()
{
    emit manualPClickedSignal(this);
}

void VEXATreeWidget::showManualCClicked()
{
    emit manualCClickedSignal(this);
}
