// The first-generation "COMMON" tab: construction, the board families by model name, the
// parameter table, the value store, units in ns, and the refreshes of the controls outside the
// table (trigger source, TRGOUT, pre-trigger, clock, enable, baseline, threshold).
#include "CommonConfigPanel1.h"
#include "ui_CommonConfigPanel1.h"

#include "app/Ostrel2.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXANodraException.h"
#include "panels/VEXAPushButton.h"

#include <QCoreApplication>
#include <QSignalBlocker>

namespace {
// Channel n goes to row n / 16 of the four button rows. Channel 37, for example, lands in lay_2.
constexpr int kButtonsPerRow = 16;
// Start value for the smallest-group search in readBoardFamilies. If it is still this value after
// the search, no board had groups larger than one channel.
constexpr int kNoGroupSize = 100;
// First-generation name of the decimation parameter. It differs from the second-generation
// "/par/DecimationFactor".
const QString kDecimationPath = QStringLiteral("/par/Decimation_Factor");
} // namespace

CommonConfigPanel1::CommonConfigPanel1(QWidget* parent, QVector<VEXADevice*> boards)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CommonConfigPanel1>())
{
    ui->setupUi(this);
    // Unlike the second-generation panel, this one sets mainWindow, the handles, the units and the
    // log tag itself.
    mainWindow = mainWindowOf(parent);
    devices = boards;
    boardCount = devices.size();
    for (VEXADevice* device : qAsConst(devices))
        boardHandles << device->handle;
    xUnit = mainWindow->xUnit;
    // The units are copied once, at construction. updateUnitLabels, displayFactor and
    // preTriggerNsPerUnit all use these copies.
    yUnit = mainWindow->yUnit.load();
    logTag = QStringLiteral("COMMON1");
    multiButton = ui->pbMulti;

    createChannelButtons();
    ui->cBox_gain->hide();
    ui->label_17->hide();
    ui->label->hide();
    ui->cBox_decim->hide();
    // The feature vectors are filled before readBoardFamilies indexes them. Group sizes default to
    // 1, which is what a board keeps when it is not a VEXAKel1Device.
    boardHasInputRange.fill(0, boardCount);
    boardHasDecimation.fill(0, boardCount);
    boardHasGroups.fill(0, boardCount);
    boardGroupSizes.fill(1, boardCount);
    readBoardFamilies();

    // Channel 0 starts as the only selected channel, so the first refreshChannelWidgets shows
    // channel 0.
    channelButtons[0]->setChecked(true);
    currentChannel = 0;
    busy = false;
    multiSelection = false;
    ui->pB_trg_mask->setEnabled(false);
    ui->pB_trgout_mask->setEnabled(false);

    connectWidgets();
    buildParamTables();
    buildWidgetMaps();
    fillDependencyPaths();
    loadParamRanges();
    updateUnitLabels();

    // Pending events (the setup dialog's wait message) get their turn while the tab fills.
    QCoreApplication::processEvents();
    refreshBoardWidgets();
    QCoreApplication::processEvents();
    refreshChannelWidgets();
    QCoreApplication::processEvents();
    refreshGroupWidgets();
    QCoreApplication::processEvents();
    refreshTriggerSource();
    refreshTrgOut();
    refreshPreTrigger();
    refreshClockSource();
}

CommonConfigPanel1::~CommonConfigPanel1() = default;

void CommonConfigPanel1::createChannelButtons()
{
    QBoxLayout* rows[] = {ui->lay_0, ui->lay_1, ui->lay_2, ui->lay_3};
    for (int n = 0; n < kChannels; ++n) {
        auto* button = new VEXAPushButton(this, n);
        button->setMaximumWidth(43);
        button->setText(QStringLiteral("CH %1").arg(n));
        button->setCheckable(true);
        // Each button captures itself, so channelClicked knows which channel was pressed without
        // using sender().
        connect(button, &QPushButton::clicked, this, [this, button] { channelClicked(button); });
        rows[n / kButtonsPerRow]->addWidget(button);
        channelButtons.append(button);
    }
}

