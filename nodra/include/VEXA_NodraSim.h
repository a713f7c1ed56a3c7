/*
 * VEXA_NodraSim — test controls of the simulated device library. Tests and benchmarks include it;
 * the program itself uses VEXA_Nodra.h alone, so that a real device library can replace the
 * simulated one.
 *
 * Boards are named by their device URL in any spelling that reaches them ("kel2://SIM-G325",
 * "kel1://anything/usb?link_num=0"). A control applied to a board that no open reached yet creates
 * it, so faults can be set up before the program opens the board.
 */
#ifndef VEXA_NODRA_SIM_H
#define VEXA_NODRA_SIM_H

#include "VEXA_Nodra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Operations of nodraSimFailPath, to be or-ed. */
#define NODRA_SIM_READ    1
#define NODRA_SIM_WRITE   2
#define NODRA_SIM_COMMAND 4
/* Node lookups: nodraNodeHandle and nodraListChildren fail on the node and on every node below it,
 * as if the board had no such node. */
#define NODRA_SIM_LOOKUP  8
#define NODRA_SIM_BROWSE  16 /* nodraListChildren and nodraNodeInfo on the node itself */

/* Closes every open handle, forgets every board, its state and its faults, and reads the registry
 * again: the built-in boards and the file named by NODRA_SIM_CONFIG. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimResetRegistry(void);
/* The same with the INI file at path instead (NULL or "" for the built-in boards only). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimLoadConfig(const char* path);
/* Defines the board at url by "Key=value;Key=value" settings, the keys of the INI file
 * ("Family=G325;Channels=16;Vgas=4"). The next open reaches the new board; handles already open
 * keep the board they have. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimDefineBoard(const char* url, const char* settings);
/* The board's URL in its one canonical spelling, for any of its handles (256-byte buffer). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimBoardUrl(uint64_t handle, char* url);
/* Number of handles open on the board (from nodraOpen, not yet closed). */
NODRA_API int nodraSimOpenCount(const char* url);

/* Faults. */
/* Result of the next opens: 0, NODRA_OUTDATED_LIBRARY (opens, with the warning code),
 * NODRA_MISSING_LIBRARY or any other failure (no handle). */
NODRA_API VEXA_Nodra_ErrorCode nodraSimSetOpenResult(const char* url, VEXA_Nodra_ErrorCode result);
/* Makes the operations on the node at path (full path, any letter case; an attribute path such as
 * "/par/RecordLengthT/increment" works too) fail with result; result 0 lifts the fault. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimFailPath(const char* url, const char* path, int operations,
                                                VEXA_Nodra_ErrorCode result);
/* Error flags the board reports. Second generation: the "/par/ErrorFlags" bits (11 ADC
 * over-temperature, 15 clock missing, 16 ADC shut-down, 2-4 PLL unlock...). First generation:
 * 0x1 ADC shut-down ("/par/ChShutDown"), 0x2 PLL unlock ("/par/PLLLocked" FALSE), 0x4
 * over-temperature ("/par/ChOverTemp"). A reboot clears them. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimSetErrorFlags(const char* url, uint32_t flags);
/* answering 0: every call on the board's handles fails with NODRA_COMMUNICATION_ERROR (closing
 * still works) and opens fail with NODRA_DEVICE_NOT_FOUND; 1 answers again. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimSetAnswering(const char* url, int answering);
/* What a read-only reading (a temperature, say: "/par/TempSensCore", "/ch/2/par/Ch_ADC_Temperature")
 * returns from now on, until the board is reset. Fails with NODRA_INVALID_PARAM for a path that is
 * no read-only reading of the board. */
NODRA_API VEXA_Nodra_ErrorCode nodraSimSetReading(const char* url, const char* path, const char* value);

/* Call record: every value write and command the board received, in order, one per line:
 * "SET <full path> <value as written>" and "CMD <full path>", followed by " [failed <code>]" when the
 * board refused it. Range writes keep their range ("SET /ch/0..15/par/TriggerThrMode Relative").
 * Copies at most capacity - 1 bytes and a NUL; returns the full length, negative on failure. */
NODRA_API int nodraSimCallRecord(const char* url, char* text, int capacity);
NODRA_API VEXA_Nodra_ErrorCode nodraSimClearCallRecord(const char* url);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_NODRA_SIM_H */
