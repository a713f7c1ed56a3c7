// The oscilloscope tools: the form's controls, their zoom of the plot's axes, the position line,
// offset and threshold requests, and the refreshes the plot window asks for.
#include "OscilloscopeTools.h"

#include "plotPanel.h"
#include "ui_OscilloscopeTools.h"

#include <QMessageBox>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <qcustomplot.h>

#include <cmath>

namespace {
// At dial 0, ten horizontal and five vertical divisions span the plot's default range.
constexpr int kXDivisions = 10;
constexpr int kYDivisions = 5;
// Unit codes as stored in xUnit and yUnit; 1 means samples on x and ADC counts on y.
constexpr int kSamples = 1;
constexpr int kAdcCounts = 1;
constexpr int kTraceIconSize = 32;
const QString kMu = QStringLiteral("\u03BC");

// A dial value p zooms by 2^p.
double zoomOf(int p)
{
    // ldexp(1, p) is exactly 2^p: p = 3 gives 8, and p = -1 gives 0.5.
    return std::ldexp(1.0, p);
}
} // namespace

OscilloscopeTools::OscilloscopeTools(plotPanel* plot)
    : QWidget(plot)
    , ui(std::make_unique<Ui::OscilloscopeTools>())
    , plot(plot)
{
    ui->setupUi(this);
    // The slider starts at the plot's position fraction, e.g. 0.25 gives 25.
    ui->Slider_x->setValue(qRound(plot->xPositionFraction * 100.0));
    // The connections are made after the initial slider value is set, so setting it fires no
    // XPosChanged.
    connectControls();
}

OscilloscopeTools::~OscilloscopeTools() = default;

void OscilloscopeTools::connectControls()
{
    connect(ui->dial_x, &QDial::valueChanged, this, &OscilloscopeTools::XChanged);
    connect(ui->dial_y, &QDial::valueChanged, this, &OscilloscopeTools::YChanged);
    connect(ui->Slider_x, &QSlider::valueChanged, this, qOverload<int>(&OscilloscopeTools::XPosChanged));
    connect(ui->dBox_xpos, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            qOverload<double>(&OscilloscopeTools::XPosChanged));
    connect(ui->Slider_y, &QSlider::valueChanged, this, qOverload<int>(&OscilloscopeTools::OffsetChanged));
    connect(ui->dBox_offset, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            qOverload<double>(&OscilloscopeTools::OffsetChanged));
    connect(ui->cBox_active_trace, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OscilloscopeTools::ActiveTraceChanged);
    connect(ui->dBox_thr, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &OscilloscopeTools::ThrChanged);
    // The marker check boxes go straight to the plot window without passing through the tools.
    connect(ui->cBox_thr_show, &QCheckBox::stateChanged, plot, &plotPanel::ThrShow);
    connect(ui->cBox_xpos_show, &QCheckBox::stateChanged, plot, &plotPanel::XPosShow);
    connect(ui->pB_offset_to_all, &QPushButton::clicked, this, &OscilloscopeTools::OffsetToAll);
    connect(ui->pB_thr_to_all, &QPushButton::clicked, this, &OscilloscopeTools::ThresholdToAll);
}

// The display-only boxes show whole samples or counts, which may lie just above the exact width
// of a division.
void OscilloscopeTools::setDivisionMaximum(QDoubleSpinBox* box, double maximum)
{
    // A span of 1006 samples gives 100.6 per division. The rounded value 101 would be clamped by
    // that maximum, but it fits under the ceiling of 101.
    box->setMaximum(std::ceil(maximum));
}

double OscilloscopeTools::xSpan() const
{
    return std::abs(xMax - xMin);
}

double OscilloscopeTools::ySpan() const
{
    return std::abs(yMax - yMin);
}

// ---- The user's controls -----------------------------------------------------------------------

void OscilloscopeTools::XChanged(int p)
{
    // Changes that the tools make to their own widgets must not zoom again.
    if (updating)
        return;
    // A window of ten divisions that keeps the position line at the same relative place.
    const double f = plot->xPositionFraction;
    // Range 0..1000, f = 0.2 and p = 1 give position 200 and division 50. The new range is
    // 100..600, which keeps the line at 0.2 of the window.
    const double position = f * (xMax - xMin) + xMin;
    const double division = xSpan() / kXDivisions / zoomOf(p);
    plot->customPlot->xAxis->setRange(position - f * kXDivisions * division,
                                      position + (1.0 - f) * kXDivisions * division);
    plot->refresh();
    // The guard covers only the box update below, after the replot.
    QScopedValueRollback<bool> guard(updating, true);
    // Spectra keep fractional divisions even when x is in samples.
    const bool rounded = xUnit == kSamples && plot->plotType != plotPanel::kSpectrum;
    ui->dBox_x->setValue(rounded ? qRound(division) : division);
}