void CommonConfigPanel1::readBoardFamilies()
{
    for (int b = 0; b < boardCount; ++b) {
        channelCounts.append(devices[b]->channelCount);
        QString model;
        try {
            // If the read throws, model stays empty and flagModel takes its last branch, which
            // hides the input-range controls.
            model = devices[b]->GetModelName();
        } catch (const VEXANodraException& error) {
            logFailure(error.fullText);
        }
        flagModel(b, model);
    }
    int smallest = kNoGroupSize;
    // Only sizes above 1 count. For example, board sizes {1, 8, 4} give 4, and all-1 sizes leave
    // 100, which becomes 1. A size of 100 or more is never chosen.
    for (int size : qAsConst(boardGroupSizes)) {
        if (size > 1 && size < smallest)
            smallest = size;
    }
    smallestGroupSize = smallest == kNoGroupSize ? 1 : smallest;
}

// The input-range controls stay visible only when no board of an unknown family follows the first
// 310 or 305 board.
void CommonConfigPanel1::flagModel(int board, const QString& model)
{
    if (model.contains(QLatin1String("310")) || model.contains(QLatin1String("305"))) {
        if (!hasInputRange) {
            ui->cBox_gain->show();
            ui->label_17->show();
            hasInputRange = true;
        }
        boardHasInputRange[board] = 1;
    } else if (model.contains(QLatin1String("320"))) {
        if (!hasGroups) {
            hasGroups = true;
            ui->label->show();
            ui->cBox_decim->show();
            ui->cBox_decim->setEnabled(true);
        }
        boardHasDecimation[board] = 1;
        boardHasGroups[board] = 1;
        // The group size is read only when the board is a VEXAKel1Device. Any other 320 board
        // keeps the default of 1.
        if (auto* device = dynamic_cast<VEXAKel1Device*>(devices[board]))
            boardGroupSizes[board] = device->channelsPerGroup;
    } else {
        ui->cBox_gain->hide();
        ui->label_17->hide();
    }
}

void CommonConfigPanel1::connectWidgets()
{
    connect(ui->pbAll, SIGNAL(clicked()), this, SLOT(selectAll()));
    connect(ui->pbMulti, SIGNAL(clicked()), this, SLOT(MultiClicked()));
    connect(ui->dBox_reclen, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
    // The pre-trigger box goes to its own slot, not to doubleChanged, because its value is not a
    // table row.
    connect(ui->dBox_pretrg, SIGNAL(valueChanged(double)), this, SLOT(PreTrgChanged(double)));
    for (QComboBox* combo : {ui->cBox_decim, ui->cBox_polarity, ui->cBox_gain, ui->cBox_StartMode, ui->cBox_TRGOUT})
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    for (QCheckBox* box : {ui->cBox_trg_ext_trgout, ui->cBox_trg_sw_trgout})
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_trg_mode, SIGNAL(currentTextChanged(QString)), this, SLOT(TriggerModeChanged(QString)));
    connect(ui->pB_trg_mask, SIGNAL(clicked()), this, SLOT(SetMask()));
    connect(ui->cBox_trgout1, SIGNAL(currentTextChanged(QString)), this, SLOT(TrgoutChanged(QString)));
    connect(ui->pB_trgout_mask, SIGNAL(clicked()), this, SLOT(SetTrgoutMask()));
    // Enable, threshold, baseline, trigger-source list and clock source are left out of the
    // parameter table and have their own slots.
    connect(ui->cBox_enable, SIGNAL(currentIndexChanged(int)), this, SLOT(EnableChanged(int)));
    connect(ui->dBox_thr, SIGNAL(valueChanged(double)), this, SLOT(ThrChanged(double)));
    connect(ui->dSBox_bsl_level, SIGNAL(valueChanged(double)), this, SLOT(DCOChanged(double)));
    connect(ui->lWidget_Trg_Src, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(TrgSourceChanged(QListWidgetItem*)));
    connect(ui->cBox_clk_source, SIGNAL(currentIndexChanged(int)), this, SLOT(ClockSourceChanged(int)));
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(currentTabChanged(int)));
}

