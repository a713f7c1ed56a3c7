// Reading several boards back at once, one thread per board.
#include "BoardReadsAtOnce.h"

#include <algorithm>
#include <utility>

BoardReadsAtOnce::BoardReadsAtOnce(QVector<BoardReadBack::Request> requests, QObject* parent)
    : QObject(parent)
    , requests(std::move(requests))
    , held(this->requests.size())
    , done(static_cast<std::size_t>(this->requests.size()), false)
{
}

BoardReadsAtOnce::~BoardReadsAtOnce()
{
    for (std::thread& thread : threads)
        thread.join();
}

void BoardReadsAtOnce::start()
{
    if (!threads.empty())
        return;
    threads.reserve(static_cast<std::size_t>(requests.size()));
    for (int index = 0; index < requests.size(); ++index)
        threads.emplace_back([this, index] { readBoard(index); });
}

void BoardReadsAtOnce::readBoard(int index)
{
    const BoardReadBack::Request& request = requests[index];
    BoardReadBack::Result result = BoardReadBack::read(request);
    const std::lock_guard<std::mutex> lock(handOver);
    held[index] = std::move(result);
    done[static_cast<std::size_t>(index)] = true;
    // Emitted under the lock too: Qt fills a connection's caches at its first queued emission,
    // behind atomics the thread sanitizer cannot see, and the lock orders the threads there for it.
    emit boardDone(index);
}

bool BoardReadsAtOnce::allDone() const
{
    const std::lock_guard<std::mutex> lock(handOver);
    return std::all_of(done.cbegin(), done.cend(), [](bool isDone) { return isDone; });
}

QVector<int> BoardReadsAtOnce::notDone() const
{
    const std::lock_guard<std::mutex> lock(handOver);
    QVector<int> left;
    for (std::size_t index = 0; index < done.size(); ++index) {
        if (!done[index])
            left << static_cast<int>(index);
    }
    return left;
}

QVector<BoardReadBack::Result> BoardReadsAtOnce::results() const
{
    const std::lock_guard<std::mutex> lock(handOver);
    return held;
}