void OscilloscopeTools::YChanged(int p)
{
    if (updating)
        return;
    applyVerticalZoom(p);
}

void OscilloscopeTools::applyVerticalZoom(int p)
{
    {
        QScopedValueRollback<bool> guard(updating, true);
        // Only waveforms zoom; any other plot type is just replotted.
        if (plot->plotType == plotPanel::kWaveforms) {
            const double division = ySpan() / kYDivisions / zoomOf(p);
            if (yUnit == kAdcCounts) {
                ui->dBox_y->setValue(qRound(division));
                // Zoomed around the DC offset's level, which keeps its place on the axis.
                const double offset = ui->dBox_offset->value() / 100.0;
                const double centre = offset * ySpan();
                plot->customPlot->yAxis->setRange(centre - offset * kYDivisions * division,
                                                  centre + (1.0 - offset) * kYDivisions * division);
            } else {
                // In mV, both limits are divided by the zoom, so the zoom stays centred on zero.
                plot->customPlot->yAxis->setRange(yMin / zoomOf(p), yMax / zoomOf(p));
                ui->dBox_y->setValue(division);
            }
        }
    }
    // The replot runs after the guard is released, for every plot type.
    plot->refresh();
}

void OscilloscopeTools::XPosChanged(int percent)
{
    // An empty default range has no position to map onto.
    if (updating || xSpan() == 0.0)
        return;
    QScopedValueRollback<bool> guard(updating, true);
    // A percent of 25 gives the fraction 0.25; the box then shows 0.25 of the span above xMin.
    plot->setXPosition(percent / 100.0);
    ui->dBox_xpos->setValue(xSpan() * plot->xPositionFraction + xMin);
}

void OscilloscopeTools::XPosChanged(double x)
{
    if (updating || xSpan() == 0.0)
        return;
    QScopedValueRollback<bool> guard(updating, true);
    // This is the inverse of the slider mapping: x = 300 on 0..1000 gives 0.3, so the slider shows
    // 30.
    const double f = (x - xMin) / xSpan();
    plot->setXPosition(f);
    ui->Slider_x->setValue(qRound(f * 100.0));
}

void OscilloscopeTools::OffsetChanged(int percent)
{
    // Both overloads pass the percent on; the board change is made by the plot window, not here.
    if (!updating)
        plot->requestOffset(percent);
}

void OscilloscopeTools::OffsetChanged(double percent)
{
    if (!updating)
        plot->requestOffset(percent);
}

void OscilloscopeTools::OffsetToAll()
{
    // The button carries no value, so the box's current value is sent.
    plot->requestOffsetToAll(ui->dBox_offset->value());
}

void OscilloscopeTools::ThrChanged(double value)
{
    if (updating)
        return;
    // The main window's answer comes back through setThresholdRange while this runs.
    QScopedValueRollback<bool> guard(updating, true);
    plot->requestThreshold(value);
}

void OscilloscopeTools::ThresholdToAll()
{
    plot->requestThresholdToAll(ui->dBox_thr->value());
}

void OscilloscopeTools::ActiveTraceChanged(int trace)
{
    // The index is -1 when the list is cleared.
    if (trace < 0)
        return;
    // The size check comes first, so a trace beyond the enabled list is refused rather than
    // indexed.
    if (trace < plot->traceEnabled.size() && plot->traceEnabled[trace]) {
        plot->setActiveTrace(trace);
        return;
    }
    QMessageBox::critical(this, QStringLiteral("Trace error"), QStringLiteral("Trace is not enabled for plotting."),
                          QMessageBox::Ok);
    // Blocking signals keeps the reset from re-entering this slot and showing the message a second
    // time.
    const QSignalBlocker blocker(ui->cBox_active_trace);
    ui->cBox_active_trace->setCurrentIndex(plot->activeTrace);
}

// ---- Refreshes from the plot window ------------------------------------------------------------

void OscilloscopeTools::refreshFromPlot()
{
    // The y refresh replots with the new limits; the trace list is refilled last.
    refreshXRange();
    refreshYRange();
    fillActiveTraceList();
}

void OscilloscopeTools::refreshXRange()
{
    // The guard covers the maximum change, which can clamp dBox_x and emit a new value.
    QScopedValueRollback<bool> guard(updating, true);
    xMax = plot->xLimitHigh;
    xMin = plot->xLimitLow;
    setDivisionMaximum(ui->dBox_x, (xMax - xMin) / kXDivisions);
    // Only the unit is stored here; setXUnitLabels updates the labels.
    xUnit = plot->xUnit;
}