void CommonConfigPanel1::buildParamTables()
{
    struct Row
    {
        const char* path;
        QWidget* widget;
    };
    // boardPaths and boardWidgets are built in parallel, as in the second-generation panel. The
    // decimation row survives only when a 320 board is present.
    const Row boardRows[] = {
        {"/par/RecLen", ui->dBox_reclen},
        {"/par/Self_Trigger_Edge", ui->cBox_polarity},
        {"/par/StartMode", ui->cBox_StartMode},
        {"/par/Trg_Ext_Out_Propagate", ui->cBox_trg_ext_trgout},
        {"/par/Trg_Sw_Out_Propagate", ui->cBox_trg_sw_trgout},
        {"/par/Out_Selection", ui->cBox_TRGOUT},
        {"/par/Decimation_Factor", ui->cBox_decim},
    };
    boardPaths.clear();
    boardWidgets.clear();
    for (const Row& row : boardRows) {
        const QString path = QLatin1String(row.path);
        if (path == kDecimationPath && !hasGroups)
            continue;
        boardPaths << path;
        boardWidgets << row.widget;
        row.widget->setToolTip(path);
        row.widget->setStyleSheet(QStringLiteral("color: black"));
    }
    // The only per-channel table row is the input range. There are no group rows, so groupSizes
    // and currentGroup stay empty.
    channelPaths = QStringList{QStringLiteral("/ch/%1/par/Ch_InDyn")};
    channelWidgets = {ui->cBox_gain};
    ui->cBox_gain->setToolTip(QStringLiteral("/ch/N/par/Ch_InDyn"));
    ui->cBox_gain->setStyleSheet(QStringLiteral("color: black"));
    // cBox_enable is not in the table but is styled here, because markMixedChannelValues marks and
    // clears it.
    ui->cBox_enable->setStyleSheet(QStringLiteral("color: black"));
    groupPaths.clear();
    groupWidgets.clear();
    groupSizes.clear();
    currentGroup.clear();
}

void CommonConfigPanel1::fillDependencyPaths()
{
    dependencyPaths.clear();
    for (const QString& path : qAsConst(boardPaths))
        dependencyPaths << (hasGroups && path == QLatin1String("/par/RecLen") ? kDecimationPath : QString());
}

void CommonConfigPanel1::updateUnitLabels()
{
    // QChar 0x03BC is the Greek mu, so the label reads "[µs]".
    const QString timeUnit = xUnit == 1 ? QStringLiteral("[samples]") : QStringLiteral("[") + QChar(0x03BC)
                                                                              + QStringLiteral("s]");
    ui->label_reclen_unit->setText(timeUnit);
    ui->label_pretrig_unit->setText(timeUnit);
    if (xUnit == 0)
        timeWidgets << ui->dBox_reclen;
    // The threshold is always labelled in samples, whatever yUnit holds.
    ui->label_thr_unit->setText(QStringLiteral("[samples]"));
}

// ---- Value store and rules -------------------------------------------------------------------------

ParameterMap& CommonConfigPanel1::globalMap()
{
    return mainWindow->common1Global;
}

ParameterMap& CommonConfigPanel1::channelMap(int channel)
{
    return mainWindow->common1Channels[channel];
}

ParameterMap& CommonConfigPanel1::groupMap(int group)
{
    return mainWindow->common1Groups[group];
}

