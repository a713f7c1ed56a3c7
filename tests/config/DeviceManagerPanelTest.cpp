// The Device Manager's property table: what a number, a list, a read-only parameter, a command and
// a folder show; writes and commands made from the table reach the board and the parameter-change
// service; long values, values no configuration could keep and open editors; the context menu
// towards the manual controller.
#include "BoardAccessFixture.h"
#include "SimCallRecord.h"
#include "TestRunner.h"
#include "TreeItemSearch.h"
#include "config/DeviceTreeLoader.h"
#include "config/VEXATreeWidget.h"
#include "config/VEXATreeWidgetItem.h"
#include "config/deviceManagerPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>

#include <atomic>
#include <functional>
#include <memory>

namespace {
// Address of the simulated board that each test opens; its call record is also read and cleared
// through this URL.
const QString kUrl = QStringLiteral("kel2://10.0.0.2");
} // namespace

// Each test gets a fresh simulated board, a fresh set of noted services and a panel whose tree
// holds that board as "B0". Assertions then read the table cells, the simulator's call record and
// the notes.
class DeviceManagerPanelTest : public QObject
{
    Q_OBJECT

private:
    // Owns the simulated boards; init opens one and cleanup closes them all.
    std::unique_ptr<boardaccess::OpenBoards> boards;
    // Collects what the panel reports: parameter changes as "KIND|root|path|value|0", log lines
    // and logged values. Each list is compared whole.
    boardaccess::NotedServices noted;
    std::unique_ptr<deviceManagerPanel> panel;
    // Handle returned by open; zero means the open failed.
    quint64 board = 0;

    // Clicks the node at path in the board's tree.
    VEXATreeWidgetItem* click(const QString& path)
    {
        // The click goes to itemClicked2 only when the path is found. A wrong path therefore
        // returns null for the caller's QVERIFY instead of crashing.
        VEXATreeWidgetItem* item = testsupport::findTreeItem(panel->lastRootItem, path);
        if (item)
            panel->itemClicked2(item, 0);
        return item;
    }

    // Text of the table cell in row r of the value column.
    QString row(int r) const { return panel->propertyValues[r]->text(); }
    bool valueEditable() const { return panel->propertyValues[deviceManagerPanel::ValueRow]->flags() & Qt::ItemIsEditable; }
    // The widget placed in the Value cell: the list box or the Execute button when one is shown,
    // otherwise null.
    QWidget* valueWidget() const { return panel->attributesTable->cellWidget(deviceManagerPanel::ValueRow, 1); }

    // Edits the Value cell as a user would and closes the editor.
    void editValue(const QString& value)
    {
        // The cell text is set first and setValue is invoked directly, so the write, note and log
        // exist before the next assertion runs.
        panel->propertyValues[deviceManagerPanel::ValueRow]->setText(value);
        QMetaObject::invokeMethod(panel.get(), "setValue", Qt::DirectConnection);
    }

private slots:
    // QSignalSpy needs std::uint64_t registered to store showManualController's handle argument
    // and read it back with value<std::uint64_t>().
    void initTestCase() { qRegisterMetaType<std::uint64_t>("std::uint64_t"); }

    void init()
    {
        boards = std::make_unique<boardaccess::OpenBoards>();
        noted = {};
        // The option string makes a G310 with 2 channels and a WideChoice list of 40 values, which
        // the 32-entry test relies on.
        board = boards->open(kUrl, QStringLiteral("Family=G310;Channels=2;WideChoice=40"));
        QVERIFY(board);
        panel = std::make_unique<deviceManagerPanel>(nullptr, noted.services());
        std::atomic<bool> abort{false};
        std::unique_ptr<VEXATreeWidgetItem> root;
        // The tree is loaded synchronously here, with an abort flag that is never set, so every
        // test starts with B0's tree in the panel.
        QVERIFY(DeviceTreeLoader::addDeviceToManager(QStringLiteral("B0"), board, abort, root));
        panel->addDeviceRoot(std::move(root));
        // Clearing the record after loading means that only the calls each test makes are
        // compared.
        nodraSimClearCallRecord(kUrl.toLocal8Bit().constData());
    }

