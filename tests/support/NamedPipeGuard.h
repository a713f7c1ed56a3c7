// NamedPipeGuard: a named pipe for tests of code that must refuse it without waiting on it, with a
// watchdog so that a regression fails instead of hanging the test run. open() of a pipe waits for
// the other end; should the test still be inside the call under test when the bound has passed,
// the guard notes that it fired and from then on, until it ends, keeps the pipe's read end open
// and opens and closes its write end every so often. So every open() that waits returns, however
// many come one after the other: a reader then meets the end of the data, a writer's lines go into
// the pipe, which the guard empties so that a writer does not wait on a full pipe either.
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
    static constexpr std::chrono::milliseconds kReleasePeriod{100};

    void watch(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (condition.wait_for(lock, bound, [this] { return ended; }))
            return;
        fired = true;
        // The read end is kept open until the guard goes, so that a writer released here is not
        // ended by a broken pipe.
        readEnd = ::open(QFile::encodeName(pipePath).constData(), O_RDONLY | O_NONBLOCK);
        do
            releaseWaiting();
        while (!condition.wait_for(lock, kReleasePeriod, [this] { return ended; }));
    }

    // A write end opened lets every reader waiting in open() return; closed at once, it lets them
    // see the end of the data. What writers put into the pipe is read away.
    void releaseWaiting()
    {
        const int writeEnd = ::open(QFile::encodeName(pipePath).constData(), O_WRONLY | O_NONBLOCK);
        if (writeEnd >= 0)
            ::close(writeEnd);
        char sink[4096];
        while (readEnd >= 0 && ::read(readEnd, sink, sizeof sink) > 0) {
        }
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

// The same, put at path itself for code that opens a path of its own: a "device" is a link there
// to the given device. False when it could not be made.
inline bool placeIrregularFile(const QString& kind, const QString& path, const QString& device,
                               std::unique_ptr<NamedPipeGuard>& pipe)
{
    if (kind == QLatin1String("device"))
        return QFile::link(device, path);
    return !makeIrregularFile(kind, path, device, pipe).isEmpty();
}
