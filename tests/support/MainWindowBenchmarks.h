// runBenchmarksWithMainWindow: the main function of benchmarks that need one main window of the
// program, offscreen and in a temporary home; mainWindow points at it while they run.
#pragma once

#include "TemporaryHome.h"
#include "app/Ostrel2.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace testsupport {

inline int runBenchmarksWithMainWindow(int argc, char** argv, Ostrel2*& mainWindow)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useTemporaryHome();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    auto window = std::make_unique<Ostrel2>();
    mainWindow = window.get();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow->devices.clear();
    mainWindow = nullptr;
    return 0;
}

} // namespace testsupport