    void cleanup()
    {
        // The panel is destroyed before the boards, so it never exists while its board handles are
        // closed.
        panel.reset();
        boards.reset();
    }

    void theTableIsBuiltOnce()
    {
        // Right after construction the table already has its 9 rows. Labels cannot be edited, the
        // Value cell is read-only until a node is shown, and neither a list box nor an Execute
        // button exists.
        QCOMPARE(panel->objectName(), QStringLiteral("deviceManagerPanel"));
        QCOMPARE(panel->attributesTable->rowCount(), 9);
        QCOMPARE(panel->propertyLabels[deviceManagerPanel::SetInRunRow]->text(), QStringLiteral("SetInRun"));
        QVERIFY(!(panel->propertyLabels[0]->flags() & Qt::ItemIsEditable));
        QVERIFY(!valueEditable());
        QVERIFY(!panel->allowedValuesBox && !panel->executeButton);
    }

    void aNumberParameterShowsItsAttributesAndWritesItsValue()
    {
        VEXATreeWidgetItem* item = click(QStringLiteral("/par/RecordLengthT"));
        QVERIFY(item);
        // The handle is shown as "0x" and 16 zero-padded upper-case hex digits; a handle of 42
        // would read "0x000000000000002A".
        QCOMPARE(row(deviceManagerPanel::HandleRow),
                 "0x" + QStringLiteral("%1").arg(item->handle, 16, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(row(deviceManagerPanel::QryStringRow), QStringLiteral("/par/RecordLengthT"));
        QCOMPARE(row(deviceManagerPanel::UoMRow), QStringLiteral("NANOS"));
        QCOMPARE(row(deviceManagerPanel::AccessModeRow), QStringLiteral("READ_WRITE"));
        QCOMPARE(row(deviceManagerPanel::SetInRunRow), QStringLiteral("FALSE"));
        QVERIFY(!row(deviceManagerPanel::MaximumRow).isEmpty());
        QCOMPARE(panel->descriptionEdit->toPlainText(), QStringLiteral("Record length in time"));
        QVERIFY(valueEditable());
        QVERIFY(!valueWidget());

        // One edit produces one SET call and one change note. The logged value carries the unit
        // that the UoM row shows as NANOS, giving "4096 ns".
        editValue(QStringLiteral("4096"));
        QCOMPARE(simCallRecord(kUrl), QStringList{"SET /par/RecordLengthT 4096"});
        QCOMPARE(noted.changes, QStringList{"SET|B0|/par/RecordLengthT|4096|0"});
        QCOMPARE(noted.logValues, QStringList{"4096 ns"});
    }

    void aReadOnlyParameterCannotBeEdited()
    {
        QVERIFY(click(QStringLiteral("/par/ModelName")));
        QCOMPARE(row(deviceManagerPanel::AccessModeRow), QStringLiteral("READ_ONLY"));
        QCOMPARE(row(deviceManagerPanel::ValueRow), QStringLiteral("VX-G310"));
        QVERIFY(!valueEditable());
    }

    // Showing a list puts a combo box in the Value cell, set to the board's current value.
    // Selecting that value writes nothing, as the empty notes and record show; only a different
    // choice writes.
    void aListSelectsTheValueAndWritesOnlyAnotherChoice()
    {
        QVERIFY(click(QStringLiteral("/par/IOLevel")));
        QComboBox* box = panel->allowedValuesBox;
        QVERIFY(box);
        QCOMPARE(valueWidget(), box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("NIM"));
        QVERIFY(row(deviceManagerPanel::UoMRow).isEmpty());
        QVERIFY(!valueEditable());
        QVERIFY(noted.changes.isEmpty());
        QVERIFY(simCallRecord(kUrl).isEmpty());

        box->setCurrentText(QStringLiteral("TTL"));
        QCOMPARE(simCallRecord(kUrl), QStringList{"SET /par/IOLevel TTL"});
        QCOMPARE(noted.changes, QStringList{"SET|B0|/par/IOLevel|TTL|0"});

        // Another node replaces (and deletes) the list.
        QPointer<QComboBox> old = box;
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        QVERIFY(!valueWidget());
        QTRY_VERIFY(!old);
    }

    void aListOfMoreThan32ValuesShowsTheFirst32()
    {
        QVERIFY(click(QStringLiteral("/par/WideChoice")));
        QVERIFY(panel->allowedValuesBox);
        // Of the 40 simulated choices, Choice0 to Choice31 are offered, and the first one is
        // current.
        QCOMPARE(panel->allowedValuesBox->count(), 32);
        QCOMPARE(panel->allowedValuesBox->itemText(31), QStringLiteral("Choice31"));
        QCOMPARE(panel->allowedValuesBox->currentText(), QStringLiteral("Choice0"));
    }

    // A command gets an Execute button and no access mode; its change note has an empty value
    // field between the path and the trailing 0.
    void aCommandRunsByExecute()
    {
        QVERIFY(click(QStringLiteral("/cmd/SendSWTrigger")));
        QVERIFY(panel->executeButton);
        QCOMPARE(panel->executeButton->text(), QStringLiteral("Execute"));
        QVERIFY(row(deviceManagerPanel::AccessModeRow).isEmpty());
        QCOMPARE(panel->descriptionEdit->toPlainText(), QStringLiteral("Sends a software trigger"));
        panel->executeButton->click();
        QCOMPARE(simCallRecord(kUrl), QStringList{"CMD /cmd/SendSWTrigger"});
        QCOMPARE(noted.changes, QStringList{"CMD|B0|/cmd/SendSWTrigger||0"});
    }

    void aFolderShowsItsPathWithSingleSeparators()
    {
        // Another node is shown first, so the checks below prove that the folder's display
        // replaces filled rows rather than finding them empty.
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        // The tree path "//par" is shown as "/par"; a folder has no handle, reads as READ_ONLY and
        // has no value.
        QVERIFY(click(QStringLiteral("//par")));
        QCOMPARE(row(deviceManagerPanel::QryStringRow), QStringLiteral("/par"));
        QVERIFY(row(deviceManagerPanel::HandleRow).isEmpty());
        QCOMPARE(row(deviceManagerPanel::AccessModeRow), QStringLiteral("READ_ONLY"));
        QVERIFY(row(deviceManagerPanel::ValueRow).isEmpty());
        QVERIFY(!valueEditable());
    }

    void anUnreadableDescriptionLeavesTheTableAsItWas()
    {
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        // Only reading IOLevel's description fails, with -5. The click that follows must then
        // leave every row, and the absence of a list box, as RecordLengthS left them.
        QCOMPARE(nodraSimFailPath(kUrl.toLocal8Bit().constData(), "/par/IOLevel/description", NODRA_SIM_READ, -5),
                 NODRA_OK);
        QVERIFY(click(QStringLiteral("/par/IOLevel")));
        QCOMPARE(row(deviceManagerPanel::QryStringRow), QStringLiteral("/par/RecordLengthS"));
        QVERIFY(!panel->allowedValuesBox);
    }

    // A right-click as the mouse makes it: the press, then the context-menu request, on a command
    // other than the one the table shows. The node under the menu is shown and selected; when it
    // cannot be shown, selection and table stay on the first node. Execute runs the node selected.
    void aRightClickShowsTheNodeItSelects_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("readable node") << true;
        QTest::newRow("unreadable description") << false;
    }

    void aRightClickShowsTheNodeItSelects()
    {
        QFETCH(bool, readable);
        // The panel is shown and exposed so that visualItemRect gives real positions for the mouse
        // events. placeOf scrolls each item into view before taking its centre.
        panel->resize(400, 900);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        VEXATreeWidget* tree = panel->tree();
        QWidget* viewport = tree->viewport();
        const auto placeOf = [tree](const QString& path) {
            VEXATreeWidgetItem* item = testsupport::findTreeItem(tree->topLevelItem(0), path);
            tree->scrollToItem(item);
            return tree->visualItemRect(item).center();
        };
        QTest::mouseClick(viewport, Qt::LeftButton, {}, placeOf(QStringLiteral("/cmd/SendSWTrigger")));
        QCOMPARE(row(deviceManagerPanel::QryStringRow), QStringLiteral("/cmd/SendSWTrigger"));
        // The fault is set only after the first node has been shown, so it affects Reset alone.
        if (!readable)
            QCOMPARE(nodraSimFailPath(kUrl.toLocal8Bit().constData(), "/cmd/Reset/description", NODRA_SIM_READ, -5),
                     NODRA_OK);

        const QPoint place = placeOf(QStringLiteral("/cmd/Reset"));
        // Press, context-menu event and release come in the order a real right-click produces
        // them.
        QTest::mousePress(viewport, Qt::RightButton, {}, place);
        QContextMenuEvent request(QContextMenuEvent::Mouse, place, viewport->mapToGlobal(place));
        QApplication::sendEvent(viewport, &request);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, place);
        // Closing any open menu leaves no popup behind for the checks or for the next data row.
        for (QMenu* menu : tree->findChildren<QMenu*>())
            menu->close();

        const QString shown = readable ? QStringLiteral("/cmd/Reset") : QStringLiteral("/cmd/SendSWTrigger");
        // The menu's target is Reset in both rows; only the shown row and the selection fall back
        // to SendSWTrigger when Reset cannot be shown.
        QCOMPARE(tree->contextQry, QStringLiteral("/cmd/Reset"));
        QCOMPARE(row(deviceManagerPanel::QryStringRow), shown);
        QCOMPARE(tree->selectedItems().size(), 1);
        QCOMPARE(static_cast<VEXATreeWidgetItem*>(tree->selectedItems().first())->qryString, shown);
        QVERIFY(panel->executeButton);
        panel->executeButton->click();
        // Filtering on "CMD " ignores any reads and demands exactly one command, the one for the
        // selected node.
        QCOMPARE(simCallRecord(kUrl).filter(QStringLiteral("CMD ")), QStringList{"CMD " + shown});
    }

