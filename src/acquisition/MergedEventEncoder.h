// The bytes a merged multi-board event takes in the merged output file (text or little-endian
// binary, with or without the event and board headers, samples as millivolts or raw counts), and
// the lines of the sync-test file that lists the boards' time stamps of every written event.
#pragma once

#include "GlobalEvent.h"

#include <QVector>
#include <QtGlobal>

#include <string>
#include <vector>

class MergedEventEncoder
{
public:
    enum class Unit { Millivolts, Counts };

    // What the conversion to millivolts and the board header need of one board of the run.
    struct Board
    {
        int index = 0;                  // the board's place in the merged event
        int channelCount = 0;
        QVector<qint32> baselineCounts; // per channel: the baseline in ADC counts
        QVector<double> voltsPerCount;  // per channel
        double samplePeriodNs = 0.0;    // decimation x the board's sample period
    };

    MergedEventEncoder(const QVector<Board>& boards, bool text, bool header);

    // The event in the layout chosen at construction, appended to out. Only boards marked present
    // with channel counts are written, and of those only the channels with samples.
    void encode(const GlobalEvent& event, Unit unit, std::string& out) const;

    // The sync-test file's first line: "ID", then "Board b Timestamp" for every board, tab-separated.
    void appendSyncTestHeader(std::string& out) const;
    // One sync-test line: the event number, then per board its time stamp in ns. everyBoard (the
    // full-matching form) writes every board's time stamp and three tabs; otherwise a board's time
    // stamp only when it is present, followed by five tabs.
    void appendSyncTestLine(const GlobalEvent& event, const std::vector<quint64>& boardTimesNs, bool everyBoard,
                            std::string& out) const;

private:
    struct WrittenBoard
    {
        const Board* board = nullptr;
        int largest = 0;
        QVector<int> channels; // channels with samples, ascending
    };

    QVector<WrittenBoard> writtenBoards(const GlobalEvent& event) const;
    float millivolts(const Board& board, int channel, quint16 sample) const;

    void encodeText(const GlobalEvent& event, const QVector<WrittenBoard>& written, Unit unit, std::string& out) const;
    void encodeBinary(const GlobalEvent& event, const QVector<WrittenBoard>& written, Unit unit,
                      std::string& out) const;

    QVector<Board> boards;
    bool text;
    bool header;
};
