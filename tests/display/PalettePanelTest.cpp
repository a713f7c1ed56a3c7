// The trace palette: the first board's channels, refused duplicates, the channel a board change
// ends on, boards removed, sources set from outside and enable reports, colours reaching the plot,
// the tools and the control panel, and indices out of range.
#include "DisplayFixture.h"
#include "TestRunner.h"

#include "display/OscilloscopeTools.h"
#include "display/VEXAaxismarker.h"
#include "display/palettePanel.h"
#include "display/plotPanel.h"
#include "panels/VEXAPushButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <qcustomplot.h>

#include <memory>

using namespace displaytest;

namespace {

QVector<QString> channelLabels(int channels)
{
    QVector<QString> labels;
    for (int c = 0; c < channels; ++c)
        labels.append(QStringLiteral("CH%1").arg(c));
    return labels;
}

const QString kB0 = QStringLiteral("B0");
const QString kB1 = QStringLiteral("B1");

} // namespace

class PalettePanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<plotPanel> plot;
    palettePanel* palette = nullptr;

    // Each row's board selector and channel selector, in the order the rows were made.
    QComboBox* boardSelector(int row) const { return palette->findChildren<QComboBox*>().at(2 * row); }
    QComboBox* channelSelector(int row) const { return palette->findChildren<QComboBox*>().at(2 * row + 1); }

    void addBoard(const QString& name, int channels) { plot->updateDeviceList(1, name, channelLabels(channels)); }

    // Every row's selectors show what the palette reports, and the plot window follows.
    void verifyRowsAgree() const
    {
        const QVector<QString> boards = palette->traceBoards();
        const QVector<int> channels = palette->traceChannels();
        QCOMPARE(boards.size(), 8);
        for (int row = 0; row < 8; ++row) {
            QCOMPARE(boardSelector(row)->currentText(), boards[row]);
            QCOMPARE(channelSelector(row)->currentIndex(), channels[row]);
            QCOMPARE(plot->traceDevice.value(row), boards[row]);
        }
    }

