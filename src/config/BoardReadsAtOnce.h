// BoardReadsAtOnce: the boards of a configuration read back at the same time, each by a thread of
// its own with BoardReadBack::read, so that reading several boards lasts about as long as reading
// the slowest. The owner's thread is told of each board as it is done (a queued signal) and takes
// the results, in the order of the requests, once every board is. No read touches a widget.
#pragma once

#include "BoardReadBack.h"

#include <QObject>
#include <QVector>

#include <mutex>
#include <thread>
#include <vector>

class BoardReadsAtOnce : public QObject
{
    Q_OBJECT

public:
    explicit BoardReadsAtOnce(QVector<BoardReadBack::Request> requests, QObject* parent = nullptr);
    // Waits for the reads still going.
    ~BoardReadsAtOnce() override;

    BoardReadsAtOnce(const BoardReadsAtOnce&) = delete;
    BoardReadsAtOnce& operator=(const BoardReadsAtOnce&) = delete;

    // Starts one thread per request; once only.
    void start();

    bool allDone() const;
    // The indexes of the requests whose board is still being read, in request order.
    QVector<int> notDone() const;
    // What each board held, in request order; complete once allDone().
    QVector<BoardReadBack::Result> results() const;

signals:
    // Emitted by the reading thread once the board of request index is read, with the results'
    // lock held: connect a receiver on another thread (queued) before start().
    void boardDone(int index);

private:
    void readBoard(int index);

    const QVector<BoardReadBack::Request> requests;
    // Guards what the reading threads hand over: the results and which of them are in.
    mutable std::mutex handOver;
    QVector<BoardReadBack::Result> held;
    std::vector<bool> done;
    std::vector<std::thread> threads;
};
