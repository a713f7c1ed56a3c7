// RawFileBlockReader: reads a raw data file in large blocks and hands out the bytes at its
// position as one contiguous piece of memory, so that events are decoded from memory whatever
// block boundary they cross. Used by the replay of raw files, one reader per thread.
#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <vector>

class RawFileBlockReader
{
public:
    static constexpr qint64 kBlockBytes = qint64(1) << 20;

    // Opens the file read-only; on failure `error` (when given) says why.
    bool open(const QString& path, QString* error = nullptr);
    void close();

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
    bool fill(qint64 n);

    QFile file;
    qint64 fileSize = 0;
    qint64 readPosition = 0;
    std::vector<uchar> buffer;
    qint64 bufferStart = 0;  // file offset of buffer[0]
    qint64 bufferBytes = 0;  // valid bytes in buffer
};
