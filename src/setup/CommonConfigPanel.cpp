// The second-generation "COMMON" tab: construction, the parameter table, the board features by
// model, the VGA group size, the value store and the refreshes of the mode selectors.
#include "CommonConfigPanel.h"
#include "ui_CommonConfigPanel.h"

#include "app/Ostrel2.h"
#include "device/NodraCall.h"
#include "panels/VEXAPushButton.h"

#include <QListWidget>

namespace {
// Upper bound for the child handles that readVgaGroupSize asks for under "/vga/"; a board that
// reports more VGA entries than this is not used to size the groups.
constexpr int kMaxVgaChildren = 1024;
const QString kDecimationPath = QStringLiteral("/par/DecimationFactor");
} // namespace

// The order of the calls below matters. The feature vectors are zero-filled before
// readBoardFeatures indexes them by board. readBoardFeatures sets the has* flags and channelCounts
// that buildParamTables reads. fillDependencyPaths walks the boardPaths that buildParamTables has
// just built.
CommonConfigPanel::CommonConfigPanel(QWidget* parent, QVector<quint64> handles)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CommonConfigPanel>())
{
    ui->setupUi(this);
    // Comes before readBoardFeatures and readVgaGroupSize, whose error paths log through
    // mainWindow.
    attachToMainWindow(parent, QStringLiteral("COMMON"));
    boardHandles = handles;
    boardCount = handles.size();
    multiButton = ui->pbMulti;

    createChannelButtons(this, {ui->lay_0, ui->lay_1, ui->lay_2, ui->lay_3});
    // The gain and decimation controls start hidden, and flagModel shows them again for the first
    // board whose model needs them.
    ui->dBox_gain->hide();
    ui->label_17->hide();
    ui->cBox_decim->hide();
    ui->label->hide();
    boardHasVga.fill(0, boardCount);
    boardHasChannelGain.fill(0, boardCount);
    boardHasDecimation.fill(0, boardCount);
    readBoardFeatures();

    ui->pB_trg_mask->setEnabled(false);
    ui->pB_trgout_mask->setEnabled(false);

    connectWidgets();
    buildParamTables();
    buildWidgetMaps();
    fillDependencyPaths();

    updateUnitLabels();
    loadParamRanges();
    refreshBoardWidgets();
    refreshChannelWidgets();
    refreshGroupWidgets();
    refreshTriggerModeCombo();
    refreshTrgoutCombos();
    refreshVetoCombo();
    refreshGpioCombo();
}

CommonConfigPanel::~CommonConfigPanel() = default;

void CommonConfigPanel::readBoardFeatures()
{
    // channelCounts gets one entry per board, even when the model read fails, so channelCounts[b]
    // stays aligned with boardHandles[b]. A failed "/par/NumCh" read stores 0.
    for (int b = 0; b < boardCount; ++b) {
        QString count;
        channelCounts.append(NodraCall::getValue(boardHandles[b], QStringLiteral("/par/NumCh"), count) == NODRA_OK
                                 ? count.toLongLong()
                                 : 0);
        QString model;
        if (NodraCall::getValue(boardHandles[b], QStringLiteral("/par/ModelName"), model) != NODRA_OK) {
            mainWindow->logMessage(QStringLiteral("Error getting device model ") + NodraCall::lastErrorText(), false);
            // A board whose model cannot be read keeps every feature flag at 0, so skipsBoard
            // leaves it out of VGA, channel-gain and decimation writes.
            continue;
        }
        flagModel(b, model);
    }
}

