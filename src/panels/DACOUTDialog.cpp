// DACOUTDialog: reading the board's monitor settings at opening and writing each change.
#include "DACOUTDialog.h"

#include "app/PlainText.h"
#include "device/NodraCall.h"
#include "device/WholeSteps.h"
#include "ui_DACOUTDialog.h"

#include <QMessageBox>
#include <QSignalBlocker>

#include <cmath>

namespace {
// The combo box index is used as an Entry directly, both when the opening mode is shown and in
// ModeChanged, so the items of cBoxMode must stay in this order; EntryCount bounds the valid
// indexes.
enum Entry {
    Zero,
    FixedLevel,
    Sine,
    Ramp,
    Square62MHz,
    Square5MHz,
    PositivePulse,
    NegativePulse,
    UserPulse,
    ChannelEcho,
    EntryCount
};

const QString kModeRead = QStringLiteral("/par/DACOutMode");
const QString kLevelRead = QStringLiteral("/par/DACOutStaticLevel");
const QString kMode = QStringLiteral("/par/DACoutMode");
const QString kLevel = QStringLiteral("/par/DACoutStaticLevel");
const QString kChannel = QStringLiteral("/par/DACoutChSelect");
const QString kPeriod = QStringLiteral("/par/TestPulsePeriod");
const QString kWidth = QStringLiteral("/par/TestPulseWidth");
const QString kHigh = QStringLiteral("/par/TestPulseHighLevel");
const QString kLow = QStringLiteral("/par/TestPulseLowLevel");
const QString kStatic = QStringLiteral("Static");
const QString kSquare = QStringLiteral("Square");
// A static code read back as exactly 8192 shows the Zero entry, and the Zero entry writes this
// same code.
constexpr double kZeroStaticCode = 8192;
constexpr quint32 kMostPulseCode = 65535;

// Nearest whole number, halves upward.
double roundedHalfUp(double value)
{
    // floor(x + 0.5) rounds halves toward +infinity: 2.5 gives 3 and -2.5 gives -2, where
    // std::round would give -3.
    return std::floor(value + 0.5);
}

// Times go to the board in whole ns, every digit kept: 1234567, not 1.23457e+06.
QString timeText(double ns)
{
    return WholeSteps::text(ns);
}
} // namespace

DACOUTDialog::DACOUTDialog(QWidget* parent, quint64 boardHandle)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DACOUTDialog>())
    , handle(boardHandle)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("DAC OUT Setup"));
    showBoardSettings();
    // Only now: showing the board's settings must write nothing back.
    connectFields();
}

DACOUTDialog::~DACOUTDialog() = default;

int DACOUTDialog::staticLevelCode(double volts)
{
    // Volts to the fixed-level code: 0.5 V gives floor(2047.5 + 8191 + 0.5) = 10239. The result is
    // not bounded, so a volt value outside the board's range yields a code outside it too.
    return static_cast<int>(roundedHalfUp(volts * 4095 + 8191));
}

double DACOUTDialog::staticLevelVolts(double code)
{
    // Inverse of staticLevelCode, without rounding: code 10239 gives 2048 / 4095, about 0.5001 V.
    return (code - 8191) / 4095;
}

quint32 DACOUTDialog::pulseLevelCode(double volts)
{
    // Volts to a pulse-level code, clamped to 0..65535: 1 V gives 49151 and 0 V gives 32767. -2 V
    // gives -1, which clamps to 0, and 2.5 V gives 73727, which clamps to 65535.
    return static_cast<quint32>(qBound(0.0, roundedHalfUp(volts * 16384 + 32767), double(kMostPulseCode)));
}

double DACOUTDialog::pulseLevelVolts(double code)
{
    // Inverse of pulseLevelCode, without rounding: 49151 gives 1 V and 0 gives about -2 V.
    return (code - 32767) / 16384;
}

// ---- Opening ------------------------------------------------------------------------------------------

void DACOUTDialog::showBoardSettings()
{
    // The level, period and width are read before the mode because entryOfMode needs them to tell
    // entries apart. Each failed read shows its own message, and the dialog goes on with the next
    // read.
    const double staticCode = readNumber(kLevelRead, tr("Error reading current DAC level\n"));
    ui->dBoxLevel->setValue(staticLevelVolts(staticCode));
    const double period = readNumber(kPeriod, tr("Error reading current test pulse period\n"));
    ui->dBox_T->setValue(period);
    const double width = readNumber(kWidth, tr("Error reading current test pulse width\n"));
    ui->dBox_W->setValue(width);
    ui->dBox_HighLev->setValue(pulseLevelVolts(readNumber(kHigh, tr("Error reading current test pulse high level\n"))));
    ui->dBox_LowLev->setValue(pulseLevelVolts(readNumber(kLow, tr("Error reading current test pulse low level\n"))));

    // All three entry fields start disabled; below, only the field that belongs to the entry read
    // is enabled again.
    ui->groupBox_User->setEnabled(false);
    ui->spinBox_Ch->setEnabled(false);
    ui->dBoxLevel->setEnabled(false);

    const QString mode = readText(kModeRead, tr("Error reading current DAC mode\n"));
    const int entry = entryOfMode(mode, staticCode, period, width);
    ui->cBoxMode->setCurrentIndex(entry);
    ui->dBoxLevel->setEnabled(entry == FixedLevel);
    ui->groupBox_User->setEnabled(entry == UserPulse);
    ui->spinBox_Ch->setEnabled(entry == ChannelEcho);
}

