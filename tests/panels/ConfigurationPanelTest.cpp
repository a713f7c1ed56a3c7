// The configuration-panel framework on a small test panel over a simulated board: binding and its
// failures, channel selection, writing to the current or every selected channel and group, the
// marks of values that differ between selected channels, and the record-length limit.
#include "PanelFixture.h"
#include "TestRunner.h"

#include "device/DeviceParameter.h"

#include <QtTest>

#include <memory>

using namespace paneltest;

namespace {

// A panel of channel buttons only, placed into four rows.
class ButtonRowsPanel : public QWidget, public ConfigurationPanel
{
public:
    // The four rows are created and added to the vertical layout before createChannelButtons
    // receives them. setBoard gets a null first argument, a zero and the channel count, and that
    // count alone decides how many buttons are spread over the rows.
    explicit ButtonRowsPanel(int channels)
    {
        auto* layout = new QVBoxLayout(this);
        // The loop variable is a reference to each array slot, so the assignment fills rows itself
        // rather than a copy.
        for (QHBoxLayout*& row : rows) {
            row = new QHBoxLayout;
            layout->addLayout(row);
        }
        setBoard(nullptr, 0, kBoardName, channels);
        // The click callback does nothing, so this panel can only show where the buttons land, not
        // what a click does.
        createChannelButtons(this, {rows[0], rows[1], rows[2], rows[3]}, [](VEXAPushButton*) {});
    }
    // Item counts of the four rows, top to bottom. For example, 20 channels give {16, 4, 0, 0}, as
    // the data of channelButtonRows expects.
    QVector<int> rowSizes() const
    {
        QVector<int> sizes;
        for (const QHBoxLayout* row : rows)
            sizes << row->count();
        return sizes;
    }

protected:
    // The panel has no parameter widgets, so these three hooks have nothing to do.
    void connectWidgets() override {}
    void registerParameters() override {}
    void attachDecimation() override {}

private:
    // Null until the constructor fills every slot.
    QHBoxLayout* rows[4] = {};
};

} // namespace

class ConfigurationPanelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Ostrel2> window;
    std::unique_ptr<SimBoard> board;

    // Opens the simulated board and builds an eight-channel TestPanel on it. It then clears the
    // board's call record and the window log, so a test sees only what it triggers after
    // construction and not the reads made while binding.
    std::unique_ptr<TestPanel> openPanel(const QString& extraChannelPath = QString())
    {
        const quint64 handle = board->open();
        auto panel = std::make_unique<TestPanel>(window.get(), handle, 8, extraChannelPath);
        board->clearCalls();
        clearLog(*window);
        return panel;
    }