// The per-board vectors record which boards take each kind of write. The has* members say whether
// any board does, and they decide which rows buildParamTables keeps. The checks run in order, so a
// name containing "G325" never reaches the later branches.
void CommonConfigPanel::flagModel(int board, const QString& model)
{
    if (model.contains(QLatin1String("G325"))) {
        boardHasVga[board] = 1;
        boardHasDecimation[board] = 1;
        if (!hasVga) {
            // dBox_gain serves both the VGA gain (G325) and the channel gain (G310/G331), so
            // either family shows it.
            ui->dBox_gain->show();
            ui->label_17->show();
        }
        if (!hasDecimation) {
            ui->cBox_decim->show();
            ui->label->show();
        }
        hasVga = hasDecimation = true;
    } else if (model.contains(QLatin1String("G310")) || model.contains(QLatin1String("G331"))) {
        boardHasChannelGain[board] = 1;
        if (!hasChannelGain) {
            ui->dBox_gain->show();
            ui->label_17->show();
        }
        hasChannelGain = true;
    } else if (model.contains(QLatin1String("G320"))) {
        boardHasDecimation[board] = 1;
        if (!hasDecimation) {
            ui->cBox_decim->show();
            ui->label->show();
        }
        hasDecimation = true;
    }
}

void CommonConfigPanel::connectWidgets()
{
    connect(ui->pbAll, SIGNAL(clicked()), this, SLOT(selectAll()));
    connect(ui->pbMulti, SIGNAL(clicked()), this, SLOT(MultiClicked()));
    // The four source lists, the six number boxes and the eight combos share generic slots, which
    // find the widget through sender(). The mode selectors, mask buttons and clock-delay button
    // get slots of their own.
    for (QListWidget* list : {ui->lWidget_StartSrc, ui->lWidget_TReset_Src, ui->lWidget_Trg_Src, ui->lWidget_VETOSrc})
        connect(list, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(itemCheckedChanged(QListWidgetItem*)));
    for (QDoubleSpinBox* box : {ui->dBox_reclen, ui->dBox_pretrg, ui->dSBox_bsl_level, ui->dBox_thr, ui->dBox_gain,
                                ui->dBox_VETO_width})
        connect(box, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
    for (QComboBox* combo : {ui->cBox_decim, ui->cBox_enable, ui->cBox_polarity, ui->cBox_TRGOUT, ui->cBox_GPIO,
                             ui->cBox_VETOPol, ui->cBox_clk_source, ui->cBox_DACout})
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->sBox_v_clk_delay, SIGNAL(valueChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->gBox_clock_out, SIGNAL(clicked(bool)), this, SLOT(boolChanged(bool)));
    connect(ui->lineEdit_trig_mask, SIGNAL(textChanged(QString)), this, SLOT(TextChanged(QString)));
    connect(ui->lineEdit_trgout_mask, SIGNAL(textChanged(QString)), this, SLOT(TextChanged(QString)));
    connect(ui->cBox_trg_mode, SIGNAL(currentTextChanged(QString)), this, SLOT(TriggerModeChanged(QString)));
    connect(ui->cBox_trgout1, SIGNAL(currentTextChanged(QString)), this, SLOT(TrgoutChanged(QString)));
    connect(ui->cBox_veto1, SIGNAL(currentTextChanged(QString)), this, SLOT(VetoChanged(QString)));
    connect(ui->cBox_gpio1, SIGNAL(currentTextChanged(QString)), this, SLOT(GpioChanged(QString)));
    connect(ui->pB_trg_mask, SIGNAL(clicked()), this, SLOT(SetMask()));
    connect(ui->pB_trgout_mask, SIGNAL(clicked()), this, SLOT(SetTrgoutMask()));
    connect(ui->pushButton_permanent_clock, SIGNAL(clicked()), this, SLOT(SetPermanentClockDelay()));
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(currentTabChanged(int)));
}

