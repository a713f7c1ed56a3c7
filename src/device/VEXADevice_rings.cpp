// The board's event ring (30 decoded events) and raw ring (6 raw blocks): allocation and the
// hand-over between one producer (the reader) and one consumer (the builder or the raw writer).
// The event ring's count is atomic: the consumer takes without the mutex, which guards the
// producer's wait on a full ring and the arrival notifier; no lock is held while a slot is filled
// or copied out. The consumer hands taken slots back a few at a time, so that the count's cache
// line does not travel between the two cores for every event. A full ring's producer waits a few
// microseconds for a busy consumer, then sleeps until half of the ring is free again; a consumer
// emptying several rings can sleep on one notifier that every publication tells.
#include "VEXADevice.h"

#include "BriefSpin.h"

#include <chrono>

// ---- Event ring -------------------------------------------------------------------------------

void VEXADevice::AllocEventBuffers(quint64 samples, int count, quint64 arrayChannels)
{
    poolReleased = false;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        filledBuffers = 0;
        knownFreeEventSlots = 0;
        knownFilledEventSlots = 0;
        unreleasedEventSlots = 0;
    }
    // Records left from an earlier run (a raw-save run has no builder to release them) go first.
    eventPool.clear();
    eventPool.reserve(static_cast<std::size_t>(qMax(count, 0)));
    for (int i = 0; i < count; ++i)
        eventPool.push_back(std::make_unique<EventBuffer>(channelCount, samples, arrayChannels));
}

void VEXADevice::FreeEventBuffers()
{
    eventPool.clear();
    eventPool.shrink_to_fit();
    poolReleased = true;
    std::lock_guard<std::mutex> lock(ringMutex);
    filledBuffers = 0;
    knownFreeEventSlots = 0;
    knownFilledEventSlots = 0;
    unreleasedEventSlots = 0;
}

bool VEXADevice::WaitForFreeEventSlot(const std::function<bool()>& stopRequested, int pollMs)
{
    // Slots the producer saw free at its last look stay free until it fills them (only the
    // consumer frees slots), so it looks at the ring again only once they are used up.
    if (knownFreeEventSlots.load(std::memory_order_relaxed) > 0)
        return true;
    if (AwaitHalfFreeRingBriefly())
        return true;
    std::unique_lock<std::mutex> lock(ringMutex);
    const int capacity = static_cast<int>(eventPool.size());
    if (capacity == 0)
        return false;
    while (!stopRequested()) {
        // Announced before the count is read: a consumer that frees a slot after this read sees
        // the announcement and wakes the producer.
        eventProducerWaiting = true;
        if (filledBuffers.load() < capacity)
            break;
        if (pollMs <= 0) {
            ringNotFull.wait(lock);
        } else if (ringNotFull.wait_for(lock, std::chrono::milliseconds(pollMs)) == std::cv_status::timeout
                   && filledBuffers.load() >= capacity) {
            eventProducerWaiting = false;
            return false;
        }
    }
    eventProducerWaiting = false;
    knownFreeEventSlots.store(capacity - filledBuffers.load(), std::memory_order_relaxed);
    return !stopRequested();
}

bool VEXADevice::AwaitHalfFreeRingBriefly()
{
    const int capacity = static_cast<int>(eventPool.size());
    if (capacity == 0)
        return false;
    int filled = capacity;
    if (!BriefSpin::until(std::chrono::microseconds(kFullRingSpinUs),
                          [&] { return (filled = filledBuffers.load()) <= capacity / 2; }))
        return false;
    knownFreeEventSlots.store(capacity - filled, std::memory_order_relaxed);
    return true;
}

void VEXADevice::PublishEvent()
{
    std::shared_ptr<EventArrivalNotifier> sleeper;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        // Only the producer raises the count, so a count below the capacity stays so here.
        if (filledBuffers.load() < static_cast<int>(eventPool.size()))
            ++filledBuffers;
        // The producer's own count: a plain decrement, no locked instruction.
        const int knownFree = knownFreeEventSlots.load(std::memory_order_relaxed);
        if (knownFree > 0)
            knownFreeEventSlots.store(knownFree - 1, std::memory_order_relaxed);
        if (arrivalNotifier && arrivalNotifier->claimSleeper(filledBuffers.load()))
            sleeper = arrivalNotifier;
    }
    // Woken after the unlock, so that the consumer does not wake up only to wait for the mutex;
    // the shared notifier outlives a consumer that detaches meanwhile.
    if (sleeper)
        sleeper->wake();
}

