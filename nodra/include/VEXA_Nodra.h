/*
 * VEXA_Nodra — front-end device library interface.
 *
 * Every board is a tree of nodes (parameters, commands, endpoints and their attributes) addressed
 * by paths relative to a 64-bit handle. Paths and values are 8-bit text. Every operation but
 * nodraListChildren returns a VEXA_Nodra_ErrorCode, 0 meaning success.
 *
 * Out buffers carry no length: value and path texts are at most 256 bytes (NUL included), node
 * names 32 bytes, error names 32 bytes and the last-error text 1024 bytes.
 */
#ifndef VEXA_NODRA_H
#define VEXA_NODRA_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(NODRA_BUILDING_LIBRARY)
#    define NODRA_API __declspec(dllexport)
#  else
#    define NODRA_API __declspec(dllimport)
#  endif
#else
#  define NODRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VEXA_Nodra_ErrorCode;

/* Result codes the callers tell apart. */
#define NODRA_OK                  0
#define NODRA_GENERIC_ERROR      -1
#define NODRA_INVALID_PARAM      -2
#define NODRA_DEVICE_NOT_FOUND   -3
#define NODRA_TOO_MANY_DEVICES   -4
#define NODRA_COMMUNICATION_ERROR -5
#define NODRA_INVALID_HANDLE     -6
#define NODRA_NOT_SUPPORTED      -7
#define NODRA_BAD_LIBRARY_STATE  -9
#define NODRA_MISSING_LIBRARY    -10 /* open: the first-generation library is missing */
#define NODRA_TIMEOUT            -11 /* read: no data within the time-out */
#define NODRA_STOP               -12 /* read: the acquisition has ended */
#define NODRA_DISABLED           -13
#define NODRA_OUTDATED_LIBRARY   -14 /* open: succeeded, but the library is older than the board */
#define NODRA_INVALID_VALUE      -15
#define NODRA_ACCESS_DENIED      -16

#define NODRA_VALUE_SIZE       256
#define NODRA_PATH_SIZE        256
#define NODRA_NAME_SIZE         32
#define NODRA_ERROR_NAME_SIZE   32
#define NODRA_ERROR_TEXT_SIZE 1024

/* Node kinds reported by nodraNodeInfo. */
#define NODRA_NODE_PARAMETER   0
#define NODRA_NODE_COMMAND     1
#define NODRA_NODE_ATTRIBUTE   3
#define NODRA_NODE_ENDPOINT    6
#define NODRA_NODE_FOLDER      7

NODRA_API VEXA_Nodra_ErrorCode nodraOpen(const char* url, uint64_t* handle);
NODRA_API VEXA_Nodra_ErrorCode nodraClose(uint64_t handle);

NODRA_API VEXA_Nodra_ErrorCode nodraGetValue(uint64_t handle, const char* path, char* value);
NODRA_API VEXA_Nodra_ErrorCode nodraSetValue(uint64_t handle, const char* path, const char* value);
NODRA_API VEXA_Nodra_ErrorCode nodraSendCommand(uint64_t handle, const char* path);

NODRA_API VEXA_Nodra_ErrorCode nodraNodeHandle(uint64_t handle, const char* path, uint64_t* node);
/* Returns the number of children (at most capacity handles are written), negative on failure. */
NODRA_API int nodraListChildren(uint64_t handle, const char* path, uint64_t* children, int capacity);
NODRA_API VEXA_Nodra_ErrorCode nodraNodePath(uint64_t node, char* path);
NODRA_API VEXA_Nodra_ErrorCode nodraNodeInfo(uint64_t node, const char* path, char* name, int* kind);

/* Sets the fields a later nodraReadData fills: a JSON array of {"name","type"[,"dim"]} objects. */
NODRA_API VEXA_Nodra_ErrorCode nodraSetReadFormat(uint64_t endpoint, const char* format);
/* One out pointer per format field, in format order. Raw endpoints: (uint8_t* buffer, uint32_t* size). */
NODRA_API VEXA_Nodra_ErrorCode nodraReadData(uint64_t endpoint, int timeoutMs, ...);

NODRA_API VEXA_Nodra_ErrorCode nodraErrorName(VEXA_Nodra_ErrorCode code, char* name);
/* Detail of the calling thread's last failure, possibly empty. */
NODRA_API VEXA_Nodra_ErrorCode nodraLastErrorText(char* text);
NODRA_API VEXA_Nodra_ErrorCode nodraDiscover(char* list, int timeoutS);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_NODRA_H */
