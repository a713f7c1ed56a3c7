// The consumer's sleep across several event rings and the producers' notice of a new event.
#include "EventArrivalNotifier.h"

quint64 EventArrivalNotifier::prepareSleep()
{
    std::lock_guard<std::mutex> lock(mutex);
    sleepAnnounced = true;
    return notices;
}

bool EventArrivalNotifier::sleep(quint64 token, std::chrono::microseconds bound)
{
    std::unique_lock<std::mutex> lock(mutex);
    const bool woke = woken.wait_for(lock, bound, [&] { return notices != token; });
    sleepAnnounced = false;
    return woke;
}

void EventArrivalNotifier::cancelSleep()
{
    sleepAnnounced = false;
}

bool EventArrivalNotifier::claimSleeper()
{
    // The plain read keeps the cost of a busy consumer at one read; the exchange lets only the
    // first producer after an announcement wake it.
    return sleepAnnounced.load(std::memory_order_relaxed) && sleepAnnounced.exchange(false);
}

void EventArrivalNotifier::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++notices;
    }
    woken.notify_all();
}
