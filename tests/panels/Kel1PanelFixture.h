// Fixture of the first-generation dialog tests: a main window with a temporary home, one simulated
// first-generation board connected as "b1" (family and settings per test), the dialog opened on
// it, its form widgets by name, the board's values and call record and the log.
#pragma once

#include "SimCallRecord.h"
#include "TemporaryHome.h"

#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "device/VEXADevice.h"
#include "panels/Dx320V1ConfigPanel.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace kel1test {

const QString kName = QStringLiteral("b1");
const QString kArgument = QStringLiteral("kel1panel/usb?link_num=9");
const QString kUrl = QStringLiteral("kel1://") + kArgument;

class Kel1Fixture
{
public:
    // settings: the board's registry settings ("Family=XX320;Channels=32;Groups=4").
    explicit Kel1Fixture(const QString& settings, int xUnit = 0, int yUnit = 1)
    {
        testsupport::useTemporaryHome();
        nodraSimResetRegistry();
        nodraSimDefineBoard(kUrl.toLocal8Bit().constData(), settings.toLocal8Bit().constData());
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        if (window->openDevice(100, kArgument, kName, false) != -1)
            board = window->devices.last();
        window->xUnit = xUnit;
        window->yUnit = yUnit;
    }

    ~Kel1Fixture()
    {
        panel.reset();
        window.reset();
        nodraSimResetRegistry();
    }

    Kel1Fixture(const Kel1Fixture&) = delete;
    Kel1Fixture& operator=(const Kel1Fixture&) = delete;

    // Opens the dialog (without the wait box); the call record starts empty after it, and the log
    // too unless keepLog asks for what the construction logged.
    Dx320V1ConfigPanel& open(bool keepLog = false)
    {
        panel.reset();
        clearLog();
        panel = std::make_unique<Dx320V1ConfigPanel>(window.get(), board, kName, false);
        clearCalls();
        if (!keepLog)
            clearLog();
        return *panel;
    }

    template<class Widget>
    Widget* widget(const QString& name) const
    {
        auto* found = panel->findChild<Widget*>(name);
        if (found == nullptr)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }

    bool set(const QString& path, const QString& value) const
    {
        return nodraSetValue(board->handle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData())
            == NODRA_OK;
    }
    QString get(const QString& path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(board->handle, path.toLocal8Bit().constData(), value) != NODRA_OK)
            return QString();
        return QString::fromLocal8Bit(value);
    }
    // Makes operations (NODRA_SIM_READ, ...) on a path fail; code 0 lifts the fault.
    void fail(const QString& path, int operations, VEXA_Nodra_ErrorCode code = NODRA_COMMUNICATION_ERROR) const
    {
        nodraSimFailPath(kUrl.toLocal8Bit().constData(), path.toLocal8Bit().constData(), operations, code);
    }

    QStringList calls() const { return simCallRecord(kUrl); }
    void clearCalls() const { nodraSimClearCallRecord(kUrl.toLocal8Bit().constData()); }
    // The values written to paths that hold part ("/par/PostTrg", "Gr_Threshold"), as "path value".
    QStringList writesOf(const QString& part) const
    {
        QStringList found;
        for (const QString& line : calls()) {
            if (line.startsWith(QStringLiteral("SET ")) && line.contains(part, Qt::CaseInsensitive))
                found << line.mid(4);
        }
        return found;
    }

    QString log() const
    {
        return window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
    }
    void clearLog() const { window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear(); }

    std::unique_ptr<Ostrel2> window;
    VEXADevice* board = nullptr;
    std::unique_ptr<Dx320V1ConfigPanel> panel;
};

} // namespace kel1test
