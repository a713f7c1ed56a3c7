// Fixture of the first-generation board tests: a simulated board of its own for each test (a fresh
// link defined with registry settings such as "Family=XX320"), opened, built into a
// VEXAKel1Device, with its call record and its faults at hand; and the built-in-style parameter
// maps a new first-generation board receives.
#pragma once

#include "SimBoardFixture.h"

#include "device/VEXAKel1Device.h"

#include <QString>

#include <memory>

class Kel1Sim : public DefinedSimBoard
{
public:
    // Defines and opens the board; build() then makes the device on its handle. Faults that must
    // be in place before the board is opened are set with the settings (e.g. "ErrorFlags=2").
    explicit Kel1Sim(const QString& settings)
        : DefinedSimBoard(QStringLiteral("kel1://kel1host/usb?link_num=%1").arg(1000 + ++boardsMade()), settings)
    {
    }

    static QString name() { return QStringLiteral("kel1-under-test"); }

    // Builds the device on the open handle (throws what the constructor throws).
    VEXAKel1Device& build()
    {
        device = std::make_unique<VEXAKel1Device>(name(), QStringLiteral("USB1"), url, handle(), false);
        return *device;
    }

    // Goes before the handle is closed.
    std::unique_ptr<VEXAKel1Device> device;

private:
    static int& boardsMade()
    {
        static int count = 0;
        return count;
    }
};

// The common parameter maps a new first-generation board receives, as the program's built-in
// defaults hold them: the global map, 64 channel maps and 32 group maps.
struct Kel1DefaultMaps
{
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;

    Kel1DefaultMaps()
        : channels(64)
        , groups(32)
    {
        global = {
            {QStringLiteral("/par/RecLen"), QStringLiteral("8000")},
            {QStringLiteral("/par/StartMode"), QStringLiteral("Start_Mode_Sw")},
            {QStringLiteral("/par/Trg_Sw_Enable"), QStringLiteral("True")},
            {QStringLiteral("/par/Trg_Ext_Enable"), QStringLiteral("False")},
            {QStringLiteral("/par/PostTrg"), QStringLiteral("7000")},
            {QStringLiteral("/par/IOLevel"), QStringLiteral("FPIOType_NIM")},
            {QStringLiteral("/par/Start_Delay"), QStringLiteral("0")},
            {QStringLiteral("/par/Self_Trigger_Edge"), QStringLiteral("RISE")},
            {QStringLiteral("/par/Trg_Sw_Out_Propagate"), QStringLiteral("False")},
            {QStringLiteral("/par/Trg_Ext_Out_Propagate"), QStringLiteral("False")},
            {QStringLiteral("/par/Out_Selection"), QStringLiteral("OUT_PROPAGATION_TRIGGER")},
            {QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_1")},
            {QStringLiteral("/TRIGGER_MODE"), QStringLiteral("0")},
        };
        for (int n = 0; n < channels.size(); ++n) {
            const auto key = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
            channels[n] = {
                {key("/ch/%1/par/Ch_Trg_Global_Gen"), QStringLiteral("False")},
                {key("/ch/%1/par/Ch_Enabled"), QStringLiteral("True")},
                {key("/ch/%1/par/Ch_DCOffset"), QStringLiteral("50")},
                {key("/ch/%1/par/Ch_Threshold"), QStringLiteral("1000")},
            };
        }
        for (int n = 0; n < groups.size(); ++n) {
            const auto key = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
            groups[n] = {
                {key("/group/%1/par/Gr_Trg_Global_Gen"), QStringLiteral("False")},
                {key("/group/%1/par/Gr_Enabled"), QStringLiteral("True")},
                {key("/group/%1/par/Gr_DCOffset"), QStringLiteral("50")},
                {key("/group/%1/par/Gr_Threshold"), QStringLiteral("3277")},
            };
        }
    }
};