int DACOUTDialog::entryOfMode(const QString& mode, double staticCode, double period, double width)
{
    // Each test is a case-insensitive substring match, so the written text "Sin5Mhz" matches
    // "Sin". The tests run in order and the first match wins.
    const auto has = [&mode](const char* word) { return mode.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("Static"))
        return staticCode == kZeroStaticCode ? Zero : FixedLevel;
    if (has("Sin"))
        return Sine;
    if (has("Ramp"))
        return Ramp;
    // All square entries share one mode and differ only in period and width, tested in this order.
    // A user pulse whose period is 16 or 200 therefore opens as Square62MHz or Square5MHz, and one
    // whose width is 999984 or 16 opens as a pulse entry.
    if (has("Square")) {
        if (period == 16)
            return Square62MHz;
        if (period == 200)
            return Square5MHz;
        if (width == 999984)
            return PositivePulse;
        if (width == 16)
            return NegativePulse;
        return UserPulse;
    }
    if (has("ChInput"))
        return ChannelEcho;
    // A mode matching none of the words opens as Zero; nothing is written until the user picks an
    // entry.
    return Zero;
}

QString DACOUTDialog::readText(const QString& path, const QString& failureText)
{
    // Every read starts empty: a failed one shows nothing of an earlier read.
    QString value;
    if (NodraCall::getValue(handle, path, value) != NODRA_OK)
        showError(failureText);
    return value;
}

double DACOUTDialog::readNumber(const QString& path, const QString& failureText)
{
    return readText(path, failureText).toDouble();
}

void DACOUTDialog::connectFields()
{
    // The string-based SIGNAL/SLOT form is checked only at run time: a misspelled signature
    // connects nothing, and Qt only prints a warning.
    connect(ui->pushButton_ok, SIGNAL(clicked()), this, SLOT(OkClicked()));
    connect(ui->cBoxMode, SIGNAL(currentIndexChanged(int)), this, SLOT(ModeChanged(int)));
    connect(ui->dBoxLevel, SIGNAL(valueChanged(double)), this, SLOT(LevelChanged(double)));
    connect(ui->spinBox_Ch, SIGNAL(valueChanged(int)), this, SLOT(ChChanged(int)));
    connect(ui->dBox_HighLev, SIGNAL(valueChanged(double)), this, SLOT(HighLevelChanged(double)));
    connect(ui->dBox_LowLev, SIGNAL(valueChanged(double)), this, SLOT(LowLevelChanged(double)));
    connect(ui->dBox_T, SIGNAL(valueChanged(double)), this, SLOT(TChanged(double)));
    connect(ui->dBox_W, SIGNAL(valueChanged(double)), this, SLOT(WChanged(double)));
}

// ---- Changes ------------------------------------------------------------------------------------------

void DACOUTDialog::OkClicked()
{
    // Every change has already been written by its slot, so OK only closes the dialog with an
    // accepted result.
    accept();
}

