// The statistics panel: the table of per-board counters and rates and the run's totals, refreshed
// from the run-statistics counters, which it also resets on Clear.
#include "statisticsPanel.h"

#include "app/Ostrel2.h"
#include "app/PlainText.h"
#include "config/ConfigurationEncoding.h"
#include "device/VEXADevice.h"
#include "ui_statisticsPanel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {
enum Column { Device, AcqTime, ReadEvents, ProcessedEvents, LostEvents, BuildMissEvents, Rate, Throughput, Status };
const QString kNotShown = QStringLiteral("-");
constexpr int kNarrowestColumn = 100;
constexpr int kRowsBeforeScrolling = 4;
constexpr int kHeaderFontPoints = 10; // the header's style sheet sets this size
constexpr int kHeaderExtraWidth = 24; // the header's padding and borders, and a little air
// Bytes per ms in one MiB/s.
constexpr double kBytesPerMsInMiBs = 1048.576;

QString countText(qint64 value)
{
    return QString::number(static_cast<quint64>(value));
}
} // namespace

statisticsPanel::statisticsPanel(Ostrel2* mainWindow)
    : QWidget(mainWindow)
    , mainWindow(mainWindow)
    , ui(std::make_unique<Ui::statisticsPanel>())
{
    ui->setupUi(this);
    fitTableToHeaders();
    fitHeightToRows();
    connect(ui->pushButton_clear, &QPushButton::clicked, this, &statisticsPanel::clear);
}

// Every header reads whole. The columns share the table's width, except the few whose header is
// much longer than the others: they keep their header's width, so the table fits a narrow window.
void statisticsPanel::fitTableToHeaders()
{
    QTableWidget* table = ui->tabWidget_stats;
    QHeaderView* header = table->horizontalHeader();
    QFont font = header->font();
    font.setPointSize(kHeaderFontPoints);
    const QFontMetrics metrics(font);
    QVector<int> needed;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(column);
        needed << (item ? metrics.horizontalAdvance(item->text()) : 0) + kHeaderExtraWidth;
    }
    QVector<int> sorted = needed;
    std::sort(sorted.begin(), sorted.end());
    const int shared = std::max(kNarrowestColumn, sorted.value(sorted.size() / 2));
    int width = 2 * table->frameWidth();
    for (int column = 0; column < needed.size(); ++column) {
        const bool wide = needed[column] > shared;
        header->setSectionResizeMode(column, wide ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
        width += wide ? needed[column] : shared;
    }
    header->setMinimumSectionSize(shared);
    table->setMinimumWidth(width);
}

// The table shows its header and one row per board, up to four before it scrolls; the panel, and
// with it the dock, does not open lower than that.
void statisticsPanel::fitHeightToRows()
{
    QTableWidget* table = ui->tabWidget_stats;
    const int rows = std::clamp(deviceCount, 1, kRowsBeforeScrolling);
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
                            + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    const QMargins margins = layout()->contentsMargins();
    setMinimumHeight(ui->scrollAreaWidgetContents->minimumSizeHint().height()
                     + ui->scrollArea->horizontalScrollBar()->sizeHint().height() + margins.top() + margins.bottom());
}

statisticsPanel::~statisticsPanel() = default;

void statisticsPanel::setDevices(const QList<VEXADevice*>& boards)
{
    ui->tabWidget_stats->clearContents();
    ui->tabWidget_stats->setRowCount(boards.size());
    for (int row = 0; row < boards.size(); ++row) {
        setCell(row, Device, ConfigurationEncoding::markedText(boards[row]->name));
        // The column is narrow: a long name is cut short in its cell and shows whole here.
        ui->tabWidget_stats->item(row, Device)->setToolTip(PlainText::toolTip(boards[row]->name));
    }
    deviceCount = boards.size();
    fitHeightToRows();
}

void statisticsPanel::setCell(int row, int column, const QString& text, const QColor& colour)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (colour.isValid())
        item->setForeground(colour);
    ui->tabWidget_stats->setItem(row, column, item);
}

QString statisticsPanel::cellText(int row, int column) const
{
    const QTableWidgetItem* item = ui->tabWidget_stats->item(row, column);
    return item ? item->text() : QString();
}

