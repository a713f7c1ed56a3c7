// infoPanel: the "Device Info" window. For the board the control panel selects, or every board for
// "ALL", it shows a text box with the board's identity and firmware beside a table of its
// temperatures, which a timer refreshes every 3 s. It is application-modal and deleted when closed;
// the main window closes it before a board it shows leaves the program.
#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QTableWidget;
class QTextEdit;
class QTimer;
class VEXADevice;

class infoPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 3000;

    // A failed board read is handed to logFailure (the log's failed line), once per failing streak.
    infoPanel(QWidget* parent, QList<VEXADevice*> devices, QString target,
              std::function<void(const QString&)> logFailure = {});

    // A display-only text box in the look of the board windows: light cyan, 13 points, centred.
    static QTextEdit* makeTextBox(const QString& text, Qt::ScrollBarPolicy verticalScrollBar);

    // Whether the window shows this board.
    bool showsDevice(const VEXADevice* board) const;
    bool refreshRunning() const;
    // Stops the refresh and closes the window (which deletes it).
    void stopAndClose();

public slots:
    void showTemperatures();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString informationText(VEXADevice* board);
    QString readOrLog(const std::function<QString()>& read);
    QTableWidget* makeTemperatureTable(VEXADevice* board);
    // Writes the board's names and readings into its table; false when a reading failed.
    bool fillTemperatures(int i, bool withNames);
    void setCell(QTableWidget* table, int row, int column, const QString& text);
    void reportFailure(int i, const QString& text);

    QList<VEXADevice*> boards;          // not owned
    QVector<QTableWidget*> tables;      // one per board, same order
    QVector<bool> failing;              // a failed refresh of board i was logged
    QTimer* refreshTimer = nullptr;
    std::function<void(const QString&)> logFailure;
};