void CommonConfigPanel::buildParamTables()
{
    struct Row
    {
        const char* path;
        QWidget* widget;
    };
    // Each row ties a board path to the widget that shows it. The kept rows stay parallel, so
    // boardPaths[i] belongs to boardWidgets[i].
    const Row boardRows[] = {
        {"/par/RecordLengthS", ui->dBox_reclen},
        {"/par/StartSource", ui->lWidget_StartSrc},
        {"/par/AcqTriggerSource", ui->lWidget_Trg_Src},
        {"/par/TstampResetSource", ui->lWidget_TReset_Src},
        {"/par/PreTriggerS", ui->dBox_pretrg},
        {"/par/TrgOutMode", ui->cBox_TRGOUT},
        {"/par/GPIOMode", ui->cBox_GPIO},
        {"/par/VetoSource", ui->lWidget_VETOSrc},
        {"/par/VetoWidth", ui->dBox_VETO_width},
        {"/par/VetoPolarity", ui->cBox_VETOPol},
        {"/par/ITLAMask", ui->lineEdit_trig_mask},
        {"/par/ITLBMask", ui->lineEdit_trgout_mask},
        {"/par/DecimationFactor", ui->cBox_decim},
        {"/par/ClockSource", ui->cBox_clk_source},
        {"/par/EnClockOutFP", ui->gBox_clock_out},
        {"/par/VolatileClockOutDelay", ui->sBox_v_clk_delay},
        {"/par/DACoutMode", ui->cBox_DACout},
    };
    boardPaths.clear();
    boardWidgets.clear();
    for (const Row& row : boardRows) {
        const QString path = QLatin1String(row.path);
        // Without any decimating board, the decimation row is dropped, so its widget is never
        // written or refreshed.
        if (path == kDecimationPath && !hasDecimation)
            continue;
        boardPaths << path;
        boardWidgets << row.widget;
        row.widget->setToolTip(path);
    }

    const Row channelRows[] = {
        {"/ch/%1/par/ChEnable", ui->cBox_enable},
        {"/ch/%1/par/SelfTriggerEdge", ui->cBox_polarity},
        {"/ch/%1/par/DCOffset", ui->dSBox_bsl_level},
        {"/ch/%1/par/TriggerThr", ui->dBox_thr},
        {"/ch/%1/par/ChGain", ui->dBox_gain},
    };
    channelPaths.clear();
    channelWidgets.clear();
    for (const Row& row : channelRows) {
        const QString path = QLatin1String(row.path);
        if (row.widget == ui->dBox_gain && !hasChannelGain)
            continue;
        channelPaths << path;
        channelWidgets << row.widget;
        // The tooltip shows the channel pattern with N in place of the index, e.g.
        // "/ch/N/par/ChGain".
        row.widget->setToolTip(QString(path).replace(QLatin1String("%1"), QLatin1String("N")));
    }

    groupPaths.clear();
    groupWidgets.clear();
    groupSizes.clear();
    // With VGA boards, dBox_gain is also listed as a group widget. On a mix of G325 and G310/G331
    // boards, the same box then appears both here and in channelWidgets.
    if (hasVga) {
        groupPaths << QStringLiteral("/vga/%1/par/VgaGain");
        groupWidgets << ui->dBox_gain;
        ui->dBox_gain->setToolTip(QStringLiteral("/vga/N/par/VgaGain"));
        readVgaGroupSize();
    }
    for (QWidget* widget : qAsConst(groupWidgets))
        widget->setStyleSheet(QStringLiteral("color: black"));
    // One selected group index per group path, starting at group 0.
    currentGroup = QVector<int>(groupPaths.size(), 0);
}

// Channels per VGA group, from the first VGA board that lists its groups. Without one the VGA
// row cannot address a group: its box is disabled (unless channel gains use it too).
void CommonConfigPanel::readVgaGroupSize()
{
    for (int b = 0; b < boardCount; ++b) {
        if (boardHasVga[b] == 0)
            continue;
        QVector<quint64> children;
        const int count = NodraCall::listChildren(boardHandles[b], QStringLiteral("/vga/"), children, kMaxVgaChildren);
        // Example: a board with 64 channels listing 8 VGA children gives groups of 64 / 8 = 8
        // channels. A board that lists 100 children for 64 channels gives 0 and is rejected. Only
        // the first acceptable board sets groupSizes.
        if (count >= 1 && count <= kMaxVgaChildren && channelCounts[b] / count > 0) {
            groupSizes << int(channelCounts[b] / count);
            return;
        }
        // Logged for each VGA board that fails. The search then goes on to the next VGA board.
        mainWindow->logMessage(QStringLiteral("Error getting VgaGain"), false);
    }
    mainWindow->logMessage(QStringLiteral("No board gives the size of its VGA groups: VGA gains cannot be set here"),
                           false);
    if (!hasChannelGain)
        ui->dBox_gain->setEnabled(false);
}

