// Fixture of the first-generation board tests: a simulated board of its own for each test (a fresh
// link defined with registry settings such as "Family=XX320"), opened, built into a
// VEXAKel1Device, with its call record and its faults at hand; and the built-in-style parameter
// maps a new first-generation board receives.
#pragma once

#include "device/VEXAKel1Device.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class Kel1Sim
{
public:
    // Defines and opens the board; build() then makes the device on its handle. Faults that must
    // be in place before the board is opened are set with the settings (e.g. "ErrorFlags=2").
    explicit Kel1Sim(const QString& settings)
        : url(QStringLiteral("kel1://kel1host/usb?link_num=%1").arg(1000 + ++boardsMade()))
        , address(url.toLocal8Bit())
    {
        defined = nodraSimDefineBoard(address.constData(), local(settings).constData()) == NODRA_OK;
        opened = defined && nodraOpen(address.constData(), &boardHandle) == NODRA_OK;
    }

    ~Kel1Sim()
    {
        device.reset();
        if (boardHandle != 0)
            nodraClose(boardHandle);
    }

    Kel1Sim(const Kel1Sim&) = delete;
    Kel1Sim& operator=(const Kel1Sim&) = delete;

    bool isOpen() const { return opened; }
    quint64 handle() const { return boardHandle; }
    static QString name() { return QStringLiteral("kel1-under-test"); }

    // Builds the device on the open handle (throws what the constructor throws).
    VEXAKel1Device& build()
    {
        device = std::make_unique<VEXAKel1Device>(name(), QStringLiteral("USB1"), url, boardHandle, false);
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
    std::unique_ptr<VEXAKel1Device> device;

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

// The call-record lines that begin with prefix.
inline QStringList kel1CallsStartingWith(const QStringList& calls, const QString& prefix)
{
    QStringList found;
    for (const QString& line : calls) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}
