// Creating and writing output files.
#include "OutputFile.h"

OutputFileFactory OutputFile::diskFactory()
{
    return [](const QString& path) { return std::make_unique<QFile>(path); };
}

std::unique_ptr<QFile> OutputFile::create(const OutputFileFactory& factory, const QString& path, QString& error)
{
    std::unique_ptr<QFile> file = factory ? factory(path) : diskFactory()(path);
    if (!file) {
        error = QStringLiteral("Unknown error");
        return nullptr;
    }
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}

bool OutputFile::writeAll(QFile& file, const char* data, qint64 size, QString& error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            // A write that stops short without an error of its own is a full disk.
            error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QStringLiteral("No space left on device");
            return false;
        }
        done += written;
    }
    return true;
}
