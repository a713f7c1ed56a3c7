// The building loops: the asynchronous one-event-per-board merge and the four matching loops
// (matching window or full matching, each with or without waiting for boards that deliver
// nothing). Every loop runs passes while `running` is set, inside an outer loop that lasts until
// `quitRequested` is set; a pass visits the boards of the run in list order.
#include "eventBuildThread.h"

#include "RunStatistics.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <algorithm>

// ---- Asynchronous start modes -----------------------------------------------------------------

void eventBuildThread::buildEventsAsync()
{
    // Each pass takes at most one event from every board of the run. The boards that delivered are
    // merged into one event at once, with no time matching: each gets relative time 0.
    while (!quitRequested) {
        if (!running) {
            waitForStart();
            continue;
        }
        while (running) {
            // The run clock is read once per pass, and the pass's later steps use passNowMs.
            passNowMs = runClock.elapsed();
            bool delivered = false;
            for (int b : runBoards) {
                if (fetchEvent(b, GapRule::Async))
                    delivered = true;
            }
            // No board delivered. endCheck decides whether the run is over; otherwise idleWait
            // either announces a sleep or takes it.
            if (!delivered) {
                if (endCheck())
                    return;
                idleWait();
                continue;
            }
            cancelIdleSleep();
            {
                // builderMutex guards the merged event, which the plot task reads, while it is
                // numbered and the boards are marked consumed.
                std::lock_guard<std::mutex> lock(builderMutex);
                event->eventNumber = eventCount++;
                for (int b : runBoards) {
                    BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
                    // A board without an event this pass adds nothing to its processed count.
                    if (!cursor.pending)
                        continue;
                    runStatistics->addProcessedEvents(b, 1);
                    event->relativeTimeNs[static_cast<std::size_t>(b)] = 0;
                    cursor.pending = false;
                }
            }
            runStatistics->addGlobalEvents(1);
            plotCheck(true, true);
        }
    }
}

// ---- Chained start modes ----------------------------------------------------------------------

void eventBuildThread::buildEventsWindow()
{
    buildMatchedEvents(false, true);
}

void eventBuildThread::buildEventsWindowNoWait()
{
    buildMatchedEvents(false, false);
}

void eventBuildThread::buildEventsFullMatch()
{
    buildMatchedEvents(true, true);
}

void eventBuildThread::buildEventsFullMatchNoWait()
{
    buildMatchedEvents(true, false);
}

void eventBuildThread::buildMatchedEvents(bool fullMatch, bool waitForBoards)
{
    // The rule decides which trigger-counter gaps fetchEvent counts as lost, depending on whether
    // the loop waits for boards.
    const GapRule rule = waitForBoards ? GapRule::Matching : GapRule::MatchingNoWait;
    {
        std::lock_guard<std::mutex> lock(builderMutex);
        // No board may start the run marked present. After each merged event the marks are cleared
        // again further down, under the same lock.
        std::fill(event->boardPresent.begin(), event->boardPresent.end(), false);
    }

    while (!quitRequested) {
        if (!running) {
            waitForStart();
            continue;
        }
        while (running) {
            const Pass pass = visitBoards(waitForBoards, rule);
            if (pass.tookEvent)
                cancelIdleSleep();
            // When no board has an event, every board's wait restarts now. For example, a pass at
            // 500 ms finds nothing, so waitStartMs = 500; if one board then delivers at 520 ms,
            // the others are waited for until the run clock passes 600 ms.
            if (!pass.anyEvent) {
                if (waitForBoards) {
                    for (int b : runBoards)
                        cursors[static_cast<std::size_t>(b)].waitStartMs = passNowMs;
                }
                if (endCheck())
                    return;
            }
            // Nothing is merged while any board is still waited for. The plot is still paced in
            // the waiting loops, so a slow board does not freeze it.
            if (pass.anyWaiting || !pass.anyEvent) {
                if (waitForBoards)
                    plotCheck(false, false);
                // A pass that took an event is followed at once by another, and a stopped run does
                // not go to sleep.
                if (!pass.tookEvent && running)
                    idleWait();
                continue;
            }
            // A discarded full-matching event writes nothing, but it still goes through plotCheck.
            if (buildMergedEvent(fullMatch))
                writeMergedEvent(fullMatch);
            plotCheck(true, false);
            std::lock_guard<std::mutex> lock(builderMutex);
            std::fill(event->boardPresent.begin(), event->boardPresent.end(), false);
        }
    }
}

