// Fixture of the first-generation COMMON tab tests: simulated first-generation boards defined
// afresh by their registry settings ("XX320", "XX310;FormFactor=VME", ...), built into
// VEXAKel1Device objects, and a probe that opens the tab's refreshes to the tests.
#pragma once

#include "CommonFixture.h"

#include "device/VEXAKel1Device.h"
#include "setup/CommonConfigPanel1.h"

#include <memory>
#include <vector>

namespace common1test {

class Panel1Probe : public CommonConfigPanel1
{
public:
    using CommonConfigPanel1::CommonConfigPanel1;
    using CommonConfigBase::refreshBoardWidgets;
    using CommonConfigPanel1::refreshPreTrigger;
    using CommonConfigPanel1::refreshClockSource;
    using CommonConfigPanel1::refreshTriggerSource;
};

// Boards "kel1://common1/usb?link_num=<n>", one device object each, in the order given.
class Kel1Boards
{
public:
    explicit Kel1Boards(const QStringList& settings)
    {
        nodraSimResetRegistry();
        for (int n = 0; n < settings.size(); ++n) {
            nodraSimDefineBoard(url(n).constData(), (QStringLiteral("Family=") + settings[n]).toLatin1().constData());
            uint64_t handle = 0;
            nodraOpen(url(n).constData(), &handle);
            handles.push_back(handle);
            owned.push_back(std::make_unique<VEXAKel1Device>(QStringLiteral("board%1").arg(n), QStringLiteral("USB1"),
                                                             QString::fromLatin1(url(n)), handle, false));
            devices << owned.back().get();
        }
    }
    ~Kel1Boards()
    {
        owned.clear();
        for (quint64 handle : handles)
            nodraClose(handle);
    }
    Kel1Boards(const Kel1Boards&) = delete;
    Kel1Boards& operator=(const Kel1Boards&) = delete;

    static QByteArray url(int board) { return "kel1://common1/usb?link_num=" + QByteArray::number(board); }
    // What the tab is built on: the device objects.
    const QVector<VEXADevice*>& forTab() const { return devices; }

    QString value(int board, const QString& path) const
    {
        char text[256] = {};
        nodraGetValue(handles[board], path.toLatin1().constData(), text);
        return QString::fromLatin1(text);
    }
    void set(int board, const QString& path, const QString& value) const
    {
        nodraSetValue(handles[board], path.toLatin1().constData(), value.toLatin1().constData());
    }
    void setDecimation(int board, int factor) const
    {
        set(board, QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_%1").arg(factor));
    }
    void fail(int board, const QString& path) const
    {
        nodraSimFailPath(url(board).constData(), path.toLatin1().constData(), NODRA_SIM_WRITE,
                         NODRA_COMMUNICATION_ERROR);
    }
    void clearCalls() const
    {
        for (int n = 0; n < devices.size(); ++n)
            nodraSimClearCallRecord(url(n).constData());
    }
    // The "SET <path> <value>" lines of a board whose path holds part.
    QStringList writes(int board, const QString& part = QString()) const
    {
        return simWrites(QString::fromLatin1(url(board)), part);
    }

    QVector<VEXADevice*> devices;

private:
    std::vector<quint64> handles;
    std::vector<std::unique_ptr<VEXAKel1Device>> owned;
};

// A record line of the log: "SET: <path> to <value> [SUCCESS]" (or FAILED).
inline QString record(const QString& path, const QString& value, bool ok = true)
{
    return QStringLiteral("SET: ") + path + QStringLiteral(" to ") + value + QStringLiteral(" [")
           + (ok ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")) + QLatin1Char(']');
}

inline QStringList families(const QString& list)
{
    return list.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace common1test