void CommonConfigPanel::fillDependencyPaths()
{
    dependencyPaths.clear();
    // The result is parallel to boardPaths, with an empty string where a path has no dependency.
    // The record length always depends on the decimation path, and the pre-trigger depends on it
    // only when some board decimates.
    for (const QString& path : qAsConst(boardPaths)) {
        const bool divided = path == QLatin1String("/par/RecordLengthS")
                             || (path == QLatin1String("/par/PreTriggerS") && hasDecimation);
        dependencyPaths << (divided ? kDecimationPath : QString());
    }
}

void CommonConfigPanel::updateUnitLabels()
{
    const QString timeUnit = timeUnitText();
    for (QLabel* label : {ui->label_reclen_unit, ui->label_pretrig_unit, ui->label_veto_width_unit})
        label->setText(timeUnit);
    // Only with xUnit 0 are the three time boxes listed in timeWidgets.
    if (xUnit == 0)
        timeWidgets << ui->dBox_reclen << ui->dBox_pretrg << ui->dBox_VETO_width;
    // yUnit 1 shows the threshold in samples. Any other value lists the threshold box in
    // voltageWidgets and labels it in mV.
    if (yUnit == 1) {
        ui->label_thr_unit->setText(QStringLiteral("[samples]"));
    } else {
        voltageWidgets << ui->dBox_thr;
        ui->label_thr_unit->setText(QStringLiteral("[mV]"));
    }
}

// ---- Value store and rules -------------------------------------------------------------------------

ParameterMap& CommonConfigPanel::globalMap()
{
    // The values live in the main window's maps, not in this dialog, so they are still there after
    // the tab is closed and reopened.
    return mainWindow->commonGlobal;
}

ParameterMap& CommonConfigPanel::channelMap(int channel)
{
    return mainWindow->commonChannels[channel];
}

ParameterMap& CommonConfigPanel::groupMap(int group)
{
    return mainWindow->commonVga[group];
}

bool CommonConfigPanel::skipsBoard(int board, const QString& path) const
{
    // The match is a case-insensitive substring test on the path. For example,
    // "/vga/3/par/VgaGain" is skipped on a board with boardHasVga 0, "/ch/2/par/ChGain" on a board
    // without channel gain, and "/par/DecimationFactor" on a board without decimation.
    return (path.contains(QLatin1String("vga"), Qt::CaseInsensitive) && boardHasVga[board] == 0)
           || (path.contains(QLatin1String("chgain"), Qt::CaseInsensitive) && boardHasChannelGain[board] == 0)
           || (path.contains(QLatin1String("decimation"), Qt::CaseInsensitive) && boardHasDecimation[board] == 0);
}

// ---- Slots of the framework ------------------------------------------------------------------------

void CommonConfigPanel::selectAll()
{
    handleSelectAll();
}

void CommonConfigPanel::MultiClicked()
{
    handleMultiClick();
}

void CommonConfigPanel::intChanged(int)
{
    // Each generic slot hands the emitting widget to the shared handler, which finds its row by
    // the widget.
    handleWidgetChange(sender());
}

void CommonConfigPanel::boolChanged(bool)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel::doubleChanged(double)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel::itemCheckedChanged(QListWidgetItem*)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel::TextChanged(QString)
{
    handleWidgetChange(sender());
}

