// The event data view's interface: its requests reach the plot window; it shows no boards yet.
#include "traceDataPanel.h"

#include "plotPanel.h"

traceDataPanel::traceDataPanel(plotPanel* plot)
    : QWidget(nullptr)
{
    connect(this, &traceDataPanel::NextEvSelected, plot, &plotPanel::GoToNextEvent);
}

void traceDataPanel::addDevice(const QString&)
{
}

void traceDataPanel::removeDevice(const QString&)
{
}

void traceDataPanel::clearDevices()
{
}

void traceDataPanel::setMaxEvent(const QString&, int)
{
}

void traceDataPanel::setEvent(const QString&, int, quint64)
{
}

void traceDataPanel::setEventBoxEnabled(int, bool)
{
}

void traceDataPanel::EvNumberChanged(int)
{
}