void OscilloscopeTools::refreshYRange()
{
    {
        QScopedValueRollback<bool> guard(updating, true);
        yMax = plot->yLimitHigh;
        yMin = plot->yLimitLow;
        setDivisionMaximum(ui->dBox_y, ySpan() / kYDivisions);
        yUnit = plot->yUnit;
    }
    // The dial's current zoom is re-applied to the new y range. This happens after the guard's
    // scope, because applyVerticalZoom sets its own guard and replots.
    applyVerticalZoom(ui->dial_y->value());
}

void OscilloscopeTools::setXUnitLabels(int unit)
{
    xUnit = unit;
    xMax = plot->xLimitHigh;
    xMin = plot->xLimitLow;
    QScopedValueRollback<bool> guard(updating, true);
    setDivisionMaximum(ui->dBox_x, xSpan() / kXDivisions);
    const double division = xSpan() / kXDivisions / zoomOf(ui->dial_x->value());
    QString scale;
    QString position;
    bool rounded = false;
    // Waveforms put x in samples or µs and spectra in MHz. Any other plot type takes its x unit
    // from the y unit.
    if (plot->plotType == plotPanel::kWaveforms) {
        rounded = xUnit == kSamples;
        scale = rounded ? QStringLiteral("[Samples/Div]") : QStringLiteral("[") + kMu + QStringLiteral("s/Div]");
        position = rounded ? QStringLiteral("Position [Samples]") : QStringLiteral("Position [") + kMu + QStringLiteral("s]");
    } else if (plot->plotType == plotPanel::kSpectrum) {
        scale = QStringLiteral("[MHz/Div]");
        position = QStringLiteral("Position [MHz]");
    } else {
        rounded = yUnit == kAdcCounts;
        scale = rounded ? QStringLiteral("[ADC channels/Div]") : QStringLiteral("[mV/Div]");
        position = rounded ? QStringLiteral("Position [Samples]") : QStringLiteral("Position [mV]");
    }
    ui->label_x_unit->setText(scale);
    ui->label->setText(position);
    // Whole samples or counts are shown rounded, e.g. 100.6 shows as 101.
    ui->dBox_x->setValue(rounded ? qRound(division) : division);
}

void OscilloscopeTools::setYUnitLabels(int unit)
{
    yUnit = unit;
    yMax = plot->yLimitHigh;
    yMin = plot->yLimitLow;
    QScopedValueRollback<bool> guard(updating, true);
    setDivisionMaximum(ui->dBox_y, ySpan() / kYDivisions);
    const double division = ySpan() / kYDivisions / zoomOf(ui->dial_y->value());
    ui->dBox_y->setValue(yUnit == kAdcCounts ? qRound(division) : division);
    // Only waveforms have a threshold, so only they relabel it.
    if (plot->plotType == plotPanel::kWaveforms) {
        ui->label_y_unit->setText(yUnit == kAdcCounts ? QStringLiteral("[ADC channels/Div]") : QStringLiteral("[mV/Div]"));
        ui->label_thr->setText(thresholdLabelText());
    } else {
        ui->label_y_unit->setText(plot->plotType == plotPanel::kSpectrum ? QStringLiteral("[dB/Div]")
                                                                         : QStringLiteral("[Counts/Div]"));
    }
}

QString OscilloscopeTools::thresholdLabelText() const
{
    // Without a relative scale, the label is absolute in LSB whatever the y unit.
    if (!plot->relativeScale)
        return QStringLiteral("Threshold (abs.) [LSB]");
    QString text = QStringLiteral("Threshold (rel.) ") + (yUnit == kAdcCounts ? QStringLiteral("[LSB]") : QStringLiteral("[mV]"));
    // Replacing "rel" gives "Threshold (abs.) [mV]" in mV.
    if (absoluteThreshold == 1)
        text.replace(QStringLiteral("rel"), QStringLiteral("abs"));
    return text;
}

void OscilloscopeTools::updateThresholdLabel()
{
    ui->label_thr->setText(thresholdLabelText());
}

void OscilloscopeTools::setAbsoluteThreshold(int on)
{
    absoluteThreshold = on;
    QString text = ui->label_thr->text();
    // Only the switch to absolute edits the current text; updateThresholdLabel rebuilds it in
    // either direction.
    if (on != 0 && text.contains(QStringLiteral("rel."))) {
        text.replace(QStringLiteral("rel"), QStringLiteral("abs"));
        ui->label_thr->setText(text);
    }
}

