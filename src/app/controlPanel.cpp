// controlPanel: the form and its connections, the run buttons, the board selector, trigger mode
// and source, the record-length and pre-trigger boxes with their units and ranges, the marks of
// values that differ over "ALL", and the cursor read-out.
#include "controlPanel.h"

#include "Ostrel2.h"
#include "config/ConfigurationEncoding.h"
#include "panels/MixedValueMark.h"
#include "setup/chmaskDialog.h"
#include "ui_controlPanel.h"

#include <QFontMetrics>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Shown and stored text of the selector entry that stands for every board; it appears once two or
// more boards are listed.
const QString kAll = QStringLiteral("ALL");
const QString kMicro = QString(QChar(0x03BC));
// Index values of the x-unit selector: showRangeUnit labels kTimeUnit in µs with three decimals
// and kSampleUnit in samples with none.
constexpr int kTimeUnit = 0;
constexpr int kSampleUnit = 1;
// Trigger-mode index that keeps the manual trigger button usable; any other mode resets the source
// to entry 0 and starts the auto-trigger timer.
constexpr int kNormalMode = 1;
// Trigger-source entry whose self-trigger mask can be edited; it is "SwTrg|ITLA" in sourceTexts.
constexpr int kSelfSource = 1;
// A board kind, compared with deviceKind and with setTriggerSourceList's kind; such boards list
// only the first kFirstGenerationSources sources.
constexpr int kFirstGeneration = 1;
constexpr int kFirstGenerationSources = 3;

// The boards' trigger-source words of the selector's entries, in entry order.
const QStringList& sourceTexts()
{
    // showTriggerSource maps a board's text back to these positions (TrgIn 2, GPIO 3, ITL 1, Pulse
    // 4, else 0), so both must keep the same order.
    static const QStringList texts{QStringLiteral("SwTrg"), QStringLiteral("SwTrg|ITLA"), QStringLiteral("SwTrg|TrgIn"),
                                   QStringLiteral("SwTrg|GPIO"), QStringLiteral("SwTrg|TestPulse")};
    return texts;
}

// A label that moves its unit to a second line when the strip is narrow, and never needs a third: it
// is as wide as the widest quantity or unit of the texts it shows in either unit system.
void fitLabelToTwoLines(QLabel* label, const QStringList& texts)
{
    // Each text is split at " [": "Record Length [samples]" gives "Record Length" and "[samples]",
    // and the wider half sets the width.
    const QFontMetrics metrics(label->font());
    int width = 0;
    for (const QString& text : texts) {
        const int unit = text.indexOf(QLatin1String(" ["));
        width = std::max(
            {width, metrics.horizontalAdvance(text.left(unit)), metrics.horizontalAdvance(text.mid(unit + 1))});
    }
    // Both margins and 4 further pixels are added to the widest half.
    label->setMinimumWidth(width + 2 * label->margin() + 4);
}

// A button may be wider than its usual limit where its text needs it ("Start Manual" in a large font).
void fitButtonToText(QPushButton* button)
{
    // Only raises the maximum; a form maximum already wide enough stays.
    button->setMaximumWidth(std::max(button->maximumWidth(), button->sizeHint().width()));
}

// The width of a combo box whose text is textWidth pixels wide.
int comboWidthFor(const QComboBox* box, int textWidth)
{
    // The style adds its own frame and arrow to a content of textWidth × one font line, so the
    // result follows the current style.
    QStyleOptionComboBox option;
    option.initFrom(box);
    return box->style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(textWidth, box->fontMetrics().height()), box)
        .width();
}

