// Pictures of what a new user meets first, for a look by eye: the main window with a G325 and an
// XX320 before a run, during a run with the statistics open, in each plot type, and the connection
// dialog's Kel1 tab. Runs only when OSTREL2_SHOTS_DIR names a folder, on a real display server
// (xvfb-run); OSTREL2_SHOTS_SIZE ("1280x800") sets the window size, 1600x1000 by default.
#include "ControlFixture.h"
#include "TestRunner.h"
#include "app/openDialog.h"
#include "display/plotPanel.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

class FirstLookScreenshots : public QObject
{
    Q_OBJECT

private:
    QString prefix;

    void shoot(QWidget* widget, const QString& name)
    {
        QApplication::processEvents();
        QVERIFY(widget->grab().save(prefix + name + QStringLiteral(".png")));
    }

private slots:
    void shots()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        const QStringList size = qEnvironmentVariable("OSTREL2_SHOTS_SIZE", QStringLiteral("1600x1000")).split('x');
        prefix = folder + QLatin1Char('/') + size.join('x') + QLatin1Char('-');

        ControlWindow fixture;
        Ostrel2& window = *fixture.window;
        window.resize(size.value(0).toInt(), size.value(1).toInt());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(fixture.connect(100, QStringLiteral("nodra/usb?link_num=0"), QStringLiteral("XX320")));
        QVERIFY(fixture.connect(0, QStringLiteral("sim-g325"), QStringLiteral("G325")));
        QTest::qWait(300);
        shoot(&window, QStringLiteral("1-before-run"));

        window.statsToggleAction->trigger();
        fixture.panel().selectDevice(QStringLiteral("ALL"));
        window.startAcquisition();
        QTest::qWait(2000);
        shoot(&window, QStringLiteral("2-run-waveforms-statistics"));
        window.plotPane->setPlotType(plotPanel::kSpectrum);
        QTest::qWait(1500);
        shoot(&window, QStringLiteral("3-run-fft"));
        window.plotPane->setPlotType(plotPanel::kHistogram);
        QTest::qWait(1500);
        shoot(&window, QStringLiteral("4-run-histogram"));
        window.stopAcquisition();
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 20000);

        openDialog dialog(&window);
        dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        shoot(&dialog, QStringLiteral("5-connect-kel1"));
    }
};

OSTREL2_TEST_CLASS(FirstLookScreenshots)
#include "FirstLookScreenshots.moc"
