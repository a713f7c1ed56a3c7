// Fixture of the second-generation board tests: a simulated board of its own for each test (a
// fresh address defined with registry settings such as "Family=G325;Channels=16;Vgas=4"), opened,
// built into a VEXAKel2Device, with its call record and its faults at hand.
#pragma once

#include "SimBoardFixture.h"

#include "device/VEXAKel2Device.h"

#include <QString>

#include <memory>

class Kel2Sim : public DefinedSimBoard
{
public:
    // Defines and opens the board; build() then makes the device on its handle.
    explicit Kel2Sim(const QString& settings)
        : DefinedSimBoard(QStringLiteral("kel2://kel2-device-test-%1").arg(++boardsMade()), settings)
    {
    }

    // A connected device closes the handle itself; otherwise the handle goes before the device.
    ~Kel2Sim()
    {
        if (device && device->connected) {
            try {
                device->Disconnect();
                forgetHandle();
                return;
            } catch (const VEXANodraException&) {
            }
        }
        closeHandle();
    }

    QString name() const { return QStringLiteral("board-under-test"); }

    // Builds the device on the open handle (throws what the constructor throws).
    VEXAKel2Device& build()
    {
        device = std::make_unique<VEXAKel2Device>(name(), QStringLiteral("ETHERNET"), url, handle(), false);
        return *device;
    }

    std::unique_ptr<VEXAKel2Device> device;

private:
    static int& boardsMade()
    {
        static int count = 0;
        return count;
    }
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
