// boardsListDialog: puts the boards of a chained start mode in chain order. The first row is the
// first board of the chain ("MASTER"), the following ones SLAVE_1, SLAVE_2, ...; the role column
// stays, the names move. On OK the caller's list of names is rewritten in the new order.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class boardsListDialog;
}

class boardsListDialog : public QDialog
{
    Q_OBJECT

public:
    // names: the caller's list, rewritten in place on OK; the caller owns it.
    boardsListDialog(QWidget* parent, QStringList* names);
    ~boardsListDialog() override;

private slots:
    void OkClicked();
    void CancelClicked();
    void MoveUp();
    void MoveDown();
    void BoardSelectedChanged();

private:
    std::unique_ptr<Ui::boardsListDialog> ui;
    void swapNameWith(int otherRow);

    QStringList* names = nullptr;
    int selectedRow = 0;
};