int widestEntry(const QComboBox* box)
{
    // Widest item text in pixels in the box's font; an empty box gives 0.
    int width = 0;
    for (int i = 0; i < box->count(); ++i)
        width = std::max(width, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    return width;
}

// A unit box is never narrower than its longest entry ("samples"), also where that is wider than
// its usual limit.
void fitComboToEntries(QComboBox* box)
{
    // The minimum becomes exactly the needed width, the maximum grows only when it is smaller.
    const int needed = comboWidthFor(box, widestEntry(box));
    box->setMinimumWidth(needed);
    box->setMaximumWidth(std::max(box->maximumWidth(), needed));
}

// The board selector is as wide as its longest name up to 20 average characters of its font (about
// as many of a usual board name); a longer name is cut short in the box and shown whole in its list.
// Wider, the strip would no longer fit a 1280 px window.
constexpr int kSelectorNameCharacters = 20;

void fitSelectorToNames(QComboBox* box, int formMinimum, int formMaximum)
{
    // With an average character of 7 px the cap is the box width for 140 px of text; a longer name
    // gets only that.
    const int limit = comboWidthFor(box, kSelectorNameCharacters * box->fontMetrics().averageCharWidth());
    const int needed = std::min(comboWidthFor(box, widestEntry(box)), limit);
    // The form's own limits are floors: with a form minimum of 100 and 150 needed the minimum
    // becomes 150, and with 80 needed it stays 100.
    box->setMinimumWidth(std::max(formMinimum, needed));
    box->setMaximumWidth(std::max(formMaximum, needed));
}

// A shown sample count: the value truncated to a whole, non-negative number.
quint64 wholeCount(double value)
{
    // NaN, infinities, zero and negative values give 0; 1023.9 gives 1023.
    return value > 0.0 && std::isfinite(value) ? static_cast<quint64>(value) : 0;
}
} // namespace

controlPanel::controlPanel(Ostrel2* window)
    : QWidget(window)
    , ui(std::make_unique<Ui::controlPanel>())
    , mainWindow(window)
{
    // Fires Ostrel2::SWTrg each kAutoTriggerPeriodMs while active; startAutoTrigger,
    // toggleRunControls and TriggerModeChanged start and stop it.
    autoTriggerTimer = new QTimer(this);
    connect(autoTriggerTimer, &QTimer::timeout, mainWindow, &Ostrel2::SWTrg);
    ui->setupUi(this);

    // The boxes start in µs; the labels are then fitted to this text and to both forms
    // showRangeUnit can write.
    ui->label_reclen->setText(QStringLiteral("Recordlength [") + kMicro + QStringLiteral("s]"));
    ui->label_pretrg->setText(QStringLiteral("PreTrigger [") + kMicro + QStringLiteral("s]"));
    for (QLabel* label : {ui->label_reclen, ui->label_pretrg}) {
        const QString quantity = label == ui->label_reclen ? QStringLiteral("Record Length") : QStringLiteral("Pre Trigger");
        fitLabelToTwoLines(label, {label->text(), quantity + QStringLiteral(" [samples]"),
                                   quantity + QStringLiteral(" [") + kMicro + QStringLiteral("s]")});
    }
    for (QPushButton* button : {ui->pbStartAcq, ui->pBStartManual, ui->pbStopAcq})
        fitButtonToText(button);
    for (QComboBox* box : {ui->cBox_x_unit, ui->cBox_y_unit})
        fitComboToEntries(box);
    // Read before fitSelectorToNames first changes the selector's limits, so every later fitting
    // starts from the form's values, not from its own earlier result.
    selectorFormMinimum = ui->cbDev->minimumWidth();
    selectorFormMaximum = ui->cbDev->maximumWidth();
    ui->dBox_reclen->setDecimals(1);
    // The first values are whole sample counts of the main window's shown record length and
    // pre-trigger.
    ui->dBox_reclen->setValue(double(wholeCount(mainWindow->shownRecordLength)));
    ui->dBox_pretrg->setValue(double(wholeCount(mainWindow->shownPreTrigger)));
    // Starting state: no manual trigger, no mask editing and no stop until a run starts; the
    // manual start appears only in offline mode.
    ui->pB_Trigger->setEnabled(false);
    ui->pB_trg_mask->setEnabled(false);
    ui->pBStartManual->hide();
    ui->pbStopAcq->setEnabled(false);

    // Online handlers first; setOfflineMode reconnects both buttons when the mode changes.
    connectRunButtons(false);
    connect(ui->pBStartManual, &QPushButton::clicked, mainWindow, &Ostrel2::startOfflineManualAcq);
    // The handler gets the entry's data, the plain board name, rather than its marked shown text.
    connect(ui->cbDev, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { DeviceChanged(currentDevice()); });
    connect(ui->cBox_trigger_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &controlPanel::TriggerModeChanged);
    connect(ui->cBox_trigger_source, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &controlPanel::TriggerSourceChanged);
    connect(ui->pB_Trigger, &QPushButton::clicked, mainWindow, &Ostrel2::SingleSWTrg);
    connect(ui->pB_trg_mask, &QPushButton::clicked, this, &controlPanel::SetSelfTrgMask);
    connect(ui->dBox_reclen, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &controlPanel::ReclenChanged);
    connect(ui->dBox_pretrg, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &controlPanel::PretrgChanged);
    connect(ui->cBox_x_unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &controlPanel::XUnitChanged);
    connect(ui->cBox_y_unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &controlPanel::YUnitChanged);
    connect(ui->gBox_cursors, &QGroupBox::clicked, this, &controlPanel::cursors_checked);
    // Every DeviceChanged reaches the main window as its active-device change.
    connect(this, &controlPanel::DevChanged, mainWindow, &Ostrel2::ActiveDeviceChanged);
}

