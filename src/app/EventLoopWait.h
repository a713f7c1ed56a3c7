// waitWithoutUserInput: a wait of the GUI thread that keeps the window alive. Timers fire, the
// window repaints and workers' reports arrive; the user's input waits until the caller returns to
// the main loop, so that no click acts on a board while it is being started, reset or rebooted.
#pragma once

#include <QEventLoop>
#include <QTimer>

inline void waitWithoutUserInput(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
