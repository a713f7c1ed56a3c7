// Block reads of a raw data file with a contiguous view of the bytes at the position.
#include "RawFileBlockReader.h"

#include <algorithm>
#include <cstring>

bool RawFileBlockReader::open(const QString& path, QString* error)
{
    close();
    file.setFileName(path);
    // Unbuffered: the blocks go straight into this reader's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    fileSize = file.size();
    return true;
}

void RawFileBlockReader::close()
{
    file.close();
    fileSize = 0;
    readPosition = 0;
    bufferStart = 0;
    bufferBytes = 0;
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
    const bool held = readPosition >= bufferStart && readPosition + n <= bufferStart + bufferBytes;
    if (!held && !fill(n))
        return nullptr;
    return buffer.data() + (readPosition - bufferStart);
}

void RawFileBlockReader::skip(qint64 n)
{
    readPosition = std::min(fileSize, readPosition + std::max<qint64>(0, n));
}

// Keeps the bytes from the position that the buffer already holds, then reads until n bytes
// from the position are held (a block at least, more for a larger event).
bool RawFileBlockReader::fill(qint64 n)
{
    qint64 kept = 0;
    if (readPosition >= bufferStart && readPosition < bufferStart + bufferBytes) {
        kept = bufferStart + bufferBytes - readPosition;
        std::memmove(buffer.data(), buffer.data() + (readPosition - bufferStart), static_cast<std::size_t>(kept));
    }
    const qint64 wanted = std::min(fileSize - readPosition, std::max(n, kBlockBytes));
    if (static_cast<qint64>(buffer.size()) < wanted)
        buffer.resize(static_cast<std::size_t>(wanted));
    bufferStart = readPosition;
    bufferBytes = kept;
    if (!file.seek(readPosition + kept))
        return false;
    while (bufferBytes < wanted) {
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data() + bufferBytes), wanted - bufferBytes);
        if (got <= 0)
            break;
        bufferBytes += got;
    }
    return bufferBytes >= n;
}
