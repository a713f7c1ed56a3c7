// A run started after traces were moved in the palette, by a script's command and by the user's
// board choice, takes every trace's board and channel from the palette.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/eventBuildThread.h"
#include "display/palettePanel.h"
#include "display/plotPanel.h"

#include <QComboBox>
#include <QtTest>

using runtest::RunFixture;

class RunTraceSourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void runUsesThePalettesSources()
    {
        RunFixture fixture;
        Ostrel2& window = *fixture.window;
        QVERIFY(fixture.connectBoard(QStringLiteral("A")));
        QVERIFY(fixture.connectBoard(QStringLiteral("B"), false));
        plotPanel& plot = *window.plotPane;
        plot.setEnabled(true);
        plot.setTraceChannel(1, QStringLiteral("B"), 2);
        // Row 5's board selector: the 4-channel board puts it on channel 0.
        plot.palette->findChildren<QComboBox*>().at(2 * 5)->setCurrentIndex(1);
        QCOMPARE(plot.traceDevices().value(5), QStringLiteral("B"));
        QCOMPARE(plot.traceChannels().value(5), 0);

        fixture.selectTarget(QStringLiteral("ALL"));
        QTest::mouseClick(fixture.startButton(), Qt::LeftButton);
        QVERIFY(window.buildThread);
        const QHash<int, int> sources = window.buildThread->traceSourceTable();
        constexpr int kChannelsPerBoard = 64;
        QCOMPARE(sources.value(0), 0);
        QCOMPARE(sources.value(1), 1 * kChannelsPerBoard + 2);
        QCOMPARE(sources.value(4), 4);
        QCOMPARE(sources.value(5), 1 * kChannelsPerBoard + 0);
        QTest::mouseClick(fixture.stopButton(), Qt::LeftButton);
        QVERIFY(fixture.waitForRunEnd());
    }
};

OSTREL2_TEST_CLASS(RunTraceSourcesTest)
#include "RunTraceSourcesTest.moc"
