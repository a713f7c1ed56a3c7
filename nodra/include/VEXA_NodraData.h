/*
 * Test-control interface of the simulated boards' data path (C++). Only tests and benchmarks
 * include it; the program talks to boards through VEXA_Nodra.h alone.
 *
 * A Board holds what a digitizer does between its inputs and its readout: trigger sources and
 * the signal on each channel, the run state (arm, start, stop, disarm, clear), a finite event
 * memory, decoded reads in a caller-chosen field format and raw reads laid out as the boards of
 * each generation and family deliver them. Every Board of the process shares one clock and one
 * trigger bus, so chained boards start together and stamp propagated triggers alike; boards wired
 * to one named pulser (sharedTrigger) stamp its pulses alike.
 */
#ifndef VEXA_NODRA_DATA_H
#define VEXA_NODRA_DATA_H

#include "VEXA_Nodra.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nodra {
namespace data {

enum class Generation { First, Second };

/* Trigger kinds; the values are the second generation's trigger-source bits. */
enum TriggerKind : uint32_t {
    TriggerExternal = 0x1, /* TRGIN, from a cable or another board's TRGOUT */
    TriggerSoftware = 0x4,
    TriggerSelf = 0x10, /* a channel of the self-trigger mask crossing its threshold */
    TriggerGpio = 0x200,
    TriggerTestPulse = 0x400,
};

/* What may start an armed board. */
enum StartKind : uint32_t {
    StartOnCommand = 0x1, /* the software start command */
    StartOnArm = 0x2, /* arming starts the run */
    StartOnRunLevel = 0x4, /* the run level on the bus rises; the run ends when it falls */
    StartOnEncodedClock = 0x8, /* the start encoded in the shared clock */
    StartOnFirstTrigger = 0x10, /* the first trigger, or the run level, reaching the board */
};

/* Bits of status(): the second generation's acquisition status word. */
enum StatusBit : uint32_t { StatusArmed = 0x1, StatusRunning = 0x2, StatusBusy = 0x10 };

/* Everything a run is made of. Per-channel vectors may be shorter than channels: missing
 * entries take the last given value, or the default when empty. */
struct RunConfig {
    Generation generation = Generation::Second;
    std::string family = "G320"; /* decides the raw layout of first-generation boards */
    int channels = 16;
    uint64_t enabledMask = 0xFFFF;
    uint32_t recordLength = 1024; /* samples per channel and event, as delivered */
    uint32_t preTrigger = 128; /* samples before the trigger */
    uint32_t decimation = 1;
    int adcBits = 14;
    double samplePeriodNs = 2.0;
    double clockTickNs = 8.0; /* unit of the time stamps */

    std::vector<double> dcOffsetPercent; /* baseline = 2^bits x percent / 100 (default 50) */
    std::vector<double> gain; /* amplitude factor (default 1) */
    std::vector<int32_t> threshold; /* counts (default 0) */
    bool thresholdRelative = true; /* above the baseline (second generation) or absolute */
    uint64_t selfTriggerMask = 0; /* channels whose crossing triggers this board */

    uint32_t triggerSources = TriggerSoftware; /* TriggerKind bits the board accepts */
    double selfRateHz = 1000.0; /* pulses per second on the self-trigger channels */
    double externalRateHz = 0.0; /* triggers arriving on TRGIN from outside the process */
    double gpioRateHz = 0.0;
    /* Non-empty: TRGIN and GPIO are both wired to the process's pulser of this name, which fires at
     * externalRateHz (gpioRateHz unused); boards wired to one pulser at one rate see the same
     * pulses, each board taking one trigger per pulse, and their TRGIN takes nothing from the
     * trigger bus. Empty: each input has a pulser of its own. */
    std::string sharedTrigger;
    double testPulsePeriodNs = 1e6;
    double testPulseFraction = 0.25; /* test pulse height, fraction of full scale */
    double noiseCounts = 2.0; /* RMS noise at decimation 1 */

    uint32_t startSources = StartOnCommand; /* StartKind bits */
    bool autoDisarm = true; /* a stopped run disarms the board */

