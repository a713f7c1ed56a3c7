// The oscilloscope tools: the dials' zoom around the position line and the offset level, the
// position slider and box, the unit and threshold labels, the refused active trace, the controls
// greyed by plot type and replay, input the tools must ignore, and an offset and a threshold typed
// in the tools reaching a simulated board.
#include "DisplayFixture.h"
#include "SimCallRecord.h"
#include "TestRunner.h"

#include "display/OscilloscopeTools.h"
#include "display/plotPanel.h"

#include <VEXA_NodraSim.h>

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSlider>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

using namespace displaytest;

namespace {

// Labels are written with the Greek mu, U+03BC. The labels test checks that the micro sign U+00B5
// never appears.
const QString kMu = QStringLiteral("\u03BC");

// Finds a tools widget by its object name. A missing name calls qFatal and ends the whole run, not
// just the current test.
template<class Widget>
Widget* toolsWidget(const plotPanel& plot, const char* name)
{
    auto* found = plot.tools->findChild<Widget*>(QLatin1String(name));
    if (!found)
        qFatal("no tools widget %s", name);
    return found;
}

// Types a number into a spin box and confirms it with Enter.
void typeInto(QDoubleSpinBox* box, const QString& text)
{
    // Focus and a full selection make the typed text replace the box's value. Enter then confirms
    // the edit, as a user would confirm it.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Collects the value of each recorded "SET <path> " line for the simulated board, compared without
// regard to case. For example, "SET /ch/0/par/DCOffset 30" yields "30".
QStringList writesTo(const QString& url, const QString& path)
{
    QStringList values;
    const QString head = QStringLiteral("SET ") + path + QLatin1Char(' ');
    for (const QString& line : simCallRecord(url)) {
        if (line.startsWith(head, Qt::CaseInsensitive))
            values << line.mid(head.size());
    }
    return values;
}

} // namespace

class OscilloscopeToolsTest : public QObject
{
    Q_OBJECT

private:
    // A new panel is made for each test in init and dropped in cleanup, so no test sees another
    // test's state.
    std::unique_ptr<plotPanel> plot;

    template<class Widget>
    Widget* widget(const char* name) const
    {
        return toolsWidget<Widget>(*plot, name);
    }

    // Waveforms over 0 .. 1000 samples and the given y range, with the tools shown.
    void showTools(int yUnit, double yLow, double yHigh, double offset = 0.0)
    {
        // The axes and the offset are set before the tools are shown, so the tools open on these
        // ranges.
        plot->setXAxis(0, 1000, 1);
        plot->setYAxis(yLow, yHigh, yUnit);
        plot->setActiveTraceOffset(offset);
        plot->setToolsShown(true);
    }

private slots:
    void initTestCase()
    {
        // Each window is kept to a temporary home folder. The metatype lets signals carry
        // QVector<double>.
        useTemporaryHome();
        qRegisterMetaType<QVector<double>>();
    }

    void init()
    {
        // The panel is made with 8 traces, which is the count the active-trace combo box lists.
        plot = std::make_unique<plotPanel>(nullptr, 8);
        plot->setEnabled(true);
    }

    void cleanup() { plot.reset(); }

    void zoom_data()
    {
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<double>("yLow");
        QTest::addColumn<double>("yHigh");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("dial");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // The x span is 1000 / 2^2 = 250, centred on the line at 500, which gives 375..625. The
        // box shows a tenth of that span: 25.
        QTest::newRow("dial_x 2 around the line at 0.5")
            << 1 << 0.0 << 1000.0 << 0.0 << "dial_x" << 2 << "dBox_x" << 25.0 << "x" << 375.0 << 625.0;
        QTest::newRow("dial_y 1 in mV") << 0 << -500.0 << 1500.0 << 0.0 << "dial_y" << 1 << "dBox_y" << 200.0 << "y"
                                        << -250.0 << 750.0;
        // With dial 0, the y span stays 16383 and the box shows a fifth of it: 16383 / 5 = 3276.6,
        // shown as 3277.
        QTest::newRow("dial_y 0 in ADC counts, offset 10 %")
            << 1 << 0.0 << 16383.0 << 10.0 << "dial_y" << 0 << "dBox_y" << 3277.0 << "y" << 0.0 << 16383.0;
        // The span halves to 8191.5, shown as 1638. The offset level 0.1 × 16383 = 1638.3 stays 10
        // % up the range, so the lower bound is 1638.3 - 819.15 = 819.15 and the upper bound is
        // 819.15 + 8191.5 = 9010.65.
        QTest::newRow("dial_y 1 in ADC counts, offset 10 %")
            << 1 << 0.0 << 16383.0 << 10.0 << "dial_y" << 1 << "dBox_y" << 1638.0 << "y" << 819.15 << 9010.65;
        // The slider at 37 puts the line at 37 % of 0..1000, which is 370.
        QTest::newRow("Slider_x 37") << 1 << 0.0 << 1000.0 << 0.0 << "Slider_x" << 37 << "dBox_xpos" << 370.0
                                     << "position line" << 370.0 << 370.0;
    }

