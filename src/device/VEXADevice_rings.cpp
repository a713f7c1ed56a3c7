// The board's event ring (30 decoded events) and raw ring (6 raw blocks): allocation and the
// hand-over between one producer (the reader) and one consumer (the builder or the raw writer).
// A ring's mutex is held only to publish and to take, never while a slot is being filled.
#include "VEXADevice.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

// ---- Event ring -------------------------------------------------------------------------------

void VEXADevice::AllocEventBuffers(quint64 samples, int count)
{
    poolReleased = false;
    {
        QMutexLocker lock(&ringMutex);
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
    QMutexLocker lock(&ringMutex);
    filledBuffers = 0;
}

bool VEXADevice::WaitForFreeEventSlot(const std::function<bool()>& stopRequested)
{
    QMutexLocker lock(&ringMutex);
    const int capacity = static_cast<int>(eventPool.size());
    if (capacity == 0)
        return false;
    while (filledBuffers >= capacity && !stopRequested())
        ringNotFull.wait(&ringMutex);
    return !stopRequested();
}

void VEXADevice::PublishEvent()
{
    QMutexLocker lock(&ringMutex);
    if (filledBuffers < static_cast<int>(eventPool.size()))
        ++filledBuffers;
}

bool VEXADevice::TakeEvent(int slot, const std::function<void(EventBuffer&)>& consume)
{
    QMutexLocker lock(&ringMutex);
    if (filledBuffers <= 0 || slot < 0 || slot >= static_cast<int>(eventPool.size()))
        return false;
    consume(*eventPool[static_cast<std::size_t>(slot)]);
    if (filledBuffers == static_cast<int>(eventPool.size()))
        ringNotFull.wakeAll();
    --filledBuffers;
    return true;
}

void VEXADevice::WakeEventProducer()
{
    QMutexLocker lock(&ringMutex);
    ringNotFull.wakeAll();
}

void VEXADevice::ClearEventRing()
{
    QMutexLocker lock(&ringMutex);
    filledBuffers = 0;
    ringNotFull.wakeAll();
}

int VEXADevice::FilledEventBuffers()
{
    QMutexLocker lock(&ringMutex);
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
    QMutexLocker lock(&rawMutex);
    rawFilled = 0;
    rawSizes.fill(0);
}

bool VEXADevice::WaitForFreeRawSlot(unsigned long timeoutMs)
{
    QMutexLocker lock(&rawMutex);
    const QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    while (rawFilled >= static_cast<quint32>(kRawRingSize)) {
        if (!rawNotFull.wait(&rawMutex, deadline))
            break;
    }
    return rawFilled < static_cast<quint32>(kRawRingSize);
}

bool VEXADevice::PublishRawBlock(int slot, quint32 size)
{
    if (size == 0 || slot < 0 || slot >= kRawRingSize)
        return false;
    QMutexLocker lock(&rawMutex);
    if (rawFilled >= static_cast<quint32>(kRawRingSize) || rawSizes[static_cast<std::size_t>(slot)] != 0)
        return false;
    rawSizes[static_cast<std::size_t>(slot)] = size;
    ++rawFilled;
    rawNotEmpty.wakeAll();
    return true;
}

int VEXADevice::WaitForRawBlock(int lastSlot, unsigned long timeoutMs)
{
    QMutexLocker lock(&rawMutex);
    const QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    while (rawFilled == 0) {
        if (!rawNotEmpty.wait(&rawMutex, deadline))
            return -1;
    }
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
    QMutexLocker lock(&rawMutex);
    if (rawSizes[static_cast<std::size_t>(slot)] == 0)
        return;
    rawSizes[static_cast<std::size_t>(slot)] = 0;
    --rawFilled;
    rawNotFull.wakeAll();
}

void VEXADevice::WakeRawRing()
{
    QMutexLocker lock(&rawMutex);
    rawNotFull.wakeAll();
    rawNotEmpty.wakeAll();
}

quint32 VEXADevice::FilledRawBuffers()
{
    QMutexLocker lock(&rawMutex);
    return rawFilled;
}
