// The second-generation board's runs: read format, start and stop, acquisition status, reboot,
// and the preparation of the board for its place in a multi-board start mode.
#include "VEXAKel2Device.h"

#include "NodraCall.h"

#include <QHash>

const char* const VEXAKel2Device::kReadFormat =
    "[ { \"name\" : \"TIMESTAMP\", \"type\" : \"U64\" },"
    " { \"name\" : \"TRIGGER_ID\", \"type\" : \"U32\" },"
    " { \"name\" : \"WAVEFORM\", \"type\" : \"U16\", \"dim\" : 2 },"
    " { \"name\" : \"WAVEFORM_SIZE\", \"type\" : \"U32\", \"dim\" : 1 },"
    " { \"name\" : \"EVENT_SIZE\", \"type\" : \"U32\" },"
    " { \"name\" : \"FLAGS\", \"type\" : \"U16\" } ]";

namespace {
enum class StartChain { Asynchronous, SyncClockIn, SinGpio, SinTrgOut, FirstTrigger };

// The start modes this generation knows; the software ("SW_") and hardware ("HW_") variants of a
// chain prepare the boards alike, except that a hardware start has no master.
const QHash<QString, StartChain>& startChains()
{
    static const QHash<QString, StartChain> chains{
        {QStringLiteral("SW_ASYNC"), StartChain::Asynchronous},
        {QStringLiteral("SW_CHAIN_SYNC-CLKIN"), StartChain::SyncClockIn},
        {QStringLiteral("HW_CHAIN_SYNC-CLKIN"), StartChain::SyncClockIn},
        {QStringLiteral("SW_CHAIN_SIN-GPIO"), StartChain::SinGpio},
        {QStringLiteral("HW_CHAIN_SIN-GPIO"), StartChain::SinGpio},
        {QStringLiteral("SW_CHAIN_SIN-TRGOUT"), StartChain::SinTrgOut},
        {QStringLiteral("HW_CHAIN_SIN-TRGOUT"), StartChain::SinTrgOut},
        {QStringLiteral("SW_CHAIN_1ST_TRIGGER"), StartChain::FirstTrigger},
        {QStringLiteral("HW_CHAIN_1ST_TRIGGER"), StartChain::FirstTrigger},
    };
    return chains;
}

const QString kSoftwareStart = QStringLiteral("SWcmd");
const QString kRun = QStringLiteral("Run");
const QString kLevelStart = QStringLiteral("SINLevel");
} // namespace

// ---- Read format ----------------------------------------------------------------------------------

void VEXAKel2Device::SetDataFormat(const QString& format)
{
    if (offline)
        return;
    if (format == QLatin1String("RAW")) {
        SelectRawEndpoint();
        return;
    }
    const QString error = QStringLiteral("Error setting data format for ");
    WriteText(QStringLiteral("/endpoint/par/activeendpoint"), QStringLiteral("scope"), error);
    const VEXA_Nodra_ErrorCode result = NodraCall::setReadFormat(scopeEndpoint, QString::fromLatin1(kReadFormat));
    if (result != NODRA_OK)
        ThrowError(error, result);
}

// ---- Start, stop, status ------------------------------------------------------------------------

bool VEXAKel2Device::StartSourceIsSwCmd()
{
    return GetStartSource().contains(QLatin1String("SwCmd"), Qt::CaseInsensitive);
}

void VEXAKel2Device::StartAcquisition()
{
    if (offline)
        return;
    ArmAcquisition();
    if (StartSourceIsSwCmd())
        Command(QStringLiteral("/cmd/SwStartAcquisition"), QStringLiteral("Error starting acquisition for "));
}

// Attempted in the error state too: a board with a lasting flag must still be stoppable.
void VEXAKel2Device::StopAcquisition()
{
    if (offline)
        return;
    StopKeepingData();
    ClearData();
    ClearData();
}

void VEXAKel2Device::StopKeepingData()
{
    if (offline)
        return;
    if (StartSourceIsSwCmd())
        Command(QStringLiteral("/cmd/SwStopAcquisition"), QStringLiteral("Error stopping acquisition for "));
    DisarmKeepingData();
}

QString VEXAKel2Device::GetAcquisitionStatus()
{
    if (offline)
        return OfflineStatus();
    const int status = Read(QStringLiteral("/par/AcquisitionStatus"),
                            QStringLiteral("Error getting AcquisitionStatus param value for "))
                           .trimmed()
                           .toInt();
    if (status & 0x10)
        return QStringLiteral("Busy");
    if (status & 0x2)
        return QStringLiteral("Running");
    if (status & 0x1)
        return QStringLiteral("Armed");
    return QStringLiteral("Ready");
}

void VEXAKel2Device::Reboot()
{
    Command(QStringLiteral("/cmd/Reboot"), QStringLiteral("Error in reboot for "));
}

// ---- Multi-board start modes ----------------------------------------------------------------------

// Only the start source, delay and chain outputs are set here; run control sends the start itself.
// The master is the board at chain index 0 of a software-started chain; every other board of a
// chain follows. Any failing step is reported with code -1; the steps already done stay done.
void VEXAKel2Device::SetStartMode(const QString& mode, quint32 delay)
{
    const auto found = startChains().constFind(mode);
    if (found == startChains().constEnd())
        return;
    const StartChain chain = found.value();
    const bool master = chainIndex == 0 && mode.startsWith(QLatin1String("SW_"));

    try {
        switch (chain) {
        case StartChain::Asynchronous:
            SetStartSource(kSoftwareStart);
            SetStartDelay(delay);
            break;
        case StartChain::SyncClockIn:
            SetStartDelay(delay);
            SetStartSource(master ? kSoftwareStart : QStringLiteral("EncodedClkIn"));
            SetSyncOutMode(master ? kRun : QStringLiteral("SyncIn"));
            break;
        case StartChain::SinGpio:
            SetStartDelay(delay);
            SetStartSource(master ? kSoftwareStart : kLevelStart);
            SetGPIOMode(master ? kRun : QStringLiteral("SIN"));
            break;
        case StartChain::SinTrgOut:
            SetStartDelay(delay);
            SetStartSource(master ? kSoftwareStart : kLevelStart);
            SetTrgOutMode(kRun);
            break;
        case StartChain::FirstTrigger:
            SetStartDelay(delay);
            SetStartSource(QStringLiteral("FirstTrigger"));
            SetTrgOutMode(master ? kRun : QStringLiteral("TrgIn"));
            break;
        }
    } catch (const VEXANodraException&) {
        // Built at once, so the library's detail is still that of the failing step.
        ThrowError(QStringLiteral("Error setting StartSource of "), -1);
    }
}