controlPanel::~controlPanel() = default;

// ---- Queries and selections -----------------------------------------------------------------------

QString controlPanel::currentDevice() const
{
    // The data of the "ALL" entry is "ALL"; an empty selector gives an empty string.
    return ui->cbDev->currentData().toString();
}

double controlPanel::preTriggerValue() const
{
    return ui->dBox_pretrg->value();
}

bool controlPanel::preTriggerMixed() const
{
    // A marked pre-trigger means the boards differ; ReclenChanged then leaves each board's
    // pre-trigger as it is.
    return isMarked(ui->dBox_pretrg);
}

bool controlPanel::isMarked(const QWidget* field)
{
    return MixedValueMark::isMarked(field);
}

void controlPanel::selectDevice(const QString& name)
{
    // Looked up by the plain name in the entry data; an unknown name leaves the selection, a known
    // one runs DeviceChanged through the index signal when it changes.
    const int index = ui->cbDev->findData(name);
    if (index >= 0)
        ui->cbDev->setCurrentIndex(index);
}

// The mode is applied once, whether or not it was selected already.
void controlPanel::selectTriggerMode(int mode)
{
    {
        // setCurrentIndex emits nothing when the index is unchanged and would emit besides the
        // explicit call otherwise; blocked, the explicit emit below is the only one.
        const QSignalBlocker blocker(ui->cBox_trigger_mode);
        ui->cBox_trigger_mode->setCurrentIndex(mode);
    }
    emit ui->cBox_trigger_mode->currentIndexChanged(mode);
}

void controlPanel::selectXUnit(int index)
{
    // Emits currentIndexChanged when the index changes, which stores the unit through
    // XUnitChanged.
    ui->cBox_x_unit->setCurrentIndex(index);
}

void controlPanel::selectYUnit(int index)
{
    ui->cBox_y_unit->setCurrentIndex(index);
}

// ---- Board selector ---------------------------------------------------------------------------------