eventBuildThread::Pass eventBuildThread::visitBoards(bool waitForBoards, GapRule rule)
{
    Pass pass;
    passNowMs = runClock.elapsed();
    for (int b : runBoards) {
        VEXADevice* board = boards[b];
        BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
        if (cursor.pending) {
            pass.anyEvent = true;
            continue;
        }
        // Read before the ring: once the reader has finished, an empty ring stays empty.
        const bool readerFinished = board->poolReleased;
        if (fetchEvent(b, rule)) {
            pass.anyEvent = true;
            pass.tookEvent = true;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(builderMutex);
            // A board with no event this pass has its sample counts cleared in the merged event,
            // so samples from its earlier event are not shown as new.
            event->clearSampleCounts(b);
        }
        // A finished reader is never waited for, because its empty ring stays empty.
        if (readerFinished)
            continue;
        // The no-wait loops treat every board that is not finished as waited for, with no time
        // limit.
        if (!waitForBoards) {
            pass.anyWaiting = true;
        } else if (!cursor.timedOut) {
            // With kBoardWaitMs = 100 and waitStartMs = 1000, a board is waited for up to
            // passNowMs = 1100. At 1101 it times out and stops holding up the merge.
            if (passNowMs - cursor.waitStartMs <= kBoardWaitMs) {
                pass.anyWaiting = true;
            } else {
                cursor.timedOut = true;
                cursor.waitStartMs = passNowMs;
            }
        }
    }
    return pass;
}

// Merges the pending events; true when the merged event is complete and numbered (a full-matching
// event that misses a board is discarded and counted out of sync).
bool eventBuildThread::buildMergedEvent(bool fullMatch)
{
    std::lock_guard<std::mutex> lock(builderMutex);
    // t0 becomes the earliest pending time stamp. The loop calls this only after a pass that found
    // an event, so the all-ones start value is always replaced.
    quint64 t0 = ~quint64(0);
    for (int b : runBoards) {
        const BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
        if (!cursor.pending)
            continue;
        t0 = std::min(t0, cursor.timeNs);
        event->eventCounter[static_cast<std::size_t>(b)] = cursor.counter;
    }
    event->timeStampNs = t0;
    for (int b : runBoards) {
        // Relative times use the low 32 bits with wrapping subtraction. For example, 0x00000005 −
        // 0xFFFFFFF0 gives 21 ns across the wrap.
        const quint32 low = static_cast<quint32>(cursors[static_cast<std::size_t>(b)].timeNs);
        event->relativeTimeNs[static_cast<std::size_t>(b)] = static_cast<qint32>(low - static_cast<quint32>(t0));
    }

    // The difference is never negative because t0 is the minimum. With a 100 ns window and t0 =
    // 1000, an event at 1080 ns joins; one at 1150 ns stays pending for the next merged event.
    auto inWindow = [&](const BoardCursor& cursor) {
        return cursor.pending && static_cast<double>(cursor.timeNs - t0) <= matchingWindowNs;
    };
    // With a matching window, every merged event is numbered and counted, whichever boards it
    // holds.
    if (!fullMatch) {
        event->eventNumber = eventCount++;
        for (int b : runBoards) {
            BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
            const bool present = inWindow(cursor);
            event->boardPresent[static_cast<std::size_t>(b)] = present;
            if (present) {
                runStatistics->addProcessedEvents(b, 1);
                cursor.pending = false;
            }
        }
        runStatistics->addGlobalEvents(1);
        return true;
    }

    // Under full matching, each missing board counts a build miss. The boards that were present
    // still have their events consumed.
    bool complete = true;
    for (int b : runBoards) {
        BoardCursor& cursor = cursors[static_cast<std::size_t>(b)];
        const bool present = inWindow(cursor);
        event->boardPresent[static_cast<std::size_t>(b)] = present;
        if (present) {
            // Consumed even when the merged event is then discarded.
            runStatistics->addProcessedEvents(b, 1);
            cursor.pending = false;
        } else {
            runStatistics->addBuildMissEvents(b, 1);
            complete = false;
        }
    }
    if (!complete) {
        runStatistics->addOutOfSyncEvents(1);
        // A discarded event shows no board as present.
        std::fill(event->boardPresent.begin(), event->boardPresent.end(), false);
        return false;
    }
    runStatistics->addGlobalEvents(1);
    event->eventNumber = eventCount++;
    return true;
}

void eventBuildThread::writeMergedEvent(bool fullMatch)
{
    // Merged events are written only while the merged file is on and Save Data is set.
    if (!saveMerged || mainWindow->saveDataEnabled != 1)
        return;
    // After a rotation, saveMerged is checked again: when the next file could not be opened it is
    // off, and nothing is written.
    if (mergedFiles->rotationDue()) {
        openMergedFiles(false);
        if (!saveMerged)
            return;
    }
    // Each board's full time stamp is passed to the writer for the sync-test lines.
    for (int b : runBoards)
        boardTimesNs[static_cast<std::size_t>(b)] = cursors[static_cast<std::size_t>(b)].timeNs;
    if (!mergedFiles->write(*event, boardTimesNs, fullMatch, mainWindow->yUnit))
        reportMergedFileError();
}
