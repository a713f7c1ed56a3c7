// The consumer's sleep across several event rings and the producers' notice of a new event.
#include "EventArrivalNotifier.h"

EventArrivalNotifier::EventArrivalNotifier(int eventsPerWake) : eventsPerWake(qMax(1, eventsPerWake)) {}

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

bool EventArrivalNotifier::claimSleeper(int eventsWaiting)
{
    if (eventsWaiting < eventsPerWake)
        return false;
    // The plain read keeps the cost of a busy consumer at one read; the exchange lets only the
    // first producer after an announcement wake it. The read is sequentially consistent: the
    // consumer may look at a ring's count without its mutex after announcing, and one of the two
    // must see the other's write.
    return sleepAnnounced.load() && sleepAnnounced.exchange(false);
}

void EventArrivalNotifier::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++notices;
    }
    woken.notify_all();
}
