// The board's event ring (30 decoded events) and raw ring (6 raw blocks): allocation and the
// hand-over between one producer (the reader) and one consumer (the builder or the raw writer).
// A ring's mutex is held only to publish and to take, never while a slot is being filled.
#include "VEXADevice.h"

#include <chrono>

// ---- Event ring -------------------------------------------------------------------------------

void VEXADevice::AllocEventBuffers(quint64 samples, int count)
{
    poolReleased = false;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        filledBuffers = 0;
    }
    // Records left from an earlier run (a raw-save run has no builder to release them) go first.
    eventPool.clear();
    eventPool.reserve(static_cast<std::size_t>(qMax(count, 0)));
    for (int i = 0; i < count; ++i)
        eventPool.push_back(std::make_unique<EventBuffer>(channelCount, samples));
}

void VEXADevice::FreeEventBuffers()
{
    eventPool.clear();
    eventPool.shrink_to_fit();
    poolReleased = true;
    std::lock_guard<std::mutex> lock(ringMutex);
    filledBuffers = 0;
}

bool VEXADevice::WaitForFreeEventSlot(const std::function<bool()>& stopRequested)
{
    std::unique_lock<std::mutex> lock(ringMutex);
    const int capacity = static_cast<int>(eventPool.size());
    if (capacity == 0)
        return false;
    while (filledBuffers >= capacity && !stopRequested())
        ringNotFull.wait(lock);
    return !stopRequested();
}

void VEXADevice::PublishEvent()
{
    std::lock_guard<std::mutex> lock(ringMutex);
    if (filledBuffers < static_cast<int>(eventPool.size()))
        ++filledBuffers;
}

bool VEXADevice::TakeEvent(int slot, const std::function<void(EventBuffer&)>& consume)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    if (filledBuffers <= 0 || slot < 0 || slot >= static_cast<int>(eventPool.size()))
        return false;
    consume(*eventPool[static_cast<std::size_t>(slot)]);
    if (filledBuffers == static_cast<int>(eventPool.size()))
        ringNotFull.notify_all();
    --filledBuffers;
    return true;
}

void VEXADevice::WakeEventProducer()
{
    std::lock_guard<std::mutex> lock(ringMutex);
    ringNotFull.notify_all();
}

void VEXADevice::ClearEventRing()
{
    std::lock_guard<std::mutex> lock(ringMutex);
    filledBuffers = 0;
    ringNotFull.notify_all();
}

int VEXADevice::FilledEventBuffers()
{
    std::lock_guard<std::mutex> lock(ringMutex);
    return filledBuffers;
}

// ---- Raw ring ---------------------------------------------------------------------------------

void VEXADevice::AllocRawBuffers()
{
    std::size_t size = 0;
    if (!offline) {
        const QString text = ReadText(QStringLiteral("/par/MaxRawDataSize"),
                                      QStringLiteral("Error getting max raw data size for "));
        size = static_cast<std::size_t>(text.trimmed().toULongLong());
    }
    for (auto& buffer : rawBuffers)
        buffer.assign(size, 0);
    ResetRawRing();
}

void VEXADevice::FreeRawBuffers()
{
    for (auto& buffer : rawBuffers)
        std::vector<quint8>().swap(buffer);
    ResetRawRing();
}

void VEXADevice::ResetRawRing()
{
    std::lock_guard<std::mutex> lock(rawMutex);
    rawFilled = 0;
    rawSizes.fill(0);
}

bool VEXADevice::WaitForFreeRawSlot(unsigned long timeoutMs)
{
    std::unique_lock<std::mutex> lock(rawMutex);
    return rawNotFull.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return rawFilled < static_cast<quint32>(kRawRingSize); });
}

bool VEXADevice::PublishRawBlock(int slot, quint32 size)
{
    if (size == 0 || slot < 0 || slot >= kRawRingSize)
        return false;
    std::lock_guard<std::mutex> lock(rawMutex);
    if (rawFilled >= static_cast<quint32>(kRawRingSize) || rawSizes[static_cast<std::size_t>(slot)] != 0)
        return false;
    rawSizes[static_cast<std::size_t>(slot)] = size;
    ++rawFilled;
    rawNotEmpty.notify_all();
    return true;
}

int VEXADevice::WaitForRawBlock(int lastSlot, unsigned long timeoutMs)
{
    std::unique_lock<std::mutex> lock(rawMutex);
    if (!rawNotEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return rawFilled != 0; }))
        return -1;
    for (int step = 1; step <= kRawRingSize; ++step) {
        const int slot = ((lastSlot + step) % kRawRingSize + kRawRingSize) % kRawRingSize;
        if (rawSizes[static_cast<std::size_t>(slot)] != 0)
            return slot;
    }
    return -1;
}

void VEXADevice::ReleaseRawBlock(int slot)
{
    if (slot < 0 || slot >= kRawRingSize)
        return;
    std::lock_guard<std::mutex> lock(rawMutex);
    if (rawSizes[static_cast<std::size_t>(slot)] == 0)
        return;
    rawSizes[static_cast<std::size_t>(slot)] = 0;
    --rawFilled;
    rawNotFull.notify_all();
}

void VEXADevice::WakeRawRing()
{
    std::lock_guard<std::mutex> lock(rawMutex);
    rawNotFull.notify_all();
    rawNotEmpty.notify_all();
}

quint32 VEXADevice::FilledRawBuffers()
{
    std::lock_guard<std::mutex> lock(rawMutex);
    return rawFilled;
}
