// deviceManagerPanel: the content of the Device Manager dock. It shows every loaded board's node
// tree and, for the node clicked last, its attributes in a property table and its description; that
// node is the one selected in the tree.
// A parameter's value is edited in the table's Value cell (or picked from its allowed values), a
// command runs by the cell's "Execute" button; each write and command goes to the parameter-change
// service. The context menu of a parameter or command node offers it to the manual controller.
#pragma once

#include "PanelServices.h"

#include <QList>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

class QComboBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class QTreeWidgetItem;
class VEXATreeWidget;
class VEXATreeWidgetItem;

namespace Ui {
class deviceManagerPanel;
}

class deviceManagerPanel : public QWidget
{
    Q_OBJECT

public:
    // Rows of the property table.
    enum Row { HandleRow, QryStringRow, ValueRow, UoMRow, MinimumRow, MaximumRow, IncrementRow, AccessModeRow,
               SetInRunRow, RowCount };

    deviceManagerPanel(QWidget* mainWindow, PanelServices services);
    ~deviceManagerPanel() override;

    // Makes root (a board's tree, built detached) a top-level item of the tree.
    void addDeviceRoot(std::unique_ptr<VEXATreeWidgetItem> root);
    // Removes the tree of the board with that library handle, closing an open value editor first
    // without writing it; the property table is emptied when it showed a node of that board.
    void clearDeviceTree(quint64 handle);

    VEXATreeWidget* tree() const;
    QTableWidget* attributesTable = nullptr;
    QTextEdit* descriptionEdit = nullptr;
    QList<QTableWidgetItem*> propertyLabels;
    QList<QTableWidgetItem*> propertyValues;
    QComboBox* allowedValuesBox = nullptr;
    QPushButton* executeButton = nullptr;
    quint64 lastRootHandle = 0;
    VEXATreeWidgetItem* lastRootItem = nullptr;

signals:
    void showManualController(std::uint64_t handle, const QString& rootName, const QString& Qry, bool f);
    void SetValueManual();

public slots:
    void itemClicked2(VEXATreeWidgetItem* item, int column);

private slots:
    void manualParamClicked(VEXATreeWidget* tree);
    void manualCommandClicked(VEXATreeWidget* tree);
    void setValue();
    void setValue(const QString& value);
    void sendCMD();

private:
    void buildAttributeTable();
    QTreeWidgetItem* addSection(const QString& title, QWidget* content);
    void setRow(Row row, const QString& text);
    void setRows(std::initializer_list<Row> rows, const QString& text);
    void setValueWidget(QWidget* widget);
    void setValueEditable(bool editable);
    void showCommonRows(VEXATreeWidgetItem* item, const QString& description);
    void showParameter(VEXATreeWidgetItem* item);
    bool showAllowedValues(quint64 node);
    bool showNumberRows(quint64 node, const QString& accessMode);
    void showCommand(VEXATreeWidgetItem* item);
    void showDescriptionNode(VEXATreeWidgetItem* item);
    void showOtherNode(VEXATreeWidgetItem* item);
    void writeShownValue(const QString& value);
    void selectShownNode();

    std::unique_ptr<Ui::deviceManagerPanel> ui;
    PanelServices services;
    // The board whose node the property table shows: writes and commands go to it.
    VEXATreeWidgetItem* shownRoot = nullptr;
    // The node the property table shows; the tree's selection.
    VEXATreeWidgetItem* shownNode = nullptr;
    bool discardingEdit = false;
};
