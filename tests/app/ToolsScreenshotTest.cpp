// Pictures of the plot window's docks for a look by eye, taken only when OSTREL2_SHOTS_DIR names
// a folder: with two simulated boards running, the Tools dock over waveforms in µs and over a
// spectrum (its vertical group greyed), the palette, and the Event Data tab filled through the
// plot window's services.
#include "RunFixture.h"
#include "TestRunner.h"
#include "app/controlPanel.h"
#include "display/plotPanel.h"

#include <QDir>
#include <QDockWidget>
#include <QTabWidget>
#include <QtTest>

#include <qcustomplot.h>

using runtest::RunFixture;

namespace {

// Upper bound, in milliseconds, for each wait until a graph has filled with points from the
// running boards.
constexpr int kWaitMs = 15000;

// Grabs the widget as it is now drawn and writes it as folder/name.png, for example "shots" and
// "palette" give "shots/palette.png"; a failed write fails the test with that path as message.
void save(QWidget* widget, const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}

} // namespace

class ToolsScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void docksOfTheRunningPlot()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        // Without the variable the test skips rather than fails, so ordinary runs take no
        // pictures.
        if (folder.isEmpty())
            QSKIP("set OSTREL2_SHOTS_DIR to take the pictures");
        // mkpath also creates missing parent folders and succeeds when the folder already exists.
        QVERIFY(QDir().mkpath(folder));

        RunFixture fixture;
        Ostrel2& window = *fixture.window;
        VEXADevice* first = fixture.connectBoard(QStringLiteral("A"), true);
        VEXADevice* second = fixture.connectBoard(QStringLiteral("B"), false);
        QVERIFY(first && second);
        first->triggerMode = 0;
        second->triggerMode = 0;
        fixture.selectTarget(QStringLiteral("ALL"));
        window.controlPane->selectXUnit(0);
        window.controlPane->selectYUnit(0);
        plotPanel* plot = window.plotPane;
        plot->setTraceChannel(6, QStringLiteral("B"), 0);
        plot->setTraceChannel(7, QStringLiteral("B"), 1);
        // A fixed window size gives pictures of the same size on every run; the grabs need the
        // window exposed first.
        window.resize(1500, 950);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        plot->setToolsShown(true);
        plot->setPaletteShown(true);

        QTest::mouseClick(fixture.startButton(), Qt::LeftButton);
        // The run is started through its button, then the test waits until the first graph holds
        // more than 100 points, and 400 ms more for later redraws.
        QTRY_VERIFY_WITH_TIMEOUT(plot->graphs[0]->data()->size() > 100, kWaitMs);
        QTest::qWait(400);
        save(&window, folder, QStringLiteral("window-waveforms"));
        save(plot->toolsDock, folder, QStringLiteral("tools-waveforms"));
        save(plot->paletteDock, folder, QStringLiteral("palette"));

        plot->setPlotType(plotPanel::kSpectrum);
        // The spectrum needs fresh data after the switch, so the graph is waited on again, here
        // for more than 10 points.
        QTRY_VERIFY_WITH_TIMEOUT(plot->graphs[0]->data()->size() > 10, kWaitMs);
        QTest::qWait(400);
        save(&window, folder, QStringLiteral("window-spectrum"));
        save(plot->toolsDock, folder, QStringLiteral("tools-spectrum"));
        QTest::mouseClick(fixture.stopButton(), Qt::LeftButton);
        // The run is stopped and its end awaited before the Event Data tab is filled.
        QVERIFY(fixture.waitForRunEnd());

        plot->showEventDataTab(true);
        plot->addEventDataDevice(QStringLiteral("A"));
        plot->addEventDataDevice(QStringLiteral("B"));
        plot->setEventCount(QStringLiteral("A"), 250);
        plot->setEventCount(QStringLiteral("B"), 120);
        plot->showLoadedEvent(QStringLiteral("A"), 17, 1234567890);
        plot->showLoadedEvent(QStringLiteral("B"), 16, 1234567912);
        plot->LockDataDevice(1);
        plot->tabs->setCurrentIndex(1);
        QTest::qWait(200);
        // The palette dock is grabbed again, now showing the tab made current above.
        save(plot->paletteDock, folder, QStringLiteral("event-data"));
    }
};

OSTREL2_TEST_CLASS(ToolsScreenshotTest)
#include "ToolsScreenshotTest.moc"
