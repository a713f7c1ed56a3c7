// Run states of a board without a data path.
#include "IdleRunEngine.h"

#include "Text.h"

#include <chrono>

namespace nodra {

IdleRunEngine::IdleRunEngine(BoardContext& board)
    : board(board)
{
}

// First generation needs StartMode to equal START_MODE_FIRST_TRG in any letter case. Second
// generation accepts any StartSource value that contains "FirstTrigger", so a combined source
// counts too.
bool IdleRunEngine::startsOnFirstTrigger() const
{
    if (board.generation() == 1)
        return text::equalsNoCase(board.value("/par/StartMode"), "START_MODE_FIRST_TRG");
    return text::containsNoCase(board.value("/par/StartSource"), "FirstTrigger");
}

// Only a first-generation board in START_MODE_SW starts running at arm; any other board waits for
// a start or a trigger. Clearing runEnded makes reads wait again instead of answering NODRA_STOP.
void IdleRunEngine::armed()
{
    // A first-generation board in software start mode runs as soon as it is armed.
    const bool startsAtArm = board.generation() == 1 && text::equalsNoCase(board.value("/par/StartMode"), "START_MODE_SW");
    std::lock_guard<std::mutex> lock(mutex);
    isArmed = true;
    isRunning = startsAtArm;
    runEnded = false;
    changed.notify_all();
}

// runEnded is set only when something was armed or running, so disarming an idle board leaves
// reads timing out.
void IdleRunEngine::endRun()
{
    if (isArmed || isRunning)
        runEnded = true;
    isArmed = false;
    isRunning = false;
    changed.notify_all();
}

void IdleRunEngine::disarmed()
{
    std::lock_guard<std::mutex> lock(mutex);
    endRun();
}

// A start on a board that is not armed changes nothing.
void IdleRunEngine::softwareStarted()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (isArmed)
        isRunning = true;
}

void IdleRunEngine::softwareStopped()
{
    // First-generation boards always disarm on stop. Second-generation boards disarm unless
    // EnAutoDisarmAcq reads exactly "False".
    const bool autoDisarm = board.generation() == 1 || board.value("/par/EnAutoDisarmAcq") != "False";
    std::lock_guard<std::mutex> lock(mutex);
    if (autoDisarm) {
        endRun();
        return;
    }
    isRunning = false; // stays armed for the next start level
}

void IdleRunEngine::cleared()
{
}

// A trigger starts the run only on an armed board whose start mode is first trigger.
void IdleRunEngine::softwareTrigger()
{
    const bool firstTrigger = startsOnFirstTrigger();
    std::lock_guard<std::mutex> lock(mutex);
    if (isArmed && firstTrigger)
        isRunning = true;
}

void IdleRunEngine::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    endRun();
}

// Readers compare this counter with the value they saw when they began, so only a disconnection
// during their wait ends it.
void IdleRunEngine::disconnected()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++disconnections;
    changed.notify_all();
}

void IdleRunEngine::parameterChanged(const std::string&)
{
}

uint32_t IdleRunEngine::status() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return (isArmed ? RunArmed : 0u) | (isRunning ? RunRunning : 0u);
}

VEXA_Nodra_ErrorCode IdleRunEngine::setReadFormat(Endpoint, const std::string&, const std::vector<ReadField>&)
{
    return NODRA_OK;
}

// Waits up to timeoutMs, or not at all for zero or a negative value. A disconnection during the
// wait or an ended run answers NODRA_STOP, even one that ended before the call. Otherwise the
// answer is NODRA_TIMEOUT, or NODRA_COMMUNICATION_ERROR if the board is not answering.
VEXA_Nodra_ErrorCode IdleRunEngine::readData(Endpoint, int timeoutMs, va_list*)
{
    std::unique_lock<std::mutex> lock(mutex);
    const unsigned long long seen = disconnections;
    const auto over = [&] { return runEnded || disconnections != seen; };
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0), over);
    if (disconnections != seen)
        return NODRA_STOP;
    if (runEnded)
        return NODRA_STOP;
    return board.answering() ? NODRA_TIMEOUT : NODRA_COMMUNICATION_ERROR;
}

} // namespace nodra
