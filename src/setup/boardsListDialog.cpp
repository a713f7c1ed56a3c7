// boardsListDialog: the chain order of the boards, moved row by row.
#include "boardsListDialog.h"

#include "ui_boardsListDialog.h"

#include <QTableWidgetItem>

namespace {
constexpr int kRoleColumn = 0;
constexpr int kNameColumn = 1;

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

boardsListDialog::boardsListDialog(QWidget* parent, QStringList* names)
    : QDialog(parent), ui(std::make_unique<Ui::boardsListDialog>()), names(names)
{
    ui->setupUi(this);
    QTableWidget* table = ui->tableWidget;
    table->setRowCount(names->size());
    for (int row = 0; row < names->size(); ++row) {
        // Row 0 is MASTER and row n is SLAVE_n; these cells never move, so a name's row gives its
        // role.
        const QString role = row == 0 ? QStringLiteral("MASTER") : QStringLiteral("SLAVE_%1").arg(row);
        table->setItem(row, kRoleColumn, centredItem(role));
        table->setItem(row, kNameColumn, centredItem(names->at(row)));
    }
    // With nothing selected both move buttons stay off, so selectedRow's initial 0 is never used.
    table->clearSelection();
    ui->pushButton_up->setEnabled(false);
    ui->pushButton_down->setEnabled(false);

    connect(ui->pushButton_up, &QPushButton::clicked, this, &boardsListDialog::MoveUp);
    connect(ui->pushButton_down, &QPushButton::clicked, this, &boardsListDialog::MoveDown);
    connect(ui->okButton, &QPushButton::clicked, this, &boardsListDialog::OkClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &boardsListDialog::CancelClicked);
    connect(table, &QTableWidget::itemSelectionChanged, this, &boardsListDialog::BoardSelectedChanged);
}

boardsListDialog::~boardsListDialog() = default;

void boardsListDialog::BoardSelectedChanged()
{
    const QTableWidgetItem* current = ui->tableWidget->currentItem();
    if (!current)
        return;
    selectedRow = current->row();
    const int last = ui->tableWidget->rowCount() - 1;
    ui->pushButton_up->setEnabled(selectedRow > 0);
    // The first row cannot move up, nor the last down.
    ui->pushButton_down->setEnabled(selectedRow < last);
}

void boardsListDialog::swapNameWith(int otherRow)
{
    QTableWidget* table = ui->tableWidget;
    if (otherRow < 0 || otherRow >= table->rowCount())
        return;
    // takeItem removes the item without deleting it; setting an item into an occupied cell would
    // delete the one there.
    QTableWidgetItem* selected = table->takeItem(selectedRow, kNameColumn);
    QTableWidgetItem* other = table->takeItem(otherRow, kNameColumn);
    table->setItem(selectedRow, kNameColumn, other);
    table->setItem(otherRow, kNameColumn, selected);
    // The selection follows the moved name and updates selectedRow, so pressing again moves the
    // same name further.
    table->setCurrentCell(otherRow, kNameColumn);
    table->selectRow(otherRow);
}

void boardsListDialog::MoveUp()
{
    swapNameWith(selectedRow - 1);
}

void boardsListDialog::MoveDown()
{
    swapNameWith(selectedRow + 1);
}

void boardsListDialog::OkClicked()
{
    // Rows are read top to bottom, giving the chain order; Cancel leaves the caller's list
    // unchanged.
    names->clear();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row)
        names->append(ui->tableWidget->item(row, kNameColumn)->text());
    accept();
}

void boardsListDialog::CancelClicked()
{
    reject();
}
