// The files the output writers create: opened for writing without Qt's own buffering (every
// writer hands over whole events or blocks), written completely or reported as failed. The
// factory that makes them can be replaced, so a failing disk can be shown without one.
#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

// Makes the (not yet opened) file object for a path.
using OutputFileFactory = std::function<std::unique_ptr<QFile>(const QString& path)>;

class OutputFile
{
public:
    // Plain files on disk.
    static OutputFileFactory diskFactory();

    // Creates the file at path through factory (the disk when factory is empty), replacing an
    // existing one. On failure returns null and sets error to the file's error text.
    static std::unique_ptr<QFile> create(const OutputFileFactory& factory, const QString& path, QString& error);
    // Writes all size bytes. A short or failed write returns false and sets error to the file's
    // error text (or "No space left on device" when the system gave no reason).
    static bool writeAll(QFile& file, const char* data, qint64 size, QString& error);
};
