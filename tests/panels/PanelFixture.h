// Shared fixtures of the panel tests: a simulated second-generation board with 4 amplifiers (8
// channels by default: VGA groups of 2 channels) opened for one test, and TestPanel, a small board
// dialog on the configuration-panel framework with widgets at board, channel and group scope.
#pragma once

#include "SimCallRecord.h"
#include "TemporaryHome.h"

#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "panels/ConfigurationPanel.h"
#include "panels/VEXAPushButton.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace paneltest {

const QString kBoardUrl = QStringLiteral("kel2://panel-test-board");
const QString kBoardName = QStringLiteral("bench");

// Faults of the simulated board (NODRA_SIM_READ, _WRITE, _LOOKUP); code 0 lifts one.
inline void failPath(const QString& path, int operations, VEXA_Nodra_ErrorCode code = NODRA_COMMUNICATION_ERROR)
{
    nodraSimFailPath(kBoardUrl.toLocal8Bit().constData(), path.toLocal8Bit().constData(), operations, code);
}

// A fresh board for each test: values, faults and call record as at power-on.
class SimBoard
{
public:
    explicit SimBoard(int channels = 8)
    {
        nodraSimResetRegistry();
        const QByteArray settings = "Family=G325;Vgas=4;Channels=" + QByteArray::number(channels);
        nodraSimDefineBoard(kBoardUrl.toLocal8Bit().constData(), settings.constData());
    }
    ~SimBoard() { close(); }
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    quint64 open()
    {
        nodraOpen(kBoardUrl.toLocal8Bit().constData(), &boardHandle);
        return boardHandle;
    }
    void close()
    {
        if (boardHandle != 0)
            nodraClose(boardHandle);
        boardHandle = 0;
    }
    bool set(const QString& path, const QString& value) const
    {
        uint64_t h = boardHandle;
        bool opened = false;
        if (h == 0) {
            opened = nodraOpen(kBoardUrl.toLocal8Bit().constData(), &h) == NODRA_OK;
        }
        const bool done = nodraSetValue(h, path.toLocal8Bit().constData(), value.toLocal8Bit().constData()) == NODRA_OK;
        if (opened)
            nodraClose(h);
        return done;
    }
    QStringList calls() const { return simCallRecord(kBoardUrl); }
    void clearCalls() const { nodraSimClearCallRecord(kBoardUrl.toLocal8Bit().constData()); }
    // The recorded writes of the path pattern's nodes ("/ch/" matches every channel's).
    QStringList writesOf(const QString& part) const
    {
        QStringList found;
        for (const QString& line : calls()) {
            if (line.startsWith(QStringLiteral("SET ")) && line.contains(part))
                found << line;
        }
        return found;
    }

private:
    uint64_t boardHandle = 0;
};

// The text of the main window's log view.
inline QString logText(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

inline void clearLog(Ostrel2& window)
{
    window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
}

// A board dialog with the record length and the I/O level at board scope, the DC offset and the
// channel enable at channel scope (and an extra channel path when given), the amplifier gain at
// group scope.
class TestPanel : public QDialog, public ConfigurationPanel
{
    Q_OBJECT

public:
    TestPanel(Ostrel2* window, quint64 boardHandle, int channels, const QString& extraChannelPath = QString())
        : QDialog(window)
        , extraPath(extraChannelPath)
    {
        auto* layout = new QVBoxLayout(this);
        auto* row0 = new QHBoxLayout;
        layout->addLayout(row0);
        for (QWidget* widget : {static_cast<QWidget*>(recordLength), static_cast<QWidget*>(ioLevel),
                                static_cast<QWidget*>(offset), static_cast<QWidget*>(enable),
                                static_cast<QWidget*>(extra), static_cast<QWidget*>(gain),
                                static_cast<QWidget*>(multi), static_cast<QWidget*>(all)})
            layout->addWidget(widget);
        multi->setCheckable(true);
        setBoard(window, boardHandle, kBoardName, channels);
        createChannelButtons(this, {row0}, [this](VEXAPushButton* button) { channelClicked(button); });
        setSelectionButtons(multi, all);
        setRecordLengthBox(recordLength, true, 8e-9);
        init();
        refreshBoardWidgets();
        refreshChannelWidgets();
        refreshGroupWidgets();
    }

    QDoubleSpinBox* recordLength = new QDoubleSpinBox(this);
    QComboBox* ioLevel = new QComboBox(this);
    QDoubleSpinBox* offset = new QDoubleSpinBox(this);
    QComboBox* enable = new QComboBox(this);
    QDoubleSpinBox* extra = new QDoubleSpinBox(this);
    QDoubleSpinBox* gain = new QDoubleSpinBox(this);
    QPushButton* multi = new QPushButton(QStringLiteral("Multi Sel."), this);
    QPushButton* all = new QPushButton(QStringLiteral("ALL"), this);
    int doubleWrites = 0;  // follow-ups run by doubleChanged

    VEXAPushButton* button(int channel) const { return channelButtons.value(channel); }
    // A click as the user makes it: the button toggles, then tells the panel.
    void click(int channel) { channelButtons.value(channel)->click(); }
    QList<int> selectedChannels() const
    {
        QList<int> selected;
        for (int c = 0; c < channelCount(); ++c) {
            if (channelSelected(c))
                selected << c;
        }
        return selected;
    }

public slots:
    void channelClicked(VEXAPushButton* pb) { handleChannelClick(pb); }
    void selectAll() { handleSelectAll(); }
    void MultiClicked() { handleMultiClick(); }
    void intChanged(int) { applyChange(sender()); }
    void doubleChanged(double value)
    {
        if (applyDoubleChange(sender(), value))
            ++doubleWrites;
    }

protected:
    void connectWidgets() override
    {
        connect(all, SIGNAL(clicked()), this, SLOT(selectAll()));
        connect(multi, SIGNAL(clicked()), this, SLOT(MultiClicked()));
        for (QDoubleSpinBox* box : {recordLength, offset, extra, gain})
            connect(box, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
        for (QComboBox* box : {ioLevel, enable})
            connect(box, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    }
    void registerParameters() override
    {
        registerBoardPath(QStringLiteral("/par/RecordLengthS"), recordLength);
        registerBoardPath(QStringLiteral("/par/IOLevel"), ioLevel);
        registerChannelPath(QStringLiteral("/ch/%1/par/DCOffset"), offset);
        registerChannelPath(QStringLiteral("/ch/%1/par/ChEnable"), enable);
        if (!extraPath.isEmpty())
            registerChannelPath(extraPath, extra);
        registerGroupPath(QStringLiteral("/vga/%1/par/VgaGain"), gain, channelCount() / 4);
    }
    void attachDecimation() override {}

private:
    const QString extraPath;
};

} // namespace paneltest
