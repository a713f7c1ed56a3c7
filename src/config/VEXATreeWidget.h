// VEXATreeWidget: the Device Manager's node tree. It re-emits item clicks with the node item, and
// offers a parameter or command node to the manual controller through its context menu, keeping
// the node under the last context menu. The user does not select nodes directly: a click or a
// right-click asks for the node to be shown, and the Device Manager selects the node it shows.
#pragma once

#include <QTreeWidget>

#include <cstdint>

class VEXATreeWidgetItem;

class VEXATreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit VEXATreeWidget(QWidget* parent = nullptr);

    std::uint64_t contextHandle = 0;
    QString contextQry;
    QString contextRootName;

    // The context menu the tree would open for item (no action for a node the manual controller
    // does not take); the node becomes the context node.
    QMenu* contextMenuFor(QTreeWidgetItem* item);

signals:
    void itemClickedSignal(VEXATreeWidgetItem* item, int column);
    void manualPClickedSignal(VEXATreeWidget* tree);
    void manualCClickedSignal(VEXATreeWidget* tree);

public slots:
    void showManualPClicked();
    void showManualCClicked();

private slots:
    void onCustomContextMenuRequested(const QPoint& pos);
    void itemClickedSlot(QTreeWidgetItem* item, int column);
};
