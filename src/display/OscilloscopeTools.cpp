// The oscilloscope tools' interface to the plot window. The panel has no controls yet, so there is
// nothing for these calls to show.
#include "OscilloscopeTools.h"

#include "plotPanel.h"

OscilloscopeTools::OscilloscopeTools(plotPanel* plot)
    : QWidget(plot)
    , plot(plot)
{
    setWindowTitle(QStringLiteral("OscilloscopeTools"));
}

void OscilloscopeTools::refreshFromPlot()
{
}

void OscilloscopeTools::refreshXRange()
{
}

void OscilloscopeTools::refreshYRange()
{
}

void OscilloscopeTools::setXUnitLabels(int)
{
}

void OscilloscopeTools::setYUnitLabels(int)
{
}

void OscilloscopeTools::setOffset(double)
{
}

void OscilloscopeTools::setThresholdRange(const QVector<double>&)
{
}

void OscilloscopeTools::setXPositionRange(const QVector<double>&)
{
}

void OscilloscopeTools::fillActiveTraceList()
{
}

void OscilloscopeTools::setAbsoluteThreshold(int)
{
}

void OscilloscopeTools::updateThresholdLabel()
{
}

void OscilloscopeTools::setPlotTypeControls(int)
{
}

void OscilloscopeTools::setReplayMode(bool)
{
}
