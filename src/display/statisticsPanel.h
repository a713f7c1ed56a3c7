// statisticsPanel: the run-statistics view docked in the main window. One row per connected or
// replayed board with its acquisition time, events read, processed, lost and missing from full
// matching, count rate, throughput and status; above the table the run number, the built (global)
// events, the megabytes read and the out-of-sync events. Rates come from the counters' change
// since the previous refresh.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <memory>

class Ostrel2;
class VEXADevice;

namespace Ui {
class statisticsPanel;
}

class statisticsPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 9;
    // Replayed boards whose replay time the panel follows for their rates.
    static constexpr int kReplayBoards = 100;

    // Reads the main window's boards, run state and run-statistics counters.
    explicit statisticsPanel(Ostrel2* mainWindow);
    ~statisticsPanel() override;

    // One row per board, named in column 0 and, whole, in that cell's tool tip.
    void setDevices(const QList<VEXADevice*>& boards);
    // showStats as of the moment `now`.
    void showStatsAt(const QDateTime& now);
    // The refresh at the end of a run: the final counts, and rates of 0 (the interval since the
    // previous refresh is short and holds the drained rest of the run).
    void showFinalStats();
    // The text of a table cell (empty when it has none).
    QString cellText(int row, int column) const;

public slots:
    void showData(QVector<int> a, QVector<double> b);
    void showStats();
    void showDevStatus(int row, QString status);
    // Resets every run-statistics counter, then refreshes.
    void clear();

private:
    void setCell(int row, int column, const QString& text, const QColor& colour = QColor());
    void fitTableToHeaders();
    void fitHeightToRows();

    Ostrel2* mainWindow;
    std::unique_ptr<Ui::statisticsPanel> ui;
    QDateTime lastRefresh;
    std::array<qint64, kReplayBoards> prevBoardTimeMs{}; // replay time at the previous refresh
    int deviceCount = 0;
};
