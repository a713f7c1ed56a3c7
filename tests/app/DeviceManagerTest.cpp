// The Device Manager and the manual controller in the main window: the question before loading,
// the wait box and status while the trees load, what is recorded, boards that come and go, and a
// tree node shown in the manual controller.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "TreeItemSearch.h"
#include "app/Ostrel2.h"
#include "app/VEXADockWidget.h"
#include "app/logPanel.h"
#include "config/SettingsJournal.h"
#include "config/VEXATreeWidget.h"
#include "config/VEXATreeWidgetItem.h"
#include "config/deviceManagerPanel.h"
#include "config/manualControllerPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Returns the whole plain text of the log pane's QTextEdit named "teLog", so tests can search it
// with contains() for the per-board "[SUCCESS]" or "[FAILED]" lines written while the trees load.
QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

// Collects the text of each top-level item in the Device Manager tree, in tree order; each loaded
// board adds one root, so an empty list means no tree was loaded.
QStringList treeRoots(Ostrel2& window)
{
    QStringList names;
    VEXATreeWidget* tree = window.deviceManagerPane->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

// Collects the entries of the manual controller's "cbDevice" combo box in combo order, which shows
// which connected boards it offers.
QStringList manualBoards(Ostrel2& window)
{
    auto* list = window.manualControllerPane->findChild<QComboBox*>(QStringLiteral("cbDevice"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

// The whole screen into OSTREL2_SHOTS_DIR/name.png.
void screenShot(const QString& name)
{
    // The folder is read from the environment on each call; only screenShots() calls this, and it
    // first skips when the variable is not set.
    const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace

// init() gives each test an empty simulator registry, a new temporary script folder and a new
// shown main window, and cleanup() tears them down, so no board, tree or recording carries over
// from one test to the next.
class DeviceManagerTest : public QObject
{
    Q_OBJECT

private:
    // The temporary home directory set once in initTestCase for the whole class.
    QString home;
    // Recreated in init() for each test; the recorder's script file is written inside it.
    std::unique_ptr<QTemporaryDir> scripts;
    // Owned by the test; cleanup() destroys it before clearing the simulator registry.
    std::unique_ptr<Ostrel2> window;

    QString scriptPath() const { return scripts->filePath(QStringLiteral("script.osets")); }

    // Defines a simulated board at the URL that Ostrel2::deviceUrl builds for kind 0 and argument,
    // then opens it in the window; openDevice returning -1 fails the test. The board must be
    // defined before openDevice runs. The extra settings follow the fixed prefix, so
    // "CallDelayUs=200" gives "Family=G310;Channels=2;CallDelayUs=200".
    void connectBoard(const QString& argument, const QString& name, const QString& settings = QString())
    {
        // Kept in a named QByteArray so that constData() stays valid through the simulator call
        // below.
        const QByteArray url = Ostrel2::deviceUrl(0, argument).toLocal8Bit();
        QCOMPARE(nodraSimDefineBoard(url.constData(),
                                     (QStringLiteral("Family=G310;Channels=2;") + settings).toLocal8Bit().constData()),
                 NODRA_OK);
        QVERIFY(window->openDevice(0, argument, name, false) != -1);
    }

    // Replaces any earlier recorder with a journal that writes to scriptPath() and switches
    // recording on; the test compares that file's bytes afterwards.
    void startRecording()
    {
        window->scriptRecorder = std::make_unique<SettingsJournal>(scriptPath());
        window->scriptRecording = true;
    }

    // Switches recording off, destroys the journal and only then reads its file; an empty
    // QByteArray means nothing was recorded.
    QByteArray stopRecording()
    {
        window->scriptRecording = false;
        window->scriptRecorder.reset();
        return apptest::readFile(scriptPath());
    }

    // Triggers the Device Manager's toggle, answering a question with answer.
    bool toggleAnswering(QMessageBox::StandardButton answer)
    {
        // While box lives, it answers any message box that appears with answer, and seen records
        // whether one did.
        apptest::ModalAnswer box(answer);
        window->deviceManagerToggleAction->trigger();
        // Runs pending events before box goes out of scope, so the work started by the trigger is
        // handled while the answerer is still in place.
        QCoreApplication::processEvents();
        return box.seen;
    }

private slots:
    void initTestCase() { home = apptest::useTemporaryHome(); }

    void init()
    {
        // Clears every simulated board so each test starts with none defined.
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        scripts = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->show();
        // Waits for exposure because the tests below check whether docks are visible.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first, so its open boards are closed before the simulator registry they
        // belong to is cleared.
        window.reset();
        nodraSimResetRegistry();
    }

    void theDockShowsWithoutAskingBeforeAnyBoard()
    {
        // Enabled by hand because QAction::trigger() does nothing on a disabled action, and no
        // board is connected in this test.
        window->deviceManagerToggleAction->setEnabled(true);
        QVERIFY(!toggleAnswering(QMessageBox::No));
        QVERIFY(window->deviceManagerDock->isVisible());
        QCOMPARE(window->deviceManagerState, -1);
    }

    // With one board connected, answering No leaves the action unchecked, the dock hidden, the
    // tree empty, the state at 0 and nothing recorded; a second toggle asks again, and Yes then
    // loads board A.
    void answeringNoShowsNothingRecordsNothingAndAsksAgain()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        startRecording();
        QVERIFY(toggleAnswering(QMessageBox::No));
        QVERIFY(!window->deviceManagerToggleAction->isChecked());
        QVERIFY(!window->deviceManagerDock->isVisible());
        QVERIFY(treeRoots(*window).isEmpty());
        QCOMPARE(window->deviceManagerState, 0);
        QCOMPARE(stopRecording(), QByteArray());
        QVERIFY(toggleAnswering(QMessageBox::Yes));
        QCOMPARE(treeRoots(*window), QStringList{"A"});
    }

    // Two boards and a Yes: the question's title, text and default button are checked, both trees
    // load in connection order, both boards log SUCCESS, the label returns to Ready, the progress
    // bar returns to 0, and connectionTimer runs both before and after the load.
    void answeringYesLoadsEveryBoardAndRecords()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        connectBoard(QStringLiteral("10.0.0.3"), QStringLiteral("B"));
        QVERIFY(window->connectionTimer->isActive());
        startRecording();
        apptest::ModalAnswer question(QMessageBox::Yes);
        window->deviceManagerToggleAction->trigger();
        // ModalAnswer captured the title, text and default buttons of the box it answered.
        QCOMPARE(question.title, QStringLiteral("Ostrel2"));
        QCOMPARE(question.text, QStringLiteral("Do you want to load the Device Manager?\n"));
        QCOMPARE(question.defaults, QList<QMessageBox::StandardButton>{QMessageBox::Yes});

        QCOMPARE(treeRoots(*window), (QStringList{"A", "B"}));
        QCOMPARE(window->deviceManagerState, 1);
        QVERIFY(window->deviceManagerDock->isVisible());
        QVERIFY(logView(*window).contains(QStringLiteral("Adding A to Device Manager [SUCCESS]")));
        QVERIFY(logView(*window).contains(QStringLiteral("Adding B to Device Manager [SUCCESS]")));
        QCOMPARE(window->stateLabel->text(), QStringLiteral("<html><B>Ready</b></html>"));
        QCOMPARE(window->statusProgress->value(), 0);
        QVERIFY(window->connectionTimer->isActive());

        // Loaded once, the dock hides and shows again without asking; the script holds the loading
        // and the hiding.
        QVERIFY(!toggleAnswering(QMessageBox::No));
        QVERIFY(!window->deviceManagerDock->isVisible());
        QVERIFY(!toggleAnswering(QMessageBox::No));
        QVERIFY(window->deviceManagerDock->isVisible());
        // Only two lines are expected, with CRLF endings: loading records TRUE and the first hide
        // records FALSE, and the third toggle, which shows the dock again, adds no line.
        QCOMPARE(stopRecording(), QByteArray("SW_OPTION DEVMANAGER_SHOW TRUE\r\nSW_OPTION DEVMANAGER_SHOW FALSE\r\n"));
    }

    // A communication error on A's "/cmd" browse is logged as FAILED and leaves A out of the tree,
    // while B still loads.
    void aFailingBoardIsLoggedAndLeavesNoTree()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        connectBoard(QStringLiteral("10.0.0.3"), QStringLiteral("B"));
        // The URL must name the same board that connectBoard opened as A.
        QCOMPARE(nodraSimFailPath("kel2://10.0.0.2", "/cmd", NODRA_SIM_BROWSE, NODRA_COMMUNICATION_ERROR), NODRA_OK);
        QVERIFY(toggleAnswering(QMessageBox::Yes));
        QCOMPARE(treeRoots(*window), QStringList{"B"});
        QVERIFY(logView(*window).contains(QStringLiteral("Adding A to Device Manager [FAILED]")));
        QVERIFY(logView(*window).contains(QStringLiteral("Adding B to Device Manager [SUCCESS]")));
    }

    // The per-call delay on A keeps the load running long enough for the 20 ms probe to inspect
    // the wait box while the load runs.
    void theWaitBoxStaysUpWhileASlowedLoadRuns()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"), QStringLiteral("CallDelayUs=200"));
        // Each value starts at the opposite of what the test expects, so a probe that never
        // records anything leaves the checks below failing.
        bool seenBox = false;
        QString boxText;
        bool boxHasButtons = true;
        Qt::WindowModality modality = Qt::NonModal;
        QString label;
        bool healthCheckRan = true;
        QList<int> progress;
        QTimer probe;
        // The probe fires only when the event loop turns during the load, so each sample is taken
        // while the wait box is up.
        connect(&probe, &QTimer::timeout, [&] {
            auto* box = window->findChild<QMessageBox*>(QStringLiteral("deviceTreeWaitBox"));
            // Returns early when no wait box is visible, as happens before and after the load.
            if (!box || !box->isVisible())
                return;
            // Neither Escape nor closing takes it away.
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            // If Escape or close() removed the box, this tick records nothing and seenBox stays
            // false.
            if (!box->isVisible())
                return;
            seenBox = true;
            boxText = box->text();
            boxHasButtons = !box->buttons().isEmpty();
            modality = box->windowModality();
            label = window->stateLabel->text();
            healthCheckRan = window->connectionTimer->isActive();
            progress << window->statusProgress->value();
        });
        probe.start(20);
        QVERIFY(toggleAnswering(QMessageBox::Yes));
        probe.stop();
        QVERIFY(seenBox);
        QCOMPARE(modality, Qt::WindowModal);
        QCOMPARE(boxText, QStringLiteral("<html><B>Reading information from the devices <br>           ... "
                                         "please wait ...</html>"));
        QVERIFY(!boxHasButtons);
        QCOMPARE(label, QStringLiteral("<html><B>Collecting data</b></html>"));
        QVERIFY(!healthCheckRan);
        // adjacent_find with not_equal_to finds the first neighbouring pair of samples that
        // differ, so this passes only if the progress value changed during the wait: [0, 0, 40]
        // passes and [0, 0, 0] fails.
        QVERIFY(std::adjacent_find(progress.cbegin(), progress.cend(), std::not_equal_to<int>()) != progress.cend());
        // The timer, seen stopped while the box was up, runs again after the load.
        QVERIFY(window->connectionTimer->isActive());
        QCOMPARE(treeRoots(*window), QStringList{"A"});
    }

    void boardsComingAndGoing()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        connectBoard(QStringLiteral("10.0.0.3"), QStringLiteral("B"));
        QCOMPARE(manualBoards(*window), (QStringList{"A", "B"}));
        QVERIFY(toggleAnswering(QMessageBox::Yes));

        // Disconnecting one board keeps the other's tree.
        window->setActiveDevice(window->devices.first());
        window->disconnectDevice();
        QCOMPARE(treeRoots(*window), QStringList{"B"});
        QCOMPARE(manualBoards(*window), QStringList{"B"});

        // A new board asks again; the loading shows every board once.
        connectBoard(QStringLiteral("10.0.0.4"), QStringLiteral("C"));
        // Connecting a new board after loading puts the state back to 0, so the next load has to
        // ask again.
        QCOMPARE(window->deviceManagerState, 0);
        // The dock is still shown, so this toggle hides it without asking; the next toggle asks
        // and reloads, giving B and C once each.
        QVERIFY(!toggleAnswering(QMessageBox::Yes));
        QVERIFY(toggleAnswering(QMessageBox::Yes));
        QCOMPARE(treeRoots(*window), (QStringList{"B", "C"}));
    }

    void aTreeNodeShowsTheManualController()
    {
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        startRecording();
        QVERIFY(!window->manualToggleAction->isChecked());
        uint64_t node = 0;
        // Looks up the node handle for "/par/IOLevel" on board A's handle; the node is used only
        // after NODRA_OK.
        QCOMPARE(nodraNodeHandle(window->devices.first()->handle, "/par/IOLevel", &node), NODRA_OK);
        window->showManualController(node, QStringLiteral("A"), QStringLiteral("/par/IOLevel"), true);
        QVERIFY(window->manualToggleAction->isChecked());
        QVERIFY(window->manualControllerDock->isVisible());
        QCOMPARE(window->manualControllerPane->findChild<QLineEdit*>(QStringLiteral("leQry"))->text(),
                 QStringLiteral("/par/IOLevel"));
        QCOMPARE(window->manualControllerPane->currentHandle, window->devices.first()->handle);
        // Showing the manual controller from a tree node writes nothing to the script.
        QCOMPARE(stopRecording(), QByteArray());
    }

    // Pictures of the docks for a person to look at, taken only when OSTREL2_SHOTS_DIR names a folder.
    void screenShots()
    {
        if (!qEnvironmentVariableIsSet("OSTREL2_SHOTS_DIR"))
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        // The longer delay on A keeps the wait box up long enough for the 700 ms probe to catch
        // it.
        connectBoard(QStringLiteral("10.0.0.2"), QStringLiteral("A"), QStringLiteral("CallDelayUs=400"));
        connectBoard(QStringLiteral("10.0.0.3"), QStringLiteral("B"));
        int shots = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            auto* box = window->findChild<QMessageBox*>(QStringLiteral("deviceTreeWaitBox"));
            // shots < 2 limits the wait pictures to two, named wait1 and wait2.
            if (box && box->isVisible() && shots < 2)
                screenShot(QStringLiteral("wait%1").arg(++shots));
        });
        probe.start(700);
        QVERIFY(toggleAnswering(QMessageBox::Yes));
        probe.stop();
        VEXATreeWidget* tree = window->deviceManagerPane->tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(true);
        QTest::qWait(300);
        screenShot(QStringLiteral("trees"));

        // Root 1 is board B, the second board loaded; the cast treats the tree's items as
        // VEXATreeWidgetItem.
        auto* root = static_cast<VEXATreeWidgetItem*>(tree->topLevelItem(1));
        // Expands and selects the group item first and then the parameter, so the parameter is
        // visible and current for the next picture.
        for (const QString& path : {QStringLiteral("//par"), QStringLiteral("/par/IOLevel")}) {
            testsupport::findTreeItem(root, path)->setExpanded(true);
            tree->setCurrentItem(testsupport::findTreeItem(root, path));
        }
        // Calls the click handler directly for column 0, as a click on the item would.
        window->deviceManagerPane->itemClicked2(testsupport::findTreeItem(root, QStringLiteral("/par/IOLevel")), 0);
        QTest::qWait(300);
        screenShot(QStringLiteral("list"));
        VEXATreeWidgetItem* command = testsupport::findTreeItem(root, QStringLiteral("/cmd/SendSWTrigger"));
        testsupport::findTreeItem(root, QStringLiteral("//cmd"))->setExpanded(true);
        tree->setCurrentItem(command);
        window->deviceManagerPane->itemClicked2(command, 0);
        QTest::qWait(300);
        screenShot(QStringLiteral("command"));

        // Hands the tree item's own node handle and board name B to the manual controller for the
        // last picture.
        window->showManualController(testsupport::findTreeItem(root, QStringLiteral("/par/IOLevel"))->handle, QStringLiteral("B"),
                                     QStringLiteral("/par/IOLevel"), true);
        QTest::qWait(300);
        screenShot(QStringLiteral("manual"));
    }
};

OSTREL2_TEST_CLASS(DeviceManagerTest)
#include "DeviceManagerTest.moc"
