// The board's event ring (30 decoded events) and raw ring (6 raw blocks): allocation and the
// hand-over between one producer (the reader) and one consumer (the builder or the raw writer).
// A ring's mutex is held only to publish and to take, never while a slot is being filled; a full
// ring's producer is woken once half of the ring is free again, and a consumer emptying several
// rings can sleep on one notifier that every publication tells.
#include "VEXADevice.h"

#include <chrono>

// ---- Event ring -------------------------------------------------------------------------------

void VEXADevice::AllocEventBuffers(quint64 samples, int count)
{
    poolReleased = false;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        filledBuffers = 0;
        knownFreeEventSlots = 0;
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
    knownFreeEventSlots = 0;
}

bool VEXADevice::WaitForFreeEventSlot(const std::function<bool()>& stopRequested)
{
    // Slots the producer saw free at its last look stay free until it fills them (only the
    // consumer frees slots), so it looks at the ring again only once they are used up.
    if (knownFreeEventSlots.load(std::memory_order_relaxed) > 0)
        return true;
    std::unique_lock<std::mutex> lock(ringMutex);
    const int capacity = static_cast<int>(eventPool.size());
    if (capacity == 0)
        return false;
    while (filledBuffers >= capacity && !stopRequested()) {
        eventProducerWaiting = true;
        ringNotFull.wait(lock);
    }
    eventProducerWaiting = false;
    knownFreeEventSlots.store(capacity - filledBuffers, std::memory_order_relaxed);
    return !stopRequested();
}

void VEXADevice::PublishEvent()
{
    std::shared_ptr<EventArrivalNotifier> sleeper;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        if (filledBuffers < static_cast<int>(eventPool.size()))
            ++filledBuffers;
        if (knownFreeEventSlots.load(std::memory_order_relaxed) > 0)
            knownFreeEventSlots.fetch_sub(1, std::memory_order_relaxed);
        if (arrivalNotifier && arrivalNotifier->claimSleeper())
            sleeper = arrivalNotifier;
    }
    // Woken after the unlock, so that the consumer does not wake up only to wait for the mutex;
    // the shared notifier outlives a consumer that detaches meanwhile.
    if (sleeper)
        sleeper->wake();
}

bool VEXADevice::TakeEvent(int slot, const std::function<void(EventBuffer&)>& consume)
{
    bool wakeProducer = false;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        const int capacity = static_cast<int>(eventPool.size());
        if (filledBuffers <= 0 || slot < 0 || slot >= capacity)
            return false;
        consume(*eventPool[static_cast<std::size_t>(slot)]);
        --filledBuffers;
        // The producer waits only on a full ring and fills nothing meanwhile, so every take on the
        // way down passes here: the one that reaches half wakes it.
        wakeProducer = eventProducerWaiting && filledBuffers <= capacity / 2;
        if (wakeProducer)
            eventProducerWaiting = false;
    }
    // Woken after the unlock, so that it does not wake up only to wait for the mutex.
    if (wakeProducer)
        ringNotFull.notify_all();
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

bool VEXADevice::EventProducerWaiting()
{
    std::lock_guard<std::mutex> lock(ringMutex);
    return eventProducerWaiting;
}

void VEXADevice::AttachEventArrivalNotifier(std::shared_ptr<EventArrivalNotifier> notifier)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    arrivalNotifier = std::move(notifier);
}

void VEXADevice::DetachEventArrivalNotifier(const EventArrivalNotifier* notifier)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    if (arrivalNotifier.get() == notifier)
        arrivalNotifier.reset();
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
