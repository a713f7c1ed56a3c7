// Pictures of what a new user meets first, for a look by eye: the main window with a G325 and an
// XX320 before a run, during a run with the statistics open, in each plot type and with the plot's
// tools open, the connection dialog's Kel1 tab, each board's dialog and the setup dialog as the
// Configuration menu opens them, the Device Manager, and a replay loaded. Next to the window pictures,
// the whole screen shows where the window and any box stand. Runs only when OSTREL2_SHOTS_DIR names a folder, on a real display server
// (xvfb-run); OSTREL2_SHOTS_SIZE ("1280x800") sets the window size, centred on the screen, else it
// keeps its own (90 % of the screen).
#include "../acquisition/ReplayFixture.h"
#include "BoxClicker.h"
#include "ControlFixture.h"
#include "TestRunner.h"
#include "app/VEXADockWidget.h"
#include "app/openDialog.h"
#include "display/plotPanel.h"
#include "panels/Dx320V1ConfigPanel.h"
#include "panels/Dx320V2ConfigPanel.h"
#include "setup/SystemSettings.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class FirstLookScreenshots : public QObject
{
    Q_OBJECT

private:
    QString prefix;

    void shoot(QWidget* widget, const QString& name)
    {
        QTest::qWait(200);
        QVERIFY(widget->grab().save(prefix + name + QStringLiteral(".png")));
    }

    void shootScreen(const QString& name)
    {
        QTest::qWait(200);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + name + QStringLiteral("-screen.png")));
    }

    // Each page of the dialog's tab widget, then the screen with the dialog on it.
    void shootPages(QWidget* dialog, const char* tabs, const QString& name)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* pages = dialog->findChild<QTabWidget*>(QLatin1String(tabs));
        QVERIFY(pages);
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            shoot(dialog, name + QLatin1Char('-') + QString::number(page + 1));
        }
        pages->setCurrentIndex(0);
        shootScreen(name);
    }

    // Opens a modal dialog of the class as the menu does and shoots it while it is up, then closes it.
    template<class Dialog>
    void shootModal(const std::function<void()>& open, const char* tabs, const QString& name)
    {
        bool shot = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || shot)
                return;
            shot = true;
            poll.stop();
            shootPages(dialog, tabs, name);
            dialog->reject();
        });
        poll.start(50);
        open();
        QVERIFY(shot);
    }

    void placeWindow(Ostrel2& window)
    {
        const QStringList size = qEnvironmentVariable("OSTREL2_SHOTS_SIZE").split('x');
        if (size.size() == 2) {
            const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
            window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                   QSize(size.value(0).toInt(), size.value(1).toInt()), work));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

private slots:
    void shots()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        prefix = folder + QLatin1Char('/') + QStringLiteral("%1x%2-").arg(screen.width()).arg(screen.height());

        ControlWindow fixture;
        Ostrel2& window = *fixture.window;
        placeWindow(window);
        VEXADevice* xx320 = fixture.connect(100, QStringLiteral("nodra/usb?link_num=0"), QStringLiteral("XX320"));
        VEXADevice* g325 = fixture.connect(0, QStringLiteral("sim-g325"), QStringLiteral("G325"));
        QVERIFY(xx320 && g325);
        QTest::qWait(300);
        shoot(&window, QStringLiteral("01-idle"));
        shootScreen(QStringLiteral("01-idle"));

        window.statsToggleAction->trigger();
        fixture.panel().selectDevice(QStringLiteral("ALL"));
        window.startAcquisition();
        QTest::qWait(2000);
        shoot(&window, QStringLiteral("02-run-waveforms-statistics"));
        window.plotPane->setToolsShown(true);
        QTest::qWait(1000);
        shoot(&window, QStringLiteral("03-run-tools"));
        shootScreen(QStringLiteral("03-run-tools"));
        window.plotPane->setToolsShown(false);
        window.plotPane->setPlotType(plotPanel::kSpectrum);
        QTest::qWait(1500);
        shoot(&window, QStringLiteral("04-run-fft"));
        window.plotPane->setPlotType(plotPanel::kHistogram);
        QTest::qWait(1500);
        shoot(&window, QStringLiteral("05-run-histogram"));
        window.stopAcquisition();
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 20000);
        window.plotPane->setPlotType(plotPanel::kWaveforms);

        {
            openDialog dialog(&window);
            dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            shoot(&dialog, QStringLiteral("06-connect-kel1"));
        }
        shootModal<Dx320V1ConfigPanel>([&] { window.configureDevice(xx320->name); }, "tabWidget",
                                        QStringLiteral("07-dialog-XX320"));
        shootModal<Dx320V2ConfigPanel>([&] { window.configureDevice(g325->name); }, "tabWidget",
                                       QStringLiteral("08-dialog-G325"));
        shootModal<SystemSettings>([&] { window.configureSetup(); }, "tabWidget_Boards", QStringLiteral("09-setup"));
        {
            BoxClicker answers({QStringLiteral("Yes")});
            window.deviceManagerToggleAction->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(window.deviceManagerDock->isVisible(), 20000);
        }
        shoot(&window, QStringLiteral("10-device-manager"));
        shootScreen(QStringLiteral("10-device-manager"));

        // A replay in a window of its own: a file recorded from a simulated board.
        fixture.window.reset();
        fixture.window = std::make_unique<Ostrel2>();
        Ostrel2& replay = *fixture.window;
        placeWindow(replay);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("sim-g320.obin"));
        const replaytest::Recording recording =
            replaytest::record(replaytest::Generation::Second, "G320", 320, 4, 0xF, 1024, 14, 300, false, 100000);
        QVERIFY(replaytest::writeFile(path, replaytest::headerFor(320, 4, 14, 22123).toBytes() + recording.stream));
        replay.loadRawFiles({path});
        QCOMPARE(replay.devices.size(), 1);
        shoot(&replay, QStringLiteral("11-replay-loaded"));
        replay.statsToggleAction->trigger();
        replay.startOfflineAcq();
        QTest::qWait(700);
        shoot(&replay, QStringLiteral("12-replay-running"));
        QTRY_VERIFY_WITH_TIMEOUT(!replay.buildThread && !replay.runInProgress(), 60000);
        replay.UpdateStatsAndStatus();
        replay.plotPane->setToolsShown(true);
        shoot(&replay, QStringLiteral("13-replay-ended-tools"));
        shootScreen(QStringLiteral("13-replay-ended-tools"));
    }
};

OSTREL2_TEST_CLASS(FirstLookScreenshots)
#include "FirstLookScreenshots.moc"
