// Screenshots of the board information, error, health-check and reset windows, for a look by eye.
// Runs only when OSTREL2_SHOTS_DIR names a folder (and NODRA_SIM_CONFIG may define the boards
// "kel1://lab/usb?link_num=1" and "kel2://lab-g325"); on a real display server, e.g. under xvfb-run.
#include "BoxClicker.h"
#include "ControlFixture.h"
#include "TestRunner.h"
#include "app/infoPanel.h"


namespace {
// Grabs each box that shows up, and the main window behind it, under the next name.
std::function<void(QMessageBox*)> shoot(QWidget* window, const QString& folder, QStringList names)
{
    // The lambda is mutable, so takeFirst() removes from its own copy of names and each box gets
    // the next name: with {"reset-question", "reset-result"}, the first box is saved as
    // reset-question-box.png and reset-question-window.png, and the second under reset-result.
    return [=](QMessageBox* box) mutable {
        const QString name = folder + QLatin1Char('/') + names.takeFirst();
        box->grab().save(name + QStringLiteral("-box.png"));
        window->grab().save(name + QStringLiteral("-window.png"));
    };
}
} // namespace

class HealthScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Connects two lab boards, then pictures the information window, the error window and the
    // boxes from reset and connection checks, each after the simulator's error flags are changed.
    void shots()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        ControlWindow fixture;
        Ostrel2& window = *fixture.window;
        window.healthStepMs = 100;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(fixture.connect(100, QStringLiteral("lab/usb?link_num=1"), QStringLiteral("XX310-lab")));
        QVERIFY(fixture.connect(0, QStringLiteral("lab-g325"), QStringLiteral("G325-lab")));
        fixture.panel().selectDevice(QStringLiteral("ALL"));
        QTest::qWait(300);

        window.DeviceInfo();
        QVERIFY(QTest::qWaitForWindowExposed(window.infoWindow));
        QTest::qWait(300);
        window.infoWindow->grab().save(folder + QStringLiteral("/device-info-all.png"));
        // Closed before any error flags are set, so the information picture shows the boards
        // without them.
        window.infoWindow->stopAndClose();

        nodraSimSetErrorFlags("kel2://lab-g325", 0x8000);
        window.DeviceErrors();
        QTest::qWait(300);
        // The errors window is found among the top-level widgets by its object name, then grabbed
        // and closed.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("deviceErrorsWindow") && top->isVisible()) {
                top->grab().save(folder + QStringLiteral("/device-errors.png"));
                top->close();
            }
        }

        {
            // Each clicker lives only for its own block, so the boxes from one call are answered
            // and named before the next call starts.
            BoxClicker boxes({"Yes", "OK"}, shoot(&window, folder, {"reset-question", "reset-result"}), 100);
            window.Reset();
        }
        {
            BoxClicker boxes({"OK"}, shoot(&window, folder, {"clock-missing"}), 100);
            window.CheckConnections();
        }
        {
            BoxClicker boxes({"OK"}, shoot(&window, folder, {"not-implemented"}), 100);
            window.configureDevice(QStringLiteral("no-such-board"));
        }
        // New error flags are set on the G325 board before the next connection check, which then
        // offers a reboot.
        nodraSimSetErrorFlags("kel2://lab-g325", 0x10000);
        {
            BoxClicker boxes({"Reboot and disconnect"}, shoot(&window, folder, {"reboot-offer"}), 100);
            window.CheckConnections();
        }
        nodraSimSetErrorFlags("kel1://lab/usb?link_num=1", 0x4);
        {
            BoxClicker boxes({"OK"}, shoot(&window, folder, {"over-temperature"}), 100);
            window.CheckConnections();
        }
        QTest::qWait(300);
        window.grab().save(folder + QStringLiteral("/after-removals.png"));
        // After the reboot offer and the over-temperature check, no device is left in the window.
        QVERIFY(window.devices.isEmpty());
    }
};

OSTREL2_TEST_CLASS(HealthScreenshots)

#include "HealthScreenshots.moc"