    // The dials zoom by 2^p: x around the position line, y in counts around the offset's level;
    // a later refresh of the y range keeps the zoom. The slider moves the position line.
    void zoom()
    {
        QFETCH(int, yUnit);
        QFETCH(double, yLow);
        QFETCH(double, yHigh);
        QFETCH(double, offset);
        QFETCH(QString, dial);
        QFETCH(int, value);
        QFETCH(QString, box);
        QFETCH(double, shown);
        QFETCH(QString, axis);
        QFETCH(double, lower);
        QFETCH(double, upper);
        showTools(yUnit, yLow, yHigh, offset);
        // The widget is looked up as QAbstractSlider, so one column can drive a dial or the
        // slider.
        widget<QAbstractSlider>(dial.toLatin1().constData())->setValue(value);
        // The y range is refreshed before the checks, so the zoom must survive a refresh.
        plot->tools->refreshYRange();
        QCOMPARE(widget<QDoubleSpinBox>(box.toLatin1().constData())->value(), shown);
        QCPRange range = axis == QLatin1String("x") ? plot->customPlot->xAxis->range()
                                                    : plot->customPlot->yAxis->range();
        // For the position-line row, the line's start and end x are compared as if they were a
        // range. Both must be 370.
        if (axis == QLatin1String("position line"))
            range = QCPRange(plot->xPositionLine->start->coords().x(), plot->xPositionLine->end->coords().x());
        QVERIFY2(qAbs(range.lower - lower) < 1e-9 && qAbs(range.upper - upper) < 1e-9,
                 qPrintable(QStringLiteral("%1 .. %2").arg(range.lower).arg(range.upper)));
    }

    // The box shows the line's place in axis units; typing into it moves the line and the slider,
    // whose own signal is ignored.
    void positionSliderAndBox()
    {
        showTools(1, 0, 16383);
        plot->setXPositionLimits(1000, 0, 4, 1000, 1.0);
        auto* slider = widget<QSlider>("Slider_x");
        auto* box = widget<QDoubleSpinBox>("dBox_xpos");
        // The line starts in the middle: slider 50 and box 500. The box's step of 4 comes from the
        // limits just set.
        QCOMPARE(slider->value(), 50);
        QCOMPARE(box->value(), 500.0);
        QCOMPARE(box->singleStep(), 4.0);

        typeInto(box, QStringLiteral("623"));
        // Typing 623 gives a fraction of 623 / 1000. The slider shows 62, the integer part of
        // 62.3.
        QCOMPARE(plot->xPositionFraction, 0.623);
        QCOMPARE(slider->value(), 62);
        QCOMPARE(box->value(), 623.0);

        // A histogram in mV: the box covers the negative half too.
        plot->setPlotType(plotPanel::kHistogram);
        plot->setXAxis(-800, 800, 0);
        // The stored limits are applied again, so the box takes the histogram's new axis bounds.
        plot->tools->setXPositionRange(plot->xPositionLimits);
        QCOMPARE(box->minimum(), -800.0);
        QCOMPARE(box->maximum(), 800.0);
        QCOMPARE(box->singleStep(), 1.0);
        typeInto(box, QStringLiteral("-400"));
        // The value -400 lies (-400 + 800) / 1600 = 0.25 of the way along -800..800.
        QCOMPARE(plot->xPositionFraction, 0.25);
        QCOMPARE(plot->xPositionLine->start->coords().x(), -400.0);
    }