bool VEXADevice::TakeEvent(int slot, const std::function<void(EventBuffer&)>& consume)
{
    const int capacity = static_cast<int>(eventPool.size());
    // Only this consumer lowers the count (a clear runs on its thread or between runs), and the
    // producer does not touch a filled slot: the slot is read without the mutex. The count's
    // sequentially consistent read also makes the producer's samples visible here. Events seen
    // filled stay filled until taken, so the count is read again only once they are.
    int knownFilled = knownFilledEventSlots.load(std::memory_order_relaxed);
    if (knownFilled <= 0)
        knownFilled = filledBuffers.load();
    if (knownFilled <= 0 || slot < 0 || slot >= capacity)
        return false;
    consume(*eventPool[static_cast<std::size_t>(slot)]);
    --knownFilled;
    const int unreleased = unreleasedEventSlots.load(std::memory_order_relaxed) + 1;
    // Every taken slot is handed back before the consumer can find the ring empty, and at once
    // while the producer waits on the full ring.
    if (knownFilled > 0 && unreleased < kEventReleaseBatch && !eventProducerWaiting.load()) {
        knownFilledEventSlots.store(knownFilled, std::memory_order_relaxed);
        unreleasedEventSlots.store(unreleased, std::memory_order_relaxed);
        return true;
    }
    const int left = ReleaseTakenEventSlots(unreleased);
    // The producer waits only on a full ring and fills nothing meanwhile, so every hand-back on
    // the way down passes here: the first at half or below that sees it waiting wakes it.
    if (left <= capacity / 2 && eventProducerWaiting.load())
        WakeWaitingProducer();
    return true;
}

int VEXADevice::ReleaseTakenEventSlots(int taken)
{
    const int left = filledBuffers.fetch_sub(taken) - taken;
    unreleasedEventSlots.store(0, std::memory_order_relaxed);
    // The count now holds exactly the events published and not taken.
    knownFilledEventSlots.store(left, std::memory_order_relaxed);
    return left;
}

void VEXADevice::WakeWaitingProducer()
{
    {
        // Taken so that a producer between its announcement and its wait is either waiting
        // already or reads the lowered count.
        std::lock_guard<std::mutex> lock(ringMutex);
        if (!eventProducerWaiting)
            return;
        eventProducerWaiting = false;
    }
    // Woken after the unlock, so that it does not wake up only to wait for the mutex.
    ringNotFull.notify_all();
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
    knownFilledEventSlots = 0;
    unreleasedEventSlots = 0;
    ringNotFull.notify_all();
}

int VEXADevice::FilledEventBuffers()
{
    return qMax(0, filledBuffers.load() - unreleasedEventSlots.load(std::memory_order_relaxed));
}

bool VEXADevice::EventProducerWaiting()
{
    return eventProducerWaiting.load();
}

int VEXADevice::EventsKnownFilled() const
{
    return knownFilledEventSlots.load(std::memory_order_relaxed);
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

void VEXADevice::WakeEventConsumer()
{
    std::shared_ptr<EventArrivalNotifier> consumer;
    {
        std::lock_guard<std::mutex> lock(ringMutex);
        consumer = arrivalNotifier;
    }
    if (consumer)
        consumer->wake();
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
    // Only the producer fills slots, so a free slot seen here stays free.
    if (BriefSpin::until(std::chrono::microseconds(kFullRingSpinUs),
                         [this] { return rawFilled.load() < static_cast<quint32>(kRawRingSize); }))
        return true;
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
    if (timeoutMs > 0)
        BriefSpin::until(std::chrono::microseconds(kFullRingSpinUs), [this] { return rawFilled.load() != 0; });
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
    std::lock_guard<std::mutex> lock(rawMutex);
    if (slot < 0 || slot >= kRawRingSize || rawSizes[static_cast<std::size_t>(slot)] == 0)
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