void CommonConfigPanel::currentTabChanged(int tab)
{
    // A tab change that arrives while busy is set does not refresh anything.
    if (busy)
        return;
    // The main tab re-reads the four mode selectors from the cached global map. The advanced tab
    // re-reads the board table.
    if (ui->tabWidget->widget(tab) == ui->tab_main) {
        refreshTriggerModeCombo();
        refreshTrgoutCombos();
        refreshVetoCombo();
        refreshGpioCombo();
    } else if (ui->tabWidget->widget(tab) == ui->tab_advanced) {
        refreshBoardWidgets();
    }
}

// ---- Mode selectors --------------------------------------------------------------------------------

int CommonConfigPanel::selectModeItem(const QString& value, const QVector<ModeWord>& words,
                                      const QVector<QComboBox*>& combos)
{
    const BusyScope scope(busy);
    // Words are tried in list order, not in the order they appear in value. With the trigger words
    // and value "SwTrg|ITLA", "ITLA" (index 0) wins and "SELF_TRIGGER" is selected.
    for (int i = 0; i < words.size(); ++i) {
        if (!value.contains(QLatin1String(words[i].word), Qt::CaseInsensitive))
            continue;
        for (QComboBox* combo : combos) {
            const int item = combo->findText(QLatin1String(words[i].item), Qt::MatchExactly);
            // A combo that lacks the item keeps its current index, but the word's index is still
            // returned.
            if (item >= 0)
                combo->setCurrentIndex(item);
        }
        return i;
    }
    // Reached only when no word matches, for example when the boards hold different values and the
    // map keeps no common one.
    for (QComboBox* combo : combos)
        markMixedValue(combo, true);
    return -1;
}

void CommonConfigPanel::refreshTriggerModeCombo()
{
    static const QVector<ModeWord> words = {{"ITLA", "SELF_TRIGGER"},
                                            {"TrgIn", "EXTERNAL_TRGIN"},
                                            {"GPIO", "EXTERNAL_GPIO"},
                                            {"TestPulse", "INTERNAL_PULSER"},
                                            {"SwTrg", "SW_TRIGGER_ONLY"}};
    // Index 0 is the ITLA word, so only a self-trigger source enables the mask button. This
    // refresh never disables it.
    if (selectModeItem(globalMap().value(QStringLiteral("/par/AcqTriggerSource")), words, {ui->cBox_trg_mode}) == 0)
        ui->pB_trg_mask->setEnabled(true);
}

void CommonConfigPanel::refreshTrgoutCombos()
{
    static const QVector<ModeWord> words = {{"ITLB", "SELF TRIGGER"}, {"Disabled", "DISABLED"}, {"TrgIn", "TRGIN"},
                                            {"SIN", "SIN"},           {"GPIO", "GPIO"},         {"Run", "RUN"},
                                            {"RefClk", "REFCLK"}};
    // cBox_trgout1 and cBox_TRGOUT show the same parameter and are set together. Index 0 (ITLB)
    // enables the TRGOUT mask button.
    if (selectModeItem(globalMap().value(QStringLiteral("/par/TrgOutMode")), words, {ui->cBox_trgout1, ui->cBox_TRGOUT})
        == 0)
        ui->pB_trgout_mask->setEnabled(true);
}

void CommonConfigPanel::refreshVetoCombo()
{
    static const QVector<ModeWord> words = {
        {"Disabled", "DISABLED"}, {"SIN", "SIN"}, {"GPIO", "GPIO"}, {"LVDS", "LVDS"}};
    // The return value is not needed, since VETO has no mask button to enable.
    selectModeItem(globalMap().value(QStringLiteral("/par/VetoSource")), words, {ui->cBox_veto1});
}

void CommonConfigPanel::refreshGpioCombo()
{
    static const QVector<ModeWord> words = {{"Disabled", "DISABLED"}, {"SIN", "SIN"},   {"GPIO", "GPIO"},
                                            {"ITLA", "SELF TRIGGER"}, {"TrgIn", "TRGIN"}, {"Run", "RUN"},
                                            {"Busy", "BUSY"}};
    selectModeItem(globalMap().value(QStringLiteral("/par/GPIOMode")), words, {ui->cBox_gpio1});
}