private slots:
    void initTestCase() { useTemporaryHome(); }

    void init()
    {
        plot = std::make_unique<plotPanel>(nullptr, 8);
        palette = plot->palette;
    }

    void cleanup() { plot.reset(); }

    void rowsBeforeAnyBoard()
    {
        const QList<QLabel*> labels = palette->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 8);
        QCOMPARE(labels[7]->text(), QStringLiteral("<b>Trace 7</b>"));
        const QList<VEXAPushButton*> buttons = palette->findChildren<VEXAPushButton*>();
        QCOMPARE(buttons.size(), 8);
        QCOMPARE(buttons[3]->getIndex(), 3);
        QCOMPARE(buttons[3]->palette().color(QPalette::Button), plot->traceColor(3));
        for (const QCheckBox* box : palette->findChildren<QCheckBox*>())
            QVERIFY(box->isChecked());
        QCOMPARE(boardSelector(0)->count(), 0);
        QVERIFY(palette->traceBoards().isEmpty());
    }

    void firstBoard_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("8 channels") << 8 << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("4 channels") << 4 << QVector<int>{0, 1, 2, 3, -1, -1, -1, -1};
    }

    // Trace r shows channel r of the first board, none where it has too few; a second board is
    // offered in every row and moves none.
    void firstBoard()
    {
        QFETCH(int, channels);
        QFETCH(QVector<int>, expected);
        QSignalSpy reports(palette, &palettePanel::paletteChanged);
        addBoard(kB0, channels);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.last().at(1).value<QVector<int>>(), QVector<int>(8, 0));
        addBoard(kB1, 8);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(palette->traceBoards(), QVector<QString>(8, kB0));
        QCOMPARE(palette->traceChannels(), expected);
        QCOMPARE(channelSelector(7)->count(), channels);
        QCOMPARE(boardSelector(5)->count(), 2);
        verifyRowsAgree();
    }

    // A channel or a board change that would show one board channel twice is refused with the
    // "Error" box; the row keeps its source and reports it unchanged.
    void duplicatesAreRefused()
    {
        addBoard(kB0, 8);
        addBoard(kB1, 8);
        QSignalSpy sources(palette, &palettePanel::TraceToPlotChanged);
        {
            ModalAnswer box;
            channelSelector(2)->setCurrentIndex(5);
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.text, QStringLiteral("B0 CH 5 already selected for plot."));
        }
        QCOMPARE(sources.last(), (QList<QVariant>{2, kB0, 2}));
        QCOMPARE(palette->traceChannels()[2], 2);
        verifyRowsAgree();

        {
            ModalAnswer none;
            boardSelector(1)->setCurrentIndex(1);
            QCOMPARE(none.answered, 0);
        }
        QCOMPARE(sources.last(), (QList<QVariant>{1, kB1, 0}));
        {
            // Onto the other board's channel 0, which trace 1 shows now.
            ModalAnswer box;
            boardSelector(2)->setCurrentIndex(1);
            QCOMPARE(box.text, QStringLiteral("B1CH0 already selected for plot."));
        }
        QCOMPARE(sources.last(), (QList<QVariant>{2, kB0, 2}));
        QCOMPARE(boardSelector(2)->currentText(), kB0);
        verifyRowsAgree();
    }

    void channelAfterABoardChange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("channel");
        QTest::newRow("8 -> 8 channels") << 8 << 8 << 0;
        QTest::newRow("4 -> 8 channels") << 4 << 8 << 3;
        QTest::newRow("8 -> 4 channels") << 8 << 4 << 0;
    }

    void channelAfterABoardChange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, channel);
        addBoard(kB0, from);
        addBoard(kB1, to);
        QSignalSpy sources(palette, &palettePanel::TraceToPlotChanged);
        boardSelector(3)->setCurrentIndex(1);
        QCOMPARE(sources.count(), 1);
        QCOMPARE(sources.last(), (QList<QVariant>{3, kB1, channel}));
        QCOMPARE(channelSelector(3)->count(), to);
        QCOMPARE(channelSelector(3)->itemText(to - 1), QStringLiteral("CH%1").arg(to - 1));
        verifyRowsAgree();
    }

    // The rows of a removed board move to the first one on free channels; when every channel is
    // taken they keep theirs.
    void boardRemoval()
    {
        addBoard(kB0, 8);
        addBoard(kB1, 8);
        boardSelector(1)->setCurrentIndex(1);
        palette->setTraceSource(2, kB1, 1);
        QSignalSpy moved(palette, &palettePanel::singleDevChanged);
        plot->updateDeviceList(0, kB1, {});
        QCOMPARE(moved.count(), 2);
        QCOMPARE(palette->traceBoards(), QVector<QString>(8, kB0));
        // Trace 1's channel 0 is taken and it gets the lowest free one; trace 2 keeps channel 1.
        QCOMPARE(palette->traceChannels(), (QVector<int>{0, 2, 1, 3, 4, 5, 6, 7}));
        QCOMPARE(boardSelector(1)->count(), 1);
        verifyRowsAgree();

        // Without boards the rows keep their last sources.
        plot->updateDeviceList(0, kB0, {});
        QCOMPARE(boardSelector(1)->count(), 0);
        QCOMPARE(palette->traceChannels(), (QVector<int>{0, 2, 1, 3, 4, 5, 6, 7}));
        QCOMPARE(channelSelector(1)->currentIndex(), 2);
    }

    void everyChannelTakenOnRemoval()
    {
        addBoard(kB0, 2);
        addBoard(kB1, 2);
        boardSelector(0)->setCurrentIndex(1);
        palette->setTraceSource(2, kB0, 0);
        plot->updateDeviceList(0, kB1, {});
        QCOMPARE(palette->traceBoards()[0], kB0);
        QCOMPARE(palette->traceChannels().mid(0, 3), (QVector<int>{0, 1, 0}));
        verifyRowsAgree();
    }

    // A source set from outside ends on the requested board and channel and is reported once; a
    // duplicate, an unknown board or channel and a row out of range change nothing.
    void sourceSetFromOutside()
    {
        addBoard(kB0, 8);
        addBoard(kB1, 8);
        QSignalSpy reports(palette, &palettePanel::paletteChanged);
        QSignalSpy sources(palette, &palettePanel::TraceToPlotChanged);
        plot->setTraceChannel(3, kB1, 5);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.last().at(2).toInt(), 3);
        QCOMPARE(sources.count(), 1);
        QCOMPARE(sources.last(), (QList<QVariant>{3, kB1, 5}));
        QCOMPARE(plot->traceChannel.value(3), 5);
        verifyRowsAgree();

        {
            ModalAnswer box;
            plot->setTraceChannel(4, kB1, 5);
            QCOMPARE(box.text, QStringLiteral("B1 CH 5 already selected for plot."));
        }
        plot->setTraceChannel(4, QStringLiteral("b1"), 2);
        plot->setTraceChannel(4, kB1, 8);
        plot->setTraceChannel(12, kB1, 2);
        plot->setTraceChannel(-1, kB1, 2);
        palette->cbDevChanged(7);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(sources.count(), 1);
        QCOMPARE(palette->traceChannels()[4], 4);
        verifyRowsAgree();
    }

    // Each enable change reaches the plot window once, as 1 or 0, also when nothing changed.
    void enableReportedOnce()
    {
        addBoard(kB0, 8);
        plot->setEnabled(true);
        QSignalSpy enabled(plot.get(), &plotPanel::TraceEnabled);
        plot->setTraceEnabled(2, true);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.last(), (QList<QVariant>{2, 1}));
        plot->setTraceEnabled(2, false);
        QCOMPARE(enabled.count(), 2);
        QCOMPARE(enabled.last(), (QList<QVariant>{2, 0}));
        QVERIFY(!palette->findChildren<QCheckBox*>().at(2)->isChecked());
        QVERIFY(!plot->traceEnabled[2]);
        palette->setTraceChecked(8, true);
        QCOMPARE(enabled.count(), 2);

        palette->findChildren<QCheckBox*>().at(4)->click();
        QCOMPARE(enabled.count(), 3);
        QCOMPARE(enabled.last().at(0).toInt(), 4);
        QVERIFY(!plot->traceEnabled[4]);
    }
};

