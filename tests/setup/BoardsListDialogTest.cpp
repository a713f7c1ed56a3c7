// The board order dialog: rows and roles, the move buttons following the selection, OK writing the
// new order back, Cancel and closing leaving the caller's list as it was, and its form.
#include "SetupFixture.h"
#include "TestRunner.h"

#include <QtTest>

using namespace setuptest;

namespace {
// Collects the text of one column from the top row down; every row must have an item in that
// column, since each item is dereferenced.
QStringList column(QTableWidget* table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}
} // namespace

class BoardsListDialogTest : public QObject
{
    Q_OBJECT

private slots:
    // With two names, nothing selected enables neither move, and row 0 selected enables only Move
    // Down. Moving a name swaps only the name column: the role column keeps MASTER and SLAVE_1 in
    // place, so each role belongs to the row, not to the board. The selection goes with the moved
    // name to row 1, which flips which button is enabled.
    void movingANameKeepsTheRolesAndFollowsTheSelection()
    {
        QStringList names{"A", "B"};
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        QVERIFY(!form.pushButton_up->isEnabled());
        QVERIFY(!form.pushButton_down->isEnabled());

        form.tableWidget->selectRow(0);
        QVERIFY(!form.pushButton_up->isEnabled());
        QVERIFY(form.pushButton_down->isEnabled());
        form.pushButton_down->click();
        QCOMPARE(column(form.tableWidget, 0), QStringList({"MASTER", "SLAVE_1"}));
        QCOMPARE(column(form.tableWidget, 1), QStringList({"B", "A"}));
        QCOMPARE(form.tableWidget->currentRow(), 1);
        QVERIFY(form.pushButton_up->isEnabled());
        QVERIFY(!form.pushButton_down->isEnabled());
        // The caller's list is still untouched before OK; only OK writes the table's order back
        // into it.
        QCOMPARE(names, QStringList({"A", "B"}));

        form.okButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(names, QStringList({"B", "A"}));
    }

    // A middle row of three enables both moves. Moving B up gives B, A, C and disables Move Up at
    // row 0. Two moves down then carry B to the last row, giving A, C, B and disabling Move Down.
    void aMiddleRowMovesBothWays()
    {
        QStringList names{"A", "B", "C"};
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        form.tableWidget->selectRow(1);
        QVERIFY(form.pushButton_up->isEnabled());
        QVERIFY(form.pushButton_down->isEnabled());
        form.pushButton_up->click();
        QCOMPARE(column(form.tableWidget, 1), QStringList({"B", "A", "C"}));
        QVERIFY(!form.pushButton_up->isEnabled());
        form.pushButton_down->click();
        form.pushButton_down->click();
        QCOMPARE(column(form.tableWidget, 1), QStringList({"A", "C", "B"}));
        QVERIFY(!form.pushButton_down->isEnabled());
        form.okButton->click();
        QCOMPARE(names, QStringList({"A", "C", "B"}));
    }

    void cancelOrClosingLeavesTheListAsItWas_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Cancel") << false;
        QTest::newRow("window closed") << true;
    }

    // Run once for the Cancel button and once for closing the window; both must reject and leave
    // names as it was.
    void cancelOrClosingLeavesTheListAsItWas()
    {
        QFETCH(bool, close);
        QStringList names{"A", "B", "C"};
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        // A zero-delay timer makes the selection, the move and the reject happen only once exec
        // has started its event loop. That way exec's own return value can be compared.
        QTimer::singleShot(0, &dialog, [&] {
            form.tableWidget->selectRow(2);
            form.pushButton_up->click();
            if (close)
                dialog.close();
            else
                form.cancelButton->click();
        });
        // The move of C to row 1 happened in the table only, so names still reads A, B, C.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(names, QStringList({"A", "B", "C"}));
    }

    void okWithoutAMoveKeepsTheOrder()
    {
        QStringList names{"A", "B", "C"};
        boardsListDialog dialog(nullptr, &names);
        // The form object is a temporary that lives only for this one click.
        OrderForm(dialog).okButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(names, QStringList({"A", "B", "C"}));
    }

    // Row 0 takes MASTER and row n takes SLAVE_n, so eleven boards give SLAVE_1 through SLAVE_10
    // in the order given. No row starts selected, and both cells of the last row are centred.
    void elevenBoardsGetAMasterAndTenSlaves()
    {
        QStringList names;
        for (int n = 0; n < 11; ++n)
            names << QStringLiteral("B%1").arg(n);
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        QStringList roles{"MASTER"};
        for (int n = 1; n <= 10; ++n)
            roles << QStringLiteral("SLAVE_%1").arg(n);
        QCOMPARE(column(form.tableWidget, 0), roles);
        QCOMPARE(column(form.tableWidget, 1), names);
        QVERIFY(form.tableWidget->selectedItems().isEmpty());
        QCOMPARE(form.tableWidget->item(10, 0)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(form.tableWidget->item(10, 1)->textAlignment(), int(Qt::AlignCenter));
    }

    // A lone row is both the top and the bottom row, so neither move is enabled even when it is
    // selected.
    void aSingleRowEnablesNoMove()
    {
        QStringList names{"A"};
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        form.tableWidget->selectRow(0);
        QVERIFY(!form.pushButton_up->isEnabled());
        QVERIFY(!form.pushButton_down->isEnabled());
    }

    void theFormHoldsItsWidgets()
    {
        QStringList names{"A", "B"};
        boardsListDialog dialog(nullptr, &names);
        OrderForm form(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Boards List"));
        QTableWidget* table = form.tableWidget;
        QCOMPARE(table->columnCount(), 2);
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->horizontalHeader()->stretchLastSection());
        QVERIFY(!table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(table->minimumWidth(), 300);
        QCOMPARE(table->maximumSize(), QSize(400, 375));
        QCOMPARE(form.pushButton_up->text(), QStringLiteral("Move Up"));
        QCOMPARE(form.pushButton_down->text(), QStringLiteral("Move Down"));
        QCOMPARE(form.okButton->text(), QStringLiteral("OK"));
        QCOMPARE(form.cancelButton->text(), QStringLiteral("Cancel"));
    }
};

OSTREL2_TEST_CLASS(BoardsListDialogTest)
#include "BoardsListDialogTest.moc"