bool CommonConfigPanel1::skipsBoard(int board, const QString& path) const
{
    // This is the same case-insensitive substring test as the second-generation panel, with
    // "group" in place of "vga" and the input-range flag in place of channel gain.
    return (path.contains(QLatin1String("group"), Qt::CaseInsensitive) && boardHasGroups[board] == 0)
           || (path.contains(QLatin1String("chgain"), Qt::CaseInsensitive) && boardHasInputRange[board] == 0)
           || (path.contains(QLatin1String("decimation"), Qt::CaseInsensitive) && boardHasDecimation[board] == 0);
}

bool CommonConfigPanel1::boardLacksDependency(int board, const QString& path) const
{
    // Narrower than skipsBoard: only the decimation dependency is checked.
    return path.contains(QLatin1String("decimation"), Qt::CaseInsensitive) && boardHasDecimation[board] == 0;
}

// The boards take ns: the record-length box shows µs, or every number box shows samples.
double CommonConfigPanel1::displayFactor(QWidget* widget) const
{
    if (!qobject_cast<QDoubleSpinBox*>(widget))
        return 1.0;
    // Example: a record length of 5000 ns is shown as 5000 × 1e-3 = 5 µs. Other number boxes are
    // shown unscaled.
    if (xUnit == 0)
        return timeWidgets.contains(widget) ? 1e-3 : 1.0;
    const double periodNs = mainWindow->activeSamplePeriod * 1e9;
    // Samples: with a 4e-9 s period, periodNs is 4, so the factor is 0.25 and 1000 ns shows as
    // 250. A period of 0 or less leaves values unscaled.
    return periodNs > 0.0 ? 1.0 / periodNs : 1.0;
}

double CommonConfigPanel1::readParamAsDouble(int board, const QString& path)
{
    if (boardLacksDependency(board, path))
        return 1.0;
    // Apart from the dependency check, path plays no part: the board's decimation factor is
    // returned. Values of 0 or below become 1. refreshPreTrigger catches a VEXANodraException
    // around this call.
    const int factor = devices[board]->GetDecimation();
    return factor > 0 ? double(factor) : 1.0;
}

QString CommonConfigPanel1::maskHex(const QString& decimal)
{
    // Example: "255" becomes "ff". Text that does not parse as decimal gives 0, which becomes "0".
    return QString::number(decimal.toULongLong(nullptr, 10), 16);
}

double CommonConfigPanel1::preTriggerNsPerUnit() const
{
    // Converts a unit of the pre-trigger box into ns: 1000 ns per µs, or the sample period in ns,
    // with 1 when the period is not positive.
    if (xUnit == 0)
        return 1000.0;
    const double periodNs = mainWindow->activeSamplePeriod * 1e9;
    return periodNs > 0.0 ? periodNs : 1.0;
}

// ---- Refreshes -------------------------------------------------------------------------------------

void CommonConfigPanel1::refreshChannelWidgets()
{
    // The base class refreshes the table rows first. The three controls outside the table are then
    // filled from the current channel's map.
    CommonConfigBase::refreshChannelWidgets();
    const BusyScope scope(busy);
    const int n = qBound(0, currentChannel, kChannels - 1);
    const auto value = [this, n](const char* pattern) {
        return channelMap(n).value(QString::fromLatin1(pattern).arg(n));
    };
    {
        // The blockers stop setValue and setCurrentIndex from reaching ThrChanged, EnableChanged
        // and DCOChanged, the slots that connectWidgets ties to these controls.
        const QSignalBlocker blocker(ui->dBox_thr);
        ui->dBox_thr->setValue(value("/ch/%1/par/Ch_Threshold").toDouble());
    }
    {
        const QSignalBlocker blocker(ui->cBox_enable);
        // Index 0 means enabled. Any value other than "TRUE" in any case, including a missing one,
        // selects index 1.
        const bool on = value("/ch/%1/par/Ch_Enabled").compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        ui->cBox_enable->setCurrentIndex(on ? 0 : 1);
    }
    {
        const QSignalBlocker blocker(ui->dSBox_bsl_level);
        ui->dSBox_bsl_level->setValue(value("/ch/%1/par/Ch_DCOffset").toDouble());
    }
}

