// processCpuSeconds: CPU time used so far by every thread of the process, for benchmarks that report
// the cost of a run apart from the cores it happened to get.
#pragma once

#include <ctime>

namespace testsupport {

inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace testsupport
