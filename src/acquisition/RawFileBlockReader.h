// RawFileBlockReader: reads a raw data file in large blocks and hands out the bytes at its
// position as one contiguous piece of memory, so that events are decoded from memory whatever
// block boundary they cross. Used by the replay of raw files, one reader per thread. A file read
// from start to end can have its next block read on a thread of its own while the caller decodes
// the current one; both read the file opened once.
#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class RawFileBlockReader
{
public:
    static constexpr qint64 kBlockBytes = qint64(1) << 20;

    RawFileBlockReader() = default;
    ~RawFileBlockReader();
    RawFileBlockReader(const RawFileBlockReader&) = delete;
    RawFileBlockReader& operator=(const RawFileBlockReader&) = delete;

    // Opens the file read-only, without waiting; on failure `error` (when given) says why. Anything
    // but a regular file is refused, as the opened file shows it.
    bool open(const QString& path, QString* error = nullptr);
    void close();
    // From now on until close, the block after the bytes held is read ahead on a thread of its
    // own. Pays off when the file is read from start to end; a seek only wastes the block.
    void startReadAhead();

    qint64 size() const { return fileSize; }
    qint64 position() const { return readPosition; }
    // Moves the position; false (position unchanged) outside 0 to size().
    bool seek(qint64 position);

    // The n bytes from the position, valid until the next call; null when fewer remain in the
    // file (or n is negative). Reads at least a block when it has to read.
    const uchar* peek(qint64 n);
    // Moves the position on by n bytes (at most to the end of the file).
    void skip(qint64 n);

private:
    // Room in front of a block read ahead for the bytes of an event that began in the block before.
    static constexpr qint64 kCarryBytes = kBlockBytes;

    bool fill(qint64 n);
    qint64 bytesHeldFromPosition() const;
    const uchar* held() const { return buffer.data() + bufferOffset + (readPosition - bufferStart); }
    bool takeBlockReadAhead(qint64 kept);
    void requestBlockAfterHeld();
    void readAheadLoop(int fd);
    void stopReadAhead();

    QFile file;
    qint64 fileSize = 0;
    qint64 readPosition = 0;
    std::vector<uchar> buffer;
    qint64 bufferOffset = 0;  // index in buffer of the file offset bufferStart
    qint64 bufferStart = 0;
    qint64 bufferBytes = 0;   // valid bytes from bufferOffset

    // Read-ahead: the block of aheadBytesWanted bytes at aheadStart goes into aheadBuffer behind
    // kCarryBytes. The helper thread owns aheadBuffer from a request until aheadPending is
    // cleared; all of these but the buffer are guarded by aheadMutex.
    std::thread aheadThread;
    std::mutex aheadMutex;
    std::condition_variable aheadCondition;
    std::vector<uchar> aheadBuffer;
    qint64 aheadStart = -1;
    qint64 aheadBytesWanted = 0;
    qint64 aheadBytesRead = 0;
    bool aheadPending = false;
    bool aheadQuit = false;
};
