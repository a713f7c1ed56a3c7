// A simulated board's data path behind its parameter model.
#include "DataRunEngine.h"

#include "RunSettingsReader.h"
#include "Text.h"

#include <algorithm>
#include <utility>

namespace nodra {

namespace {

// Returns `fallback` when the board's setting is missing or does not parse as a number.
double settingOf(const BoardContext& board, const char* key, double fallback)
{
    double value = fallback;
    return text::parseNumber(board.simSetting(key), value) ? value : fallback;
}

} // namespace

DataRunEngine::DataRunEngine(BoardContext& board, std::function<void()> silence)
    : board(board), silence(std::move(silence))
{
}

// Reads the settings again at every arm and clears the pending-change flag, so the next command
// does not reconfigure a second time. Resetting forwardedFlags lets flags raised in this run reach
// the board again.
void DataRunEngine::armed()
{
    settingsChanged = false;
    data.configure(RunSettingsReader(board).read());
    runConfigured = true;
    forwardedFlags = 0;
    data.arm();
    applyRegistryFaults();
}

void DataRunEngine::applyRegistryFaults()
{
    // Faults written in the board's registry entry take effect in every run.
    const double failAfter = settingOf(board, "failreadsafter", -1);
    // A negative threshold, the default, leaves the fault off. Thresholds count delivered events;
    // for example, 10 makes reads fail once ten events have been handed out.
    if (failAfter >= 0)
        data.failReadsAfter(static_cast<uint64_t>(failAfter),
                            static_cast<int>(settingOf(board, "failreadcode", NODRA_GENERIC_ERROR)),
                            static_cast<int>(settingOf(board, "failreadtimes", 1)));
    const double silentAfter = settingOf(board, "stopansweringafter", -1);
    if (silentAfter >= 0)
        data.stopAnsweringAfter(static_cast<uint64_t>(silentAfter));
    const double flagsAfter = settingOf(board, "raiseflagsafter", -1);
    if (flagsAfter >= 0)
        data.raiseFlagsAfter(static_cast<uint64_t>(flagsAfter),
                             static_cast<uint32_t>(settingOf(board, "raiseflags", 0x800)));
    const double lostAfter = settingOf(board, "losetriggersafter", -1);
    if (lostAfter >= 0)
        data.loseTriggersAfter(static_cast<uint64_t>(lostAfter),
                               static_cast<uint32_t>(settingOf(board, "losetriggers", 100)));
    const double endAfter = settingOf(board, "endrunafter", -1);
    if (endAfter >= 0)
        data.endRunAfter(static_cast<uint64_t>(endAfter));
}

void DataRunEngine::disarmed()
{
    applyChangedSettings();
    data.disarm();
}

void DataRunEngine::softwareStarted()
{
    applyChangedSettings();
    data.start();
}

void DataRunEngine::softwareStopped()
{
    applyChangedSettings();
    data.stop();
}

void DataRunEngine::cleared()
{
    applyChangedSettings();
    data.clear();
}

void DataRunEngine::softwareTrigger()
{
    applyChangedSettings();
    data.softwareTrigger();
}

void DataRunEngine::reset()
{
    data.reset();
    runConfigured = false;
}

void DataRunEngine::disconnected()
{
    data.interruptReads();
}

void DataRunEngine::parameterChanged(const std::string&)
{
    // Before the first arm the settings are read at the arm; afterwards a write reaches the run
    // before its next command or read (the shape of the events waits for the next arm).
    if (runConfigured)
        settingsChanged = true;
}

void DataRunEngine::applyChangedSettings()
{
    // Read first: the exchange alone would write the flag on every read.
    if (settingsChanged.load() && settingsChanged.exchange(false))
        data.configure(RunSettingsReader(board).read());
}

uint32_t DataRunEngine::status() const
{
    return data.status();
}

// Only the Scope endpoint has a decoded format. A format that fails to parse leaves the previous
// one in place. The field list argument is ignored.
VEXA_Nodra_ErrorCode DataRunEngine::setReadFormat(Endpoint endpoint, const std::string& json,
                                                  const std::vector<ReadField>&)
{
    if (endpoint != Endpoint::Scope)
        return NODRA_OK; // raw endpoints always deliver (buffer, size)
    data::ReadFormat parsed;
    if (!parsed.parse(json.c_str()))
        return NODRA_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(formatMutex);
    scopeFormat = parsed;
    return NODRA_OK;
}

// Applies pending settings, then reads. For Scope, the format is copied under formatMutex, so a
// concurrent setReadFormat cannot change it during the read, and the caller's pointers are taken
// from the variadic arguments in format order. Raw endpoints take a buffer and a size pointer.
VEXA_Nodra_ErrorCode DataRunEngine::readData(Endpoint endpoint, int timeoutMs, va_list* args)
{
    applyChangedSettings();
    VEXA_Nodra_ErrorCode result = NODRA_OK;
    if (endpoint == Endpoint::Scope) {
        constexpr int kMaxFields = 32;
        data::ReadTarget targets[kMaxFields];
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(formatMutex);
            count = static_cast<int>(std::min<size_t>(scopeFormat.entries().size(), kMaxFields));
            for (int i = 0; i < count; ++i)
                targets[i].entry = scopeFormat.entries()[static_cast<size_t>(i)];
        }
        // No arguments are consumed when no format is set.
        if (count == 0)
            return NODRA_BAD_LIBRARY_STATE; // no read format set
        for (int i = 0; i < count; ++i)
            targets[i].pointer = va_arg(*args, void*);
        result = data.readDecoded(timeoutMs, targets, count);
    } else {
        uint8_t* buffer = va_arg(*args, uint8_t*);
        uint32_t* size = va_arg(*args, uint32_t*);
        result = data.readRaw(timeoutMs, buffer, size);
    }
    // Runs after every read, whatever its result, so faults raised by this read reach the board at
    // once.
    forwardFaults();
    return result;
}

// Passes on only flags not forwarded before. For example, raised 0x900 with 0x800 already
// forwarded passes on 0x100. A silent data path is handed over once, while the board still
// answers: the data path answers again and the `silence` callback makes the whole board silent.
void DataRunEngine::forwardFaults()
{
    const data::FaultState faults = data.faults();
    const uint32_t fresh = faults.raisedFlags & ~forwardedFlags.load();
    if (fresh) {
        forwardedFlags |= fresh;
        board.raiseErrorFlags(fresh);
    }
    if (faults.unresponsive && board.answering() && silence) {
        data.resumeAnswering(); // the board as a whole is silent from now on
        silence();
    }
}

} // namespace nodra
