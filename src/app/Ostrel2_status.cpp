// Ostrel2: the run status. The 1000 ms refresh during a run, each board's acquisition status, and
// the status bar's state label with the run buttons and the "&Configuration" menu that follow the
// active board's status. A board whose reads failed shows "Failed" instead of what it last said.
// The box of a board's failure: one per board and run, however many parts of the program find it.
#include "Ostrel2.h"

#include "acquisition/deviceReadoutThread.h"
#include "display/statisticsPanel.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {
const QString kFailedStatus = QStringLiteral("Failed");
const QString kErrorsStyle = QStringLiteral("border-radius:6px; font: bold; color: black; background-color: red");
} // namespace

void Ostrel2::UpdateStatsAndStatus()
{
    updateStatistics();
    if (statsVisible)
        statisticsPane->showStats();
}

void Ostrel2::updateStatistics()
{
    for (int i = 0; i < devices.size(); ++i) {
        VEXADevice* board = devices[i];
        if (boardFailed(board)) {
            statisticsPane->showDevStatus(i, kFailedStatus);
            continue;
        }
        if (board->errorState)
            continue;
        try {
            const QString status = board->GetAcquisitionStatus();
            statisticsPane->showDevStatus(i, status);
            if (stateLabel->text() != status) {
                stateLabel->setText(status);
                if (status != QLatin1String("Armed"))
                    updateStatusLabel();
            }
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::updateStatusLabel()
{
    VEXADevice* board = activeDevice;
    if (!board)
        return;
    if (boardFailed(board)) {
        stateLabel->setText(kFailedStatus);
        return;
    }
    QString status;
    try {
        status = board->GetAcquisitionStatus();
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        return;
    }
    stateLabel->setText(status);
    if (board->errorState)
        return;
    // The board's acquisition time runs from its own start: a refresh never restarts it.
    if (status.contains(QLatin1String("Running"), Qt::CaseInsensitive)) {
        controlPane->syncRunButtons(1);
        configurationMenu->setEnabled(false);
        return;
    }
    // A board whose reader still runs is waiting for its start (hardware and chained starts): the
    // run stays stoppable.
    if (readerRunning(board))
        return;
    controlPane->syncRunButtons(0);
    configurationMenu->setEnabled(true);
    // A reader that ended but whose end is not handled yet leaves the board armed: the handler tells
    // an unexpected stop by it.
    if (status.contains(QLatin1String("Ready"), Qt::CaseInsensitive) && board->armed != 0 && !readerEndPending(board))
        board->armed = 0;
}

bool Ostrel2::readerEndPending(const VEXADevice* board) const
{
    const int i = devices.indexOf(const_cast<VEXADevice*>(board));
    const deviceReadoutThread* reader = readoutThreads.value(i);
    return reader && reader->readoutEnded();
}

bool Ostrel2::readerRunning(const VEXADevice* board) const
{
    const int i = devices.indexOf(const_cast<VEXADevice*>(board));
    const deviceReadoutThread* reader = readoutThreads.value(i);
    return reader && !reader->readoutEnded();
}

// The board's row, the status bar (when it is the active board) and the errors indicator show the
// failure until the board's next run.
void Ostrel2::showBoardFailed(const QString& name)
{
    for (int i = 0; i < devices.size(); ++i) {
        VEXADevice* board = devices[i];
        if (board->name != name)
            continue;
        if (!boardFailed(board))
            failedBoards << board;
        statisticsPane->showDevStatus(i, kFailedStatus);
        if (board == activeDevice)
            stateLabel->setText(kFailedStatus);
        errorsButton->setText(QStringLiteral(" Errors "));
        errorsButton->setStyleSheet(kErrorsStyle);
    }
}

// A board that stops answering is found by its reader and by the health check, in either order, and
// the second may find it while the box of the first is up, before it is shown (the run's stop waits
// for the readers first) or after it was answered. Each board's failure has one box in a run; a new
// run, or the board connected again, starts afresh.
bool Ostrel2::failureBoxDue(const QString& board, const QString& text)
{
    if (addToFailureBox(board, text))
        return false;
    return claimFailureBox(board);
}

// While the box of the board's failure is up, what else is found of that failure is added to it.
bool Ostrel2::addToFailureBox(const QString& board, const QString& text)
{
    if (!failureBox || !failureBox->isVisible() || board.isEmpty() || failureBoxBoard != board)
        return false;
    failureBox->setText(failureBox->text() + QLatin1Char('\n') + text);
    return true;
}

// A failure that is no board's (a file that cannot be written, say) always has its box.
bool Ostrel2::claimFailureBox(const QString& board)
{
    if (board.isEmpty())
        return true;
    const auto shown = failureBoxRuns.constFind(board);
    if (shown != failureBoxRuns.cend() && shown.value() == runNumber)
        return false;
    failureBoxRuns.insert(board, runNumber);
    return true;
}

void Ostrel2::showFailureBox(bool critical, const QString& title, const QString& text, const QString& board)
{
    QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // Another board's failure while this box is up is an event of its own, with a box of its own.
    const QPointer<QMessageBox> outerBox = std::exchange(failureBox, &box);
    const QString outerBoard = std::exchange(failureBoxBoard, board);
    box.exec();
    failureBox = outerBox;
    failureBoxBoard = outerBoard;
}
