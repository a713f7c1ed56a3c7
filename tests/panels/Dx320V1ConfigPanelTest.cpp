// The first-generation board dialog over simulated boards: what each family shows and binds, the
// form, bindings that fail, groups on "XX320" boards, units, and the record length, pre-trigger
// and decimation that follow one another.
#include "Kel1PanelFixture.h"
#include "TestRunner.h"

#include "device/DeviceParameter.h"
#include "panels/VEXAPushButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cmath>

using kel1test::Kel1Fixture;

namespace {

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Returns the caption a user sees. QCheckBox and QPushButton are both covered by the
// QAbstractButton branch. Any other widget gives an empty string, which is why combo boxes, line
// edits, frames and tab pages expect "" in the form table.
QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return QString();
}

} // namespace

// Each test slot builds its own Kel1Fixture and opens its own dialog, so no board state or log
// carries from one test to the next; the _data functions only fill rows.
class Dx320V1ConfigPanelTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- Families -------------------------------------------------------------------------

    void familiesDecideWhatIsShownAndBound_data()
    {
        // Each row gives the fixture settings for a board family, then the expected visibility of
        // the input-range selector, the decimation caption and the decimation combo, the frequency
        // label text, the channels per group, and the path templates the dialog binds per channel
        // and per group.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("inputRange");
        QTest::addColumn<bool>("decimationCaption");
        QTest::addColumn<bool>("decimation");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("channelsPerGroup");
        QTest::addColumn<QStringList>("channelPaths");
        QTest::addColumn<QStringList>("groupPaths");
        // Per-channel templates used by every family without groups; %1 is later filled with the
        // channel number.
        const QStringList perChannel{"/ch/%1/par/Ch_Enabled", "/ch/%1/par/Ch_Threshold", "/ch/%1/par/Ch_DCOffset",
                                     "/ch/%1/par/Ch_InDyn"};
        // 32 channels over 4 groups gives 8 per group. Enable, threshold and DC offset move to the
        // three group templates, so only the input range stays per channel. The frequency label
        // shows the undecimated 62.5 MHz.
        QTest::newRow("XX320") << "Family=XX320;Channels=32;Groups=4" << true << true << true
                               << "[Frequency = 62.5 MHz]" << 8 << QStringList{"/ch/%1/par/Ch_InDyn"}
                               << QStringList{"/group/%1/par/Gr_Enabled", "/group/%1/par/Gr_Threshold",
                                              "/group/%1/par/Gr_DCOffset"};
        // A family without decimation leaves the frequency label empty and has no group templates,
        // so groupSizes and currentGroups come out empty.
        QTest::newRow("XX310") << "Family=XX310" << true << false << false << "" << 1 << perChannel << QStringList{};
        QTest::newRow("XX305") << "Family=XX305" << true << false << false << "" << 1 << perChannel << QStringList{};
        // XX304 shows the decimation combo and a 250 MHz frequency but hides its caption label,
        // unlike XX320, where both are shown.
        QTest::newRow("XX304") << "Family=XX304" << true << false << true << "[Frequency = 250 MHz]" << 1
                               << perChannel << QStringList{};
        QTest::newRow("XX331") << "Family=XX331" << true << false << false << "" << 1 << perChannel << QStringList{};
        // XX300 hides the input range, and it shows the decimation caption while hiding the combo
        // itself.
        QTest::newRow("XX300") << "Family=XX300" << false << true << false << "" << 1 << perChannel << QStringList{};
    }
    void familiesDecideWhatIsShownAndBound()
    {
        QFETCH(bool, inputRange);
        QFETCH(bool, decimationCaption);
        QFETCH(bool, decimation);
        QFETCH(QString, frequency);
        QFETCH(int, channelsPerGroup);
        QFETCH(QStringList, channelPaths);
        QFETCH(QStringList, groupPaths);
        QFETCH(QString, settings);
        Kel1Fixture fixture(settings);
        QVERIFY(fixture.board);
        Dx320V1ConfigPanel& panel = fixture.open();
        QCOMPARE(fixture.widget<QComboBox>("cBox_gain")->isVisibleTo(&panel), inputRange);
        QCOMPARE(fixture.widget<QLabel>("label_17")->isVisibleTo(&panel), inputRange);
        QCOMPARE(fixture.widget<QLabel>("label")->isVisibleTo(&panel), decimationCaption);
        QCOMPARE(fixture.widget<QComboBox>("cBox_decim")->isVisibleTo(&panel), decimation);
        // hasDecimation matches the combo's visibility in every row.
        QCOMPARE(panel.hasDecimation, decimation);
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), frequency);
        QCOMPARE(panel.channelsPerGroup, channelsPerGroup);
        QCOMPARE(panel.channelPaths, channelPaths);
        QCOMPARE(panel.groupPaths, groupPaths);
        // One size and one current group per group template: XX320 gives {8, 8, 8} and {0, 0, 0},
        // and the other families give empty vectors.
        QCOMPARE(panel.groupSizes, QVector<int>(groupPaths.size(), channelsPerGroup));
        QCOMPARE(panel.currentGroups, QVector<int>(groupPaths.size(), 0));
        // The board bindings stay; their path and widget lists are emptied once bound.
        QCOMPARE(panel.boardBindings.size(), decimation ? 7 : 6);
        QVERIFY(panel.boardPaths.isEmpty() && panel.boardWidgets.isEmpty());
        // The record-length box is bound in every family, whatever else is hidden.
        QVERIFY(panel.boardBindings.value(fixture.widget<QDoubleSpinBox>("dBox_reclen")) != nullptr);
    }

    // The input range exists on 304, 305, 310 and 331 boards only: the others log one failed
    // lookup per channel and leave the selector disabled.
    void missingInputRangeLogsEveryChannel_data()
    {
        // channels is the board's channel count, which is also the number of failed input-range
        // lookups expected.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("channels");
        QTest::newRow("XX320") << "Family=XX320;Channels=32;Groups=4" << 32;
        QTest::newRow("XX300") << "Family=XX300" << 8;
    }
    void missingInputRangeLogsEveryChannel()
    {
        QFETCH(QString, settings);
        QFETCH(int, channels);
        Kel1Fixture fixture(settings);
        Dx320V1ConfigPanel& panel = fixture.open(true);
        const QString log = fixture.log();
        // One handle lookup line per channel: 32 for XX320 and 8 for XX300.
        QCOMPARE(log.count(QStringLiteral("Get Handle of /ch/")), channels);
        // The last channel index is channels - 1, for example 31 on XX320.
        QVERIFY2(log.contains(QStringLiteral("Get Handle of /ch/%1/par/Ch_InDyn error ").arg(channels - 1)), qPrintable(log));
        // The FAILED count equals the channel count, so the input-range lookups are the only
        // failures logged.
        QCOMPARE(log.count(QStringLiteral("FAILED")), channels);
        QVERIFY(!fixture.widget<QComboBox>("cBox_gain")->isEnabled());
        // Clicking the second channel button switches the current channel; the selector must stay
        // disabled after that switch as well.
        panel.findChildren<VEXAPushButton*>()[1]->click();
        QVERIFY(!fixture.widget<QComboBox>("cBox_gain")->isEnabled());
    }

    // A failing family read is logged; no family test holds.
    void unreadableFamilyCode()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // The family-code read is made to fail before the dialog opens, so it runs with no family
        // known.
        fixture.fail(QStringLiteral("/par/FamilyCode"), NODRA_SIM_READ);
        Dx320V1ConfigPanel& panel = fixture.open(true);
        QVERIFY2(fixture.log().contains(QStringLiteral("Error getting family code of")), qPrintable(fixture.log()));
        QVERIFY(!fixture.widget<QComboBox>("cBox_gain")->isVisibleTo(&panel));
        QVERIFY(!fixture.widget<QComboBox>("cBox_decim")->isVisibleTo(&panel));
        QVERIFY(!panel.hasDecimation);
        // With no family, nothing is grouped and each channel stands alone.
        QCOMPARE(panel.channelsPerGroup, 1);
    }

    // The wait box lives only while the dialog reads the board.
    void waitBoxGoesOnceRead()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // The dialog is built directly instead of through fixture.open. Once the constructor
        // returns, no QMessageBox child is left and the trigger-out combo already holds a board
        // value, so the read finished inside the constructor.
        Dx320V1ConfigPanel panel(fixture.window.get(), fixture.board, kel1test::kName, true);
        QVERIFY(panel.findChildren<QMessageBox*>().isEmpty());
        QCOMPARE(panel.findChild<QComboBox*>(QStringLiteral("cBox_trgout1"))->currentText(), QStringLiteral("TRIGGER"));
    }

    // Twenty channels: a row of sixteen and a row of four.
    void channelButtonsInRowsOfSixteen()
    {
        // 20 channels fill lay_0 with 16 buttons and lay_1 with 4; lay_2 and lay_3 exist but stay
        // empty.
        Kel1Fixture fixture(QStringLiteral("Family=XX310;Channels=20"));
        Dx320V1ConfigPanel& panel = fixture.open();
        QVector<int> counts;
        for (int r = 0; r < 4; ++r)
            counts << panel.findChild<QHBoxLayout*>(QStringLiteral("lay_%1").arg(r))->count();
        QCOMPARE(counts, (QVector<int>{16, 4, 0, 0}));
        const auto buttons = panel.findChildren<VEXAPushButton*>();
        QCOMPARE(buttons.size(), 20);
        // Button captions count from zero, so the twentieth button reads "CH 19".
        QCOMPARE(buttons.last()->text(), QStringLiteral("CH 19"));
        // Channel 0 starts as the current channel, so its button is checkable and already checked.
        QVERIFY(buttons.first()->isChecked() && buttons.first()->isCheckable());
        QCOMPARE(buttons.first()->maximumWidth(), 60);
    }

    // ---- The form -------------------------------------------------------------------------

    void formWidgets_data()
    {
        // Each row names a widget, its exact class name and its caption as textOf reads it.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("groupBox") << "groupBox" << "QGroupBox" << "Board settings";
        QTest::newRow("tab_main") << "tab_main" << "QWidget" << "";
        QTest::newRow("groupBox_4") << "groupBox_4" << "QGroupBox" << "";
        QTest::newRow("groupBox_5") << "groupBox_5" << "QGroupBox" << "Trigger Source";
        QTest::newRow("cBox_trg_mode") << "cBox_trg_mode" << "QComboBox" << "";
        QTest::newRow("label_9") << "label_9" << "QLabel" << " Mask (hex)";
        QTest::newRow("lineEdit_trig_mask") << "lineEdit_trig_mask" << "QLineEdit" << "";
        QTest::newRow("pB_trg_mask") << "pB_trg_mask" << "QPushButton" << "Edit";
        QTest::newRow("label_4") << "label_4" << "QLabel" << "Trigger Polarity";
        QTest::newRow("cBox_polarity") << "cBox_polarity" << "QComboBox" << "";
        QTest::newRow("groupBox_6") << "groupBox_6" << "QGroupBox" << "TRGOUT (GPO)";
        QTest::newRow("cBox_trgout1") << "cBox_trgout1" << "QComboBox" << "";
        QTest::newRow("label_11") << "label_11" << "QLabel" << " Mask (hex)";
        QTest::newRow("lineEdit_trgout_mask") << "lineEdit_trgout_mask" << "QLineEdit" << "";
        QTest::newRow("pB_trgout_mask") << "pB_trgout_mask" << "QPushButton" << "Edit";
        QTest::newRow("cBox_trg_ext_trgout") << "cBox_trg_ext_trgout" << "QCheckBox" << "Propagate External Trigger";
        QTest::newRow("cBox_trg_sw_trgout") << "cBox_trg_sw_trgout" << "QCheckBox" << "Propagate SW Trigger";
        QTest::newRow("label_reclen") << "label_reclen" << "QLabel" << "Record Length";
        QTest::newRow("dBox_reclen") << "dBox_reclen" << "QDoubleSpinBox" << "";
        // The record-length unit is shown as [µs], built from the Greek small mu character.
        QTest::newRow("label_reclen_unit") << "label_reclen_unit" << "QLabel" << QString("[") + QChar(0x03BC) + "s]";
        QTest::newRow("label_pretrg") << "label_pretrg" << "QLabel" << "Pre Trigger";
        QTest::newRow("dBox_pretrg") << "dBox_pretrg" << "QDoubleSpinBox" << "";
        QTest::newRow("label_pretrig_unit") << "label_pretrig_unit" << "QLabel" << QString("[") + QChar(0x03BC) + "s]";
        QTest::newRow("label") << "label" << "QLabel" << "Decimation Factor";
        QTest::newRow("cBox_decim") << "cBox_decim" << "QComboBox" << "";
        // The form is checked on an XX320 board, so the frequency label shows the undecimated 62.5
        // MHz.
        QTest::newRow("label_freq_decimation") << "label_freq_decimation" << "QLabel" << "[Frequency = 62.5 MHz]";
        QTest::newRow("tab_advanced") << "tab_advanced" << "QWidget" << "";
        QTest::newRow("label_15") << "label_15" << "QLabel" << "Trigger Sources";
        QTest::newRow("lWidget_Trg_Src") << "lWidget_Trg_Src" << "QListWidget" << "";
        QTest::newRow("label_13") << "label_13" << "QLabel" << "Start Mode";
        QTest::newRow("cBox_StartMode") << "cBox_StartMode" << "QComboBox" << "";
        QTest::newRow("gBox_TRGOUT") << "gBox_TRGOUT" << "QGroupBox" << "TRGOUT";
        QTest::newRow("label_2") << "label_2" << "QLabel" << "Out Signal";
        QTest::newRow("cBox_TRGOUT") << "cBox_TRGOUT" << "QComboBox" << "";
        QTest::newRow("gBox_CLOCK") << "gBox_CLOCK" << "QGroupBox" << "CLOCK";
        QTest::newRow("label_3") << "label_3" << "QLabel" << "Clock Source";
        QTest::newRow("cBox_clk_source") << "cBox_clk_source" << "QComboBox" << "";
        QTest::newRow("groupBox_3") << "groupBox_3" << "QGroupBox" << "Channels settings";
        QTest::newRow("frame") << "frame" << "QFrame" << "";
        QTest::newRow("pbMulti") << "pbMulti" << "QPushButton" << "Multi Sel.";
        QTest::newRow("pbAll") << "pbAll" << "QPushButton" << "ALL";
        QTest::newRow("groupBox_2") << "groupBox_2" << "QGroupBox" << "";
        QTest::newRow("label_19") << "label_19" << "QLabel" << "Enable";
        QTest::newRow("cBox_enable") << "cBox_enable" << "QComboBox" << "";
        QTest::newRow("label_16") << "label_16" << "QLabel" << "Baseline Level (%)";
        QTest::newRow("dSBox_bsl_level") << "dSBox_bsl_level" << "QDoubleSpinBox" << "";
        QTest::newRow("label_thr") << "label_thr" << "QLabel" << "Trigger Threshold";
        QTest::newRow("dBox_thr") << "dBox_thr" << "QDoubleSpinBox" << "";
        QTest::newRow("label_thr_unit") << "label_thr_unit" << "QLabel" << "[samples]";
        QTest::newRow("label_17") << "label_17" << "QLabel" << "Input Range ";
        QTest::newRow("cBox_gain") << "cBox_gain" << "QComboBox" << "";
    }
    void formWidgets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, name);
        // XX320 is used so that decimation and group-bound widgets are all created; findChild also
        // finds hidden widgets.
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=32;Groups=4"));
        Dx320V1ConfigPanel& panel = fixture.open();
        QWidget* widget = panel.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // The class name must match exactly, so a subclass in place of the listed class fails the
        // row.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(textOf(widget), text);
    }

    void formProperties()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        Dx320V1ConfigPanel& panel = fixture.open();
        QCOMPARE(panel.windowTitle(), QStringLiteral("Device Configuration"));
        auto* tabs = fixture.widget<QTabWidget>("tabWidget");
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_main"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Main settings"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Advanced"));
        QCOMPARE(tabs->parentWidget()->objectName(), QStringLiteral("groupBox"));

        // itemsOf keeps index order, so these lists check both the items and their order.
        QCOMPARE(itemsOf(fixture.widget<QComboBox>("cBox_trg_mode")),
                 (QStringList{"SW_TRIGGER_ONLY", "SELF_TRIGGER", "EXTERNAL_TRGIN"}));
        QCOMPARE(itemsOf(fixture.widget<QComboBox>("cBox_trgout1")), (QStringList{"TRIGGER", "SIN", "RUN", "REFCLK"}));
        QCOMPARE(itemsOf(fixture.widget<QComboBox>("cBox_clk_source")), (QStringList{"Internal", "External"}));
        // Both trigger combos share one bold black style sheet.
        for (const char* bold : {"cBox_trg_mode", "cBox_trgout1"})
            QCOMPARE(fixture.widget<QComboBox>(bold)->styleSheet(), QStringLiteral("font-weight: bold; color: black"));
        QCOMPARE(fixture.widget<QListWidget>("lWidget_Trg_Src")->styleSheet(),
                 QStringLiteral("background-color:rgb(241, 241, 241)"));

        // Both mask fields are display-only: disabled, read-only and horizontally centred.
        for (const char* name : {"lineEdit_trig_mask", "lineEdit_trgout_mask"}) {
            auto* edit = fixture.widget<QLineEdit>(name);
            QVERIFY(!edit->isEnabled());
            QVERIFY(edit->isReadOnly());
            // The vertical alignment bits are masked off, so only the horizontal alignment is
            // compared.
            QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        }
        for (const char* name : {"pB_trg_mask", "pB_trgout_mask", "pbMulti", "pbAll"})
            QCOMPARE(fixture.widget<QPushButton>(name)->focusPolicy(), Qt::NoFocus);
        QVERIFY(fixture.widget<QPushButton>("pbMulti")->isCheckable());
        QVERIFY(!fixture.widget<QPushButton>("pbAll")->isCheckable());

        // The spin boxes use two different locales: record length and baseline use US English,
        // while pre-trigger and threshold use Swiss Italian.
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale swissItalian(QLocale::Italian, QLocale::Switzerland);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_reclen")->locale(), us);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dSBox_bsl_level")->locale(), us);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->locale(), swissItalian);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_thr")->locale(), swissItalian);
        // With keyboard tracking off, a QDoubleSpinBox emits valueChanged only when editing ends,
        // not on each keystroke. Typing a value therefore leads to one board write, not one per
        // digit.
        for (auto* box : panel.findChildren<QDoubleSpinBox*>())
            QVERIFY2(!box->keyboardTracking(), qPrintable(box->objectName()));
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->decimals(), 3);
        // All four button rows use a spacing of 3, and the first row sits inside the frame widget.
        for (int r = 0; r < 4; ++r)
            QCOMPARE(panel.findChild<QHBoxLayout*>(QStringLiteral("lay_%1").arg(r))->spacing(), 3);
        QVERIFY(panel.findChild<QHBoxLayout*>(QStringLiteral("lay_0"))->parentWidget() == fixture.widget<QFrame>("frame"));
        // This dialog has no ADC calibration button.
        QVERIFY(panel.findChild<QPushButton*>(QStringLiteral("pB_CalibADC")) == nullptr);
    }

    // Every registered widget shows its path ("N" for the number) and is unmarked.
    void registeredWidgetsShowTheirPaths_data()
    {
        // Each tip entry is "objectName=path". "N" stands where a channel or group number would
        // go.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("tips");
        // The six board-level bindings shared by both families.
        const QStringList board{"dBox_reclen=/par/RecLen", "cBox_polarity=/par/Self_Trigger_Edge",
                                "cBox_StartMode=/par/StartMode", "cBox_trg_ext_trgout=/par/Trg_Ext_Out_Propagate",
                                "cBox_trg_sw_trgout=/par/Trg_Sw_Out_Propagate", "cBox_TRGOUT=/par/Out_Selection"};
        // XX320 adds the decimation factor and binds enable, threshold and baseline to group
        // paths; the input range stays per channel.
        QTest::newRow("XX320") << "Family=XX320;Channels=32;Groups=4"
                               << board + QStringList{"cBox_decim=/par/Decimation_Factor",
                                                      "cBox_enable=/group/N/par/Gr_Enabled",
                                                      "dBox_thr=/group/N/par/Gr_Threshold",
                                                      "dSBox_bsl_level=/group/N/par/Gr_DCOffset",
                                                      "cBox_gain=/ch/N/par/Ch_InDyn"};
        QTest::newRow("XX310") << "Family=XX310"
                               << board + QStringList{"cBox_enable=/ch/N/par/Ch_Enabled",
                                                      "dBox_thr=/ch/N/par/Ch_Threshold",
                                                      "dSBox_bsl_level=/ch/N/par/Ch_DCOffset",
                                                      "cBox_gain=/ch/N/par/Ch_InDyn"};
    }
    void registeredWidgetsShowTheirPaths()
    {
        QFETCH(QString, settings);
        Kel1Fixture fixture(settings);
        Dx320V1ConfigPanel& panel = fixture.open();
        QFETCH(QStringList, tips);
        for (const QString& entry : tips) {
            // section(0, 0) takes the text before the first '=', and section(1) keeps everything
            // after it.
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            auto* widget = panel.findChild<QWidget*>(name);
            QCOMPARE(widget->toolTip(), entry.section(QLatin1Char('='), 1));
            // "color: black" is the unmarked style every registered widget must carry.
            QCOMPARE(widget->styleSheet(), QStringLiteral("color: black"));
        }
        // Served by slots, not bound.
        QVERIFY(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->toolTip().isEmpty());
    }

    // ---- Bindings that fail --------------------------------------------------------------------

    // A binding that raises leaves one null entry, logged with its "GET" line; every other entry
    // keeps its place.
    void raisingBindingKeepsTheOtherEntries_data()
    {
        // The channel row's expected line keeps the "%1" template instead of the number 2 and has
        // no space after GET; the board row's line has a space.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("getLine");
        QTest::newRow("channel 2") << "/ch/2/par/Ch_InDyn" << "GET/ch/%1/par/Ch_InDyn";
        QTest::newRow("board") << "/par/StartMode" << "GET /par/StartMode";
    }
    void raisingBindingKeepsTheOtherEntries()
    {
        QFETCH(QString, getLine);
        QFETCH(QString, failing);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // Only the one path in the row is made to fail reading; every other read succeeds.
        fixture.fail(failing, NODRA_SIM_READ);
        Dx320V1ConfigPanel& panel = fixture.open(true);
        const QString log = fixture.log();
        QVERIFY2(log.contains(getLine + QStringLiteral(" [FAILED]")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Error getting value of param")), qPrintable(log));
        // XX310 has 4 channel templates and 8 channels, giving 32 entries.
        QCOMPARE(panel.channelBindingTable.size(), 4 * 8);
        int nulls = 0;
        for (int w = 0; w < 4; ++w) {
            for (int c = 0; c < 8; ++c) {
                // channelEntry(w, c) looks up the entry for template index w and channel c.
                const DeviceParameter* entry = panel.channelEntry(w, c);
                if (entry == nullptr) {
                    ++nulls;
                    // The null slot is exactly the failing path. For the channel row, w = 3
                    // (Ch_InDyn) and c = 2 give "/ch/2/par/Ch_InDyn".
                    QCOMPARE(panel.channelPaths[w].arg(c), failing);
                } else {
                    QCOMPARE(entry->path, panel.channelPaths[w].arg(c));
                }
            }
        }
        // The channel row leaves one null channel entry; the board row leaves none.
        QCOMPARE(nulls, failing.startsWith(QLatin1String("/ch/")) ? 1 : 0);
        QCOMPARE(panel.boardBindings.size(), 6);
        // In the board row exactly one of the six board bindings is null; in the channel row none
        // is.
        QCOMPARE(panel.boardBindings.values().count(nullptr), failing.startsWith(QLatin1String("/par/")) ? 1 : 0);
    }

    // ---- Groups -----------------------------------------------------------------------------------

    void groupedBoardWritesEachSelectedGroupOnce()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=32;Groups=4"));
        Dx320V1ConfigPanel& panel = fixture.open();
        // 3 group templates times 4 groups gives 12 group entries. The one remaining channel
        // template over 32 channels gives 32.
        QCOMPARE(panel.groupBindingTable.size(), 3 * 4);
        for (int w = 0; w < 3; ++w) {
            for (int g = 0; g < 4; ++g)
                QCOMPARE(panel.groupEntry(w, g)->path, panel.groupPaths[w].arg(g));
        }
        QCOMPARE(panel.channelBindingTable.size(), 32);

        // Multi selection is turned on, so channel clicks add to or remove from the selection
        // instead of replacing it.
        fixture.widget<QPushButton>("pbMulti")->click();
        const auto buttons = panel.findChildren<VEXAPushButton*>();
        for (int channel : {3, 4, 9})
            buttons[channel]->click();
        // Channel 3 lies in group 0 (3 / 8 = 0), so every group template points at group 0.
        buttons[0]->click();  // the current channel deselected: channel 3 becomes current
        QCOMPARE(panel.currentChannel, 3);
        QCOMPARE(panel.currentGroups, (QVector<int>{0, 0, 0}));
        // The selected channels are 3, 4 and 9. Channels 3 and 4 share group 0 and channel 9 is in
        // group 1 (9 / 8 = 1), so group 0 is written once and group 1 once.
        fixture.widget<QDoubleSpinBox>("dBox_thr")->setValue(1234);
        QCOMPARE(fixture.writesOf(QStringLiteral("Gr_Threshold")),
                 (QStringList{"/group/0/par/Gr_Threshold 1234", "/group/1/par/Gr_Threshold 1234"}));
        // Every write path contains "/par/", so a count of 2 means the two group writes were the
        // only writes.
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/")).size(), 2);
        const QString log = fixture.log();
        QVERIFY2(log.contains(QStringLiteral("SET: /group/1/par/Gr_Threshold to 1234 [SUCCESS]")), qPrintable(log));

        // A click on channel 9 shows group 1.
        fixture.widget<QPushButton>("pbMulti")->click();
        buttons[9]->click();
        // 9 / 8 = 1, so all three group templates move to group 1.
        QCOMPARE(panel.currentGroups, (QVector<int>{1, 1, 1}));
        // The threshold box's group binding now points at group 1's path.
        QCOMPARE(panel.groupBindings.value(fixture.widget<QDoubleSpinBox>("dBox_thr"))->path,
                 QStringLiteral("/group/1/par/Gr_Threshold"));
    }

    // ---- Units ------------------------------------------------------------------------------------

    // 1000 periods of 16 ns, 8 of them beyond the request.
    void recordLengthInEitherUnit_data()
    {
        // xUnit selects the display unit: 1 for samples, 0 for µs. The other columns are the value
        // shown, the unit caption and the decimals.
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("decimals");
        // At 62.5 MHz one period is 16 ns, so 16000 ns is 1000 samples. With a pad of 8 the box
        // shows 992.
        QTest::newRow("samples") << 1 << 992.0 << "[samples]" << 0;
        // In µs, 992 × 0.016 = 15.872, shown with three decimals.
        QTest::newRow("us") << 0 << 15.872 << QString("[") + QChar(0x03BC) + "s]" << 3;
    }
    void recordLengthInEitherUnit()
    {
        QFETCH(double, shown);
        QFETCH(QString, unit);
        QFETCH(int, decimals);
        QFETCH(int, xUnit);
        // The second fixture argument is the row's xUnit.
        Kel1Fixture fixture(QStringLiteral("Family=XX310;SampleRateMHz=62.5"), xUnit);
        // RecLen is set on the simulated board before the dialog opens, so the first read sees it.
        QVERIFY(fixture.set(QStringLiteral("/par/RecLen"), QStringLiteral("16000")));
        // The pad is set before opening, so the first display already subtracts it.
        fixture.board->recordLengthPad = 8;
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* box = fixture.widget<QDoubleSpinBox>("dBox_reclen");
        QCOMPARE(box->value(), shown);
        QCOMPARE(box->decimals(), decimals);
        QCOMPARE(fixture.widget<QLabel>("label_reclen_unit")->text(), unit);
        // The pre-trigger unit label follows the same unit as the record length.
        QCOMPARE(fixture.widget<QLabel>("label_pretrig_unit")->text(), unit);

        // A change is stored in ns without the pad and logged as stored, with its unit.
        box->setValue(xUnit == 1 ? 1992 : 31.872);
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/RecLen")), QStringList{"/par/RecLen 32000"});
        QVERIFY2(fixture.log().contains(QStringLiteral("SET: /par/RecLen to 31872 ns [SUCCESS]")), qPrintable(fixture.log()));
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_GLOBAL_SETTINGS"), QStringLiteral("/par/RecLen")),
                 QStringLiteral("31872"));
    }

    // In mV every threshold converts with its own channel's step and DC offset, so one value
    // written to several channels gives each the counts of its own input range and offset.
    void thresholdInMillivoltsPerChannel()
    {
        // With these fixture arguments the threshold is shown in mV, as the unit label check
        // confirms.
        Kel1Fixture fixture(QStringLiteral("Family=XX310"), 0, 0);
        // Channel 1 gets a different input range and a DC offset of 20, so its conversion differs
        // from channel 0's.
        QVERIFY(fixture.set(QStringLiteral("/ch/1/par/Ch_InDyn"), QStringLiteral("INDYN_0_5_VPP")));
        QVERIFY(fixture.set(QStringLiteral("/ch/1/par/Ch_DCOffset"), QStringLiteral("20")));
        // RefreshGains runs after the two sets and before the dialog opens.
        fixture.board->RefreshGains();
        Dx320V1ConfigPanel& panel = fixture.open();
        QCOMPARE(fixture.widget<QLabel>("label_thr_unit")->text(), QStringLiteral("[mV]"));
        Ostrel2& window = *fixture.window;
        // thr is the threshold box's index in channelWidgets, which is also its template index for
        // channelEntry.
        const int thr = panel.channelWidgets.indexOf(fixture.widget<QDoubleSpinBox>("dBox_thr"));
        for (int c = 0; c < 8; ++c) {
            // Each channel's entry carries its own mV step as scale and its own DC offset in mV as
            // offset, both taken from the window.
            QCOMPARE(panel.channelEntry(thr, c)->scale, window.getThresholdLsbMv(kel1test::kName, c));
            QCOMPARE(panel.channelEntry(thr, c)->offset, window.getDcOffsetMv(kel1test::kName, c));
        }
        // The changed range on channel 1 has to give it a different step from channel 0.
        QVERIFY(panel.channelEntry(thr, 0)->scale != panel.channelEntry(thr, 1)->scale);

        fixture.widget<QPushButton>("pbMulti")->click();
        // Channel 1 is added to the current channel 0, so one value reaches both channels.
        panel.findChildren<VEXAPushButton*>()[1]->click();
        fixture.widget<QDoubleSpinBox>("dBox_thr")->setValue(-100);
        // Expected counts are (mV - offset) / step, rounded by floor(x + 0.5) and printed with no
        // decimals. A quotient of -3.5 becomes floor(-3.0) = -3, so halves round toward plus
        // infinity.
        const auto counts = [&](int c) {
            const double value = (-100 - window.getDcOffsetMv(kel1test::kName, c)) / window.getThresholdLsbMv(kel1test::kName, c);
            return QString::number(std::floor(value + 0.5), 'f', 0);
        };
        // Exactly two threshold writes, channel 0 first, each with its own count.
        QCOMPARE(fixture.writesOf(QStringLiteral("Ch_Threshold")),
                 (QStringList{QStringLiteral("/ch/0/par/Ch_Threshold %1").arg(counts(0)),
                              QStringLiteral("/ch/1/par/Ch_Threshold %1").arg(counts(1))}));
    }

    // ---- Decimation, record length and pre-trigger -------------------------------------------------

    void decimationKeepsThePostTriggerPerFactor_data()
    {
        // The decimation case runs once in each display unit.
        QTest::addColumn<int>("xUnit");
        QTest::newRow("us") << 0;
        QTest::newRow("samples") << 1;
    }
    void decimationKeepsThePostTriggerPerFactor()
    {
        QFETCH(int, xUnit);
        // A single group of 8 channels keeps the board small while still having decimation.
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=8;Groups=1"), xUnit);
        QVERIFY(fixture.set(QStringLiteral("/par/RecLen"), QStringLiteral("9600")));
        QVERIFY(fixture.set(QStringLiteral("/par/PostTrg"), QStringLiteral("7000")));
        // The record length is read back after both values are set, before the dialog opens.
        fixture.board->ReadRecordLengthNs();
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* reclen = fixture.widget<QDoubleSpinBox>("dBox_reclen");
        // The frequency shown before decimation is 62.5 MHz.
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), QStringLiteral("[Frequency = 62.5 MHz]"));

        // Choosing factor 4 writes the factor and then the post-trigger scaled by 4: 7000 × 4 =
        // 28000. No other /par/ write follows, so RecLen is not rewritten.
        fixture.widget<QComboBox>("cBox_decim")->setCurrentText(QStringLiteral("DECIM_FACTOR_4"));
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/")),
                 (QStringList{"/par/Decimation_Factor DECIM_FACTOR_4", "/par/PostTrg 28000"}));
        // 62.5 / 4 = 15.625 MHz.
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), QStringLiteral("[Frequency = 15.625 MHz]"));
        // In µs the record spans four times as long; in samples it holds as many samples.
        const int pad = fixture.board->recordLengthPad;
        // With a pad of 8, µs gives 4 × 9.6 - 0.128 = 38.272. Samples gives 9600 / 16 - 8 = 592,
        // because the sample period grows by the same factor.
        QCOMPARE(reclen->value(), xUnit == 0 ? 4 * 9.6 - pad * 0.016 : 9600 / 16 - pad);
        const QString log = fixture.log();
        QVERIFY2(log.contains(QStringLiteral("SET: /par/Decimation_Factor to DECIM_FACTOR_4 [SUCCESS]")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("SET: /par/PostTrg to 28000 [SUCCESS]")), qPrintable(log));
        // The pre-trigger box follows: the record of 4 x (9600 ns - the pad) less 28000 ns.
        const double preNs = 4 * (9600 - pad * 16) - 28000;
        // The decimated period is 16 × 4 = 64 ns. So 9888 ns is 9.888 µs, or 154.5 samples, which
        // std::round takes to 155.
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->value(), xUnit == 0 ? preNs / 1000 : std::round(preNs / (16 * 4)));
        // No part of the decimation change may log a failure.
        QVERIFY2(!log.contains(QStringLiteral("FAILED")), qPrintable(log));
    }

    // Each change of channel attaches again: every dependent stands once in its list.
    void dependentsStandOnce()
    {
        // Multi selection stays off, so each click makes that channel the only current one.
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=32;Groups=4"), 0);
        Dx320V1ConfigPanel& panel = fixture.open();
        const auto buttons = panel.findChildren<VEXAPushButton*>();
        // Channels 9, 17, 0 and 9 are in groups 1, 2, 0 and 1, so the dialog switches group four
        // times, returning to group 1.
        for (int channel : {9, 17, 0, 9})
            buttons[channel]->click();
        // The record-length binding must be marked as referenced, and it must appear exactly once
        // among the decimation binding's links.
        const DeviceParameter* recordLength = panel.boardBindings.value(fixture.widget<QDoubleSpinBox>("dBox_reclen"));
        QVERIFY(recordLength->hasReference);
        QCOMPARE(panel.boardBindings.value(fixture.widget<QComboBox>("cBox_decim"))->linkedParams,
                 (QList<DeviceParameter*>{const_cast<DeviceParameter*>(recordLength)}));
        // Groups 0 to 2 are the ones the clicks visited. Template 2 (baseline) must link template
        // 1 (threshold) of the same group exactly once.
        for (int g = 0; g < 3; ++g) {
            const DeviceParameter* baseline = panel.groupEntry(2, g);
            QCOMPARE(baseline->linkedParams.count(panel.groupEntry(1, g)), 1);
        }
    }

    // With a pad of 0, 16000 ns less 12000 ns post-trigger gives a 4000 ns pre-trigger, shown as
    // 4.0 µs.
    void recordLengthInMicrosecondsRewritesThePreTrigger()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310;SampleRateMHz=62.5"), 0);
        QVERIFY(fixture.set(QStringLiteral("/par/RecLen"), QStringLiteral("16000")));
        QVERIFY(fixture.set(QStringLiteral("/par/PostTrg"), QStringLiteral("12000")));
        fixture.board->recordLengthPad = 0;
        fixture.board->ReadRecordLengthNs();
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->value(), 4.0);
        // Setting 32 µs writes RecLen 32000 and then PostTrg 32000 - 4000 = 28000, so the
        // pre-trigger keeps its 4000 ns.
        fixture.widget<QDoubleSpinBox>("dBox_reclen")->setValue(32);
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/")),
                 (QStringList{"/par/RecLen 32000", "/par/PostTrg 28000"}));
        QCOMPARE(fixture.board->GetPreTriggerNs(), 4000.0);
        QCOMPARE(fixture.widget<QDoubleSpinBox>("dBox_pretrg")->value(), 4.0);
    }

    // ---- Failures and refreshing ----------------------------------------------------------------------

    void unreadableSamplingRateOrFactor()
    {
        // XX304 has decimation, so the frequency label depends on reading the sampling rate.
        Kel1Fixture fixture(QStringLiteral("Family=XX304"));
        fixture.fail(QStringLiteral("/par/ADC_SamplRate"), NODRA_SIM_READ);
        Dx320V1ConfigPanel& panel = fixture.open();
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), QStringLiteral("[Frequency = unknown]"));
        // The extra NODRA_OK argument goes with this call to fail; the test then expects the label
        // to stay unknown for another reason.
        fixture.fail(QStringLiteral("/par/ADC_SamplRate"), NODRA_SIM_READ, NODRA_OK);
        auto* factor = fixture.widget<QComboBox>("cBox_decim");
        // The blocker keeps the index change from reaching the dialog's handlers, so clearing the
        // factor causes no write.
        const QSignalBlocker blocker(factor);
        factor->setCurrentIndex(-1);
        // The slot is called by name through the meta-object, which needs UpdateSamplFreq to be a
        // slot or invokable.
        QMetaObject::invokeMethod(&panel, "UpdateSamplFreq");
        // With no factor selected the frequency stays unknown.
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), QStringLiteral("[Frequency = unknown]"));
        // The rate read fails again, and the log is cleared so only the next call's messages are
        // checked.
        fixture.fail(QStringLiteral("/par/ADC_SamplRate"), NODRA_SIM_READ);
        fixture.clearLog();
        QMetaObject::invokeMethod(&panel, "UpdateSamplFreq");
        QVERIFY2(fixture.log().contains(QStringLiteral("Error reading ADC sampling rate: ")), qPrintable(fixture.log()));
    }

    // Without a decimation node the record length is shown without the factor.
    void missingDecimationNode()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=8;Groups=1"), 0);
        // The decimation node's lookup fails with NODRA_INVALID_PARAM, and that code appears in
        // the logged line.
        fixture.fail(QStringLiteral("/par/Decimation_Factor"), NODRA_SIM_LOOKUP, NODRA_INVALID_PARAM);
        Dx320V1ConfigPanel& panel = fixture.open(true);
        const QString log = fixture.log();
        QVERIFY2(log.contains(QStringLiteral("Get Handle of /par/Decimation_Factor error %1 [FAILED]").arg(NODRA_INVALID_PARAM)),
                 qPrintable(log));
        QVERIFY(!fixture.widget<QComboBox>("cBox_decim")->isEnabled());
        // Without the node, the record length is not marked as referenced.
        QVERIFY(!panel.boardBindings.value(fixture.widget<QDoubleSpinBox>("dBox_reclen"))->hasReference);
        QCOMPARE(fixture.widget<QLabel>("label_freq_decimation")->text(), QStringLiteral("[Frequency = unknown]"));
    }

    void refreshAllReadsEveryChannelAgain()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        Dx320V1ConfigPanel& panel = fixture.open();
        // Both values are changed on the board after the dialog has opened, so only a refresh can
        // show them.
        QVERIFY(fixture.set(QStringLiteral("/ch/5/par/Ch_DCOffset"), QStringLiteral("12.5")));
        QVERIFY(fixture.set(QStringLiteral("/par/OUT_Selection"), QStringLiteral("OUT_PROPAGATION_RUN")));
        // Calls recorded so far are cleared, so the final check covers only refreshAll.
        fixture.clearCalls();
        panel.refreshAll();
        // offset is the baseline box's index in channelWidgets, used as the template index.
        const int offset = panel.channelWidgets.indexOf(fixture.widget<QDoubleSpinBox>("dSBox_bsl_level"));
        QCOMPARE(panel.channelEntry(offset, 5)->valueText, QStringLiteral("12.5"));
        // OUT_PROPAGATION_RUN appears in the main tab's trigger-out combo as RUN.
        QCOMPARE(fixture.widget<QComboBox>("cBox_trgout1")->currentText(), QStringLiteral("RUN"));
        // Refreshing records none of the fixture's tracked calls.
        QVERIFY(fixture.calls().isEmpty());
    }

    void advancedTabReadsStartModeAndTrgout()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        // Both values change after opening, while the main tab is current.
        QVERIFY(fixture.set(QStringLiteral("/par/StartMode"), QStringLiteral("START_MODE_S_IN")));
        QVERIFY(fixture.set(QStringLiteral("/par/OUT_Selection"), QStringLiteral("OUT_PROPAGATION_SYNCIN")));
        fixture.clearCalls();
        auto* tabs = fixture.widget<QTabWidget>("tabWidget");
        // Showing the advanced tab reads the start mode and the out selection into its own combos.
        tabs->setCurrentIndex(1);
        QCOMPARE(fixture.widget<QComboBox>("cBox_StartMode")->currentText(), QStringLiteral("START_MODE_S_IN"));
        QCOMPARE(fixture.widget<QComboBox>("cBox_TRGOUT")->currentText(), QStringLiteral("OUT_PROPAGATION_SYNCIN"));
        // The main tab's trigger-out combo is untouched until its own tab is shown again.
        QCOMPARE(fixture.widget<QComboBox>("cBox_trgout1")->currentText(), QStringLiteral("TRIGGER"));
        tabs->setCurrentIndex(0);
        // OUT_PROPAGATION_SYNCIN appears on the main tab as SIN.
        QCOMPARE(fixture.widget<QComboBox>("cBox_trgout1")->currentText(), QStringLiteral("SIN"));
        QVERIFY(fixture.calls().isEmpty());
    }
};

// The class is declared with Q_OBJECT in this .cpp file, so the moc output included below is
// needed for its slots to exist as test functions.
OSTREL2_TEST_CLASS(Dx320V1ConfigPanelTest)
#include "Dx320V1ConfigPanelTest.moc"
