// First-generation board: start settings and multi-board start modes, start, stop and status of
// an acquisition, the read-data format of the scope endpoint, the raw-word tests, and the
// operations that only the second generation implements.
#include "VEXAKel1Device.h"

#include "NodraCall.h"

namespace {
const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");
const QString kStartSoftware = QStringLiteral("START_MODE_SW");
const QString kStartLevel = QStringLiteral("START_MODE_S_IN");
const QString kStartFirstTrigger = QStringLiteral("START_MODE_FIRST_TRG");
const QString kOutRun = QStringLiteral("OUT_PROPAGATION_RUN");
const QString kOutTrigger = QStringLiteral("OUT_PROPAGATION_TRIGGER");
} // namespace

// Six fields: timestamp, trigger id, waveforms, their sizes, event size, extra word. The spacing
// between the objects is part of the text the boards have always been given.
const char* const VEXAKel1Device::kReadFormat =
    "[  { \"name\" : \"TIMESTAMP\", \"type\" : \"U64\" }, \t\t\t\t\t\t\t"
    "{ \"name\" : \"TRIGGER_ID\", \"type\" : \"U32\" }, \t\t\t\t\t\t\t"
    "{ \"name\" : \"WAVEFORM\", \"type\" : \"U16\", \"dim\" : 2 }, \t\t\t\t\t\t\t"
    "{ \"name\" : \"WAVEFORM_SIZE\", \"type\" : \"U32\", \"dim\" : 1 },\t\t\t\t\t\t\t\t"
    "{ \"name\" : \"EVENT_SIZE\", \"type\" : \"U32\" },  \t\t\t\t\t\t\t"
    "{ \"name\" : \"EXTRA\", \"type\" : \"U16\" } ]";

// ---- Start settings -------------------------------------------------------------------------------

void VEXAKel1Device::SetStartSource(const QString& source)
{
    if (!offline)
        WriteText(QStringLiteral("/par/StartMode"), source, QStringLiteral("Error setting startmode param value for "));
}

QString VEXAKel1Device::GetStartSource()
{
    if (offline)
        return QString();
    return ReadText(QStringLiteral("/par/StartMode"), QStringLiteral("Error getting start source of "));
}

void VEXAKel1Device::SetStartDelay(quint32 delay)
{
    if (!offline)
        WriteText(QStringLiteral("/par/Start_Delay"), QString::number(delay),
                  QStringLiteral("Error setting start_delay param value for "));
}

QString VEXAKel1Device::GetVetoSource()
{
    return QStringLiteral("DISABLED");
}

// ---- Multi-board start modes ------------------------------------------------------------------------

void VEXAKel1Device::SetStartMode(const QString& mode, quint32 /*delay: not used on this generation*/)
{
    if (offline)
        return;
    try {
        ApplyStartModeSteps(mode);
    } catch (const VEXANodraException&) {
        throw VEXANodraException(QStringLiteral("Error setting StartSource of ") + name, NODRA_GENERIC_ERROR);
    }
}

void VEXAKel1Device::ApplyStartModeSteps(const QString& mode)
{
    const bool master = chainIndex == 0;
    const bool softwareStart = mode.startsWith(QLatin1String("SW_"));
    const QString chain = mode.mid(3);

    if (mode == QLatin1String("SW_ASYNC")) {
        SetStartSource(kStartSoftware);
    } else if (!softwareStart && !mode.startsWith(QLatin1String("HW_"))) {
        return;
    } else if (chain == QLatin1String("CHAIN_SIN-TRGOUT")) {
        SetTrgExtEnable(kTrue);
        SetTrgExtOutPropagate(kFalse);
        SetTrgSwOutPropagate(kFalse);
        SetStartSource(master && softwareStart ? kStartSoftware : kStartLevel);
        SetTrgOutMode(kOutRun);
    } else if (chain == QLatin1String("CHAIN_1ST_TRIGGER")) {
        SetStartSource(kStartFirstTrigger);
        if (master && softwareStart)
            SetTrgOutMode(kOutRun);
        else
            SetTrgExtOutPropagate(kTrue);
    } else if (chain == QLatin1String("CHAIN_TRGIN-TRGOUT")) {
        if (master)
            SetExtTrgInhibit(kTrue);
        SetStartSource(kStartFirstTrigger);
        SetTrgExtEnable(kTrue);
        SetTrgSwEnable(kTrue);
        SetTrgExtOutPropagate(kTrue);
        SetTrgSwOutPropagate(kTrue);
        SetTrgOutMode(kOutTrigger);
    } else if (chain == QLatin1String("CHAIN_ONE2ALL_EXTOR")) {
        SetTrgSwOutPropagate(kTrue);
        SetTrgExtOutPropagate(kFalse);
        SetTrgExtEnable(kTrue);
        SetTrgSwEnable(kFalse);
        SetStartSource(kStartFirstTrigger);
        SetTrgOutMode(kOutTrigger);
    }
}

// ---- Run control ----------------------------------------------------------------------------------

void VEXAKel1Device::StartAcquisition()
{
    if (offline)
        return;
    ClearData();
    ArmAcquisition();
}

void VEXAKel1Device::StopAcquisition()
{
    // Attempted in the error state too, so that a board with a lasting flag can still be stopped.
    if (offline)
        return;
    DisarmAcquisition();
    ClearData();
    ClearData();
}

QString VEXAKel1Device::GetAcquisitionStatus()
{
    if (offline)
        return OfflineStatus();
    const bool running =
        ReadBoolean(QStringLiteral("/par/AcqRunning"), QStringLiteral("Error getting AcqRunning param value for "));
    return running ? QStringLiteral("Running") : QStringLiteral("Ready");
}

// ---- Readout ----------------------------------------------------------------------------------------

void VEXAKel1Device::SetDataFormat(const QString& format)
{
    if (offline)
        return;
    const QString prefix = QStringLiteral("Error setting data format for ");
    RequireWindowParams(prefix);  // the endpoints are read with the rest of the board
    if (format == QLatin1String("RAW")) {
        SelectRawEndpoint();
        return;
    }
    WriteText(QStringLiteral("/endpoint/par/activeendpoint"), QStringLiteral("scope"), prefix);
    const VEXA_Nodra_ErrorCode result = NodraCall::setReadFormat(scopeEndpoint, QLatin1String(kReadFormat));
    if (result != NODRA_OK)
        ThrowError(prefix, result);
}

bool VEXAKel1Device::IsRawEventHeader(quint64 word) const
{
    return ((word >> 36) & 0xF) == 0xA;
}

bool VEXAKel1Device::IsRawEventTrailer(quint64 /*word*/) const
{
    return false;
}

// ---- Operations of the second generation only ---------------------------------------------------------

void VEXAKel1Device::SetSelectWave(const QString& /*wave*/) {}

QString VEXAKel1Device::GetSelectWave()
{
    return QString();
}

void VEXAKel1Device::SetGPIOMode(const QString& /*mode*/) {}

QString VEXAKel1Device::GetGPIOMode()
{
    return QString();
}

QString VEXAKel1Device::GetSFPLinkProtocol()
{
    return QString();
}

void VEXAKel1Device::SetTriggerThrMode(const QString& /*mode*/) {}

void VEXAKel1Device::Reboot() {}

void VEXAKel1Device::SetSyncOutMode(const QString& /*mode*/) {}

void VEXAKel1Device::SetClockOutFP(const QString& /*enable*/) {}
