// NamedPipe: a named pipe (FIFO) for tests of code that must not open one, made so that a fault
// makes the test fail instead of hanging. Opening a pipe to read waits for a writer: a thread of
// the pipe's own opens its write side and closes it at once, again for every reader that comes,
// which lets each reader go on with an empty text. The pipe goes with the object; the thread,
// waiting while nothing reads the pipe, is let go by a reader the object opens without waiting.
// POSIX systems only.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

class NamedPipe
{
public:
    explicit NamedPipe(const QString& pipePath) : path(QFile::encodeName(pipePath))
    {
#ifdef Q_OS_UNIX
        made = ::mkfifo(path.constData(), 0600) == 0;
        if (made)
            writer = std::thread([this] {
                while (!ending) {
                    const int fd = ::open(path.constData(), O_WRONLY);
                    if (fd < 0)
                        return;
                    ::close(fd);
                }
            });
#endif
    }

    ~NamedPipe()
    {
#ifdef Q_OS_UNIX
        if (!made)
            return;
        ending = true;
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0)
            ::close(reader);
        ::unlink(path.constData());
#endif
    }

    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    // Whether the pipe exists (never on systems without named pipes).
    bool isMade() const { return made; }

private:
    const QByteArray path;
    bool made = false;
    std::atomic<bool> ending{false};
    std::thread writer;
};

} // namespace testsupport