void controlPanel::updateDeviceList(int op, const QString& name)
{
    // op 1 adds a board, op 0 removes one, any other value only refits the width; signals stay
    // blocked so no DeviceChanged runs meanwhile.
    QComboBox* selector = ui->cbDev;
    const QSignalBlocker blocker(selector);
    if (op == 1) {
        // An entry shows its board's name with marks for what cannot be seen, and stands for the name.
        selector->addItem(ConfigurationEncoding::markedText(name), name);
        // The second board brings "ALL"; sorting by shown text then places it among the names.
        if (selector->count() >= 2 && selector->findText(kAll) < 0) {
            selector->addItem(kAll, kAll);
            selector->model()->sort(0, Qt::AscendingOrder);
        }
        selector->setEnabled(true);
        ui->pbStartAcq->setEnabled(true);
    } else if (op == 0) {
        selector->removeItem(selector->findData(name));
        // When only a selected "ALL" is left, the selector is emptied and, with the start button,
        // disabled.
        if (selector->count() == 1 && selector->currentText() == kAll) {
            selector->clear();
            selector->setEnabled(false);
            ui->pbStartAcq->setEnabled(false);
        }
        // With one board and "ALL" left, "ALL" goes, as it stands only for two or more boards.
        if (selector->count() == 2 && selector->findText(kAll) >= 0)
            selector->removeItem(selector->findText(kAll));
    }
    fitSelectorToNames(selector, selectorFormMinimum, selectorFormMaximum);
}

void controlPanel::removeAllEntry()
{
    // Signals are blocked, so losing a selected "ALL" runs no DeviceChanged.
    const QSignalBlocker blocker(ui->cbDev);
    const int index = ui->cbDev->findText(kAll);
    if (index >= 0)
        ui->cbDev->removeItem(index);
}