    void labels_data()
    {
        QTest::addColumn<int>("plotType");
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<int>("absolute");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("amplitude");
        QTest::addColumn<QString>("threshold");
        // Every row that is not absolute expects this relative label.
        const QString relMv = QStringLiteral("Threshold (rel.) [mV]");
        QTest::newRow("waveforms, µs, mV") << 0 << 0 << 0 << 0 << "[" + kMu + "s/Div]" << "Position [" + kMu + "s]"
                                           << "[mV/Div]" << relMv;
        QTest::newRow("waveforms, samples, counts, absolute")
            << 0 << 1 << 1 << 1 << "[Samples/Div]" << "Position [Samples]" << "[ADC channels/Div]"
            << "Threshold (abs.) [LSB]";
        QTest::newRow("waveforms, µs, mV, absolute") << 0 << 0 << 0 << 1 << "[" + kMu + "s/Div]"
                                                     << "Position [" + kMu + "s]" << "[mV/Div]"
                                                     << "Threshold (abs.) [mV]";
        QTest::newRow("spectrum") << 1 << 0 << 0 << 0 << "[MHz/Div]" << "Position [MHz]" << "[dB/Div]" << relMv;
        // In histograms, the amplitude label is Counts and the scale and position labels follow
        // the y unit's kind, not the x unit's.
        QTest::newRow("histogram, mV") << 2 << 1 << 0 << 0 << "[mV/Div]" << "Position [mV]" << "[Counts/Div]" << relMv;
        QTest::newRow("histogram, counts") << 2 << 0 << 1 << 0 << "[ADC channels/Div]" << "Position [Samples]"
                                           << "[Counts/Div]" << relMv;
    }

    void labels()
    {
        QFETCH(int, plotType);
        QFETCH(int, xUnit);
        QFETCH(int, yUnit);
        QFETCH(int, absolute);
        QFETCH(QString, scale);
        QFETCH(QString, position);
        QFETCH(QString, amplitude);
        QFETCH(QString, threshold);
        plot->setToolsShown(true);
        // The plot type and the threshold kind are set before the unit labels are written. The
        // tools read them when writing the labels.
        plot->setPlotType(plotType);
        plot->setAbsoluteThreshold(absolute);
        plot->tools->setYUnitLabels(yUnit);
        plot->tools->setXUnitLabels(xUnit);
        QCOMPARE(widget<QLabel>("label_x_unit")->text(), scale);
        QCOMPARE(widget<QLabel>("label")->text(), position);
        QCOMPARE(widget<QLabel>("label_y_unit")->text(), amplitude);
        QCOMPARE(widget<QLabel>("label_thr")->text(), threshold);
        QVERIFY(!widget<QLabel>("label_x_unit")->text().contains(QChar(0x00B5)));
    }

    // The absolute kind turns "rel." into "abs." at once; off, the next refresh writes "rel."
    // again; a plot in absolute scale shows absolute counts.
    void thresholdLabelFollowsTheScale()
    {
        auto* label = widget<QLabel>("label_thr");
        plot->setToolsShown(true);
        plot->setAbsoluteThreshold(1);
        QCOMPARE(label->text(), QStringLiteral("Threshold (abs.) [mV]"));
        plot->setAbsoluteThreshold(0);
        QCOMPARE(label->text(), QStringLiteral("Threshold (abs.) [mV]"));
        plot->tools->updateThresholdLabel();
        QCOMPARE(label->text(), QStringLiteral("Threshold (rel.) [mV]"));
        plot->scaleAction->setChecked(false);
        plot->switchPlotScale();
        QCOMPARE(label->text(), QStringLiteral("Threshold (abs.) [LSB]"));
    }

    void disabledTraceIsRefused()
    {
        // Trace 3 is disabled before the tools are shown. The combo box still lists all eight
        // traces, each with its colour as item data.
        plot->setTraceEnabled(3, false);
        plot->setToolsShown(true);
        auto* traces = widget<QComboBox>("cBox_active_trace");
        QCOMPARE(traces->count(), 8);
        QCOMPARE(traces->itemText(7), QStringLiteral("Trace 7"));
        QCOMPARE(traces->itemData(1).value<QColor>(), plot->traceColor(1));
        {
            // ModalAnswer's zero-delay timer runs inside the message box's own event loop and
            // closes it with OK, noting its title and text.
            ModalAnswer box;
            traces->setCurrentIndex(3);
            QCOMPARE(box.title, QStringLiteral("Trace error"));
            QCOMPARE(box.text, QStringLiteral("Trace is not enabled for plotting."));
        }
        // The refused choice leaves trace 0 active and moves the combo box back to it.
        QCOMPARE(plot->activeTrace, 0);
        QCOMPARE(traces->currentIndex(), 0);
        {
            // An enabled trace raises no dialog, so nothing is answered.
            ModalAnswer none;
            traces->setCurrentIndex(2);
            QCOMPARE(none.answered, 0);
        }
        QCOMPARE(plot->activeTrace, 2);
    }