QList<DACOUTDialog::Write> DACOUTDialog::writesOfEntry(int entry)
{
    const auto code = [](quint32 value) { return QString::number(value); };
    // Each case lists its writes in the order ModeChanged sends them. The square-wave cases set
    // period, width and both levels before the mode, and the first refused write stops the rest,
    // the mode included.
    switch (entry) {
    case Zero:
        return {{kMode, kStatic}, {kLevel, QStringLiteral("8192")}};
    case FixedLevel:
        return {{kMode, kStatic}, {kLevel, QString::number(staticLevelCode(ui->dBoxLevel->value()))}};
    case Sine:
        return {{kMode, QStringLiteral("Sin5Mhz")}};
    case Ramp:
        return {{kMode, QStringLiteral("Ramp")}};
    case Square62MHz:
        return {{kPeriod, QStringLiteral("16")}, {kWidth, QStringLiteral("8")}, {kLow, QStringLiteral("0")},
                {kHigh, QStringLiteral("65535")}, {kMode, kSquare}};
    case Square5MHz:
        return {{kPeriod, QStringLiteral("200")}, {kWidth, QStringLiteral("100")}, {kLow, QStringLiteral("65535")},
                {kHigh, QStringLiteral("0")}, {kMode, kSquare}};
    case PositivePulse:
        return {{kPeriod, QStringLiteral("1000000")}, {kWidth, QStringLiteral("999984")},
                {kLow, QStringLiteral("65535")}, {kHigh, QStringLiteral("32767")}, {kMode, kSquare}};
    case NegativePulse:
        return {{kPeriod, QStringLiteral("1000000")}, {kWidth, QStringLiteral("16")}, {kLow, QStringLiteral("32767")},
                {kHigh, QStringLiteral("0")}, {kMode, kSquare}};
    case UserPulse:
        // For UserPulse the fields hold what ModeChanged has just set: period 100 and width 20 as
        // whole-ns text, a low code of 32767 for 0 V and a high code of 49151 for 1 V.
        return {{kPeriod, timeText(ui->dBox_T->value())}, {kWidth, timeText(ui->dBox_W->value())},
                {kLow, code(pulseLevelCode(ui->dBox_LowLev->value()))},
                {kHigh, code(pulseLevelCode(ui->dBox_HighLev->value()))}, {kMode, kSquare}};
    case ChannelEcho:
        return {{kMode, QStringLiteral("ChInput")}, {kChannel, QString::number(ui->spinBox_Ch->value())}};
    default:
        return {};
    }
}

void DACOUTDialog::ModeChanged(int mode)
{
    // currentIndexChanged also reports -1 when the combo box is emptied; that index, and any index
    // past the last Entry, writes nothing.
    if (mode < 0 || mode >= EntryCount)
        return;
    if (mode == UserPulse) {
        // A user pulse starts from a known shape: 100 ns period, 20 ns wide, 0 V to 1 V.
        const QSignalBlocker period(ui->dBox_T);
        const QSignalBlocker width(ui->dBox_W);
        const QSignalBlocker low(ui->dBox_LowLev);
        const QSignalBlocker high(ui->dBox_HighLev);
        ui->dBox_T->setValue(100);
        ui->dBox_W->setValue(20);
        ui->dBox_LowLev->setValue(0);
        ui->dBox_HighLev->setValue(1);
    }
    for (const Write& step : writesOfEntry(mode)) {
        // On the first refusal the loop returns before enableFieldsOfEntry. The combo box then
        // shows the new entry, while the enabled fields stay those of the previous one.
        if (!write(step.path, step.value, tr("\n DAC Mode could not be set\n")))
            return;
    }
    enableFieldsOfEntry(mode);
}

void DACOUTDialog::enableFieldsOfEntry(int entry)
{
    ui->dBoxLevel->setEnabled(entry == FixedLevel);
    ui->label_2->setEnabled(entry == FixedLevel);
    ui->groupBox_User->setEnabled(entry == UserPulse);
    ui->spinBox_Ch->setEnabled(entry == ChannelEcho);
    ui->label_7->setEnabled(entry == ChannelEcho);
}

void DACOUTDialog::LevelChanged(double l)
{
    write(kLevel, QString::number(staticLevelCode(l)), tr("\n DAC Level could not be set\n"));
}

void DACOUTDialog::HighLevelChanged(double l)
{
    // pulseLevelCode clamps the level, so a high level of 2.5 V sends 65535.
    write(kHigh, QString::number(pulseLevelCode(l)), tr("\n High Level could not be set\n"));
}

void DACOUTDialog::LowLevelChanged(double l)
{
    write(kLow, QString::number(pulseLevelCode(l)), tr("\n Low Level could not be set\n"));
}

void DACOUTDialog::ChChanged(int ch)
{
    write(kChannel, QString::number(ch), tr("\n Channel could not be set\n"));
}

void DACOUTDialog::TChanged(double T)
{
    // Period and width changes each write only their own path; no mode write follows them.
    write(kPeriod, timeText(T), tr("\n Period could not be set\n"));
}

void DACOUTDialog::WChanged(double w)
{
    write(kWidth, timeText(w), tr("\n Width could not be set\n"));
}

bool DACOUTDialog::write(const QString& path, const QString& value, const QString& what)
{
    // ModeChanged uses the result to stop at the first refusal; the single-field slots ignore it.
    if (NodraCall::setValue(handle, path, value) == NODRA_OK)
        return true;
    showError(NodraCall::lastErrorText() + what);
    return false;
}

void DACOUTDialog::showError(const QString& text)
{
    PlainText::box(QMessageBox::Critical, this, tr("DAC OUT"), text, QMessageBox::Ok);
}