// Colours chosen in the palette, in the main window: the pen, the trace's tag, the tools' trace
// list and, for the active trace, the trigger arrow and the control panel's swatch.
class PaletteColourTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    plotPanel* plot = nullptr;

    VEXAPushButton* colourButton(int trace) const
    {
        return plot->palette->findChildren<VEXAPushButton*>().at(trace);
    }
    QColor toolsListColour(int trace) const
    {
        return plot->tools->findChild<QComboBox*>(QStringLiteral("cBox_active_trace"))->itemData(trace).value<QColor>();
    }
    QColor controlPanelSwatch() const
    {
        return window->findChild<QComboBox*>(QStringLiteral("cBox_C_trace"))->itemData(0).value<QColor>();
    }

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        window = std::make_unique<Ostrel2>();
        plot = window->plotPane;
        plot->setEnabled(true);
        plot->setToolsShown(true);
        plot->setActiveTrace(2);
    }

    void cleanupTestCase() { window.reset(); }

    void colourReachesEveryView()
    {
        QSignalSpy colours(plot->palette, &palettePanel::colorChanged);
        {
            ModalAnswer dialog(Qt::cyan);
            colourButton(2)->click();
            QCOMPARE(dialog.answered, 1);
        }
        QCOMPARE(colours.count(), 1);
        QCOMPARE(colourButton(2)->palette().color(QPalette::Button), QColor(Qt::cyan));
        QCOMPARE(plot->graphs[2]->pen().color(), QColor(Qt::cyan));
        QCOMPARE(plot->traceMarkers[2]->pixmap().toImage(), plotPanel::traceMarkerPixmap(QPen(Qt::cyan)).toImage());
        QCOMPARE(toolsListColour(2), QColor(Qt::cyan));
        QCOMPARE(plot->triggerMarker->arrowItem()->pen().color(), QColor(Qt::cyan));
        QCOMPARE(controlPanelSwatch(), QColor(Qt::cyan));

        // Another trace's colour leaves the active trace's marks alone.
        {
            ModalAnswer dialog(Qt::darkCyan);
            colourButton(5)->click();
        }
        QCOMPARE(plot->graphs[5]->pen().color(), QColor(Qt::darkCyan));
        QCOMPARE(toolsListColour(5), QColor(Qt::darkCyan));
        QCOMPARE(plot->triggerMarker->arrowItem()->pen().color(), QColor(Qt::cyan));
        QCOMPARE(controlPanelSwatch(), QColor(Qt::cyan));
    }

    void cancelledDialogChangesNothing()
    {
        const QColor before = plot->graphs[6]->pen().color();
        QSignalSpy colours(plot->palette, &palettePanel::colorChanged);
        {
            ModalAnswer dialog;
            colourButton(6)->click();
            QCOMPARE(dialog.answered, 1);
        }
        QCOMPARE(colours.count(), 0);
        QCOMPARE(plot->graphs[6]->pen().color(), before);
        QCOMPARE(colourButton(6)->palette().color(QPalette::Button), before);
    }
};

OSTREL2_TEST_CLASS(PalettePanelTest)
OSTREL2_TEST_CLASS(PaletteColourTest)
#include "PalettePanelTest.moc"