void OscilloscopeTools::setOffset(double percent)
{
    QScopedValueRollback<bool> guard(updating, true);
    // The blockers stop both slots, so showing the board's offset sends no new offset request
    // back.
    const QSignalBlocker sliderBlocker(ui->Slider_y);
    const QSignalBlocker boxBlocker(ui->dBox_offset);
    ui->dBox_offset->setValue(percent);
    // The slider takes the rounded percent, e.g. 37.6 gives 38, while the box keeps 37.6.
    ui->Slider_y->setValue(qRound(percent));
}

void OscilloscopeTools::setThresholdRange(const QVector<double>& values)
{
    if (values.size() < 5)
        return;
    // The values (4095, 0, 1, 100, 0.5) give a range of 0..2047.5, a step of 0.5 and a value of
    // 50.
    const double scale = values[4];
    // Without the guard, setting the value would send it back as a new threshold request.
    QScopedValueRollback<bool> guard(updating, true);
    thresholdMax = scale * values[0];
    ui->dBox_thr->setRange(scale * values[1], thresholdMax);
    ui->dBox_thr->setSingleStep(scale * values[2]);
    ui->dBox_thr->setValue(scale * values[3]);
}

// The box shows the line's x in axis units over the plot's x limits.
void OscilloscopeTools::showXPosition(double step)
{
    xPosMax = plot->xLimitHigh;
    ui->dBox_xpos->setRange(plot->xLimitLow, xPosMax);
    ui->dBox_xpos->setSingleStep(step);
    ui->dBox_xpos->setValue(plot->xLimitLow + std::abs(plot->xLimitHigh - plot->xLimitLow) * plot->xPositionFraction);
}

void OscilloscopeTools::setXPositionRange(const QVector<double>& values)
{
    if (values.size() < 5)
        return;
    QScopedValueRollback<bool> guard(updating, true);
    // Histograms step by 1; other plot types step by the scale times the increment.
    showXPosition(plot->plotType == plotPanel::kHistogram ? 1.0 : values[4] * values[2]);
    ui->Slider_x->setValue(qRound(plot->xPositionFraction * 100.0));
}

void OscilloscopeTools::fillActiveTraceList()
{
    // Clearing sets the index to -1; the blocker keeps that, and the refill, from reaching
    // ActiveTraceChanged.
    const QSignalBlocker blocker(ui->cBox_active_trace);
    ui->cBox_active_trace->clear();
    for (int t = 0; t < plot->traceCount(); ++t) {
        const QColor colour = plot->traceColor(t);
        QPixmap icon(kTraceIconSize, kTraceIconSize);
        icon.fill(colour);
        // The colour is stored as the item's data next to its icon.
        ui->cBox_active_trace->addItem(QIcon(icon), QStringLiteral("Trace %1").arg(t), colour);
    }
    ui->cBox_active_trace->setCurrentIndex(plot->activeTrace);
}

void OscilloscopeTools::setPlotTypeControls(int plotType)
{
    ui->groupBox_2->setEnabled(plotType == plotPanel::kWaveforms);
    // The threshold marker is switched off whenever the plot type has no threshold controls.
    if (plotType != plotPanel::kWaveforms)
        ui->cBox_thr_show->setChecked(false);
    // The range is refreshed first, so that setXUnitLabels works on the new limits and unit.
    refreshXRange();
    setXUnitLabels(xUnit);
    // The flag is saved before the guard, so a call made while the tools are already updating
    // keeps the plot's fraction as it is.
    const bool wasUpdating = updating;
    QScopedValueRollback<bool> guard(updating, true);
    xPosMax = plot->xLimitHigh;
    ui->dBox_xpos->setRange(plot->xLimitLow, xPosMax);
    if (wasUpdating || xSpan() == 0.0)
        return;
    // Otherwise the slider's fraction is re-applied to the new range, e.g. 40 on 0..2000 puts the
    // box at 800.
    plot->setXPosition(ui->Slider_x->value() / 100.0);
    ui->dBox_xpos->setValue(xSpan() * plot->xPositionFraction + xMin);
}

void OscilloscopeTools::setReplayMode(bool on)
{
    // The offset and threshold controls of the active trace rest while files are replayed.
    const QList<QWidget*> boardWrites{ui->Slider_y, ui->dBox_offset, ui->dBox_thr, ui->cBox_thr_show,
                                      ui->pB_offset_to_all};
    // Ending replay enables all of them again, whatever their state was before.
    for (QWidget* widget : boardWrites)
        widget->setEnabled(!on);
}