    // The vertical group is greyed outside waveforms, and the offset and threshold during replay.
    void greyedControls()
    {
        showTools(0, -500, 1500);
        auto* vertical = widget<QGroupBox>("groupBox_2");
        widget<QCheckBox>("cBox_thr_show")->setChecked(true);
        QVERIFY(plot->thresholdShown);
        // Switching to a spectrum unchecks the threshold box and clears thresholdShown, as well as
        // greying the vertical group.
        plot->setPlotType(plotPanel::kSpectrum);
        QVERIFY(!vertical->isEnabled());
        QVERIFY(!widget<QCheckBox>("cBox_thr_show")->isChecked());
        QVERIFY(!plot->thresholdShown);
        plot->setPlotType(plotPanel::kWaveforms);
        QVERIFY(vertical->isEnabled());

        // During replay, five offset and threshold controls are greyed. Threshold-to-all and the y
        // dial stay usable.
        plot->showEventDataTab(true);
        for (const char* name : {"Slider_y", "dBox_offset", "dBox_thr", "cBox_thr_show", "pB_offset_to_all"})
            QVERIFY2(!plot->tools->findChild<QWidget*>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(widget<QPushButton>("pB_thr_to_all")->isEnabled());
        QVERIFY(widget<QDial>("dial_y")->isEnabled());
        plot->showEventDataTab(false);
        QVERIFY(widget<QSlider>("Slider_y")->isEnabled());
    }

    // Nothing read from the board yet (empty or short limits) and an empty x range: the tools
    // keep their values and the position line its place.
    void inputTheToolsIgnore()
    {
        auto* threshold = widget<QDoubleSpinBox>("dBox_thr");
        const double maximum = threshold->maximum();
        // The list has only three entries, shorter than the list the board test indexes at 3 and
        // 4.
        plot->thresholdLimits = {1000, 0, 1};
        plot->setToolsShown(true);
        plot->tools->setThresholdRange({});
        // A position range with its first value above its second is ignored, like the empty
        // threshold range.
        plot->tools->setXPositionRange({5, 1});
        QCOMPARE(threshold->maximum(), maximum);

        // A zero-width x range: moving the slider, setting the box and resetting the controls all
        // leave the line at 0.5. The x dial leaves a scale of 0.
        plot->xLimitLow = plot->xLimitHigh = 0.0;
        plot->tools->refreshXRange();
        widget<QSlider>("Slider_x")->setValue(80);
        widget<QDoubleSpinBox>("dBox_xpos")->setValue(3);
        plot->tools->setPlotTypeControls(plotPanel::kWaveforms);
        QCOMPARE(plot->xPositionFraction, 0.5);
        widget<QDial>("dial_x")->setValue(3);
        QCOMPARE(widget<QDoubleSpinBox>("dBox_x")->value(), 0.0);
    }

    void requestsToThePlotWindow()
    {
        showTools(0, -500, 1500);
        // Board B0 with two channels. Its name and channel index go into each offset request.
        plot->updateDeviceList(1, QStringLiteral("B0"), {QStringLiteral("CH0"), QStringLiteral("CH1")});
        QSignalSpy offsets(plot.get(), &plotPanel::OffsetChanged);
        QSignalSpy thresholds(plot.get(), &plotPanel::ThrChanged);
        widget<QSlider>("Slider_y")->setValue(40);
        // OffsetChanged carries the board, the channel, the percent and the to-all flag. The
        // slider at 40 asks for 40 % on channel 0 only.
        QCOMPARE(offsets.last(), (QList<QVariant>{QStringLiteral("B0"), 0, 40.0, false}));
        widget<QDoubleSpinBox>("dBox_offset")->setValue(12.5);
        QCOMPARE(offsets.last().at(2).toDouble(), 12.5);
        widget<QPushButton>("pB_offset_to_all")->click();
        // After "to all", ten offset requests have been sent, and the last one has the to-all flag
        // set.
        QCOMPARE(offsets.count(), 10);
        QCOMPARE(offsets.last().at(3).toBool(), true);

        // Setting the level from the panel emits no ThrChanged. Only the box and the button do.
        plot->setThresholdLevel(100, -100, 0.5, 20, 1.0);
        QCOMPARE(thresholds.count(), 0);
        widget<QDoubleSpinBox>("dBox_thr")->setValue(30);
        // ThrChanged carries the value and the to-all flag.
        QCOMPARE(thresholds.last(), (QList<QVariant>{30.0, false}));
        widget<QPushButton>("pB_thr_to_all")->click();
        QCOMPARE(thresholds.last(), (QList<QVariant>{30.0, true}));
        QCOMPARE(thresholds.count(), 2);

        // The main window's answer moves the offset controls without a new request.
        plot->setActiveTraceOffset(70.4);
        QCOMPARE(widget<QDoubleSpinBox>("dBox_offset")->value(), 70.4);
        QCOMPARE(widget<QSlider>("Slider_y")->value(), 70);
        // Still ten: setting the offset from outside sends no request.
        QCOMPARE(offsets.count(), 10);
    }
};

// The tools of a main window with a simulated second-generation board: what is typed reaches the
// board once, and the board's values come back to the boxes without another write.
class OscilloscopeToolsBoardTest : public QObject
{
    Q_OBJECT

private:
    // One window and one simulated board are shared by both tests, set up once in initTestCase.
    std::unique_ptr<Ostrel2> window;
    const QString url = QStringLiteral("kel2://sim-g320");

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        // The simulator's registry is reset before the window opens the board and again after the
        // window is gone, so its state does not reach other test classes.
        nodraSimResetRegistry();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        // openDevice returns -1 when the board cannot be opened.
        QVERIFY(window->openDevice(0, QStringLiteral("sim-g320"), QStringLiteral("b1"), false) != -1);
        window->plotPane->setEnabled(true);
        window->plotPane->setToolsShown(true);
    }

