// NamedPipeGuard: a named pipe for tests of code that must refuse it without opening it, with a
// watchdog so that a regression fails instead of hanging the test run. open() of a pipe waits for
// the other end; should the test still be inside the call under test when the bound has passed,
// the guard opens both ends itself, which lets a waiting open() return (a reader then meets the end
// of the data, a writer's lines go into the pipe), and notes that it fired.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class NamedPipeGuard
{
public:
    explicit NamedPipeGuard(const QString& path, std::chrono::seconds bound = std::chrono::seconds(10))
        : pipePath(path)
    {
        made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (made)
            watchdog = std::thread([this, bound] { watch(bound); });
    }

    // The pipe goes with the guard that made it.
    ~NamedPipeGuard()
    {
        end();
        if (readEnd >= 0)
            ::close(readEnd);
        if (made)
            ::unlink(QFile::encodeName(pipePath).constData());
    }

    NamedPipeGuard(const NamedPipeGuard&) = delete;
    NamedPipeGuard& operator=(const NamedPipeGuard&) = delete;

    bool isMade() const { return made; }
    QString path() const { return pipePath; }

    // Stops watching; true when the bound passed first, i.e. something waited on the pipe.
    bool end()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        condition.notify_all();
        if (watchdog.joinable())
            watchdog.join();
        return fired;
    }

private:
    void watch(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (condition.wait_for(lock, bound, [this] { return ended; }))
            return;
        fired = true;
        const QByteArray name = QFile::encodeName(pipePath);
        // The read end is kept open until the guard goes, so that a writer released here is not
        // ended by a broken pipe; the write end is closed at once, so that a reader sees the end.
        readEnd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        const int writeEnd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }

    QString pipePath;
    bool made = false;
    std::thread watchdog;
    std::mutex mutex;
    std::condition_variable condition;
    bool ended = false;
    bool fired = false;
    int readEnd = -1;
};

// Something other than a regular file for a test to hand the program: kind "named pipe" (made at
// path, watched by pipe), "folder" (made at path) or "device" (the given device). The path it
// named, empty when it could not be made.
inline QString makeIrregularFile(const QString& kind, const QString& path, const QString& device,
                                 std::unique_ptr<NamedPipeGuard>& pipe)
{
    if (kind == QLatin1String("named pipe")) {
        pipe = std::make_unique<NamedPipeGuard>(path);
        return pipe->isMade() ? path : QString();
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? path : QString();
    return device;
}
