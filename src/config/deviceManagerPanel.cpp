// deviceManagerPanel: construction of the form and the property area, and the boards' trees.
#include "deviceManagerPanel.h"

#include "VEXATreeWidget.h"
#include "VEXATreeWidgetItem.h"
#include "ui_deviceManagerPanel.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>

namespace {
// Indexed by Row, so the order must follow the enum: kRowLabels[HandleRow] is "Handle", and so on
// up to "SetInRun". Sized RowCount, so a row added to the enum needs a label here too.
const char* const kRowLabels[deviceManagerPanel::RowCount] = {
    "Handle", "QryString", "Value", "UoM", "Minimum", "Maximum", "Increment", "AccessMode", "SetInRun"
};
} // namespace

deviceManagerPanel::deviceManagerPanel(QWidget* mainWindow, PanelServices services)
    : QWidget(mainWindow)
    , ui(std::make_unique<Ui::deviceManagerPanel>())
    , services(std::move(services))
{
    // setupUi must run first: it creates the widgets that tree() returns and that
    // buildAttributeTable fills.
    ui->setupUi(this);
    connect(tree(), &VEXATreeWidget::itemClickedSignal, this, &deviceManagerPanel::itemClicked2);
    connect(tree(), &VEXATreeWidget::manualPClickedSignal, this, &deviceManagerPanel::manualParamClicked);
    connect(tree(), &VEXATreeWidget::manualCClickedSignal, this, &deviceManagerPanel::manualCommandClicked);
    buildAttributeTable();
}

// Defined here, where Ui::deviceManagerPanel is a complete type, so that the unique_ptr holding it
// can be destroyed.
deviceManagerPanel::~deviceManagerPanel() = default;

VEXATreeWidget* deviceManagerPanel::tree() const
{
    return ui->deviceManagerTreeWidget;
}

// Builds a table of RowCount rows, with the label in column 0 and the value in column 1, and a
// description box below it. Each one sits in a collapsible section of the attributes view.
void deviceManagerPanel::buildAttributeTable()
{
    QTreeWidget* view = ui->AttributesTreeWidget;
    view->setRootIsDecorated(true);
    view->setIndentation(10);
    view->setHeaderHidden(true);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(true);
    view->setMaximumHeight(320);

    attributesTable = new QTableWidget(RowCount, 2, view);
    attributesTable->setFixedHeight(210);
    attributesTable->horizontalHeader()->hide();
    attributesTable->verticalHeader()->hide();
    attributesTable->setAlternatingRowColors(true);
    attributesTable->setStyleSheet(QStringLiteral("alternate-background-color: #FAFAFA;background-color: #F0F0F0;"));
    attributesTable->setFrameShape(QFrame::NoFrame);
    attributesTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    attributesTable->verticalHeader()->setDefaultSectionSize(20);
    attributesTable->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < RowCount; ++row) {
        auto* label = new QTableWidgetItem(QString::fromLatin1(kRowLabels[row]));
        auto* value = new QTableWidgetItem();
        // Neither cell is editable here; only setValueEditable later makes the Value cell
        // editable, and only for a writable parameter.
        for (QTableWidgetItem* cell : {label, value})
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        attributesTable->setItem(row, 0, label);
        attributesTable->setItem(row, 1, value);
        // Both lists are indexed by Row, so propertyValues[ValueRow] is the Value cell that later
        // code reads and writes.
        propertyLabels.append(label);
        propertyValues.append(value);
    }
    auto* delegate = new QStyledItemDelegate(attributesTable);
    attributesTable->setItemDelegateForColumn(1, delegate);
    // Ending an edit of a value cell runs the no-argument setValue, which writes the cell's text;
    // qOverload picks that overload from the two.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, qOverload<>(&deviceManagerPanel::setValue));

    descriptionEdit = new QTextEdit(view);
    descriptionEdit->setFrameShape(QFrame::NoFrame);
    descriptionEdit->setMaximumHeight(70);

    addSection(QStringLiteral("Property"), attributesTable);
    addSection(QStringLiteral("Description"), descriptionEdit);
}

// Adds a bold, grey header item with one child row, and puts content on that child row; the child
// row is disabled so that it does not act as a row of its own.
QTreeWidgetItem* deviceManagerPanel::addSection(const QString& title, QWidget* content)
{
    QTreeWidget* view = ui->AttributesTreeWidget;
    auto* section = new QTreeWidgetItem(view, QStringList(title));
    QFont bold = section->font(0);
    bold.setWeight(75);
    section->setFont(0, bold);
    section->setBackground(0, QBrush(QColor(218, 218, 218)));
    auto* holder = new QTreeWidgetItem(section);
    holder->setDisabled(true);
    view->setItemWidget(holder, 0, content);
    section->setExpanded(true);
    return section;
}

// The tree takes ownership through release(); lastRootHandle and lastRootItem then name the board
// added most recently.
void deviceManagerPanel::addDeviceRoot(std::unique_ptr<VEXATreeWidgetItem> root)
{
    lastRootHandle = root->handle;
    lastRootItem = root.get();
    tree()->addTopLevelItem(root.release());
}

void deviceManagerPanel::clearDeviceTree(quint64 handle)
{
    // An open value editor goes without writing: its board may be the one that left.
    discardingEdit = true;
    // discardingEdit is true only around this reset, so a setValue reached while the open editor
    // closes returns without writing.
    attributesTable->reset();
    discardingEdit = false;
    // The loop runs backwards, so deleting a top-level item does not shift the index of an item
    // still to be visited. Every root with this handle is removed, not just the first.
    for (int i = tree()->topLevelItemCount() - 1; i >= 0; --i) {
        auto* root = static_cast<VEXATreeWidgetItem*>(tree()->topLevelItem(i));
        if (root->handle != handle)
            continue;
        // shownNode may lie anywhere under this root, so both pointers are cleared, and the Value
        // widget and cells are emptied, before the items are deleted.
        if (root == shownRoot) {
            shownRoot = nullptr;
            shownNode = nullptr;
            setValueWidget(nullptr);
            setValueEditable(false);
            for (QTableWidgetItem* cell : qAsConst(propertyValues))
                cell->setText(QString());
            descriptionEdit->clear();
        }
        if (root == lastRootItem) {
            lastRootItem = nullptr;
            lastRootHandle = 0;
        }
        // Deleting the root also deletes all of its children.
        delete root;
    }
}

// A node that could not be shown leaves the selection on the node the table still shows.
void deviceManagerPanel::selectShownNode()
{
    tree()->clearSelection();
    if (shownNode) {
        // NoUpdate moves the current item without touching the selection; the node is then
        // selected on its own. When shownNode is null, no node stays selected.
        tree()->setCurrentItem(shownNode, 0, QItemSelectionModel::NoUpdate);
        shownNode->setSelected(true);
    }
}

void deviceManagerPanel::manualParamClicked(VEXATreeWidget* tree)
{
    // The last argument is true for a parameter node; manualCommandClicked sends false.
    emit showManualController(tree->contextHandle, tree->contextRootName, tree->contextQry, true);
}

void deviceManagerPanel::manualCommandClicked(VEXATreeWidget* tree)
{
    emit showManualController(tree->contextHandle, tree->contextRootName, tree->contextQry, false);
}
