// libraryCallCount: how many calls this program has made into the device library's board entry
// points (values, commands and the node tree), counted by wrappers in the executable that pass each
// call on to the library. A benchmark that asks for the count links the wrappers in.
// timeEachCountingCalls: the timing loop of a benchmark whose goal is a time per operation, with
// the library calls of each operation counted.
#pragma once

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>

namespace benchsupport {

long libraryCallCount();

// Times each run of the operation (also as the iteration's manual time) and counts its library
// calls; writes library_calls per run and goal_ratio, the goal in seconds over the mean time of a
// run. The operation returns what went wrong, empty when nothing did: a problem ends the benchmark
// as its error.
void timeEachCountingCalls(benchmark::State& state, double goalSeconds, const std::function<QString()>& operation);

} // namespace benchsupport
