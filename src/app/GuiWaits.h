// Waits of the GUI thread that keep the window alive: a wait cursor for the length of a scope, and
// a wait through the event loop during which the window repaints, timers fire and workers'
// reports arrive while the user's input waits.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

// Shows the wait cursor for as long as it lives.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Lets the window repaint, timers fire and workers' reports arrive for ms milliseconds; the user's
// input waits until the caller returns to the main loop.
inline void waitWithoutUserInput(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
