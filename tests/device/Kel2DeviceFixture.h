// Fixture of the second-generation board tests: a simulated board of its own for each test (a
// fresh address defined with registry settings such as "Family=G325;Channels=16;Vgas=4"), opened,
// built into a VEXAKel2Device, with its call record and its faults at hand.
#pragma once

#include "device/VEXAKel2Device.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class Kel2Sim
{
public:
    // Defines and opens the board; build() then makes the device on its handle.
    explicit Kel2Sim(const QString& settings)
        : url(QStringLiteral("kel2://kel2-device-test-%1").arg(++boardsMade()))
        , address(url.toLocal8Bit())
    {
        defined = nodraSimDefineBoard(address.constData(), local(settings).constData()) == NODRA_OK;
        opened = defined && nodraOpen(address.constData(), &boardHandle) == NODRA_OK;
    }

    ~Kel2Sim()
    {
        if (device && device->connected) {
            try {
                device->Disconnect();
                return;
            } catch (const VEXANodraException&) {
            }
        }
        if (boardHandle != 0)
            nodraClose(boardHandle);
    }

    Kel2Sim(const Kel2Sim&) = delete;
    Kel2Sim& operator=(const Kel2Sim&) = delete;

    bool isOpen() const { return opened; }
    quint64 handle() const { return boardHandle; }
    QString name() const { return QStringLiteral("board-under-test"); }

    // Builds the device on the open handle (throws what the constructor throws).
    VEXAKel2Device& build()
    {
        device = std::make_unique<VEXAKel2Device>(name(), QStringLiteral("ETHERNET"), url, boardHandle, false);
        return *device;
    }

    QString get(const QString& path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(boardHandle, local(path).constData(), value) != NODRA_OK)
            return QStringLiteral("<unreadable>");
        return QString::fromLocal8Bit(value);
    }

    bool set(const QString& path, const QString& value) const
    {
        return nodraSetValue(boardHandle, local(path).constData(), local(value).constData()) == NODRA_OK;
    }

    bool command(const QString& path) const { return nodraSendCommand(boardHandle, local(path).constData()) == NODRA_OK; }

    // Makes reads, writes or commands (NODRA_SIM_READ, _WRITE, _COMMAND) of the node fail with code.
    bool fail(const QString& path, int operations, VEXA_Nodra_ErrorCode code) const
    {
        return nodraSimFailPath(address.constData(), local(path).constData(), operations, code) == NODRA_OK;
    }

    bool setErrorFlags(quint32 flags) const { return nodraSimSetErrorFlags(address.constData(), flags) == NODRA_OK; }

    // Writes and commands the board received, one "SET path value" or "CMD path" per entry.
    QStringList calls() const
    {
        char probe[1] = {};
        const int length = nodraSimCallRecord(address.constData(), probe, 1);
        if (length <= 0)
            return QStringList();
        QByteArray text(length + 1, '\0');
        nodraSimCallRecord(address.constData(), text.data(), text.size());
        return QString::fromLocal8Bit(text.constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void clearCalls() const { nodraSimClearCallRecord(address.constData()); }

    const QString url;
    std::unique_ptr<VEXAKel2Device> device;

private:
    static QByteArray local(const QString& text) { return text.toLocal8Bit(); }
    static int& boardsMade()
    {
        static int count = 0;
        return count;
    }

    const QByteArray address;
    bool defined = false;
    bool opened = false;
    uint64_t boardHandle = 0;
};

// The common parameter maps a new second-generation board receives: the global map, 64 channel
// maps and 32 amplifier maps (amplifiers 0 to 3 set).
struct Kel2DefaultMaps
{
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;

    Kel2DefaultMaps()
        : channels(64)
        , groups(32)
    {
        global = {
            {QStringLiteral("/par/RecordLengthS"), QStringLiteral("1000")},
            {QStringLiteral("/par/StartSource"), QStringLiteral("SWCmd")},
            {QStringLiteral("/par/AcqTriggerSource"), QStringLiteral("SWTrg")},
            {QStringLiteral("/par/TstampResetSource"), QStringLiteral("Start")},
            {QStringLiteral("/par/PreTriggerS"), QStringLiteral("125")},
            {QStringLiteral("/par/TrgOutMode"), QStringLiteral("Disabled")},
            {QStringLiteral("/par/GPIOMode"), QStringLiteral("Disabled")},
            {QStringLiteral("/par/VetoSource"), QStringLiteral("Disabled")},
            {QStringLiteral("/par/VetoWidth"), QStringLiteral("0")},
            {QStringLiteral("/par/VetoPolarity"), QStringLiteral("ActiveHigh")},
            {QStringLiteral("/par/IOLevel"), QStringLiteral("NIM")},
            {QStringLiteral("/par/ITLAMask"), QStringLiteral("0")},
            {QStringLiteral("/par/ITLBMask"), QStringLiteral("0")},
            {QStringLiteral("/par/EnClockOutFP"), QStringLiteral("True")},
            {QStringLiteral("/par/RunDelay"), QStringLiteral("0")},
            {QStringLiteral("/par/DecimationFactor"), QStringLiteral("1")},
            {QStringLiteral("/par/EnAutoDisarmAcq"), QStringLiteral("True")},
        };
        for (int n = 0; n < channels.size(); ++n) {
            const auto key = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
            channels[n] = {
                {key("/ch/%1/par/ChEnable"), QStringLiteral("True")},
                {key("/ch/%1/par/SelfTriggerEdge"), QStringLiteral("RISE")},
                {key("/ch/%1/par/DCOffset"), QStringLiteral("50")},
                {key("/ch/%1/par/TriggerThrMode"), QStringLiteral("Relative")},
                {key("/ch/%1/par/TriggerThr"), QStringLiteral("3277")},
                {key("/ch/%1/par/ChGain"), QStringLiteral("0")},
            };
        }
        for (int n = 0; n < 4; ++n)
            groups[n] = {{QStringLiteral("/vga/%1/par/VgaGain").arg(n), QStringLiteral("0")}};
    }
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
