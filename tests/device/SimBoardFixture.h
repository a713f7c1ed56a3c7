// Shared fixtures of the device tests: a simulated board opened by URL for the length of a test;
// DefinedSimBoard, the base of the generation fixtures, which defines a board of its own first; and
// BaseTestDevice, a minimal concrete VEXADevice for exercising the shared base operations.
#pragma once

#include "SimCallRecord.h"

#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Test controls of the simulated library, with QString arguments.
namespace sim {
inline void reset()
{
    nodraSimResetRegistry();
}
inline bool define(const QString& url, const QString& settings)
{
    return nodraSimDefineBoard(url.toLocal8Bit().constData(), settings.toLocal8Bit().constData()) == NODRA_OK;
}
// Makes reads, writes or commands (NODRA_SIM_READ | ...) of a full path fail with code; 0 lifts it.
inline void failPath(const QString& url, const QString& path, int operations, VEXA_Nodra_ErrorCode code)
{
    nodraSimFailPath(url.toLocal8Bit().constData(), path.toLocal8Bit().constData(), operations, code);
}
inline void setErrorFlags(const QString& url, quint32 flags)
{
    nodraSimSetErrorFlags(url.toLocal8Bit().constData(), flags);
}
// The writes and commands the board received, one "SET <path> <value>" or "CMD <path>" per entry.
inline QStringList callRecord(const QString& url)
{
    return simCallRecord(url);
}
inline void clearCallRecord(const QString& url)
{
    nodraSimClearCallRecord(url.toLocal8Bit().constData());
}
inline int openCount(const QString& url)
{
    return nodraSimOpenCount(url.toLocal8Bit().constData());
}
} // namespace sim

// Opens a simulated board ("kel2://sim-g320", "kel1://usb?link_num=0", ...) and closes it again.
class SimBoard
{
public:
    explicit SimBoard(const QString& url)
    {
        openResult = nodraOpen(url.toLocal8Bit().constData(), &boardHandle);
    }
    ~SimBoard()
    {
        if (boardHandle != 0)
            nodraClose(boardHandle);
    }
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    bool isOpen() const { return openResult == NODRA_OK && boardHandle != 0; }
    quint64 handle() const { return boardHandle; }
    VEXA_Nodra_ErrorCode result() const { return openResult; }

    // Hands the handle to an owner that closes it itself (a device's Disconnect).
    quint64 release()
    {
        const quint64 h = boardHandle;
        boardHandle = 0;
        return h;
    }

    QString get(const QString& path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(boardHandle, path.toLocal8Bit().constData(), value) != NODRA_OK)
            return QString();
        return QString::fromLocal8Bit(value);
    }
    bool set(const QString& path, const QString& value) const
    {
        return nodraSetValue(boardHandle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData())
            == NODRA_OK;
    }
    quint64 node(const QString& path) const
    {
        uint64_t found = 0;
        if (nodraNodeHandle(boardHandle, path.toLocal8Bit().constData(), &found) != NODRA_OK)
            return 0;
        return found;
    }

private:
    uint64_t boardHandle = 0;
    VEXA_Nodra_ErrorCode openResult = NODRA_GENERIC_ERROR;
};

// A simulated board of its own for one test: a fresh address defined with registry settings (such
// as "Family=G325;Channels=16" or "ErrorFlags=2"), opened, with its values, call record and faults
// at hand. The generation fixtures derive from it and build their device on the handle.
class DefinedSimBoard
{
public:
    DefinedSimBoard(const DefinedSimBoard&) = delete;
    DefinedSimBoard& operator=(const DefinedSimBoard&) = delete;

    bool isOpen() const { return opened; }
    quint64 handle() const { return boardHandle; }

    QString get(const QString& path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(boardHandle, path.toLocal8Bit().constData(), value) != NODRA_OK)
            return QStringLiteral("<unreadable>");
        return QString::fromLocal8Bit(value);
    }

    bool set(const QString& path, const QString& value) const
    {
        return nodraSetValue(boardHandle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData())
            == NODRA_OK;
    }

    bool command(const QString& path) const
    {
        return nodraSendCommand(boardHandle, path.toLocal8Bit().constData()) == NODRA_OK;
    }

    // Makes reads, writes or commands (NODRA_SIM_READ, _WRITE, _COMMAND) of the node fail with code.
    bool fail(const QString& path, int operations, VEXA_Nodra_ErrorCode code) const
    {
        return nodraSimFailPath(address.constData(), path.toLocal8Bit().constData(), operations, code) == NODRA_OK;
    }

    bool setErrorFlags(quint32 flags) const { return nodraSimSetErrorFlags(address.constData(), flags) == NODRA_OK; }

    // Writes and commands the board received, one "SET path value" or "CMD path" per entry.
    QStringList calls() const { return sim::callRecord(url); }

    void clearCalls() const { sim::clearCallRecord(url); }

    const QString url;

