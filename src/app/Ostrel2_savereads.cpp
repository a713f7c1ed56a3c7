// Ostrel2: the boards read for a configuration file (Save, a board's last configuration at a
// run's start), all at once and off the GUI thread. The window stays alive meanwhile: it repaints,
// its timers run, and once the reads take longer than a moment a box names the boards left. The
// user's input waits until the reads end (what the window system delivers stays queued, anything
// sent to the widgets otherwise is refused), the health check rests, and no configuration file
// can be loaded or saved.
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "config/BoardReadsAtOnce.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

// Reads that end sooner show no box.
constexpr int kProgressAfterMs = 300;

bool isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The user's close comes from the window system; the program's own (a tool tip's) passes.
        return event.spontaneous();
    default:
        return false;
    }
}

QString boardsLeftText(const QVector<BoardReadBack::Request>& requests, const QVector<int>& left)
{
    QStringList names;
    for (int index : left)
        names << requests[index].board->name;
    return QStringLiteral("Reading what the boards hold for the configuration file: %1 of %2 read.\nLeft: %3")
        .arg(requests.size() - left.size())
        .arg(requests.size())
        .arg(names.join(QStringLiteral(", ")));
}

std::unique_ptr<QProgressDialog> readProgressBox(QWidget* window, int boards)
{
    auto box = std::make_unique<QProgressDialog>(window);
    box->setObjectName(QStringLiteral("boardReadProgress"));
    box->setWindowTitle(QStringLiteral("Reading the boards"));
    box->setCancelButton(nullptr);
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setRange(0, boards);
    return box;
}

void showBoardsLeft(QProgressDialog& box, const QVector<BoardReadBack::Request>& requests,
                    const QVector<int>& left)
{
    box.setLabelText(boardsLeftText(requests, left));
    box.setValue(requests.size() - left.size());
}

} // namespace

// While the boards are read: loading and saving refused, the health check paused (restarted after
// when it ran before), the user's input refused.
class Ostrel2::BoardReadHold : public QObject
{
public:
    explicit BoardReadHold(Ostrel2& window)
        : window(window), wasBusy(window.configFileBusy), checking(window.connectionTimer->isActive())
    {
        window.configFileBusy = true;
        window.connectionTimer->stop();
        qApp->installEventFilter(this);
    }

    ~BoardReadHold() override
    {
        qApp->removeEventFilter(this);
        window.configFileBusy = wasBusy;
        if (checking)
            window.restartConnectionCheck();
    }

    BoardReadHold(const BoardReadHold&) = delete;
    BoardReadHold& operator=(const BoardReadHold&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isUserInput(*event))
            return false;
        event->ignore();
        return true;
    }

private:
    Ostrel2& window;
    const bool wasBusy;
    const bool checking;
};

QVector<BoardReadBack::Result> Ostrel2::readBoardsAtOnce(const QVector<BoardReadBack::Request>& requests)
{
    if (requests.isEmpty())
        return {};
    const BoardReadHold hold(*this);
    const WaitCursor waitCursor;
    QEventLoop loop;
    std::unique_ptr<QProgressDialog> progress;
    // Joined before the loop and the box go: a board's report may still be on its way.
    BoardReadsAtOnce reads(requests);
    connect(&reads, &BoardReadsAtOnce::boardDone, &loop, [&] {
        if (reads.allDone())
            loop.quit();
        else if (progress)
            showBoardsLeft(*progress, requests, reads.notDone());
    });
    QTimer::singleShot(kProgressAfterMs, &loop, [&] {
        progress = readProgressBox(this, requests.size());
        showBoardsLeft(*progress, requests, reads.notDone());
        progress->show();
    });
    reads.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return reads.results();
}
