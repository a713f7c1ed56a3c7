// ThreadPoolHandOver: runs a task on Qt's global thread pool with a hand-over that the thread
// sanitizer can follow.
//
// The pool queues a task and its thread picks it up under Qt's own lock, which the sanitizer does
// not see, so whatever the launching thread wrote for the task (the captured values among it)
// would look raced where the task reads it. Here the launcher holds one process-wide std::mutex
// until the task is queued, and the task takes that mutex before it reads anything; the task takes
// it again when it is done, and the launcher takes it after the task's future finished, before it
// reads what the task left. The extra locking costs a few uncontended lock operations per task.
#pragma once

#include <QFuture>
#include <QtConcurrent>

#include <mutex>
#include <type_traits>
#include <utility>

class ThreadPoolHandOver
{
public:
    template <typename Function>
    static auto run(Function function) -> QFuture<decltype(function())>
    {
        std::lock_guard<std::mutex> queued(lock());
        return QtConcurrent::run([function = std::move(function)]() mutable {
            takeTurn();
            if constexpr (std::is_void_v<decltype(function())>) {
                function();
                takeTurn();
            } else {
                auto result = function();
                takeTurn();
                return result;
            }
        });
    }

    // Called by the launching thread once the task's future has finished.
    static void takeBack() { takeTurn(); }

private:
    static std::mutex& lock()
    {
        static std::mutex handOver;
        return handOver;
    }

    static void takeTurn() { std::lock_guard<std::mutex> turn(lock()); }
};