// A chained start mode starts the boards together: the selector shows "ALL". Asynchronous boards
// start together or one by one, as the user chose: the selector stays as it is.
void controlPanel::syncDeviceSelector()
{
    // Only the exact "SW_ASYNC" mode leaves the selection; every other mode selects "ALL" without
    // signals.
    if (mainWindow->globalStartMode == QLatin1String("SW_ASYNC"))
        return;
    const QSignalBlocker blocker(ui->cbDev);
    const int index = ui->cbDev->findText(kAll, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->cbDev->setCurrentIndex(index);
}

void controlPanel::lockDeviceSelectorForReplay()
{
    // Here any mode containing "ASYNC" keeps the selector usable.
    if (mainWindow->globalStartMode.contains(QLatin1String("ASYNC"))) {
        ui->pBStartManual->setEnabled(true);
        ui->cbDev->setEnabled(true);
        return;
    }
    {
        // "ALL" is selected without signals before the selector is locked for the replay.
        const QSignalBlocker blocker(ui->cbDev);
        const int index = ui->cbDev->findText(kAll);
        if (index >= 0)
            ui->cbDev->setCurrentIndex(index);
    }
    ui->cbDev->setEnabled(false);
    ui->pBStartManual->setEnabled(true);
}

void controlPanel::DeviceChanged(QString name)
{
    // Offline, starting needs an ASYNC mode or "ALL": a chained mode with one board selected
    // disables both start buttons.
    if (mainWindow->offlineMode) {
        const bool start = mainWindow->globalStartMode.contains(QLatin1String("ASYNC")) || name == kAll;
        ui->pbStartAcq->setEnabled(start);
        ui->pBStartManual->setEnabled(start);
    }
    emit DevChanged(name);
}

// ---- Run buttons ------------------------------------------------------------------------------------

void controlPanel::connectRunButtons(bool offline)
{
    // Every clicked connection of both buttons is dropped first, so switching modes again and
    // again never leaves two handlers per click.
    disconnect(ui->pbStartAcq, &QPushButton::clicked, nullptr, nullptr);
    disconnect(ui->pbStopAcq, &QPushButton::clicked, nullptr, nullptr);
    if (offline) {
        connect(ui->pbStartAcq, &QPushButton::clicked, mainWindow, &Ostrel2::startOfflineAcq);
        connect(ui->pbStopAcq, &QPushButton::clicked, mainWindow, &Ostrel2::stopOfflineAcq);
    } else {
        connect(ui->pbStartAcq, &QPushButton::clicked, mainWindow, &Ostrel2::startAcquisition);
        connect(ui->pbStopAcq, &QPushButton::clicked, mainWindow, &Ostrel2::stopAcquisition);
    }
}

void controlPanel::setRunButtonsDisabled(bool disable)
{
    // Disabling also disables stop; enabling leaves stop as it was.
    if (disable)
        ui->pbStopAcq->setEnabled(false);
    ui->pbStartAcq->setEnabled(!disable);
    ui->pB_Trigger->setEnabled(!disable);
    ui->pBStartManual->setEnabled(!disable);
}

void controlPanel::enableStart()
{
    ui->pbStartAcq->setEnabled(true);
    ui->pBStartManual->setEnabled(true);
}

void controlPanel::syncRunButtons(int status)
{
    // Status 1 is a run and 0 a stop; only when the buttons still show the other state are they
    // switched, otherwise the state is just announced again.
    if ((status == 1 && ui->pbStartAcq->isEnabled()) || (status == 0 && ui->pbStopAcq->isEnabled()))
        toggleRunControls();
    else
        emit runControlsSwitched(status == 1);
}

void controlPanel::setAcquisitionControlsEnabled(bool enabled)
{
    ui->dBox_reclen->setEnabled(enabled);
    ui->dBox_pretrg->setEnabled(enabled);
    ui->pB_trg_mask->setEnabled(enabled);
}

void controlPanel::startAutoTrigger()
{
    // A running timer is left alone, so its period is not restarted.
    if (!autoTriggerTimer->isActive())
        autoTriggerTimer->start(kAutoTriggerPeriodMs);
}

void controlPanel::toggleRunControls()
{
    const bool online = !mainWindow->offlineMode;
    // The state is read from the buttons: an enabled start or manual start means stopped, so this
    // switches to running.
    if (ui->pbStartAcq->isEnabled() || ui->pBStartManual->isEnabled()) {
        ui->pbStartAcq->setEnabled(false);
        ui->pBStartManual->setEnabled(false);
        ui->pbStopAcq->setEnabled(true);
        if (online) {
            // While running online the manual trigger button is usable in normal mode only.
            ui->pB_Trigger->setEnabled(ui->cBox_trigger_mode->currentIndex() == kNormalMode);
            if (mainWindow->autoTriggerDeviceCount == 0)
                autoTriggerTimer->stop();
            else
                startAutoTrigger();
            setAcquisitionControlsEnabled(false);
        }
        emit runControlsSwitched(true);
        return;
    }
    ui->pbStopAcq->setEnabled(false);
    // After event-by-event replay the manual start comes back instead of the plain start.
    if (mainWindow->eventByEventReplay)
        ui->pBStartManual->setEnabled(true);
    else
        ui->pbStartAcq->setEnabled(true);
    if (online) {
        ui->pB_Trigger->setEnabled(false);
        setAcquisitionControlsEnabled(true);
        // The auto trigger keeps running while replay threads are started.
        if (autoTriggerTimer->isActive() && mainWindow->replayThreadsStarted == 0)
            autoTriggerTimer->stop();
    }
    emit runControlsSwitched(false);
}

void controlPanel::setOfflineMode(bool offline)
{
    connectRunButtons(offline);
    // These controls only change boards, so offline they are disabled, and the manual start is
    // shown instead.
    const QList<QWidget*> onlineOnly{ui->groupBox_3, ui->dBox_reclen, ui->dBox_pretrg, ui->label_reclen,
                                     ui->label_pretrg};
    for (QWidget* widget : onlineOnly)
        widget->setEnabled(!offline);
    ui->pBStartManual->setVisible(offline);
}

// ---- Trigger mode and source ------------------------------------------------------------------------

void controlPanel::TriggerModeChanged(int mode)
{
    // updating is set while the panel writes its own widgets, so those changes reach no board.
    if (updating)
        return;
    if (mode == kNormalMode) {
        if (mainWindow->autoTriggerDeviceCount == 0)
            autoTriggerTimer->stop();
        // In normal mode the auto-trigger timer keeps running only while some board needs it.
        ui->pB_Trigger->setEnabled(true);
    } else {
        // Resetting the source runs TriggerSourceChanged when the index changes, before this mode
        // is applied.
        ui->cBox_trigger_source->setCurrentIndex(0);
        startAutoTrigger();
        ui->pB_Trigger->setEnabled(false);
    }
    mainWindow->applyTriggerMode(mode);
    clearTriggerModeMark();
}

void controlPanel::TriggerSourceChanged(int index)
{
    if (updating)
        return;
    // The mask can be edited only for the self-trigger source and while stopped, that is while
    // start is enabled.
    ui->pB_trg_mask->setEnabled(index == kSelfSource && ui->pbStartAcq->isEnabled());
    // value() gives an empty string for an index outside the list, such as -1 for a cleared
    // selector.
    mainWindow->applyTriggerSource(sourceTexts().value(index));
    clearTriggerSourceMark();
    // Source 0 goes with mode 0, every other source with normal mode; a change runs
    // TriggerModeChanged.
    ui->cBox_trigger_mode->setCurrentIndex(index == 0 ? 0 : kNormalMode);
}

void controlPanel::showTriggerSource(const QString& source)
{
    // The first matching word wins, tested in this order and case-insensitively; a text with
    // "TrgIn" and "GPIO" gives 2.
    updating = true;
    ui->pB_trg_mask->setEnabled(false);
    int index = 0;
    if (source.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive)) {
        index = 2;
    } else if (source.contains(QLatin1String("GPIO"), Qt::CaseInsensitive)) {
        index = 3;
    } else if (source.contains(QLatin1String("ITL"), Qt::CaseInsensitive)) {
        index = kSelfSource;
        ui->pB_trg_mask->setEnabled(true);
    } else if (source.contains(QLatin1String("Pulse"), Qt::CaseInsensitive)) {
        index = 4;
    }
    ui->cBox_trigger_source->setCurrentIndex(index);
    updating = false;
    clearTriggerSourceMark();
    // With updating cleared, the mode change is handled as any other.
    ui->cBox_trigger_mode->setCurrentIndex(index == 0 ? 0 : kNormalMode);
}

