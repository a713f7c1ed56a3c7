// Block reads of a raw data file with a contiguous view of the bytes at the position, and the
// optional read-ahead of the next block.
#include "RawFileBlockReader.h"

#include "config/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

RawFileBlockReader::~RawFileBlockReader()
{
    close();
}

bool RawFileBlockReader::open(const QString& path, QString* error)
{
    close();
    // Unbuffered: the blocks go straight into this reader's buffer.
    const QString problem = RegularFile::openForReading(path, file, QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    fileSize = file.size();
    return true;
}

void RawFileBlockReader::close()
{
    stopReadAhead();
    file.close();
    fileSize = 0;
    readPosition = 0;
    bufferOffset = 0;
    bufferStart = 0;
    bufferBytes = 0;
}

void RawFileBlockReader::startReadAhead()
{
    if (aheadThread.joinable() || !file.isOpen())
        return;
    aheadQuit = false;
    aheadPending = false;
    aheadStart = -1;
    aheadThread = std::thread([this, fd = file.handle()] { readAheadLoop(fd); });
}

void RawFileBlockReader::stopReadAhead()
{
    if (!aheadThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(aheadMutex);
        aheadQuit = true;
    }
    aheadCondition.notify_all();
    aheadThread.join();
}

bool RawFileBlockReader::seek(qint64 position)
{
    if (position < 0 || position > fileSize)
        return false;
    readPosition = position;
    return true;
}

const uchar* RawFileBlockReader::peek(qint64 n)
{
    if (n < 0 || readPosition + n > fileSize)
        return nullptr;
    const bool inBuffer = readPosition >= bufferStart && readPosition + n <= bufferStart + bufferBytes;
    if (!inBuffer && !fill(n))
        return nullptr;
    return held();
}

void RawFileBlockReader::skip(qint64 n)
{
    readPosition = std::min(fileSize, readPosition + std::max<qint64>(0, n));
}

qint64 RawFileBlockReader::bytesHeldFromPosition() const
{
    if (readPosition >= bufferStart && readPosition < bufferStart + bufferBytes)
        return bufferStart + bufferBytes - readPosition;
    return 0;
}

// Keeps the bytes from the position that the buffer already holds, follows them with the block
// read ahead when it is the next one, then reads until n bytes from the position are held (a
// block at least, more for a larger event).
bool RawFileBlockReader::fill(qint64 n)
{
    const qint64 kept = bytesHeldFromPosition();
    if (!takeBlockReadAhead(kept)) {
        if (kept > 0)
            std::memmove(buffer.data(), held(), static_cast<std::size_t>(kept));
        bufferOffset = 0;
        bufferStart = readPosition;
        bufferBytes = kept;
    }
    const qint64 wanted = std::min(fileSize - readPosition, std::max(n, kBlockBytes));
    if (bufferBytes < wanted) {
        if (static_cast<qint64>(buffer.size()) < bufferOffset + wanted)
            buffer.resize(static_cast<std::size_t>(bufferOffset + wanted));
        if (!file.seek(bufferStart + bufferBytes))
            return false;
        while (bufferBytes < wanted) {
            const qint64 got = file.read(reinterpret_cast<char*>(buffer.data() + bufferOffset + bufferBytes),
                                         wanted - bufferBytes);
            if (got <= 0)
                break;
            bufferBytes += got;
        }
    }
    requestBlockAfterHeld();
    return bufferBytes >= n;
}

// Waits for the block read ahead; when it follows the kept bytes, they are copied in front of it
// and its buffer becomes the reader's. Any other block is dropped.
bool RawFileBlockReader::takeBlockReadAhead(qint64 kept)
{
    if (!aheadThread.joinable())
        return false;
    std::unique_lock<std::mutex> lock(aheadMutex);
    aheadCondition.wait(lock, [this] { return !aheadPending; });
    const bool follows = aheadStart == readPosition + kept && aheadBytesRead > 0 && kept <= kCarryBytes;
    aheadStart = -1;
    if (!follows)
        return false;
    uchar* carry = aheadBuffer.data() + (kCarryBytes - kept);
    if (kept > 0)
        std::memcpy(carry, held(), static_cast<std::size_t>(kept));
    buffer.swap(aheadBuffer);
    bufferOffset = kCarryBytes - kept;
    bufferStart = readPosition;
    bufferBytes = kept + aheadBytesRead;
    return true;
}

void RawFileBlockReader::requestBlockAfterHeld()
{
    const qint64 start = bufferStart + bufferBytes;
    if (!aheadThread.joinable() || start >= fileSize)
        return;
    const qint64 bytes = std::min(kBlockBytes, fileSize - start);
    {
        std::lock_guard<std::mutex> lock(aheadMutex);
        if (static_cast<qint64>(aheadBuffer.size()) < kCarryBytes + bytes)
            aheadBuffer.resize(static_cast<std::size_t>(kCarryBytes + bytes));
        aheadStart = start;
        aheadBytesWanted = bytes;
        aheadBytesRead = 0;
        aheadPending = true;
    }
    aheadCondition.notify_all();
}

// The read-ahead thread: reads each requested block behind the carry room, from the file the
// reader opened. A read at an offset of its own leaves the reader's position alone.
void RawFileBlockReader::readAheadLoop(int fd)
{
    std::unique_lock<std::mutex> lock(aheadMutex);
    while (true) {
        aheadCondition.wait(lock, [this] { return aheadQuit || aheadPending; });
        if (aheadQuit)
            return;
        const qint64 start = aheadStart;
        const qint64 wanted = aheadBytesWanted;
        uchar* target = aheadBuffer.data() + kCarryBytes;
        lock.unlock();
        qint64 got = 0;
        while (got < wanted) {
            const ssize_t read = ::pread(fd, target + got, static_cast<std::size_t>(wanted - got), start + got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += read;
        }
        lock.lock();
        aheadBytesRead = got;
        aheadPending = false;
        aheadCondition.notify_all();
    }
}