private slots:
    // The temporary home is put in place before the window is created, so the window is built with
    // it.
    void initTestCase()
    {
        testsupport::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    // Each test gets a fresh simulated board; cleanup drops it again.
    void init() { board = std::make_unique<SimBoard>(); }

    void cleanup() { board.reset(); }

    void cleanupTestCase()
    {
        window.reset();
        // The registry is reset only after the window is gone.
        nodraSimResetRegistry();
    }

    // ---- Binding ----

    void bindsEveryScopeAndShowsTheCurrentChannel()
    {
        // The values are set on the board before the panel exists, so the panel must have read
        // them while binding.
        board->open();
        QVERIFY(board->set(QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("12.5")));
        QVERIFY(board->set(QStringLiteral("/vga/0/par/VgaGain"), QStringLiteral("6")));
        auto panel = openPanel();
        // Two channel parameters for each of the 8 channels give 16 entries. The group table holds
        // four entries.
        QCOMPARE(panel->channelBindingTable.size(), 2 * 8);
        QCOMPARE(panel->groupBindingTable.size(), 4);
        QCOMPARE(panel->channelEntry(0, 5)->path, QStringLiteral("/ch/5/par/DCOffset"));
        QCOMPARE(panel->groupEntry(0, 3)->path, QStringLiteral("/vga/3/par/VgaGain"));
        QCOMPARE(panel->offset->value(), 12.5);
        QCOMPARE(panel->gain->value(), 6.0);
        // The tooltip shows the path pattern with N, not the current channel's path.
        QCOMPARE(panel->offset->toolTip(), QStringLiteral("/ch/N/par/DCOffset"));
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: black"));
        // A new panel starts with channel 0 alone selected and group 0 current.
        QCOMPARE(panel->selectedChannels(), QList<int>{0});
        QCOMPARE(panel->currentGroups, QVector<int>{0});
    }

    // A node the board lacks: one failed line per channel (or group), and its widget disabled
    // whatever channel becomes current.
    void missingNodeLogsEachChannelAndDisablesItsWidget_data()
    {
        QTest::addColumn<QString>("extraPath");
        QTest::addColumn<QString>("lookupFault");
        QTest::addColumn<QString>("firstPath");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("widget");
        // In the first row, an extra channel path the board lacks fails once for each of the 8
        // channels. In the second row, a lookup fault under /vga fails the gain node once for each
        // of the 4 groups.
        QTest::newRow("absent channel node") << "/ch/%1/par/ChGain" << "" << "/ch/0/par/ChGain" << 8 << "extra";
        QTest::newRow("lookup fault below /vga") << "" << "/vga" << "/vga/0/par/VgaGain" << 4 << "gain";
    }

    void missingNodeLogsEachChannelAndDisablesItsWidget()
    {
        QFETCH(QString, extraPath);
        QFETCH(QString, lookupFault);
        QFETCH(QString, firstPath);
        QFETCH(int, lines);
        QFETCH(QString, widget);
        // An empty fault column means the row relies on the absent node alone.
        if (!lookupFault.isEmpty())
            failPath(lookupFault, NODRA_SIM_LOOKUP, NODRA_INVALID_PARAM);
        // The log is cleared right before the panel is built, so the count below covers binding
        // only.
        clearLog(*window);
        const quint64 handle = board->open();
        TestPanel panel(window.get(), handle, 8, extraPath);
        const QString log = logText(*window);
        QCOMPARE(log.count(QStringLiteral("Get Handle of ")), lines);
        QVERIFY2(log.contains(QStringLiteral("Get Handle of ") + firstPath + QStringLiteral(" error ")
                              + QString::number(NODRA_INVALID_PARAM)), qPrintable(log));
        // Picks the widget whose node failed, according to the row's widget column.
        QWidget* missing = widget == QLatin1String("gain") ? static_cast<QWidget*>(panel.gain) : panel.extra;
        QVERIFY(!missing->isEnabled());
        // Making channel 5 current must not re-enable the failed widget, while the healthy offset
        // box stays usable.
        panel.click(5);
        QVERIFY(!missing->isEnabled());
        QVERIFY(panel.offset->isEnabled());
    }

    // A board said to have more than 64 channels gets buttons and bindings for the first 64.
    void channelsBeyondTheSixtyFourthAreLeftOut()
    {
        // The board is made with 64 channels but the panel is told 72, so the panel must cap the
        // count at 64.
        board = std::make_unique<SimBoard>(64);
        clearLog(*window);
        TestPanel panel(window.get(), board->open(), 72);
        QCOMPARE(panel.channelCount(), 64);
        QCOMPARE(panel.findChildren<VEXAPushButton*>().size(), 64);
        QCOMPARE(panel.channelBindingTable.size(), 2 * 64);
        QCOMPARE(panel.groupBindingTable.size(), 4);
        // No "FAILED" line means every binding for the 64 kept channels was made.
        QVERIFY2(!logText(*window).contains(QStringLiteral("FAILED")), qPrintable(logText(*window)));
    }

    // Sixteen buttons to a row; the channels past the last full row make a row of their own.
    void channelButtonRows_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QVector<int>>("rows");
        QTest::newRow("8") << 8 << QVector<int>{8, 0, 0, 0};
        QTest::newRow("16") << 16 << QVector<int>{16, 0, 0, 0};
        QTest::newRow("20") << 20 << QVector<int>{16, 4, 0, 0};
        QTest::newRow("40") << 40 << QVector<int>{16, 16, 8, 0};
        QTest::newRow("64") << 64 << QVector<int>{16, 16, 16, 16};
    }
    void channelButtonRows()
    {
        QFETCH(int, channels);
        QFETCH(QVector<int>, rows);
        // Channel 0 is selected as soon as the buttons exist.
        ButtonRowsPanel panel(channels);
        QCOMPARE(panel.rowSizes(), rows);
        QVERIFY(panel.channelSelected(0));
    }

    // A binding that raised while being made leaves a null entry; the widget takes no edits while
    // that channel is current and works again for the others.
    void raisingBindingDisablesItsWidgetWhileCurrent()
    {
        // A failing read while binding channel 2's DCOffset leaves its table entry null. Channel 3
        // is bound normally.
        failPath(QStringLiteral("/ch/2/par/DCOffset"), NODRA_SIM_READ);
        auto panel = openPanel();
        QVERIFY(panel->channelEntry(0, 2) == nullptr);
        QVERIFY(panel->channelEntry(0, 3) != nullptr);
        // Channel 0 is still current, so the offset box stays enabled despite channel 2's null
        // entry.
        QVERIFY(panel->offset->isEnabled());
        panel->click(2);
        QVERIFY(!panel->offset->isEnabled());
        // Only the widget of the null binding is disabled; the enable combo bound to another
        // parameter is unaffected.
        QVERIFY(panel->enable->isEnabled());
        panel->click(3);
        QVERIFY(panel->offset->isEnabled());
    }

    // ---- Selection ----

    void reclickingTheCurrentChannelKeepsItSelected()
    {
        // In single selection a second click on the current channel neither deselects it nor
        // changes the current channel.
        auto panel = openPanel();
        panel->click(4);
        QCOMPARE(panel->currentChannel, 4);
        panel->click(4);
        QCOMPARE(panel->currentChannel, 4);
        QCOMPARE(panel->selectedChannels(), QList<int>{4});
        // Channel 4 maps to group 2, and the offset box's binding has moved to channel 4's path.
        QCOMPARE(panel->currentGroups, QVector<int>{2});
        QCOMPARE(panel->channelBindings.value(panel->offset)->path, QStringLiteral("/ch/4/par/DCOffset"));
    }

    void deselectingUnderMultiSelection_data()
    {
        QTest::addColumn<QList<int>>("selectFirst");
        QTest::addColumn<int>("deselect");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selected");
        // In the first row, 0, 5 and 3 are selected and the current channel 0 is deselected, so
        // the lowest remaining channel, 3, becomes current. In the second row, deselecting the
        // only channel keeps it. In the third row, deselecting a channel that is not current
        // leaves channel 0 current.
        QTest::newRow("current: lowest remaining") << QList<int>{5, 3} << 0 << 3 << QList<int>{3, 5};
        QTest::newRow("only channel stays") << QList<int>{} << 0 << 0 << QList<int>{0};
        QTest::newRow("other channel") << QList<int>{6} << 6 << 0 << QList<int>{0};
    }

    void deselectingUnderMultiSelection()
    {
        QFETCH(QList<int>, selectFirst);
        QFETCH(int, deselect);
        QFETCH(int, current);
        QFETCH(QList<int>, selected);
        QVERIFY(board->open());
        // Channel 3 alone holds 30, so the box's value shows which channel is current; the final
        // check expects 50 on every other channel.
        QVERIFY(board->set(QStringLiteral("/ch/3/par/DCOffset"), QStringLiteral("30")));
        auto panel = openPanel();
        // Multi-selection is turned on first, so the following clicks toggle channels instead of
        // replacing the selection.
        panel->multi->click();
        QVERIFY(panel->multiSelection);
        for (int c : selectFirst)
            panel->click(c);
        panel->click(deselect);
        QCOMPARE(panel->currentChannel, current);
        QCOMPARE(panel->selectedChannels(), selected);
        QCOMPARE(panel->offset->value(), current == 3 ? 30.0 : 50.0);
    }

    void allSelectsEveryChannelAndMarksDifferences()
    {
        board->open();
        // Channel 6's offset and group 3's gain differ from the rest, so both boxes must be
        // marked, while ChEnable is equal everywhere and stays black.
        QVERIFY(board->set(QStringLiteral("/ch/6/par/DCOffset"), QStringLiteral("20")));
        QVERIFY(board->set(QStringLiteral("/vga/3/par/VgaGain"), QStringLiteral("10")));
        auto panel = openPanel();
        panel->click(2);
        panel->all->click();
        QCOMPARE(panel->selectedChannels().size(), 8);
        QVERIFY(panel->multiSelection);
        QVERIFY(panel->multi->isChecked());
        // Selecting all keeps the channel that was current, here 2, and also switches
        // multi-selection on.
        QCOMPARE(panel->currentChannel, 2);
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(panel->gain->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(panel->enable->styleSheet(), QStringLiteral("color: black"));
        // A later click toggles only that channel.
        panel->click(5);
        QCOMPARE(panel->selectedChannels(), (QList<int>{0, 1, 2, 3, 4, 6, 7}));
        // Multi-selection off: the current channel alone, channel marks gone.
        panel->multi->click();
        QCOMPARE(panel->selectedChannels(), QList<int>{2});
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: black"));
        // The box shows channel 2's own value with two decimals.
        QCOMPARE(panel->offset->text(), QStringLiteral("50.00"));
    }

    // Values compare as exact texts: 50 and 50.0 differ.
    void equalValuesAreNotMarked()
    {
        auto panel = openPanel();
        panel->multi->click();
        panel->click(1);
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: black"));
        // Only the panel's cached text for channel 1 changes, not the board. The red mark after
        // the next click therefore comes from comparing "50.0" with the other channels' text.
        panel->channelEntry(0, 1)->valueText = QStringLiteral("50.0");
        panel->click(3);
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: red"));
    }

    // ---- Writing ----

    void singleChannelWriteIsRecordedAndShown()
    {
        auto panel = openPanel();
        panel->click(3);
        // With one channel selected, the change writes only the current channel's path and logs
        // it.
        panel->offset->setValue(33);
        QCOMPARE(board->writesOf(QStringLiteral("DCOffset")), QStringList{"SET /ch/3/par/DCOffset 33"});
        QVERIFY(logText(*window).contains(QStringLiteral("SET: /ch/3/par/DCOffset to 33")));
        // A board-level parameter has no channel in its path.
        panel->ioLevel->setCurrentText(QStringLiteral("TTL"));
        QCOMPARE(board->writesOf(QStringLiteral("IOLevel")), QStringList{"SET /par/IOLevel TTL"});
        // The busy flag is cleared again once the write finishes.
        QVERIFY(!panel->busy);
    }

    // Channels 0, 3 and 5 selected; channel 3's binding raised when it was made and the board
    // refuses channel 5: 0 is written and recorded, 3 skipped, 5 logged as failed and not recorded.
    void multiSelectionWriteSkipsNullAndStopsAtRefusal()
    {
        // The read fault makes channel 3's binding null, and the write fault makes the board
        // refuse channel 5.
        failPath(QStringLiteral("/ch/3/par/DCOffset"), NODRA_SIM_READ);
        failPath(QStringLiteral("/ch/5/par/DCOffset"), NODRA_SIM_WRITE);
        auto panel = openPanel();
        panel->multi->click();
        panel->click(3);
        panel->click(5);
        QCOMPARE(panel->selectedChannels(), (QList<int>{0, 3, 5}));
        panel->offset->setValue(33);
        // The refused write is still recorded by the board, with the failure code appended;
        // channel 3 has no entry at all.
        QCOMPARE(board->writesOf(QStringLiteral("DCOffset")),
                 (QStringList{"SET /ch/0/par/DCOffset 33",
                              "SET /ch/5/par/DCOffset 33 [failed " + QString::number(NODRA_COMMUNICATION_ERROR) + "]"}));
        const QString log = logText(*window);
        QVERIFY(log.contains(QStringLiteral("SET: /ch/0/par/DCOffset to 33")));
        // The refused channel gets no success line in the log, only the error line checked next.
        QVERIFY(!log.contains(QStringLiteral("/ch/5/par/DCOffset to")));
        QVERIFY2(log.contains(QStringLiteral("Error setting value of param DCOffset")), qPrintable(log));
        QVERIFY(!panel->busy);
    }

    void groupWidgetWritesEachSelectedGroupOnceInOrder()
    {
        auto panel = openPanel();
        panel->multi->click();
        // After 6, 2, 3 and 1 are selected, clicking 0 deselects it, leaving channels in groups 0
        // (channel 1), 1 (channels 2 and 3) and 3 (channel 6). Group 1 is written once although
        // two of its channels are selected, and the writes come in ascending group order.
        for (int c : {6, 2, 3, 1})
            panel->click(c);
        panel->click(0);
        QCOMPARE(panel->selectedChannels(), (QList<int>{1, 2, 3, 6}));
        panel->gain->setValue(12);
        QCOMPARE(board->writesOf(QStringLiteral("VgaGain")),
                 (QStringList{"SET /vga/0/par/VgaGain 12", "SET /vga/1/par/VgaGain 12", "SET /vga/3/par/VgaGain 12"}));
        const QString log = logText(*window);
        QCOMPARE(log.count(QStringLiteral("VgaGain to 12")), 3);
    }

    // Marked: "?" at a minimum one below the range. Written to every selected channel: the value
    // shows, the range is back, and a value equal to the minimum shows as a number.
    void markCycleEndsWithTheValueAndTheRange()
    {
        board->open();
        // Channel 1 at 40 differs from the other channels, which triggers the mark.
        QVERIFY(board->set(QStringLiteral("/ch/1/par/DCOffset"), QStringLiteral("40")));
        auto panel = openPanel();
        const double minimum = panel->offset->minimum();
        panel->multi->click();
        panel->click(1);
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(panel->offset->text(), QStringLiteral("?"));
        // The minimum is lowered by one so the box can sit below the real range and show "?" as
        // its special text.
        QCOMPARE(panel->offset->minimum(), minimum - 1);
        // Marking again changes nothing.
        panel->click(2);
        // A second mark does not lower the minimum again.
        QCOMPARE(panel->offset->minimum(), minimum - 1);

        // The box sits at minimum − 1, so setting the real minimum is a change. It writes channels
        // 0, 1 and 2, which makes three DCOffset writes.
        panel->offset->setValue(minimum);
        QCOMPARE(board->writesOf(QStringLiteral("DCOffset")).size(), 3);
        QCOMPARE(panel->offset->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(panel->offset->minimum(), minimum);
        QCOMPARE(panel->offset->specialValueText(), QString());
        // Once the special text is gone the minimum shows as a number; the expected text shows
        // that minimum to be 0.
        QCOMPARE(panel->offset->text(), QStringLiteral("0.00"));
        QVERIFY(!panel->busy);
    }

    void markedComboShowsNoItemUntilWritten()
    {
        board->open();
        QVERIFY(board->set(QStringLiteral("/ch/4/par/ChEnable"), QStringLiteral("False")));
        auto panel = openPanel();
        panel->multi->click();
        panel->click(4);
        // A marked combo shows no item, and marking it makes no board call.
        QCOMPARE(panel->enable->currentIndex(), -1);
        QCOMPARE(board->calls(), QStringList());
        // Choosing an item writes every selected channel in ascending order and removes the mark.
        panel->enable->setCurrentText(QStringLiteral("True"));
        QCOMPARE(board->writesOf(QStringLiteral("ChEnable")),
                 (QStringList{"SET /ch/0/par/ChEnable True", "SET /ch/4/par/ChEnable True"}));
        QCOMPARE(panel->enable->styleSheet(), QStringLiteral("color: black"));
    }

    // Above the longest record the box is set to it; that setting alone writes.
    void recordLengthAboveTheLimitIsWrittenOnceAtTheLimit()
    {
        auto panel = openPanel();
        // The maximum is raised first so the box accepts 7000000. The panel then sets it to the
        // limit, 6250000, and only that value reaches the board.
        panel->recordLength->setMaximum(10000000);
        panel->recordLength->setValue(7000000);
        QCOMPARE(board->writesOf(QStringLiteral("RecordLengthS")).size(), 1);
        QVERIFY(board->writesOf(QStringLiteral("RecordLengthS")).first().startsWith("SET /par/RecordLengthS 6250000"));
        QCOMPARE(panel->doubleWrites, 1);
        // Only the record-length box is limited.
        panel->gain->setMaximum(10000000);
        panel->gain->setValue(7000000);
        QCOMPARE(board->writesOf(QStringLiteral("VgaGain")).size(), 1);
        QVERIFY(board->writesOf(QStringLiteral("VgaGain")).first().startsWith("SET /vga/0/par/VgaGain 7000000"));
    }

    void changesWhileBusyAreIgnored()
    {
        auto panel = openPanel();
        // While busy is set by hand, a value change reaches no board call at all.
        panel->busy = true;
        panel->offset->setValue(21);
        panel->busy = false;
        QCOMPARE(board->calls(), QStringList());
    }

    void refreshAllPassesFailuresOnAndRestoresBusy()
    {
        auto panel = openPanel();
        // The read fault is set after binding, so only refreshAll meets it. The exception must
        // leave refreshAll, and busy must be false afterwards.
        failPath(QStringLiteral("/par/IOLevel"), NODRA_SIM_READ);
        bool raised = false;
        try {
            panel->refreshAll();
        } catch (const VEXANodraException&) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(!panel->busy);
    }
};

OSTREL2_TEST_CLASS(ConfigurationPanelTest)

#include "ConfigurationPanelTest.moc"
