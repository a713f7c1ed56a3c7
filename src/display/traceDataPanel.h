// traceDataPanel: the "Event Data" tab of the plot window during the replay of raw files: per
// replayed board a block with its name, the number of the event on display and that event's time
// stamp. Choosing another number asks the replay for that event (NextEvSelected, which the plot
// window passes on); numbers the program itself shows ask for nothing.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

class plotPanel;

class traceDataPanel : public QWidget
{
    Q_OBJECT

public:
    // Made without a parent (the plot window places it in its tabs); its requests go to the plot.
    explicit traceDataPanel(plotPanel* plot);

    void addDevice(const QString& board);
    // A name that is not in the view changes nothing in these.
    void removeDevice(const QString& board);
    void clearDevices();
    // The board's file holds `count` events, numbered from 0.
    void setMaxEvent(const QString& board, int count);
    // Shows the event loaded for the board without asking for it again; a time stamp of 0 keeps
    // the one shown.
    void setEvent(const QString& board, int n, quint64 timestamp);
    // The event box of the board at that position, in the order the boards were added.
    void setEventBoxEnabled(int index, bool on);

signals:
    void NextEvSelected(QString devname, int n);

public slots:
    void EvNumberChanged(int n);

private:
    void removeBlock(int index);

    QList<QSpinBox*> eventBoxes;
    QList<QLineEdit*> timestampFields;
    QVBoxLayout* blockLayout = nullptr;
    QList<QString> boardNames;
    QList<QLabel*> nameLabels;
    QList<QLabel*> eventLabels;
    QList<QLabel*> timestampLabels;
    QList<QWidget*> blocks;
};