// The pre-trigger as the boards hold it: the record length times the decimation, less the
// post-trigger.
void CommonConfigPanel1::refreshPreTrigger()
{
    const BusyScope scope(busy);
    QDoubleSpinBox* box = ui->dBox_pretrg;
    // Three decimals for µs and whole numbers for samples.
    box->setDecimals(xUnit == 0 ? 3 : 0);
    box->setRange(0.0, 1000000.0);
    box->setSingleStep(1.0);
    double decimation = 1.0;
    try {
        // The decimation comes from board 0 only. If that read throws, the factor stays at 1.
        decimation = readParamAsDouble(0, kDecimationPath);
    } catch (const VEXANodraException& error) {
        logFailure(error.fullText);
    }
    const double recordNs = globalMap().value(QStringLiteral("/par/RecLen")).toDouble();
    const double postNs = globalMap().value(QStringLiteral("/par/PostTrg")).toDouble();
    // Example: RecLen 1000, decimation 2 and PostTrg 1500 give 500 ns. That shows as 0.5 µs, or as
    // 125 samples with a 4 ns period.
    box->setValue((recordNs * decimation - postNs) / preTriggerNsPerUnit());
}

void CommonConfigPanel1::refreshTrgOut()
{
    const BusyScope scope(busy);
    const QString value = globalMap().value(QStringLiteral("/par/Out_Selection"));
    static const char* const words[][2] = {
        {"TRIGGER", "TRIGGER"}, {"SYNCIN", "SIN"}, {"RUN", "RUN"}, {"SAMPLE_CLK", "REFCLK"}};
    // The first word found in value decides, e.g. "SYNCIN" selects "SIN" and "SAMPLE_CLK" selects
    // "REFCLK".
    for (const auto& word : words) {
        if (!value.contains(QLatin1String(word[0]), Qt::CaseInsensitive))
            continue;
        ui->cBox_trgout1->setCurrentText(QLatin1String(word[1]));
        // The combo's text is checked after setCurrentText, which leaves the text unchanged when
        // the combo has no such item. The mask is enabled and filled only when "TRIGGER" actually
        // ended up selected.
        if (ui->cBox_trgout1->currentText() == QLatin1String("TRIGGER")) {
            ui->pB_trgout_mask->setEnabled(true);
            ui->lineEdit_trgout_mask->setText(maskHex(mainWindow->getCommon1TrgOutMask()));
        }
        return;
    }
    markMixedValue(ui->cBox_trgout1, true);
}

void CommonConfigPanel1::refreshTriggerSource()
{
    const BusyScope scope(busy);
    const QString source = mainWindow->getCommon1TriggerSource();
    // Checked in order ITL, TrgIn, Sw, so "ITL|SwCmd" selects SELF_TRIGGER. Only that branch
    // enables the mask button and the polarity combo, and fills the mask as hex.
    if (source.contains(QLatin1String("ITL"), Qt::CaseInsensitive)) {
        ui->cBox_trg_mode->setCurrentText(QStringLiteral("SELF_TRIGGER"));
        ui->pB_trg_mask->setEnabled(true);
        ui->cBox_polarity->setEnabled(true);
        ui->lineEdit_trig_mask->setText(maskHex(mainWindow->getCommon1SelfTriggerMask()));
    } else if (source.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive)) {
        ui->cBox_trg_mode->setCurrentText(QStringLiteral("EXTERNAL_TRGIN"));
    } else if (source.contains(QLatin1String("Sw"), Qt::CaseInsensitive)) {
        ui->cBox_trg_mode->setCurrentText(QStringLiteral("SW_TRIGGER_ONLY"));
    } else {
        markMixedValue(ui->cBox_trg_mode, true);
    }

    QListWidget* list = ui->lWidget_Trg_Src;
    // The list is rebuilt on each refresh. An item is checked when its exact name is one of the
    // '|'-separated tokens, so "SwCmd|TrgIn" checks SwCmd and TrgIn.
    list->clear();
    const QStringList checked = source.split(QLatin1Char('|'));
    for (const char* name : {"SwCmd", "ITL", "TrgIn"}) {
        auto* item = new QListWidgetItem(QLatin1String(name), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setTextAlignment(Qt::AlignCenter);
        item->setCheckState(checked.contains(QLatin1String(name)) ? Qt::Checked : Qt::Unchecked);
    }
    list->setMaximumWidth(list->sizeHintForColumn(0) + 5 * list->frameWidth());
}

