// EventArrivalNotifier: lets the one thread that empties several boards' event rings sleep until
// any of them receives an event, instead of polling the rings. The consumer announces a sleep
// before it looks at the rings for the last time, and only then sleeps; a producer that publishes
// after that look (its ring's mutex orders the two) always ends the sleep. While the consumer is
// busy, publishing costs the producer one atomic read.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class EventArrivalNotifier
{
public:
    // A consumer that also wakes on a bound of its own may ask to be woken only once a ring holds
    // eventsPerWake events: it then takes them in one go instead of sleeping between them.
    explicit EventArrivalNotifier(int eventsPerWake = 1);

    // Consumer: announces a sleep; returns the token to sleep with. Look at the rings after this
    // call, then either sleep or cancel.
    quint64 prepareSleep();
    // Consumer: sleeps until an event arrives or wake() is called after the prepareSleep that gave
    // token, or until bound has passed; true when woken, false when the bound ran out.
    bool sleep(quint64 token, std::chrono::microseconds bound);
    // Consumer: no sleep after all; producers stop telling it.
    void cancelSleep();

    // Producer, with its ring's mutex held, after publishing an event that leaves eventsWaiting
    // events in its ring: true when they are enough to wake the consumer and it has announced a
    // sleep that no other producer has claimed yet. The producer that gets true calls wake() once
    // it has released its ring's mutex.
    bool claimSleeper(int eventsWaiting = 1);
    // Any thread: ends the consumer's sleep now, or makes its next sleep of an earlier token
    // return at once.
    void wake();

private:
    std::mutex mutex;
    std::condition_variable woken;
    quint64 notices = 0;                 // under mutex: wakes given to the consumer
    std::atomic<bool> sleepAnnounced{false};
    const int eventsPerWake;
};