    void cleanupTestCase()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    void typedValuesReachTheBoard()
    {
        plotPanel& plot = *window->plotPane;
        // The call record is cleared, so only writes from this test are counted.
        nodraSimClearCallRecord(url.toLocal8Bit().constData());
        auto* offset = toolsWidget<QDoubleSpinBox>(plot, "dBox_offset");
        typeInto(offset, QStringLiteral("30"));
        QCOMPARE(writesTo(url, QStringLiteral("/ch/0/par/DCOffset")), QStringList{"30"});

        auto* threshold = toolsWidget<QDoubleSpinBox>(plot, "dBox_thr");
        // A maximum above 40 shows the board's threshold limits were loaded, so typing 40 is not
        // clamped.
        QVERIFY(threshold->maximum() > 40.0);
        typeInto(threshold, QStringLiteral("40"));
        const QStringList thresholdWrites = writesTo(url, QStringLiteral("/ch/0/par/TriggerThr"));
        QCOMPARE(thresholdWrites.size(), 1);

        // The main window's refresh of the active trace brings the board's values back.
        plot.setActiveTrace(0);
        QCOMPARE(offset->value(), 30.0);
        QCOMPARE(toolsWidget<QSlider>(plot, "Slider_y")->value(), 30);
        VEXADevice* board = window->devices.first();
        // The box shows limits[3] × limits[4] to within 0.005. It may differ from the typed 40 by
        // up to one step, while the board reads back exactly the text that was written.
        QVERIFY(qAbs(threshold->value() - plot.thresholdLimits[3] * plot.thresholdLimits[4]) <= 0.005);
        QCOMPARE(QString::number(board->ReadThreshold(0)), thresholdWrites.first());
        QVERIFY(qAbs(threshold->value() - 40.0) <= threshold->singleStep());
        // The refresh set the boxes without a second write of either value.
        QCOMPARE(writesTo(url, QStringLiteral("/ch/0/par/DCOffset")).size(), 1);
        QCOMPARE(writesTo(url, QStringLiteral("/ch/0/par/TriggerThr")).size(), 1);
    }

    // A trace whose channel's threshold cannot be read: the tools open and keep their threshold.
    void failedThresholdRead()
    {
        plotPanel& plot = *window->plotPane;
        auto* threshold = toolsWidget<QDoubleSpinBox>(plot, "dBox_thr");
        const double maximum = threshold->maximum();
        const double value = threshold->value();
        const QByteArray address = url.toLocal8Bit();
        // Reads of channel 1's threshold now fail with a generic error.
        nodraSimFailPath(address.constData(), "/ch/1/par/TriggerThr", NODRA_SIM_READ, NODRA_GENERIC_ERROR);
        toolsWidget<QComboBox>(plot, "cBox_active_trace")->setCurrentIndex(1);
        QCOMPARE(plot.activeTrace, 1);
        // The tools are hidden and shown again, so they are shown with trace 1 active while its
        // threshold read fails. The box must keep the maximum and value it had before.
        plot.setToolsShown(false);
        plot.setToolsShown(true);
        QCOMPARE(threshold->maximum(), maximum);
        QCOMPARE(threshold->value(), value);
        // The same call is made with code 0 at the end, for the tests that follow.
        nodraSimFailPath(address.constData(), "/ch/1/par/TriggerThr", NODRA_SIM_READ, 0);
    }
};

OSTREL2_TEST_CLASS(OscilloscopeToolsTest)
OSTREL2_TEST_CLASS(OscilloscopeToolsBoardTest)
#include "OscilloscopeToolsTest.moc"