void CommonConfigPanel1::refreshClockSource()
{
    const BusyScope scope(busy);
    // A case-sensitive comparison with "TRUE". Any other value, including a missing one, shows
    // "Internal".
    const bool external = globalMap().value(QStringLiteral("/par/DT_Ext_Clock")) == QLatin1String("TRUE");
    ui->cBox_clk_source->setCurrentText(external ? QStringLiteral("External") : QStringLiteral("Internal"));
}

// ---- Marks -----------------------------------------------------------------------------------------

void CommonConfigPanel1::markMixedChannelValues()
{
    CommonConfigBase::markMixedChannelValues();
    // The enable mark is cleared first and then set again only if a difference is found.
    clearMixedMark(ui->cBox_enable, false);
    const int current = qBound(0, currentChannel, kChannels - 1);
    const auto enabled = [this](int n) {
        return channelMap(n).value(QStringLiteral("/ch/%1/par/Ch_Enabled").arg(n));
    };
    const QString cur = enabled(current);
    for (int b = 0; b < boardCount; ++b) {
        // k is bounded by each board's channel count and by kChannels. The first checked channel,
        // other than the current one, whose enable state differs from the current channel's marks
        // the combo and ends the scan. For example, channel 0 "TRUE" with a checked channel 3
        // "FALSE" is marked.
        for (int k = 0; k < channelCounts[b] && k < kChannels; ++k) {
            if (channelButtons[k]->isChecked() && k != current
                && enabled(k).compare(cur, Qt::CaseInsensitive) != 0) {
                markMixedValue(ui->cBox_enable, false);
                return;
            }
        }
    }
}

// ---- Slots of the framework ------------------------------------------------------------------------

void CommonConfigPanel1::channelClicked(VEXAPushButton* pb)
{
    handleChannelClick(pb);
}

void CommonConfigPanel1::selectAll()
{
    handleSelectAll();
}

void CommonConfigPanel1::MultiClicked()
{
    handleMultiClick();
}

void CommonConfigPanel1::intChanged(int)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel1::boolChanged(bool)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel1::itemCheckedChanged(QListWidgetItem*)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel1::TextChanged(QString)
{
    handleWidgetChange(sender());
}

// A new record length moves the post-trigger so that the pre-trigger keeps its length.
void CommonConfigPanel1::doubleChanged(double)
{
    // Values set during a refresh, while busy is set, are not handled.
    if (busy)
        return;
    handleWidgetChange(sender());
    // Only a record-length change resends the pre-trigger, using the box's current value, after
    // the new record length has been handled.
    if (sender() == ui->dBox_reclen)
        PreTrgChanged(ui->dBox_pretrg->value());
}

void CommonConfigPanel1::currentTabChanged(int tab)
{
    if (busy)
        return;
    // The main tab re-reads its four controls outside the table. The advanced tab re-reads the
    // board table.
    if (ui->tabWidget->widget(tab) == ui->tab_main) {
        refreshTriggerSource();
        refreshTrgOut();
        refreshPreTrigger();
        refreshClockSource();
    } else if (ui->tabWidget->widget(tab) == ui->tab_advanced) {
        refreshBoardWidgets();
    }
}