void statisticsPanel::showData(QVector<int> a, QVector<double> b)
{
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        setCell(i, AcqTime, QStringLiteral("%1").arg(a[i]));
        setCell(i, ReadEvents, QStringLiteral("%1").arg(b[i]));
    }
    ui->lineEdit_run->setText(QString::number(mainWindow->runNumber));
}

void statisticsPanel::showStats()
{
    showStatsAt(QDateTime::currentDateTime());
}

void statisticsPanel::showFinalStats()
{
    lastRefresh = QDateTime();
    showStats();
}

void statisticsPanel::showStatsAt(const QDateTime& now)
{
    const qint64 dt = lastRefresh.isNull() ? 0 : lastRefresh.msecsTo(now);
    RunStatistics& counters = mainWindow->runStatistics;
    const bool eventByEvent = mainWindow->eventByEventReplay;
    const int rows = std::min(deviceCount, static_cast<int>(mainWindow->devices.size()));

    for (int i = 0; i < rows; ++i) {
        const VEXADevice* board = mainWindow->devices.at(i);
        const qint64 readEvents = counters.readEvents(i);
        const qint64 readBytes = counters.readBytes(i);
        double rate = 0.0;
        double throughput = 0.0;
        if (mainWindow->offlineMode) {
            // A replayed board's rate follows its replay time, not the wall clock.
            if (i < kReplayBoards) {
                const qint64 t = board->replayTimeMs;
                qint64& previous = prevBoardTimeMs[static_cast<std::size_t>(i)];
                if (t != previous)
                    rate = std::max(0.0, static_cast<double>(readEvents - counters.prevReadEvents(i)) / (t - previous));
                previous = t;
            }
        } else if (dt != 0) {
            rate = static_cast<double>(static_cast<quint64>(readEvents - counters.prevReadEvents(i))) / dt;
            throughput = static_cast<double>(static_cast<quint64>(readBytes - counters.prevReadBytes(i)))
                / (dt * kBytesPerMsInMiBs);
        }
        counters.setPrevReadEvents(i, readEvents);
        counters.setPrevReadBytes(i, readBytes);

        if (board->armed != 0) {
            const QString elapsed = QTime(0, 0).addMSecs(static_cast<int>(mainWindow->getDeviceElapsedMs(i) % 86400000))
                                        .toString(QStringLiteral("hh:mm:ss"));
            setCell(i, AcqTime, eventByEvent ? kNotShown : elapsed);
        }
        // Boards beyond the counters' capacity have nothing to show.
        const bool counted = i < counters.boardCount();
        const bool hideBuild = eventByEvent || mainWindow->fastRawSave || !counted;
        setCell(i, ReadEvents, eventByEvent || !counted ? kNotShown : countText(readEvents));
        setCell(i, ProcessedEvents, hideBuild ? kNotShown : countText(counters.processedEvents(i)));
        // A raw-save run counts lost events from the raw data as well.
        setCell(i, LostEvents, eventByEvent || !counted ? kNotShown : countText(counters.lostEvents(i)));
        setCell(i, BuildMissEvents, hideBuild ? kNotShown : countText(counters.buildMissEvents(i)));
        setCell(i, Rate, eventByEvent || !counted ? kNotShown : QString::number(rate, 'f', 3));
        setCell(i, Throughput, eventByEvent || !counted ? kNotShown : QString::number(throughput, 'f', 3));
    }

    ui->lineEdit_run->setText(QString::number(mainWindow->runNumber));
    ui->lineEdit_global_evts->setText(countText(counters.globalEvents()));
    ui->lineEdit_out_of_sync->setText(countText(counters.outOfSyncEvents()));
    ui->lineEdit_tot_bytes->setText(QString::number(std::ldexp(static_cast<double>(counters.totalBytes()), -20), 'f', 2));
    lastRefresh = now;
}

void statisticsPanel::showDevStatus(int row, QString status)
{
    const bool bad = status.contains(QStringLiteral("busy"), Qt::CaseInsensitive)
                     || status.contains(QStringLiteral("fail"), Qt::CaseInsensitive);
    setCell(row, Status, status, bad ? QColor(Qt::red) : QColor(Qt::green));
}

void statisticsPanel::clear()
{
    mainWindow->runStatistics.reset();
    showStats();
}
