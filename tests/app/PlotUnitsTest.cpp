// Display units and the markers that follow the boards, on simulated boards of both generations:
// the trigger marker from every path that moves it, unit switches with boards of different record
// lengths (axes, x-position limits, cursors, threshold limits, a run's builder), the markers after
// offset, pre-trigger, record-length and threshold changes, and boards whose reads fail.
#include "ControlFixture.h"
#include "TestRunner.h"

#include "acquisition/eventBuildThread.h"
#include "config/SettingsJournal.h"
#include "device/VEXAKel2Device.h"
#include "display/VCursor.h"
#include "display/VEXAaxismarker.h"
#include "display/plotPanel.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcustomplot.h>

using namespace controltest;

namespace {

// Boards of both generations that decimate, with a 2 ns period like the G310's (which does not
// decimate).
const QString kFastG320 = QStringLiteral("fast-g320");
const QString kFastXX320 = QStringLiteral("fast/usb?link_num=7");

void defineFastBoards()
{
    QVERIFY(nodraSimDefineBoard(urlOf(kEthernet, kFastG320).toLatin1().constData(), "Family=G320;SampleRateMHz=500")
            == NODRA_OK);
    QVERIFY(nodraSimDefineBoard(urlOf(kKel1Usb, kFastXX320).toLatin1().constData(), "Family=XX320;SampleRateMHz=500")
            == NODRA_OK);
}

// Makes the fast G320's reads of path fail with code; NODRA_OK lifts it.
void failReads(const QString& path, VEXA_Nodra_ErrorCode code)
{
    nodraSimFailPath(urlOf(kEthernet, kFastG320).toLatin1().constData(), path.toLatin1().constData(), NODRA_SIM_READ, code);
}

QCPRange xRange(const Ostrel2& window)
{
    return window.plotPane->customPlot->xAxis->range();
}

QCPRange yRange(const Ostrel2& window)
{
    return window.plotPane->customPlot->yAxis->range();
}

} // namespace

class PlotUnitsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlWindow> fixture;

    Ostrel2& window() { return *fixture->window; }
    plotPanel& plot() { return *fixture->window->plotPane; }
    double triggerMarker() { return plot().triggerMarker->storedOffset(); }

    // Trace 1 shows channel 0 of board, enabled.
    void showOnTraceOne(const QString& board)
    {
        plot().updateDevTrace(board, 1);
        plot().traceChannel[1] = 0;
        plot().setTraceEnabled(1, true);
    }

    QString startRecording(QTemporaryDir& folder)
    {
        const QString path = folder.filePath(QStringLiteral("units.osets"));
        window().scriptRecorder = std::make_unique<SettingsJournal>(path);
        window().scriptRecording = true;
        return path;
    }

    QStringList recordedLines(const QString& path)
    {
        window().scriptRecorder.reset();
        window().scriptRecording = false;
        return QString::fromUtf8(apptest::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // A second-generation board ("g2", 2 ns, decimation 4, 1000 samples) as first board and active
    // trace, and an XX320 ("k1", 16 ns, 4000 samples) on trace 1: k1 has the longer record.
    void connectMixedBoards(VEXADevice*& g2, VEXADevice*& k1)
    {
        defineFastBoards();
        g2 = fixture->connect(kEthernet, kFastG320, QStringLiteral("g2"));
        k1 = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        QVERIFY(g2 && k1);
        g2->SetRecordLength(QStringLiteral("2000"));
        k1->SetRecordLength(QStringLiteral("64000"));
        g2->SetDecimation(4);
        QCOMPARE(k1->ReadRecordLengthSamples(), 4000.0);
        showOnTraceOne(QStringLiteral("k1"));
        plot().setActiveTrace(0);
        fixture->panel().selectDevice(QStringLiteral("g2"));
        window().refreshFromActiveDevice(g2);
    }

private slots:
    void init() { fixture = std::make_unique<ControlWindow>(); }
    void cleanup()
    {
        if (fixture)
            window().buildThread = nullptr;
        fixture.reset();
    }

    // A pre-trigger of 100 samples of 2 ns: one marker position per generation, unit and decimation,
    // whichever path moves the marker.
    void triggerMarkerFollowsThePreTrigger_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("decimation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("position");
        const QStringList paths{"active trace", "x unit", "refresh", "pre-trigger"};
        for (const bool first : {false, true}) {
            for (const int unit : {0, 1}) {
                for (const int decimation : {1, 4}) {
                    // Second generation: µs P x T x D, samples P. First generation: µs P x T, samples P / D.
                    const double position = unit == 0 ? (first ? 0.2 : 0.2 * decimation)
                                                      : (first ? 100.0 / decimation : 100.0);
                    for (const QString& path : paths) {
                        const QString name = QStringLiteral("%1, %2, decimation %3, %4")
                                                 .arg(first ? "first generation" : "second generation",
                                                      unit == 0 ? "us" : "samples")
                                                 .arg(decimation)
                                                 .arg(path);
                        QTest::newRow(qPrintable(name)) << first << unit << decimation << path << position;
                    }
                }
            }
        }
    }

    void triggerMarkerFollowsThePreTrigger()
    {
        QFETCH(bool, firstGeneration);
        QFETCH(int, unit);
        QFETCH(int, decimation);
        QFETCH(QString, path);
        QFETCH(double, position);
        defineFastBoards();
        VEXADevice* board = firstGeneration ? fixture->connect(kKel1Usb, kFastXX320, QStringLiteral("b"))
                                            : fixture->connect(kEthernet, kFastG320, QStringLiteral("b"));
        QVERIFY(board);
        QCOMPARE(board->SamplePeriodNs(), 2.0);
        board->SetDecimation(quint32(decimation));
        window().activeDecimation = decimation;
        fixture->panel().selectXUnit(unit);
        window().xUnit = unit;
        // 200 ns of pre-trigger: 100 samples.
        board->SetPreTrigger(path == QLatin1String("pre-trigger") ? QStringLiteral("400") : QStringLiteral("200"));
        plot().setTriggerPosition(-1);

        if (path == QLatin1String("active trace")) {
            window().PlotActiveTraceChanged(QStringLiteral("b"), 0);
        } else if (path == QLatin1String("x unit")) {
            window().setXUnit(unit);
        } else if (path == QLatin1String("refresh")) {
            window().refreshFromActiveDevice(board);
        } else {
            // The value that writes 200 ns in the unit shown.
            const double shown = unit == 0 ? (firstGeneration ? 0.2 : 0.2 * decimation)
                                           : (firstGeneration ? 100.0 : 100.0 * decimation);
            window().PreTrgChanged(shown);
        }
        QCOMPARE(board->GetPreTriggerSamples(), 100.0);
        QCOMPARE(triggerMarker(), position);
    }

    // µs and samples with boards of different record lengths: labels, ranges, the x-position
    // limits of the longest board, a cursor and its read-out, and the trigger marker.
    void xUnitSwitchesWithTwoGenerations()
    {
        VEXADevice* g2 = nullptr;
        VEXADevice* k1 = nullptr;
        connectMixedBoards(g2, k1);
        g2->SetPreTrigger(QStringLiteral("200"));  // 100 samples

        window().setXUnit(0);
        QCOMPARE(plot().customPlot->xAxis->label(), QStringLiteral("Time [\u03BCs]"));
        QCOMPARE(xRange(window()).upper, 64.0);  // k1: 4000 x 16 ns
        QCOMPARE(plot().xPositionLimits.value(3), 64000.0);
        QCOMPARE(plot().xPositionLimits.value(4), 0.001);
        QCOMPARE(triggerMarker(), 0.8);
        window().New_Cursors(true);
        plot().cursor1->setPosition(1.0, plot().yLimitLow, plot().yLimitHigh);
        QSignalSpy positions(&plot(), &plotPanel::NewCursorPositions);

        window().setXUnit(1);
        QCOMPARE(plot().customPlot->xAxis->label(), QStringLiteral("samples"));
        QCOMPARE(xRange(window()).upper, 4000.0);
        QCOMPARE(plot().xPositionLimits.value(0), k1->GetRecordLengthMaxSamples());
        QCOMPARE(plot().xPositionLimits.value(3), 4000.0);
        QCOMPARE(plot().xPositionLimits.value(4), 1.0);
        QCOMPARE(triggerMarker(), 100.0);
        // 1 µs of 4 x 2 ns samples.
        QCOMPARE(plot().cursor1->xPosition(), 125.0);
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.first().first().value<QVector<double>>().value(0), 125.0);
        QCOMPARE(fixture->widget<QLineEdit>("lineEdit_x1")->text().toDouble(), 125.0);

        window().setXUnit(0);
        QCOMPARE(plot().cursor1->xPosition(), 1.0);
        // A repeated unit (a script line) leaves the cursors where they are.
        window().setXUnit(0);
        QCOMPARE(plot().cursor1->xPosition(), 1.0);
    }

    // The panel shows the selected board's window in that board's own decimation, also while a
    // trace shows a board that decimates more.
    void panelShowsTheSelectedBoardsOwnWindow()
    {
        VEXADevice* g2 = nullptr;
        VEXADevice* k1 = nullptr;
        connectMixedBoards(g2, k1);
        fixture->panel().selectDevice(QStringLiteral("k1"));
        window().setXUnit(1);
        window().setXUnit(0);
        QCOMPARE(fixture->widget<QDoubleSpinBox>("dBox_reclen")->value(), 64.0);
    }

    // The threshold marker in both units, scaled by the active trace's board whatever the control
    // panel's board; in replay fixed limits around the cached threshold.
    void thresholdLimitsFollowTheYUnit()
    {
        VEXADevice* g2 = nullptr;
        VEXADevice* k1 = nullptr;
        connectMixedBoards(g2, k1);
        g2->SetThresholdText(0, QStringLiteral("300"));
        window().activeDevice = k1;  // a first-generation board in the control panel

        window().setYUnit(0);
        QCOMPARE(plot().customPlot->yAxis->label(), QStringLiteral("Voltage [mV]"));
        const double mvPerCount = g2->GetADCToVolts(0) * 1000.0;
        QCOMPARE(plot().thresholdLimits,
                 (QVector<double>{g2->GetThresholdMax(0), g2->GetThresholdMin(0), g2->GetThresholdIncrement(0), 300.0,
                                  mvPerCount}));
        QCOMPARE(plot().thresholdLevel, 300.0 * mvPerCount);

        window().setYUnit(1);
        QCOMPARE(plot().customPlot->yAxis->label(), QStringLiteral("ADC channels [LSB]"));
        QCOMPARE(yRange(window()).upper, double(window().getMaxFullScale()));
        QCOMPARE(plot().thresholdLimits.value(4), 1.0);
        QCOMPARE(plot().thresholdLevel, 300.0);
    }

    void replayThresholdLimits_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QVector<double>>("limits");
        QTest::newRow("mV") << 0 << QVector<double>{1e9, -1e9, 0.1, 123.0, 1.0};
        QTest::newRow("ADC counts") << 1 << QVector<double>{1e9, 0.0, 1.0, 123.0, 1.0};
    }

    void replayThresholdLimits()
    {
        QFETCH(int, unit);
        QFETCH(QVector<double>, limits);
        VEXAKel2Device replayed(QStringLiteral("r0"), QStringLiteral("virtual"), QString(), 0, true);
        replayed.SetOfflineDeviceInfo(0, 1, 14, 4000, 4, QVector<quint32>(4, 8192), QVector<quint32>(4, 100000));
        replayed.SetOfflineThresholds(QVector<qint32>(4, 123));
        window().devices = {&replayed};
        window().offlineMode = true;
        plot().updateDevTrace(QStringLiteral("r0"), 0);
        plot().traceChannel[0] = 0;

        window().setYUnit(unit);
        QCOMPARE(plot().thresholdLimits, limits);
        QCOMPARE(plot().thresholdLevel, 123.0);
        window().devices.clear();
    }

    // A run's builder takes the units; the x unit also asks for new axes. Without a builder the
    // script still records the changes.
    void unitsReachARunsBuilder()
    {
        VEXADevice* g2 = fixture->connect(kEthernet, kG310, QStringLiteral("g2"));
        QVERIFY(g2);
        QTemporaryDir folder;
        const QString script = startRecording(folder);
        window().setXUnit(1);
        window().setYUnit(1);

        eventBuildThread builder(&window(), window().devices);
        window().buildThread = &builder;
        window().setXUnit(0);
        QCOMPARE(builder.xUnit.load(), 0);
        QVERIFY(builder.axesResetRequested.load());
        builder.axesResetRequested = false;
        window().setYUnit(0);
        QCOMPARE(builder.yUnit.load(), 0);
        QVERIFY(!builder.axesResetRequested.load());
        window().buildThread = nullptr;
        QCOMPARE(recordedLines(script), (QStringList{"SW_OPTION XUNIT_CHANGE 1", "SW_OPTION YUNIT_CHANGE 1",
                                                     "SW_OPTION XUNIT_CHANGE 0", "SW_OPTION YUNIT_CHANGE 0"}));
    }

    // Connecting fits the waveform x axis to the record in ten intervals; a first-generation first
    // board puts plot and panel in samples.
    void connectingFitsTheAxes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("label");
        QTest::newRow("second generation") << kEthernet << kG310 << QStringLiteral("Time [\u03BCs]");
        QTest::newRow("first generation") << kKel1Usb << kXX320 << QStringLiteral("samples");
    }

    void connectingFitsTheAxes()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, label);
        VEXADevice* board = fixture->connect(code, argument, QStringLiteral("b"));
        QVERIFY(board);
        const double upper = label == QLatin1String("samples") ? board->ReadRecordLengthSamples()
                                                               : board->GetRecordLengthNs() / 1000.0;
        QCOMPARE(plot().customPlot->xAxis->label(), label);
        QCOMPARE(xRange(window()).upper, upper);
        QCOMPARE(plot().xTicker->tickStep(), label == QLatin1String("samples") ? std::floor(upper / 10.0 + 0.5)
                                                                               : upper / 10.0);
        QCOMPARE(window().xUnit, label == QLatin1String("samples") ? 1 : 0);
        QVERIFY(!window().stateLabel->text().isEmpty());
    }

    // The offset the board holds reaches the active trace's marker and the y axis.
    void offsetMovesMarkerAndAxis()
    {
        VEXADevice* g2 = fixture->connect(kEthernet, kG310, QStringLiteral("g2"));
        QVERIFY(g2);
        window().setYUnit(0);
        window().DCOffsetChanged(QStringLiteral("g2"), 0, 20.0, false);
        const double read = g2->GetDCOffset(0);
        QCOMPARE(plot().activeTraceOffset, read);
        const double fullScaleMv = g2->GetFullScaleVolts(0) * 1000.0;
        QCOMPARE(yRange(window()).lower, -read * fullScaleMv / 100.0);
        QCOMPARE(yRange(window()).upper, fullScaleMv - read * fullScaleMv / 100.0);
    }

    // A first-generation group shares its offset: every channel of the group shows it.
    void groupOffsetReachesEveryChannelOfTheGroup()
    {
        VEXADevice* k1 = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        QVERIFY(k1);
        for (int t = 0; t < 8; ++t)
            plot().traceChannel[t] = t + 4;  // channels 4..11: groups 0 and 1
        window().DCOffsetChanged(QStringLiteral("k1"), 9, 30.0, true);
        const double read = k1->GetDCOffset(9);
        for (int t = 0; t < 8; ++t)
            QCOMPARE(plot().traceOffset[t] == read, t + 4 >= 8);
    }

    // With "ALL" the first board moves the trigger marker, whichever board the active trace shows;
    // one board as target moves it only when it is the active trace's board.
    void preTriggerMarkerFollowsTheTarget()
    {
        VEXADevice* g2 = nullptr;
        VEXADevice* k1 = nullptr;
        connectMixedBoards(g2, k1);
        window().setXUnit(1);
        plot().setActiveTrace(1);  // k1
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        window().PreTrgChanged(400);
        QCOMPARE(g2->GetPreTriggerSamples(), 100.0);  // 400 samples of 2 ns, decimated by 4
        QCOMPARE(triggerMarker(), 100.0);
        QCOMPARE(k1->GetPreTriggerSamples(), 400.0);

        fixture->panel().selectDevice(QStringLiteral("g2"));
        window().activeDevice = g2;
        window().PreTrgChanged(800);
        QCOMPARE(g2->GetPreTriggerSamples(), 200.0);
        QCOMPARE(triggerMarker(), 100.0);
    }

    // A new record length refits the waveform x axis; a new threshold moves its marker.
    void recordLengthAndThresholdMoveTheirMarkers()
    {
        VEXADevice* g2 = fixture->connect(kEthernet, kG310, QStringLiteral("g2"));
        QVERIFY(g2);
        window().setXUnit(1);
        window().setYUnit(1);
        window().applyRecordLength(2048);
        QCOMPARE(xRange(window()).upper, 2048.0);

        window().ThrChanged(250, false);
        QCOMPARE(plot().thresholdLevel, 250.0);
        QCOMPARE(plot().thresholdLimits.value(3), 250.0);
    }

    // A read that fails during a unit change or a refresh is logged as failed; the steps after it
    // still run and nothing escapes.
    void failingReadsAreLoggedAndTheRestRuns_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("operation");
        QTest::newRow("decimation, x unit") << "/par/DecimationFactor" << "x unit";
        QTest::newRow("decimation, refresh") << "/par/DecimationFactor" << "refresh";
        QTest::newRow("threshold, y unit") << "/ch/0/par/TriggerThr" << "y unit";
        QTest::newRow("threshold, refresh") << "/ch/0/par/TriggerThr" << "refresh";
    }

    void failingReadsAreLoggedAndTheRestRuns()
    {
        QFETCH(QString, failing);
        QFETCH(QString, operation);
        defineFastBoards();
        VEXADevice* g2 = fixture->connect(kEthernet, kFastG320, QStringLiteral("g2"));
        QVERIFY(g2);
        eventBuildThread builder(&window(), window().devices);
        window().buildThread = &builder;
        window().New_Cursors(true);
        QSignalSpy positions(&plot(), &plotPanel::NewCursorPositions);
        window().stateLabel->clear();
        const int loggedBefore = logLines().size();
        failReads(failing, NODRA_COMMUNICATION_ERROR);

        if (operation == QLatin1String("x unit"))
            window().setXUnit(1);
        else if (operation == QLatin1String("y unit"))
            window().setYUnit(1);
        else
            window().refreshFromActiveDevice(g2);
        failReads(failing, NODRA_OK);

        const QStringList logged = logLines().mid(loggedBefore);
        QVERIFY2(!logged.isEmpty() && logged.filter(failing).size() == logged.size(), qPrintable(logged.join('\n')));
        if (operation == QLatin1String("refresh")) {
            QVERIFY(!window().stateLabel->text().isEmpty());
        } else {
            QCOMPARE(positions.size(), 1);
            QCOMPARE(operation == QLatin1String("x unit") ? builder.xUnit.load() : builder.yUnit.load(), 1);
        }
    }

    // With OSTREL2_SHOTS_DIR set (run under Xvfb): the window with a G310 and an XX320 at
    // decimation 4, each as active trace, in µs and mV and in samples and ADC counts.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        QDir().mkpath(folder);
        VEXADevice* g310 = fixture->connect(kEthernet, kG310, QStringLiteral("G310"));
        VEXADevice* xx320 = fixture->connect(kKel1Usb, kXX320, QStringLiteral("XX320"));
        QVERIFY(g310 && xx320);
        xx320->SetDecimation(4);
        g310->SetPreTrigger(QStringLiteral("400"));
        xx320->SetPreTrigger(QStringLiteral("6400"));
        showOnTraceOne(QStringLiteral("XX320"));
        window().resize(1500, 950);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        fixture->widget<QGroupBox>("gBox_cursors")->setChecked(true);
        window().New_Cursors(true);
        for (const int trace : {0, 1}) {
            plot().setActiveTrace(trace);
            fixture->panel().selectDevice(trace == 0 ? QStringLiteral("G310") : QStringLiteral("XX320"));
            window().refreshFromActiveDevice(trace == 0 ? g310 : xx320);
            for (const int unit : {0, 1}) {
                fixture->panel().selectXUnit(unit);
                fixture->panel().selectYUnit(unit);
                QTest::qWait(100);
                const QString name = QStringLiteral("%1-%2.png").arg(trace == 0 ? "G310" : "XX320-dec4",
                                                                     unit == 0 ? "us-mV" : "samples-counts");
                QVERIFY(window().grab().save(QDir(folder).filePath(name)));
            }
        }
    }
};

OSTREL2_TEST_CLASS(PlotUnitsTest)
#include "PlotUnitsTest.moc"
