// Shared pieces of the Device Manager and manual controller tests: simulated boards opened on the
// device library, and panel services that note every log line and parameter change.
#pragma once

#include "config/BoardReadBack.h"
#include "config/PanelServices.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <VEXA_NodraSim.h>

#include <QString>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <vector>

namespace boardaccess {

// "operation|board|path|value|result" per change handed to the parameter-change service, its log
// value apart, and "text|ok" per plain log line.
struct NotedServices
{
    QStringList changes;
    QStringList logValues;
    QStringList logs;

    PanelServices services()
    {
        PanelServices s;
        s.recordParameterChange = [this](const QString& operation, const QString& device, const QString& path,
                                         const QString& logValue, const QString& value, int result) {
            changes << QStringList{operation, device, path, value, QString::number(result)}.join(QLatin1Char('|'));
            logValues << logValue;
        };
        s.logMessage = [this](const QString& text, bool ok) {
            logs << text + (ok ? QStringLiteral("|ok") : QStringLiteral("|failed"));
        };
        return s;
    }
};

// Opens simulated boards and closes them again with the fixture.
class OpenBoards
{
public:
    OpenBoards() { nodraSimResetRegistry(); }
    ~OpenBoards()
    {
        for (uint64_t handle : handles)
            nodraClose(handle);
        nodraSimResetRegistry();
    }
    OpenBoards(const OpenBoards&) = delete;
    OpenBoards& operator=(const OpenBoards&) = delete;

    // The handle of the board at url, defined by settings first when they are given; 0 on failure.
    quint64 open(const QString& url, const QString& settings = QString())
    {
        if (!settings.isEmpty()
            && nodraSimDefineBoard(url.toLocal8Bit().constData(), settings.toLocal8Bit().constData()) != NODRA_OK)
            return 0;
        uint64_t handle = 0;
        if (nodraOpen(url.toLocal8Bit().constData(), &handle) != NODRA_OK)
            return 0;
        handles.push_back(handle);
        return handle;
    }

private:
    std::vector<uint64_t> handles;
};

// The program's board on an opened handle, of the generation its settings name (a first-generation
// family begins with "XX"), named "B".
inline std::unique_ptr<VEXADevice> boardOn(quint64 handle, const QString& url, const QString& settings)
{
    if (settings.contains(QLatin1String("XX")))
        return std::make_unique<VEXAKel1Device>(QStringLiteral("B"), QStringLiteral("USB1"), url, handle, false);
    return std::make_unique<VEXAKel2Device>(QStringLiteral("B"), QStringLiteral("ETHERNET"), url, handle, false);
}

// The value a read back gave for path, or "(not read)".
inline QString heldIn(const BoardReadBack::Result& result, const QString& path)
{
    for (const auto& value : result.held) {
        if (value.first == path)
            return value.second;
    }
    return QStringLiteral("(not read)");
}

inline quint64 nodeHandle(quint64 board, const QString& path)
{
    uint64_t node = 0;
    return nodraNodeHandle(board, path.toLocal8Bit().constData(), &node) == NODRA_OK ? node : 0;
}

} // namespace boardaccess
