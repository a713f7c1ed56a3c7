// runBenchmarksWithMainWindow: the main function of benchmarks that need one main window of the
// program, offscreen and in a temporary home; mainWindow points at it while they run, and at the
// new one after restartMainWindow.
#pragma once

#include "TemporaryHome.h"
#include "app/Ostrel2.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace testsupport {

namespace detail {

// The window the benchmarks use and the pointer through which they reach it.
struct MainWindowSlot
{
    std::unique_ptr<Ostrel2> window;
    Ostrel2** pointer = nullptr;
};

inline MainWindowSlot& mainWindowSlot()
{
    static MainWindowSlot slot;
    return slot;
}

} // namespace detail

// A new main window in place of the old one, as after a restart of the program: a case that must
// not find what an earlier case left in the live configuration starts with it, once the old
// window's boards are disconnected.
inline void restartMainWindow()
{
    detail::MainWindowSlot& slot = detail::mainWindowSlot();
    slot.window.reset();
    slot.window = std::make_unique<Ostrel2>();
    *slot.pointer = slot.window.get();
}

inline int runBenchmarksWithMainWindow(int argc, char** argv, Ostrel2*& mainWindow)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useTemporaryHome();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    detail::MainWindowSlot& slot = detail::mainWindowSlot();
    slot.pointer = &mainWindow;
    slot.window = std::make_unique<Ostrel2>();
    mainWindow = slot.window.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow->devices.clear();
    slot.window.reset();
    mainWindow = nullptr;
    return 0;
}

} // namespace testsupport
