// Fixture of the control-panel tests: a main window on the simulated boards with a temporary home
// folder, boards connected by address and name, the control panel's widgets by object name, the
// boards' call records and the log file.
#pragma once

#include "AppTestSupport.h"
#include "SimCallRecord.h"
#include "app/Ostrel2.h"
#include "app/controlPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QComboBox>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <vector>

namespace controltest {

// The simulated boards the tests connect: a G320 (8 ns), a G310 (2 ns), an XX320 (16 ns, 64
// channels in groups of 8) and an XX310 (4 ns, 8 channels).
constexpr int kEthernet = 0;
constexpr int kKel1Usb = 100;
const QString kG320 = QStringLiteral("sim-g320");
const QString kG310 = QStringLiteral("sim-g310");
const QString kXX320 = QStringLiteral("ctl/usb?link_num=0");
const QString kXX310 = QStringLiteral("ctl/usb?link_num=1");

inline QString urlOf(int code, const QString& argument)
{
    return (code == kEthernet ? QStringLiteral("kel2://") : QStringLiteral("kel1://")) + argument;
}

// The writes and commands a board received, one "SET <path> <value>" or "CMD <path>" per entry.
inline QStringList callRecord(const QString& url)
{
    return simCallRecord(url);
}

// The values written to one path, in order (letter case of the path ignored).
inline QStringList writesTo(const QString& url, const QString& path)
{
    QStringList values;
    const QString head = QStringLiteral("SET ") + path + QLatin1Char(' ');
    for (const QString& line : callRecord(url)) {
        if (line.startsWith(head, Qt::CaseInsensitive))
            values << line.mid(head.size());
    }
    return values;
}

inline void clearCallRecord(const QString& url)
{
    nodraSimClearCallRecord(url.toLocal8Bit().constData());
}

// The log file's lines without their time stamps ("b1 SET: /par/X to 5").
inline QStringList logLines()
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(apptest::readFile(apptest::logFilePath())).split(QLatin1Char('\n'))) {
        const int stamp = line.indexOf(QLatin1String(" s] "));
        if (stamp >= 0)
            lines << line.mid(stamp + 4).trimmed();
    }
    return lines;
}

} // namespace controltest

// A main window for one test, on a fresh set of simulated boards.
class ControlWindow
{
public:
    ControlWindow()
    {
        apptest::useTemporaryHome();
        nodraSimResetRegistry();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
    }

    ~ControlWindow()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    // Connects a board under a given name; null when it was not added.
    VEXADevice* connect(int code, const QString& argument, const QString& name)
    {
        if (window->openDevice(code, argument, name, false) == -1)
            return nullptr;
        return window->devices.last();
    }

    controlPanel& panel() { return *window->controlPane; }

    template<class Widget>
    Widget* widget(const char* name)
    {
        auto* found = window->controlPane->findChild<Widget*>(QLatin1String(name));
        if (!found)
            qFatal("no control-panel widget %s", name);
        return found;
    }

    QStringList selectorEntries()
    {
        QStringList entries;
        auto* selector = widget<QComboBox>("cbDev");
        for (int i = 0; i < selector->count(); ++i)
            entries << selector->itemText(i);
        return entries;
    }

    std::unique_ptr<Ostrel2> window;
};

// The fixture of a test class with a health check that does not wait between steps: made before
// each test, dropped after it. connect adds a board or ends the test program.
class QuickHealthTests
{
protected:
    std::unique_ptr<ControlWindow> fixture;

    Ostrel2& window() { return *fixture->window; }

    void openFixture()
    {
        fixture = std::make_unique<ControlWindow>();
        window().healthStepMs = 1;
        window().healthSettleMs = 1;
    }

    VEXADevice* connect(int code, const QString& argument, const QString& name)
    {
        VEXADevice* board = fixture->connect(code, argument, name);
        if (!board)
            qFatal("board %s not connected", qPrintable(name));
        return board;
    }
};