void controlPanel::setTriggerSourceList(int kind, const QString& source)
{
    QComboBox* sources = ui->cBox_trigger_source;
    // First-generation boards keep three sources; a list that already has at most three is left,
    // and the source is not shown again.
    if (kind == kFirstGeneration) {
        if (sources->count() <= kFirstGenerationSources)
            return;
        {
            const QSignalBlocker blocker(sources);
            while (sources->count() > kFirstGenerationSources)
                sources->removeItem(sources->count() - 1);
        }
        showTriggerSource(source);
    } else if (kind == 0) {
        if (sources->count() > kFirstGenerationSources)
            return;
        {
            const QSignalBlocker blocker(sources);
            sources->addItem(QStringLiteral("Ext-GPIO"));
            sources->addItem(QStringLiteral("Internal"));
        }
        showTriggerSource(source);
    }
}

void controlPanel::SetSelfTrgMask()
{
    // The board's mask text is read as a decimal number; text that is no number gives 0.
    const quint64 mask = mainWindow->getActiveDeviceSelfTriggerMask().toULongLong();
    chmaskDialog dialog(this, mainWindow->getActiveDeviceChannelCount(), mask);
    // Only an accepted dialog writes, the new mask as decimal text.
    if (dialog.exec() == QDialog::Accepted)
        mainWindow->applySelfTriggerMask(QString::number(dialog.mask));
}

// ---- Record length and pre-trigger ----------------------------------------------------------------

void controlPanel::showRecordLength()
{
    // In µs: decimation 2, a 4 ns sample period and 1000 samples show 2 × 4e-9 × 1e6 × 1000 = 8.
    const double samples = double(wholeCount(mainWindow->shownRecordLength));
    if (xUnit == kSampleUnit)
        ui->dBox_reclen->setValue(samples);
    else
        ui->dBox_reclen->setValue(mainWindow->activeDecimation * mainWindow->activeSamplePeriod * 1e6 * samples);
}

