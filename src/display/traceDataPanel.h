// traceDataPanel: the "Event Data" tab of the plot window during the replay of raw files: per
// replayed board its event number and the time stamp of the event on display; choosing another
// number asks the replay for that event. This is the interface the plot window drives; the
// boards' blocks come with their own work, and until then the view stays empty.
#pragma once

#include <QString>
#include <QWidget>

class plotPanel;

class traceDataPanel : public QWidget
{
    Q_OBJECT

public:
    // Made without a parent (the plot window places it in its tabs); its requests go to the plot.
    explicit traceDataPanel(plotPanel* plot);

    void addDevice(const QString& board);
    void removeDevice(const QString& board);
    void clearDevices();
    // The board's file holds `count` events (numbered from 0).
    void setMaxEvent(const QString& board, int count);
    // Shows the event loaded for the board without asking for it again.
    void setEvent(const QString& board, int n, quint64 timestamp);
    void setEventBoxEnabled(int index, bool on);

signals:
    void NextEvSelected(QString devname, int n);

public slots:
    void EvNumberChanged(int n);
};