    void valuesAreWrittenWholeOrRefused_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("written");
        // The boundary lies between 255 and 256 characters: up to 255 the value is written whole,
        // and at 256 nothing is written.
        QTest::newRow("32 bytes") << 32 << true;
        QTest::newRow("255 bytes") << 255 << true;
        QTest::newRow("256 bytes") << 256 << false;
    }

    void valuesAreWrittenWholeOrRefused()
    {
        QFETCH(int, length);
        QFETCH(bool, written);
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        // Leading zeros keep the number while making the text long.
        const QString value = QString(length - 4, QLatin1Char('0')) + QStringLiteral("2048");
        editValue(value);
        if (written) {
            // The board receives the padded text unchanged, while the change note holds 2048.
            QCOMPARE(simCallRecord(kUrl), QStringList{"SET /par/RecordLengthS " + value});
            // What is stored is the number the board holds, as it reads back.
            QCOMPARE(noted.changes, QStringList{"SET|B0|/par/RecordLengthS|2048|0"});
        } else {
            QVERIFY(simCallRecord(kUrl).isEmpty());
            QVERIFY(noted.changes.isEmpty());
            // A refusal produces exactly one log line, which names the parameter and ends with the
            // "|failed" mark.
            QCOMPARE(noted.logs.size(), 1);
            QVERIFY(noted.logs.first().startsWith(QStringLiteral("Set /par/RecordLengthS refused")));
            QVERIFY(noted.logs.first().endsWith(QStringLiteral("|failed")));
        }
    }

    // A value holding a control or format character reaches no board, as no configuration could
    // keep it: a failed log line says so. A tab, which a value may hold, is written.
    void aValueNoConfigurationKeepsIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // empty: written
        // Common ending of both refusal messages; the control character is written in the message
        // as <U+XXXX>.
        const QString unkept = QStringLiteral(", which a configuration file cannot keep|failed");
        QTest::newRow("a tab") << "2048\t" << "";
        QTest::newRow("a carriage return") << "2048\r"
                                           << "Set /par/RecordLengthS refused: the value \"2048<U+000D>\" holds the "
                                              "control character <U+000D>" + unkept;
        QTest::newRow("a right-to-left override") << "\u202E2048"
                                                  << "Set /par/RecordLengthS refused: the value \"<U+202E>2048\" holds "
                                                     "the control character <U+202E>" + unkept;
    }

    void aValueNoConfigurationKeepsIsRefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        editValue(value);
        if (refusal.isEmpty()) {
            // A tab is written as typed, and the change note again holds the number read back,
            // 2048.
            QCOMPARE(simCallRecord(kUrl), QStringList{"SET /par/RecordLengthS " + value});
            QCOMPARE(noted.changes, QStringList{"SET|B0|/par/RecordLengthS|2048|0"});
            return;
        }
        QVERIFY(simCallRecord(kUrl).isEmpty());
        QVERIFY(noted.changes.isEmpty());
        // The refusal text is compared whole, including the quoted value and the character's code
        // point.
        QCOMPARE(noted.logs, QStringList{refusal});
    }

    void clearingTheShownBoardClosesTheEditorWithoutWriting()
    {
        // The panel must be visible, or editItem opens no visible line editor.
        panel->show();
        QVERIFY(click(QStringLiteral("/par/RecordLengthS")));
        panel->attributesTable->editItem(panel->propertyValues[deviceManagerPanel::ValueRow]);
        QPointer<QLineEdit> editor = panel->attributesTable->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        // The editor's text is changed but never committed before the board's tree is cleared.
        editor->setText(QStringLiteral("4096"));
        panel->clearDeviceTree(board);
        QTRY_VERIFY(!editor || !editor->isVisible());
        // Pending events run first, so any queued commit would already have reached the notes or
        // the board before these checks.
        QCoreApplication::processEvents();
        QVERIFY(noted.changes.isEmpty());
        QVERIFY(simCallRecord(kUrl).isEmpty());
        // Clearing the only board leaves the tree empty, the rows blank and the Value cell
        // read-only.
        QCOMPARE(panel->tree()->topLevelItemCount(), 0);
        QVERIFY(row(deviceManagerPanel::QryStringRow).isEmpty());
        QVERIFY(!valueEditable());
    }

    void theContextMenuOffersParametersAndCommands_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("isParameter");
        QTest::newRow("parameter") << "/par/IOLevel" << 1 << true;
        QTest::newRow("command") << "/cmd/Reset" << 1 << false;
        // A folder gets a menu with no actions, yet its path and root name are still recorded.
        QTest::newRow("folder") << "//par" << 0 << false;
    }

    void theContextMenuOffersParametersAndCommands()
    {
        QFETCH(QString, path);
        QFETCH(int, actions);
        QFETCH(bool, isParameter);
        VEXATreeWidgetItem* item = testsupport::findTreeItem(panel->lastRootItem, path);
        QVERIFY(item);
        QSignalSpy shown(panel.get(), &deviceManagerPanel::showManualController);
        // The menu is deleted at the end of this test, so the caller owns it.
        QMenu* menu = panel->tree()->contextMenuFor(item);
        QCOMPARE(menu->actions().size(), actions);
        QCOMPARE(panel->tree()->contextQry, path);
        QCOMPARE(panel->tree()->contextRootName, QStringLiteral("B0"));
        if (actions) {
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Show in manual controller"));
            // Triggering the one action emits showManualController with the item's handle, the
            // root name, the path, and true only for a parameter.
            menu->actions().first()->trigger();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().at(0).value<std::uint64_t>(), std::uint64_t(item->handle));
            QCOMPARE(shown.first().at(1).toString(), QStringLiteral("B0"));
            QCOMPARE(shown.first().at(2).toString(), path);
            QCOMPARE(shown.first().at(3).toBool(), isParameter);
        }
        delete menu;
    }
};

OSTREL2_TEST_CLASS(DeviceManagerPanelTest)
#include "DeviceManagerPanelTest.moc"