protected:
    DefinedSimBoard(const QString& boardUrl, const QString& settings)
        : url(boardUrl)
        , address(boardUrl.toLocal8Bit())
    {
        const bool defined = sim::define(url, settings);
        opened = defined && nodraOpen(address.constData(), &boardHandle) == NODRA_OK;
    }

    ~DefinedSimBoard() { closeHandle(); }

    void closeHandle()
    {
        if (boardHandle != 0)
            nodraClose(boardHandle);
        boardHandle = 0;
    }

    // The device's Disconnect has closed the handle.
    void forgetHandle() { boardHandle = 0; }

private:
    const QByteArray address;
    bool opened = false;
    uint64_t boardHandle = 0;
};

// The call-record lines that begin with prefix.
inline QStringList callsStartingWith(const QStringList& calls, const QString& prefix)
{
    QStringList found;
    for (const QString& line : calls) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// The writes of a call record before the first one the board refused, as "path value" with the path
// in lower case (the library records a path in its own letter case); a write of mapPath is given
// mapValue, what the map held where the board was given another text.
inline QStringList writesBeforeRefusal(const QStringList& calls, const QString& mapPath, const QString& mapValue)
{
    QStringList writes;
    for (const QString& call : calls) {
        if (call.contains(QLatin1String("[failed")))
            break;
        const QStringList words = call.split(QLatin1Char(' '));
        const bool mapped = words[1].compare(mapPath, Qt::CaseInsensitive) == 0;
        writes << words[1].toLower() + QLatin1Char(' ') + (mapped ? mapValue : words[2]);
    }
    return writes;
}

// What ApplyConfiguration of a board's maps reported written, in the form writesBeforeRefusal
// gives, whether the library refused a write, and the entries the board says it takes from the
// maps, in the same form.
struct ReportedWrites
{
    QStringList writes;
    bool refused = false;
    QStringList taken;
};

inline QStringList pathValueLines(const VEXADevice::PathValues& values)
{
    QStringList lines;
    for (const auto& value : values)
        lines << value.first.toLower() + QLatin1Char(' ') + value.second;
    return lines;
}

// The entries a board takes from maps, as values to apply.
inline VEXADevice::ConfigValues mapValues(const VEXADevice& board, const ParameterMap& global,
                                          const QVector<ParameterMap>& channels = {},
                                          const QVector<ParameterMap>& groups = {})
{
    VEXADevice::ConfigValues values;
    for (const auto& entry : board.MapEntriesTaken(global, channels, groups))
        values.append({entry.first, entry.second, false});
    return values;
}

// Applies the entries the board takes from the maps.
template <typename Maps>
void applyMaps(VEXADevice& board, const Maps& maps)
{
    board.ApplyConfiguration(mapValues(board, maps.global, maps.channels, maps.groups));
}

template <typename Maps>
ReportedWrites applyReportingWrites(VEXADevice& board, const Maps& maps)
{
    VEXADevice::WrittenValues written;
    ReportedWrites reported;
    try {
        board.ApplyConfiguration(mapValues(board, maps.global, maps.channels, maps.groups),
                                 [&](const VEXADevice::ConfigValue& value, const QString&, VEXA_Nodra_ErrorCode result) {
                                     if (result == NODRA_OK)
                                         written.append({value.path, value.value});
                                 });
    } catch (const VEXANodraException&) {
        reported.refused = true;
    }
    reported.writes = pathValueLines(written);
    reported.taken = pathValueLines(board.MapEntriesTaken(maps.global, maps.channels, maps.groups));
    return reported;
}

// Runs an operation that must fail and returns its error.
template <typename Operation>
VEXANodraException failureOf(Operation operation)
{
    try {
        operation();
    } catch (const VEXANodraException& error) {
        return error;
    }
    return VEXANodraException(QStringLiteral("no error"), 12345);
}

// A board with only the shared base behaviour: the generation operations answer from the fields
// (as an offline board would) and make no library call, except the record-length and threshold
// bindings, which bind the paths given at construction.
class BaseTestDevice : public VEXADevice
{
public:
    using VEXADevice::VEXADevice;

    QString recordLengthPath = QStringLiteral("/par/RecordLengthT");
    QString thresholdPath = QStringLiteral("/ch/%1/par/TriggerThr");

    quint32 ReadErrorFlags() override { return 0; }
    PathValues MapEntriesTaken(const ParameterMap&, const QVector<ParameterMap>&,
                               const QVector<ParameterMap>&) const override
    {
        return {};
    }
    void PrepareConfiguration() override {}
    void RefreshAfterConfiguration() override {}
    QString ConfigurationWriteError(const QString& path) const override { return path; }
    void ReadAllDCOffsets() override {}
    double GetDCOffset(int channel) override { return dcOffsets.value(channel); }
    double GetRecordLengthUs() override { return GetRecordLengthNs() / 1000.0; }
    void SetDCOffset(int, double) override {}
    void UpdateADCToVolts(int) override {}
    double GetGain(int channel) override
    {
        ++gainReads;
        return gains.value(channel, 1.0);
    }
    void SetGain(int, double) override {}
    int GetThreshold(int channel) override { return static_cast<int>(thresholds.value(channel)); }
    void SetThreshold(int, int) override {}
    std::unique_ptr<DeviceParameter> ThresholdParam(int channel) override
    {
        return std::make_unique<DeviceParameter>(
            FindNode(thresholdPath.arg(channel), QStringLiteral("Error creating thr param for ")));
    }
    void SetStartSource(const QString&) override {}
    QString GetStartSource() override { return QString(); }
    void SetStartDelay(quint32) override {}
    void SetTrgOutMode(const QString&) override {}
    QString GetTrgOutMode() override { return QString(); }
    QString GetClockSource() override { return QString(); }
    void SetClockSource(const QString&) override {}
    QString GetAcqTriggerSource() override { return triggerSourceText; }
    void SetAcqTriggerSource(const QString& source) override { triggerSourceText = source; }
    int TriggerSourceMask() override { return 0; }
    void SetSelfTriggerMask(const QString&) override {}
    QString GetSelfTriggerMask() override { return QString(); }
    void SetDecimation(quint32 factor) override { decimation = static_cast<int>(factor); }
    int GetDecimation() override { return decimation; }
    void StartAcquisition() override { ArmAcquisition(); }
    void StopAcquisition() override { DisarmAcquisition(); }
    QString GetAcquisitionStatus() override { return OfflineStatus(); }
    void SetDataFormat(const QString&) override {}
    QString GetFwRelease() override { return QString(); }
    QString GetFormFactor() override { return QString(); }
    bool IsChannelEnabled(int channel) override
    {
        return channel >= 0 && channel < channelCount && channel < 64 && (channelMask >> channel) & 1u;
    }
    QString ErrorFlagsText(quint32) override { return QString(); }
    void SetTriggerSourceMask(int) override {}
    double GetPreTriggerNs() override { return SamplePeriodNs() * preTriggerSamples; }
    double GetPreTriggerSamples() override { return preTriggerSamples; }
    double GetPreTriggerMinNs() override { return 0; }
    double GetPreTriggerMaxNs() override { return 1e6; }
    double GetPreTriggerIncrementNs() override { return 1; }
    double GetPreTriggerMinSamples() override { return 0; }
    double GetPreTriggerMaxSamples() override { return 1e6; }
    double GetPreTriggerIncrementSamples() override { return 1; }
    void SetSelectWave(const QString&) override {}
    QString GetSelectWave() override { return QString(); }
    void SetGPIOMode(const QString&) override {}
    QString GetGPIOMode() override { return QString(); }
    QString GetSFPLinkProtocol() override { return QString(); }
    void SetTriggerThrMode(const QString&) override {}
    void SetPreTrigger(const QString&) override {}
    QString GetTrgOutMask() override { return QString(); }
    void Reboot() override {}
    void SetSyncOutMode(const QString&) override {}
    QString GetClockOutFP() override { return QString(); }
    void SetClockOutFP(const QString&) override {}
    QString GetVetoSource() override { return QString(); }
    void SetIOLevel(const QString&) override {}
    QString GetIOLevel() override { return QString(); }
    void SetStartMode(const QString&, quint32) override {}
    bool IsRawEventHeader(quint64) const override { return false; }
    bool IsRawEventTrailer(quint64) const override { return false; }
    double GetRecordLengthNs() override { return SamplePeriodNs() * recordLengthSamples; }
    void ReadDeviceInfo() override {}
    DeviceParameter* CreateWindowParams() override
    {
        recordLengthParam = std::make_unique<DeviceParameter>(
            FindNode(recordLengthPath, QStringLiteral("Error creating recordlen param for ")));
        return nullptr;
    }

    int gainReads = 0;
};