void controlPanel::showPreTrigger(int decimation)
{
    // In samples the count is divided by decimation and truncated (1001 by 2 shows 500); in µs
    // only the sample period counts.
    const quint64 samples = wholeCount(mainWindow->shownPreTrigger);
    if (xUnit == kSampleUnit)
        ui->dBox_pretrg->setValue(double(samples / quint64(decimation)));
    else
        ui->dBox_pretrg->setValue(double(samples) * mainWindow->activeSamplePeriod * 1e6);
}

void controlPanel::ReclenChanged(double value)
{
    if (updating)
        return;
    // The box is shown again from the main window's stored length, so the value the board took
    // replaces the one typed.
    mainWindow->applyRecordLength(value);
    updating = true;
    showRecordLength();
    updating = false;
    clearRecordLengthMark();
    // A first-generation board keeps its pre-trigger in time only when it is written again; a
    // pre-trigger that differs between the boards is left to each of them.
    if (xUnit == kTimeUnit && !preTriggerMixed())
        PretrgChanged(ui->dBox_pretrg->value());
}

void controlPanel::PretrgChanged(double value)
{
    if (updating)
        return;
    // For a first-generation board in samples the value is scaled by its decimation: 100 shown
    // with decimation 4 sends 400.
    int decimation = 1;
    VEXADevice* active = mainWindow->activeDevice;
    if (xUnit == kSampleUnit && active && active->deviceKind == kFirstGeneration) {
        try {
            decimation = mainWindow->boardDecimation(active);
        } catch (const VEXANodraException& error) {
            // A failing decimation query is logged and nothing is applied.
            mainWindow->logMessage(error.fullText, false);
            return;
        }
    }
    mainWindow->PreTrgChanged(value * decimation);
    updating = true;
    showPreTrigger(decimation);
    updating = false;
    clearPreTriggerMark();
}

void controlPanel::showRangeUnit(QDoubleSpinBox* box, const QString& quantity)
{
    // The label is picked by the box: the record-length box has its own label, any other box gets
    // the pre-trigger one.
    QLabel* label = box == ui->dBox_reclen ? ui->label_reclen : ui->label_pretrg;
    // Unit values other than these two leave the decimals and the label unchanged.
    if (xUnit == kTimeUnit) {
        box->setDecimals(3);
        label->setText(quantity + QStringLiteral(" [") + kMicro + QStringLiteral("s]"));
    } else if (xUnit == kSampleUnit) {
        box->setDecimals(0);
        label->setText(quantity + QStringLiteral(" [samples]"));
    }
}

void controlPanel::setRange(QDoubleSpinBox* box, double maximum, double minimum, double step, double value)
{
    // A mark lowers the minimum by one: it is taken back before the board's range is set.
    clearMark(box);
    // Qt moves the other bound when a new bound crosses it, so the final range is minimum to
    // maximum when minimum ≤ maximum.
    updating = true;
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setSingleStep(step);
    box->setValue(value);
    updating = false;
}

void controlPanel::setRecordLengthRange(double maximum, double minimum, double step, double value)
{
    // Changing the decimals can round the value and emit valueChanged; updating stays set until
    // setRange clears it.
    updating = true;
    showRangeUnit(ui->dBox_reclen, QStringLiteral("Record Length"));
    setRange(ui->dBox_reclen, maximum, minimum, step, value);
}

void controlPanel::setPreTriggerRange(double maximum, double minimum, double step, double value)
{
    updating = true;
    showRangeUnit(ui->dBox_pretrg, QStringLiteral("Pre Trigger"));
    setRange(ui->dBox_pretrg, maximum, minimum, step, value);
}

// ---- Units ------------------------------------------------------------------------------------------

void controlPanel::XUnitChanged(int unit)
{
    // The stored unit is what the show functions, PretrgChanged and the cursor read-out consult.
    xUnit = unit;
    mainWindow->setXUnit(unit);
}