    /* Shared bus. */
    bool driveRunLevel = false; /* the board's run level goes out (S-IN / GPIO / TRGOUT "Run") */
    uint32_t trgOutSources = 0; /* trigger kinds the board passes to TRGOUT */
    uint64_t trgOutSelfMask = 0; /* channels whose crossings go to TRGOUT */
    bool trgInInhibit = false;
    double timeOffsetNs = 0.0; /* added to every time stamp (cable delay) */
    double jitterNs = 0.0; /* each time stamp is late by 0 to jitterNs */

    uint32_t memoryEvents = 1024; /* events the board can hold (1 to 65536) */
    uint32_t maxRawBlockBytes = 1u << 20; /* largest raw block */
    uint64_t seed = 1; /* the same seed and commands give the same events */
    bool packed300 = false; /* "300" family: 2.5-sample packing */
};

/* The fields a decoded read fills, parsed from the JSON text of nodraSetReadFormat. */
class NODRA_API ReadFormat
{
public:
    enum class Field { Timestamp, TriggerId, Waveform, WaveformSize, EventSize, Flags };
    enum class Type { U8, U16, U32, U64, I8, I16, I32, I64 };
    struct Entry {
        Field field;
        Type type;
        int dim;
    };

    /* False for text that is not an array of {"name", "type"[, "dim"]} objects with known names. */
    bool parse(const char* json);
    const std::vector<Entry>& entries() const { return fields; }

private:
    std::vector<Entry> fields;
};

/* Out pointers of one decoded read, in the format's order; null pointers are skipped. */
struct ReadTarget {
    ReadFormat::Entry entry;
    void* pointer;
};

/* Faults a test provokes; "after N events" counts events delivered from now on. */
struct FaultState {
    bool unresponsive = false;
    uint32_t raisedFlags = 0; /* error-flag bits as the board reports them */
};

class NODRA_API Board
{
public:
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    /* Takes effect at the next arm; while armed, the signal, threshold, trigger and bus settings
     * change at once, the event shape (channels, lengths, family) waits for the next arm. */
    void configure(const RunConfig& config);
    RunConfig configuration() const; /* the settings in force */

    void arm();
    void start(); /* software start */
    void stop(); /* software stop */
    void disarm();
    void clear();
    void softwareTrigger();
    void reset(); /* disarm, clear and forget the run */
    void interruptReads(); /* reads in progress return NODRA_STOP at once (the board is closing) */

    uint32_t status() const; /* StatusBit bits */
    bool running() const;
    uint64_t lostTriggers() const; /* since the last arm or clear */
    /* Since the last arm: events stored into the memory, and triggers lost (busy memory, bursts). */
    void runCounts(uint64_t& produced, uint64_t& dropped) const;

    /* 0 and one event; NODRA_TIMEOUT when none came within timeoutMs; NODRA_STOP once the
     * acquisition has ended and every event was delivered; an injected code on demand. */
    int readDecoded(int timeoutMs, const ReadTarget* targets, int count);
    int readDecoded(int timeoutMs, const ReadFormat& format, va_list args);
    /* Raw blocks of at most maxRawBlockBytes. NODRA_STOP follows the end-of-run record of a
     * second-generation run; a first-generation raw stream has none, so its reads time out. */
    int readRaw(int timeoutMs, uint8_t* buffer, uint32_t* size);

    /* Fault injection. */
    void failReadsAfter(uint64_t events, int code, int times = 1); /* times < 0: for ever */
    void stopAnsweringAfter(uint64_t events, int code = NODRA_COMMUNICATION_ERROR);
    void raiseFlagsAfter(uint64_t events, uint32_t flags);
    void loseTriggersAfter(uint64_t events, uint32_t count);
    void endRunAfter(uint64_t events);
    void resumeAnswering(); /* ends the silence of stopAnsweringAfter */
    void clearFaults(); /* also lowers raised flags and answers again */
    FaultState faults() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

/* The process-wide clock of every simulated board: real time by default; tests may hold it and
 * move it by hand, which wakes blocked reads. */
class NODRA_API SimClock
{
public:
    static uint64_t nowNs();
    static void useManual(uint64_t startNs);
    static void useRealTime();
    static bool isManual();
    static void advance(uint64_t ns);
};

} // namespace data
} // namespace nodra

#endif /* VEXA_NODRA_DATA_H */
