// Ostrel2: the run status. The 1000 ms refresh during a run, each board's acquisition status, and
// the status bar's state label with the run buttons and the "&Configuration" menu that follow the
// active board's status. A board whose reads failed shows "Failed" instead of what it last said.
// The box of a board's failure: one per failure, however many parts of the program find it.
#include "Ostrel2.h"

#include "PlainText.h"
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
// for the readers first) or after it was answered. Each failure of a board has one box: the board's
// claim lasts until it answers the health check again, a run starts or it is connected again, and
// what is found after that is a failure with a box of its own.
bool Ostrel2::failureBoxDue(const QString& board, const QString& text)
{
    if (addToFailureBox(board, text))
        return false;
    return claimFailureBox(board);
}

// While the box of the board's failure is up, what else is found of that failure is added to it.
bool Ostrel2::addToFailureBox(const QString& board, const QString& text)
{
    if (!failureBox || !failureBox->isVisible() || failureBoxClaim == 0
        || failureBoxClaims.value(board) != failureBoxClaim)
        return false;
    PlainText::setBoxText(*failureBox, failureBox->text() + QLatin1Char('\n') + text);
    return true;
}

// A failure that is no board's (a file that cannot be written, say) always has its box.
bool Ostrel2::claimFailureBox(const QString& board)
{
    if (board.isEmpty())
        return true;
    if (failureBoxClaims.contains(board))
        return false;
    failureBoxClaims.insert(board, ++lastFailureBoxClaim);
    return true;
}

void Ostrel2::endFailureBoxClaim(const QString& board)
{
    failureBoxClaims.remove(board);
}

void Ostrel2::showFailureBox(bool critical, const QString& title, const QString& text, const QString& board)
{
    QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::Warning, title, QString(), QMessageBox::Ok, this);
    // Board names, paths and the library's words, shown as written; what is added later too.
    PlainText::setBoxText(box, text);
    // Another failure while this box is up, of another board or of this one after it answered
    // again, is an event of its own, with a box of its own.
    const QPointer<QMessageBox> outerBox = std::exchange(failureBox, &box);
    const quint64 outerClaim = std::exchange(failureBoxClaim, failureBoxClaims.value(board));
    box.exec();
    failureBox = outerBox;
    failureBoxClaim = outerClaim;
}