void controlPanel::YUnitChanged(int unit)
{
    // Handlers reached during the main window's unit change return early.
    updating = true;
    yUnit = unit;
    mainWindow->setYUnit(unit);
    updating = false;
}

void controlPanel::enableUnitSelectors(int plotType)
{
    // Plot types outside 0 to 2 change nothing; only type 0 enables both unit selectors.
    if (plotType < 0 || plotType > 2)
        return;
    ui->cBox_x_unit->setEnabled(plotType == 0);
    ui->cBox_y_unit->setEnabled(plotType == 0);
}

// ---- Mixed values over "ALL" ------------------------------------------------------------------------

void controlPanel::markMixed(QDoubleSpinBox* box)
{
    // A box is marked once; a marked box is left as it is.
    if (!isMarked(box))
        MixedValueMark::mark(box, false);
}

void controlPanel::clearMark(QDoubleSpinBox* box)
{
    if (isMarked(box))
        MixedValueMark::clear(box, false);
}

void controlPanel::markMixed(QComboBox* selector)
{
    MixedValueMark::mark(selector, false);
}

void controlPanel::clearMark(QComboBox* selector)
{
    if (isMarked(selector))
        MixedValueMark::clear(selector, false);
}

void controlPanel::markRecordLengthMixed()
{
    markMixed(ui->dBox_reclen);
}

void controlPanel::markPreTriggerMixed()
{
    markMixed(ui->dBox_pretrg);
}

void controlPanel::markTriggerModeMixed()
{
    markMixed(ui->cBox_trigger_mode);
}

void controlPanel::markTriggerSourceMixed()
{
    markMixed(ui->cBox_trigger_source);
}

void controlPanel::clearRecordLengthMark()
{
    clearMark(ui->dBox_reclen);
}

void controlPanel::clearPreTriggerMark()
{
    clearMark(ui->dBox_pretrg);
}

void controlPanel::clearTriggerModeMark()
{
    clearMark(ui->cBox_trigger_mode);
}

void controlPanel::clearTriggerSourceMark()
{
    clearMark(ui->cBox_trigger_source);
}

// ---- Trace and cursors ------------------------------------------------------------------------------

void controlPanel::setTraceColor(const QColor& color, const QString& text)
{
    // The selector holds this one entry: the colour swatch, its text, and the colour as data.
    QPixmap swatch(32, 32);
    swatch.fill(color);
    ui->cBox_C_trace->clear();
    ui->cBox_C_trace->addItem(QIcon(swatch), text, color);
}

void controlPanel::cursors_checked(bool checked)
{
    // The main window is told first; unchecking also empties the six read-outs.
    mainWindow->New_Cursors(checked);
    if (checked)
        return;
    for (QLineEdit* readOut : {ui->lineEdit_x1, ui->lineEdit_y1, ui->lineEdit_x2, ui->lineEdit_y2, ui->lineEdit_Dx,
                               ui->lineEdit_Dy})
        readOut->clear();
}

// Whole numbers in samples or ADC counts, two decimals in µs or mV.
QString controlPanel::readOut(double value, int unit) const
{
    // Unit 1 rounds to whole numbers (12.5 gives 13); any other unit gives two decimals (3.14159
    // gives 3.14).
    if (unit == 1)
        return QString::number(std::llround(value));
    return QString::number(value, 'f', 2);
}

void controlPanel::showCursorValues(double x1, double y1, double x2, double y2)
{
    ui->lineEdit_x1->setText(readOut(x1, xUnit));
    ui->lineEdit_x2->setText(readOut(x2, xUnit));
    // Differences are absolute and in the same unit as their axis.
    ui->lineEdit_Dx->setText(readOut(std::abs(x1 - x2), xUnit));
    ui->lineEdit_y1->setText(readOut(y1, yUnit));
    ui->lineEdit_y2->setText(readOut(y2, yUnit));
    ui->lineEdit_Dy->setText(readOut(std::abs(y1 - y2), yUnit));
}
