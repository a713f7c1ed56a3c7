/*
 * VEXA_NodraSimData — test controls of the simulated boards' data path: faults during a run and
 * the clock every simulated board shares. Tests and benchmarks include it; the program itself
 * uses VEXA_Nodra.h alone.
 *
 * Boards are named by their device URL as in VEXA_NodraSim.h. "After N events" counts the events
 * the board delivers (decoded or in raw blocks) from the call on; the same faults can be written
 * in a board's registry entry (FailReadsAfter, FailReadCode, FailReadTimes, StopAnsweringAfter,
 * RaiseFlagsAfter, RaiseFlags, LoseTriggersAfter, LoseTriggers, EndRunAfter), applied at every arm.
 */
#ifndef VEXA_NODRA_SIM_DATA_H
#define VEXA_NODRA_SIM_DATA_H

#include "VEXA_Nodra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads fail with code after N events: times reads in a row (times < 0: until cleared). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimFailReadsAfter(const char* url, uint64_t events, VEXA_Nodra_ErrorCode code,
                                                      int times);
/* After N events the board stops answering (see nodraSimSetAnswering). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimStopAnsweringAfter(const char* url, uint64_t events);
/* After N events the board reports these error flags (bits as nodraSimSetErrorFlags takes them). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimRaiseFlagsAfter(const char* url, uint64_t events, uint32_t flags);
/* After N events the next count triggers are lost: the trigger ids jump by count. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimLoseTriggersAfter(const char* url, uint64_t events, uint32_t count);
/* After N events the acquisition ends by itself (reads answer NODRA_STOP once drained). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimEndRunAfter(const char* url, uint64_t events);
/* Since the board's last arm: the events it stored into its memory (each one is readable until
 * the memory is cleared or the board armed again) and the triggers it lost. Null pointers are
 * skipped. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimRunCounts(const char* url, uint64_t* produced, uint64_t* dropped);
/* Lifts the faults above. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimClearDataFaults(const char* url);

/* The shared clock: held at startNs and moved only by nodraSimAdvanceClock, or real time again. */
NODRA_API void nodraSimHoldClock(uint64_t startNs);
NODRA_API void nodraSimAdvanceClock(uint64_t ns);
NODRA_API void nodraSimReleaseClock(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_NODRA_SIM_DATA_H */
