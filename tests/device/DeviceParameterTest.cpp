// The parameter binding against simulated boards: the node description and limits it reads, and
// each widget kind loaded from a node and written back to it.
#include "SimBoardFixture.h"
#include "TestRunner.h"

#include "device/DeviceParameter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {
const QString kG320 = QStringLiteral("kel2://sim-g320");  // 125 MS/s: 8 ns per sample
const QString kG310 = QStringLiteral("kel2://sim-g310");  // 500 MS/s: 2 ns per sample
// A board named with the other URL scheme, whose node names differ (Decimation_Factor,
// Trg_Sw_Enable, StartMode).
const QString kXX320 = QStringLiteral("kel1://sim/usb?link_num=0");

// Returns null when the board has no node at the path (handle 0), so callers can check the pointer
// or try another path.
std::unique_ptr<DeviceParameter> bind(const SimBoard& board, const QString& path)
{
    const quint64 node = board.node(path);
    if (node == 0)
        return nullptr;
    return std::make_unique<DeviceParameter>(node);
}

// Gives the simulator's latest recorded call for the board, or an empty string when nothing was
// recorded; entries have the form "SET <path> <value>".
QString lastWrite(const QString& url)
{
    const QStringList record = sim::callRecord(url);
    return record.isEmpty() ? QString() : record.last();
}
} // namespace

class DeviceParameterTest : public QObject
{
    Q_OBJECT

private slots:
    // Resetting before each test drops injected failures and call records left by the previous
    // test.
    void init()
    {
        sim::reset();
    }

    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase()
    {
        sim::reset();
    }

    // ---- Description and limits ----

    void readsNumericNode()
    {
        // A 2 ns board, whose record-length node reports an increment of 8 in units of 10^-9 s and
        // a minimum of 32.
        SimBoard board(kG310);
        auto p = bind(board, QStringLiteral("/par/RecordLengthT"));
        QVERIFY(p);
        QCOMPARE(p->name, QStringLiteral("RecordLengthT"));
        QCOMPARE(p->path, QStringLiteral("/par/RecordLengthT"));
        QCOMPARE(p->nodeKind, int(NODRA_NODE_PARAMETER));
        QCOMPARE(p->accessMode, QStringLiteral("READ_WRITE"));
        QCOMPARE(p->dataType, QStringLiteral("NUMBER"));
        QCOMPARE(p->unit, QStringLiteral("s"));
        QCOMPARE(p->unitExponent, -9);
        QCOMPARE(p->increment, 8.0);
        QCOMPARE(p->incrementText, QStringLiteral("8"));
        QCOMPARE(p->minimum, 32.0);
        QVERIFY(p->maximum > p->minimum);
        QVERIFY(p->allowedValues.isEmpty());
        // The value and the multiple-value flag are kept as the text the board returns.
        QCOMPARE(p->valueText, QStringLiteral("2048"));
        QCOMPARE(p->multipleValue, QStringLiteral("false"));
        // A fresh binding has identity scale and zero offset, no reference, no widget and no
        // linked bindings.
        QCOMPARE(p->scale, 1.0);
        QCOMPARE(p->offset, 0.0);
        QVERIFY(!p->hasReference);
        QVERIFY(p->widget == nullptr);
        QVERIFY(p->linkedParams.isEmpty());
    }

    void readsStringNodes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("multiple");
        // The rows cover a single-choice node, a multi-valued list node and a free-text node with
        // no allowed values.
        QTest::newRow("choice") << "/par/IOLevel" << QStringList{"NIM", "TTL"} << "false";
        QTest::newRow("list") << "/par/VetoSource" << QStringList{"Disabled", "SIN", "GPIO", "LVDS"} << "true";
        QTest::newRow("free text") << "/par/ITLAMask" << QStringList() << "false";
    }

    void readsStringNodes()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, allowed);
        QFETCH(QString, multiple);
        SimBoard board(kG320);
        auto p = bind(board, path);
        QVERIFY(p);
        QCOMPARE(p->dataType, QStringLiteral("STRING"));
        QCOMPARE(p->allowedValues, allowed);
        QCOMPARE(p->multipleValue, multiple);
        // Only the free-text row has no allowed values, so only it checks the wide default limits.
        if (allowed.isEmpty()) {
            // A STRING node without limits gets the wide ones.
            QCOMPARE(p->minimum, 0.0);
            QCOMPARE(p->maximum, 9999999999999.0);
            QCOMPARE(p->increment, 1.0);
            QCOMPARE(p->incrementText, QStringLiteral("1"));
        }
    }

    void failedDescriptionReadFailsConstruction_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("access mode") << "/par/RecordLengthT" << "/par/RecordLengthT/accessMode"
                                     << "Error getting accessMode for param RecordLengthT";
        QTest::newRow("data type") << "/par/RecordLengthT" << "/par/RecordLengthT/dataType"
                                   << "Error getting dataType for param RecordLengthT";
        QTest::newRow("unit") << "/par/RecordLengthT" << "/par/RecordLengthT/UOM"
                              << "Error getting UoM for param RecordLengthT";
        QTest::newRow("exponent") << "/par/RecordLengthT" << "/par/RecordLengthT/ExpUOM"
                                  << "Error getting ExpUoM for param RecordLengthT";
        QTest::newRow("minimum") << "/par/RecordLengthT" << "/par/RecordLengthT/minValue"
                                 << "Error getting minValue for param RecordLengthT";
        QTest::newRow("maximum") << "/par/RecordLengthT" << "/par/RecordLengthT/maxValue"
                                 << "Error getting maxValue for param RecordLengthT";
        QTest::newRow("increment") << "/par/RecordLengthT" << "/par/RecordLengthT/increment"
                                   << "Error getting increment for param RecordLengthT";
        QTest::newRow("value") << "/par/IOLevel" << "/par/IOLevel" << "Error getting value of param IOLevel";
    }

    void failedDescriptionReadFailsConstruction()
    {
        QFETCH(QString, path);
        QFETCH(QString, failing);
        QFETCH(QString, message);
        // Only the read of the one named attribute fails, with a communication error. Construction
        // throws, naming the attribute or, for the node itself, "value of" the parameter.
        sim::failPath(kG310, failing, NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR);
        SimBoard board(kG310);
        const quint64 node = board.node(path);
        QVERIFY(node != 0);
        const VEXANodraException error = failureOf([&] { DeviceParameter p(node); });
        QCOMPARE(error.message, message);
        // The simulated code is passed through unchanged in the exception.
        QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
    }

    void missingMultipleValueMeansSingle()
    {
        // A multipleValue read that is not supported does not fail construction: the node is
        // treated as single-valued and its allowed values are still read.
        sim::failPath(kG320, QStringLiteral("/par/VetoSource/multipleValue"), NODRA_SIM_READ, NODRA_NOT_SUPPORTED);
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/VetoSource"));
        QCOMPARE(p->multipleValue, QStringLiteral("false"));
        QCOMPARE(p->allowedValues.size(), 4);
    }

    void writeStoresWhatBoardKept()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/IOLevel"));
        // Sent in lower case, but valueText takes the board's own spelling "TTL", while the call
        // record shows what was sent.
        p->WriteValue(QStringLiteral("ttl"));
        QCOMPARE(p->valueText, QStringLiteral("TTL"));
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/IOLevel ttl"));

        // Once the write fails, the exception names the parameter and valueText keeps the last
        // value the board kept.
        sim::failPath(kG320, QStringLiteral("/par/IOLevel"), NODRA_SIM_WRITE, NODRA_ACCESS_DENIED);
        const VEXANodraException error = failureOf([&] { p->WriteValue(QStringLiteral("NIM")); });
        QCOMPARE(error.message, QStringLiteral("Error setting value of param IOLevel"));
        QCOMPARE(error.code, NODRA_ACCESS_DENIED);
        QCOMPARE(p->valueText, QStringLiteral("TTL"));
    }

    void referenceMultiplierKeepsDigitsOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("factor");
        // The factor is taken from the digits of the value only: "DECIM_FACTOR_4" gives 4.
        QTest::newRow("plain") << kG320 << "/par/DecimationFactor" << "16" << 16.0;
        QTest::newRow("enumeration") << kXX320 << "/par/Decimation_Factor" << "DECIM_FACTOR_4" << 4.0;
    }

    void referenceMultiplierKeepsDigitsOnly()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(double, factor);
        SimBoard board(url);
        QVERIFY(board.set(path, value));
        // The node the binding is made on does not matter here. IOLevel is tried first, and
        // StartMode where that board has no IOLevel node.
        auto p = bind(board, QStringLiteral("/par/IOLevel"));
        if (!p)
            p = bind(board, QStringLiteral("/par/StartMode"));
        QVERIFY(p);
        // The reference is set directly, and the multiplier is read from it alone.
        p->referenceNode = board.node(path);
        QCOMPARE(p->ReadReferenceMultiplier(), factor);
    }

    // ---- Widgets ----

    void noWidgetIsRefused()
    {
        // No widget is set, so loading and writing both throw with code -1 and the same message.
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/IOLevel"));
        const VEXANodraException load = failureOf([&] { p->LoadWidget(); });
        QCOMPARE(load.message, QStringLiteral("ParameterIOLevel not supported by the device"));
        QCOMPARE(load.code, -1);
        const VEXANodraException write = failureOf([&] { p->WriteFromWidget(); });
        QCOMPARE(write.message, load.message);
        QCOMPARE(write.code, -1);
    }

    void unsuitableDataTypeIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // The messages are compared exactly as the binding builds them, spacing included; each
        // refusal carries code -1.
        QTest::newRow("combo box") << "/ch/0/par/DCOffset" << "combo"
                                   << "ParameterDCOffset of typeNUMBERnot supported by comboBox";
        QTest::newRow("spin box") << "/par/IOLevel" << "spin" << "ParameterIOLevel of typeSTRINGnot supported by spinBox";
        QTest::newRow("double spin box") << "/par/IOLevel" << "double"
                                         << "ParameterIOLevel of typeSTRINGnot supported by doublespinBox";
        QTest::newRow("line edit") << "/ch/0/par/DCOffset" << "line" << "ParameterDCOffset of type0 not supported by lineEdit";
        QTest::newRow("list widget") << "/ch/0/par/DCOffset" << "list"
                                     << "ParameterDCOffset of type0not supported by listWidget";
    }

    void unsuitableDataTypeIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        SimBoard board(kG320);
        auto p = bind(board, path);
        // The test owns the widget; the binding is only given its pointer.
        std::unique_ptr<QWidget> widget;
        if (kind == QLatin1String("combo"))
            widget = std::make_unique<QComboBox>();
        else if (kind == QLatin1String("spin"))
            widget = std::make_unique<QSpinBox>();
        else if (kind == QLatin1String("double"))
            widget = std::make_unique<QDoubleSpinBox>();
        else if (kind == QLatin1String("line"))
            widget = std::make_unique<QLineEdit>();
        else
            widget = std::make_unique<QListWidget>();
        p->SetWidget(widget.get());
        const VEXANodraException error = failureOf([&] { p->LoadWidget(); });
        QCOMPARE(error.message, message);
        QCOMPARE(error.code, -1);
    }

    void comboBoxShowsAllowedValuesAndWritesChoice()
    {
        SimBoard board(kG320);
        // The board is set before binding so that the bound valueText is "TTL".
        QVERIFY(board.set(QStringLiteral("/par/IOLevel"), QStringLiteral("TTL")));
        auto p = bind(board, QStringLiteral("/par/IOLevel"));
        QComboBox box;
        QSignalSpy changes(&box, QOverload<int>::of(&QComboBox::currentIndexChanged));
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QStringLiteral("NIM"));
        // Loading fills the two allowed values and selects TTL at index 1 without emitting
        // currentIndexChanged, so handlers for user changes are not triggered.
        QCOMPARE(box.currentIndex(), 1);
        QCOMPARE(changes.count(), 0);

        box.setCurrentIndex(0);
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/IOLevel NIM"));
        QCOMPARE(p->valueText, QStringLiteral("NIM"));

        // A value outside the allowed list leaves no selection. Writing then sends nothing, which
        // the cleared call record proves.
        p->valueText = QStringLiteral("ECL");
        p->LoadWidget();
        QCOMPARE(box.currentIndex(), -1);
        sim::clearCallRecord(kG320);
        p->WriteFromWidget();  // no current text: nothing to write
        QVERIFY(sim::callRecord(kG320).isEmpty());
    }

    void spinBoxScalesRoundsAndWrites()
    {
        SimBoard board(kG320);
        QVERIFY(board.set(QStringLiteral("/ch/0/par/TriggerThr"), QStringLiteral("100")));
        auto p = bind(board, QStringLiteral("/ch/0/par/TriggerThr"));
        // The shown value is board value × scale + offset, so 100 shows as 100 × 2 + 10 = 210.
        p->scale = 2;
        p->offset = 10;
        QSpinBox box;
        QSignalSpy changes(&box, QOverload<int>::of(&QSpinBox::valueChanged));
        p->SetWidget(&box);
        p->LoadWidget();
        // The board limits of ±16383 are scaled the same way, giving -32756 and 32776.
        QCOMPARE(box.minimum(), -16383 * 2 + 10);
        QCOMPARE(box.maximum(), 16383 * 2 + 10);
        QCOMPARE(box.singleStep(), 12);  // the offset enters the step as well
        QCOMPARE(box.value(), 210);
        QCOMPARE(changes.count(), 0);

        // A write undoes the offset and scale and rounds, so 221 is sent as 106.
        box.setValue(221);  // (221 - 10) / 2 = 105.5: halves go up
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /ch/0/par/TriggerThr 106"));
        QCOMPARE(p->valueText, QStringLiteral("106"));
    }

    // A value loaded and written back unchanged must reach the board unchanged, whatever the
    // display scale, with the decimation factor as reference.
    void referenceRoundTripKeepsValue_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("shown");
        QTest::newRow("board units") << 1.0 << 0.0 << 8192;
        QTest::newRow("samples") << 0.125 << 0.0 << 4 * 1024;
        // With scale 1 and no offset the value shows in board units. Otherwise the factor 4 enters
        // too: 8192 × 0.125 × 4 = 4096, and 8192 × 4 − 8 = 32760.
        QTest::newRow("shifted") << 1.0 << -8.0 << 4 * 8192 - 8;
    }

    void referenceRoundTripKeepsValue()
    {
        QFETCH(double, scale);
        QFETCH(double, offset);
        QFETCH(int, shown);
        SimBoard board(kG320);
        QVERIFY(board.set(QStringLiteral("/par/DecimationFactor"), QStringLiteral("4")));
        QVERIFY(board.set(QStringLiteral("/par/RecordLengthT"), QStringLiteral("8192")));
        auto p = bind(board, QStringLiteral("/par/RecordLengthT"));
        // The reference is switched on and pointed at the decimation node by hand, after binding.
        p->hasReference = true;
        p->referenceNode = board.node(QStringLiteral("/par/DecimationFactor"));
        p->scale = scale;
        p->offset = offset;
        QSpinBox box;
        box.setRange(-1000000, 1000000);
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.value(), shown);
        // Writing the loaded value back must undo the scale, offset and factor exactly, giving
        // 8192 again.
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/RecordLengthT 8192"));
        QCOMPARE(p->valueText, QStringLiteral("8192"));
    }

    void failedReferenceReadDisablesWidget()
    {
        // Only the reference node's read fails. LoadWidget throws with the bound parameter's name
        // and the reference's error code, and leaves the box disabled.
        sim::failPath(kG320, QStringLiteral("/par/DecimationFactor"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR);
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/RecordLengthT"));
        p->hasReference = true;
        p->referenceNode = board.node(QStringLiteral("/par/DecimationFactor"));
        p->scale = 0.125;
        QSpinBox box;
        p->SetWidget(&box);
        const VEXANodraException error = failureOf([&] { p->LoadWidget(); });
        QCOMPARE(error.message, QStringLiteral("Error getting value of param RecordLengthT"));
        QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        QVERIFY(!box.isEnabled());
    }

    void doubleSpinBoxDecimalsFollowStep_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        // The decimals follow the scaled step: 32 × 0.001 = 0.032 needs 3 and 32 × 0.000001 =
        // 0.000032 needs 6, while the DCOffset step of 0.1 gets 2.
        QTest::newRow("tenths") << "/ch/0/par/DCOffset" << 1.0 << 2 << 0.1;
        QTest::newRow("whole ns") << "/par/RecordLengthT" << 1.0 << 0 << 32.0;
        QTest::newRow("us") << "/par/RecordLengthT" << 0.001 << 3 << 0.032;
        QTest::newRow("ms") << "/par/RecordLengthT" << 0.000001 << 6 << 0.000032;
    }

    void doubleSpinBoxDecimalsFollowStep()
    {
        QFETCH(QString, path);
        QFETCH(double, scale);
        QFETCH(int, decimals);
        QFETCH(double, step);
        SimBoard board(kG320);
        auto p = bind(board, path);
        p->scale = scale;
        QDoubleSpinBox box;
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.decimals(), decimals);
        QCOMPARE(box.singleStep(), step);
        // The box minimum is the scaled board minimum, rounded to the box's decimals.
        QCOMPARE(box.minimum(), QString::number(p->minimum * scale, 'f', decimals).toDouble());
    }

    // A record length in samples shifted by the pad keeps a positive step; with the decimation
    // factor as reference the range grows with the value, so a long decimated record is not clamped.
    void doubleSpinBoxRangeAndStepFollowScaleAndReference_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("decimation");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("shown");
        // Here the step is the increment × decimation × scale, with no offset. For example 4 × 16
        // × 0.008 = 0.512, and 1024 shows as 1024 × 16 × 0.008 − 0.064 = 131.008.
        QTest::newRow("samples less pad") << 1.0 << -8.0 << 1 << 4.0 << 1016.0;
        QTest::newRow("us less pad") << 0.008 << -0.064 << 1 << 0.032 << 8.128;
        QTest::newRow("us decimated") << 0.008 << -0.064 << 16 << 0.512 << 131.008;
    }

    void doubleSpinBoxRangeAndStepFollowScaleAndReference()
    {
        QFETCH(double, scale);
        QFETCH(double, offset);
        QFETCH(int, decimation);
        QFETCH(double, step);
        QFETCH(double, shown);
        SimBoard board(kG320);
        QVERIFY(board.set(QStringLiteral("/par/DecimationFactor"), QString::number(decimation)));
        auto p = bind(board, QStringLiteral("/par/RecordLengthS"));
        p->scale = scale;
        p->offset = offset;
        p->hasReference = true;
        p->referenceNode = board.node(QStringLiteral("/par/DecimationFactor"));
        // Loading the board maximum must land exactly on the box maximum; the top of the range is
        // not clamped.
        p->valueText = QString::number(p->maximum);
        QDoubleSpinBox box;
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.singleStep(), step);
        // The maximum is scaled by the decimation factor as well as the scale, then shifted by the
        // offset.
        QCOMPARE(box.maximum(), p->maximum * decimation * scale + offset);
        QCOMPARE(box.value(), box.maximum());
        p->valueText = QStringLiteral("1024");
        p->LoadWidget();
        QCOMPARE(box.value(), shown);
    }

    // A box marked as mixed shows "?" at its minimum; loaded again it shows its value, even one
    // equal to the minimum.
    void loadedBoxShowsItsValueNotTheMixedMark()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/ch/1/par/DCOffset"));
        // The board is changed after binding, so ReadValue is needed to bring valueText to 0,
        // which is the box minimum here.
        QVERIFY(board.set(QStringLiteral("/ch/1/par/DCOffset"), QStringLiteral("0")));
        p->ReadValue();
        QDoubleSpinBox box;
        // Qt shows the special value text whenever the value equals the minimum; the check below
        // expects the number instead after loading.
        box.setSpecialValueText(QStringLiteral("?"));
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.value(), box.minimum());
        QCOMPARE(box.text(), QStringLiteral("0.00"));
    }

    void doubleSpinBoxWritesUnscaledValue()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/ch/3/par/DCOffset"));
        p->scale = 2;
        p->offset = -1;
        QDoubleSpinBox box;
        p->SetWidget(&box);
        p->LoadWidget();
        // The board value of 50 is shown as 2 × 50 − 1 = 99.
        QCOMPARE(box.value(), 99.0);  // 50 % shown as 2 x 50 - 1
        box.setValue(66.4);
        // The value 66.4 is written back as (66.4 + 1) / 2 = 33.7.
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /ch/3/par/DCOffset 33.7"));
        QCOMPARE(p->valueText.toDouble(), 33.7);
    }

    void groupBoxFollowsBoolean_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("checked");
        // Both spellings are read on the two board kinds; the checkable box starts in the opposite
        // state so that loading must change it.
        QTest::newRow("True") << kG320 << "/par/EnClockOutFP" << "True" << true;
        QTest::newRow("False") << kG320 << "/par/EnClockOutFP" << "False" << false;
        QTest::newRow("TRUE") << kXX320 << "/par/Trg_Sw_Enable" << "TRUE" << true;
        QTest::newRow("FALSE") << kXX320 << "/par/Trg_Sw_Enable" << "FALSE" << false;
    }

    void groupBoxFollowsBoolean()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(bool, checked);
        SimBoard board(url);
        QVERIFY(board.set(path, value));
        auto p = bind(board, path);
        QGroupBox box;
        box.setCheckable(true);
        box.setChecked(!checked);
        QSignalSpy toggles(&box, &QGroupBox::toggled);
        p->SetWidget(&box);
        p->LoadWidget();
        QCOMPARE(box.isChecked(), checked);
        // Loading changes the check state without emitting toggled.
        QCOMPARE(toggles.count(), 0);

        box.setChecked(!checked);
        p->WriteFromWidget();
        // A write always sends upper-case TRUE or FALSE. valueText is compared ignoring case
        // because it holds the board's own spelling.
        QCOMPARE(lastWrite(url), QStringLiteral("SET ") + path + (checked ? " FALSE" : " TRUE"));
        QVERIFY(p->valueText.compare(checked ? "false" : "true", Qt::CaseInsensitive) == 0);
    }

    // A box that cannot be checked is enabled when the value is False and disabled when it is
    // True. Written from the disabled state, it sends FALSE.
    void plainGroupBoxIsEnabledByFalse()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/EnClockOutFP"));
        QGroupBox box;
        p->SetWidget(&box);
        p->valueText = QStringLiteral("False");
        p->LoadWidget();
        QVERIFY(box.isEnabled());
        p->valueText = QStringLiteral("True");
        p->LoadWidget();
        QVERIFY(!box.isEnabled());
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/EnClockOutFP FALSE"));
    }

    void lineEditShowsMaskInHexAndWritesIt_data()
    {
        QTest::addColumn<QString>("boardValue");
        QTest::addColumn<QString>("shown");
        // The mask is shown in lower-case hexadecimal without a prefix: 1234 is "4d2", and 2^63 +
        // 1 is "8000000000000001", which needs the full unsigned 64-bit range.
        QTest::newRow("small") << "1234" << "4d2";
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("channel 63") << "9223372036854775809" << "8000000000000001";
    }

    void lineEditShowsMaskInHexAndWritesIt()
    {
        QFETCH(QString, boardValue);
        QFETCH(QString, shown);
        SimBoard board(kG320);
        QVERIFY(board.set(QStringLiteral("/par/ITLAMask"), boardValue));
        auto p = bind(board, QStringLiteral("/par/ITLAMask"));
        QLineEdit edit;
        p->SetWidget(&edit);
        p->LoadWidget();
        QCOMPARE(edit.text(), shown);

        p->WriteFromWidget();
        // The hex text is written back with a "0x" prefix, and reloading shows the same text.
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/ITLAMask 0x") + shown);
        p->LoadWidget();
        QCOMPARE(edit.text(), shown);
    }

    void lineEditShowsScaledNumberOfOtherNodes()
    {
        SimBoard board(kG320);
        QVERIFY(board.set(QStringLiteral("/par/SelectWave"), QStringLiteral("User")));
        auto p = bind(board, QStringLiteral("/par/SelectWave"));
        QLineEdit edit;
        p->SetWidget(&edit);
        // A number in a line edit is shown scaled: 2.5 × 4 + 1 = 11. Typed text is written back
        // verbatim.
        p->valueText = QStringLiteral("2.5");
        p->scale = 4;
        p->offset = 1;
        p->LoadWidget();
        QCOMPARE(edit.text(), QStringLiteral("11"));
        edit.setText(QStringLiteral("Standard"));
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/SelectWave Standard"));
    }

    void listWidgetChecksContainedValues()
    {
        SimBoard board(kG320);
        // The value joins the checked choices with "|".
        QVERIFY(board.set(QStringLiteral("/par/AcqTriggerSource"), QStringLiteral("TrgIn|ITLA")));
        auto p = bind(board, QStringLiteral("/par/AcqTriggerSource"));
        QListWidget list;
        p->SetWidget(&list);
        p->LoadWidget();
        QCOMPARE(list.count(), p->allowedValues.size());
        QStringList checked;
        for (int row = 0; row < list.count(); ++row) {
            QVERIFY(list.item(row)->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(list.item(row)->textAlignment(), int(Qt::AlignCenter));
            if (list.item(row)->checkState() == Qt::Checked)
                checked << list.item(row)->text();
        }
        QCOMPARE(checked, (QStringList{"TrgIn", "ITLA"}));
        // The list is made no wider than its first column's size hint plus five frame widths.
        QCOMPARE(list.maximumWidth(), list.sizeHintForColumn(0) + 5 * list.frameWidth());

        // Row 0 is SwTrg; the written value lists the checked items in list order.
        list.item(0)->setCheckState(Qt::Checked);  // SwTrg
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /par/AcqTriggerSource SwTrg|TrgIn|ITLA"));
    }

    void listValueText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("written");
        // Checked items are joined in list order. "Disabled" newly checked on a value that was not
        // Disabled wins alone. On a value that was already Disabled, it is kept with the newly
        // checked item. With nothing checked the result is "Disabled" if the list has it,
        // otherwise a null string.
        QTest::newRow("joined") << "/par/VetoSource" << "Disabled" << QStringList{"SIN", "LVDS"} << "SIN|LVDS";
        QTest::newRow("newly disabled") << "/par/VetoSource" << "SIN" << QStringList{"Disabled", "SIN"} << "Disabled";
        QTest::newRow("still disabled") << "/par/VetoSource" << "Disabled" << QStringList{"Disabled", "GPIO"}
                                        << "Disabled|GPIO";
        QTest::newRow("none, can disable") << "/par/VetoSource" << "SIN" << QStringList() << "Disabled";
        QTest::newRow("none, cannot disable") << "/par/AcqTriggerSource" << "SwTrg" << QStringList() << QString();
    }

    void listValueText()
    {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(QStringList, checked);
        QFETCH(QString, written);
        SimBoard board(kG320);
        QVERIFY(board.set(path, value));
        auto p = bind(board, path);
        QListWidget list;
        p->SetWidget(&list);
        p->LoadWidget();
        for (int row = 0; row < list.count(); ++row)
            list.item(row)->setCheckState(checked.contains(list.item(row)->text()) ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(p->ListValueText(&list), written);
        // A null result is told apart from an empty one; with null nothing is written.
        QCOMPARE(p->ListValueText(&list).isNull(), written.isNull());

        // The record is cleared so that lastWrite is empty when nothing is sent.
        sim::clearCallRecord(kG320);
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), written.isNull() ? QString() : QStringLiteral("SET ") + path + " " + written);
    }

    void checkBoxFollowsValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("checked");
        // The box is unchecked only for "false" in any letter case and for "1"; "0" and any other
        // text leave it checked.
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("other") << "Standard" << true;
    }

    void checkBoxFollowsValue()
    {
        QFETCH(QString, value);
        QFETCH(bool, checked);
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/ch/2/par/ChEnable"));
        QCheckBox box;
        box.setChecked(!checked);
        QSignalSpy toggles(&box, &QCheckBox::toggled);
        p->SetWidget(&box);
        p->valueText = value;
        p->LoadWidget();
        QCOMPARE(box.isChecked(), checked);
        // As with the other boxes, loading does not emit toggled.
        QCOMPARE(toggles.count(), 0);
    }

    void checkBoxWritesBoolean()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/ch/2/par/ChEnable"));
        QCheckBox box;
        p->SetWidget(&box);
        p->LoadWidget();
        // The board's default for ChEnable loads as checked.
        QVERIFY(box.isChecked());
        box.setChecked(false);
        p->WriteFromWidget();
        QCOMPARE(lastWrite(kG320), QStringLiteral("SET /ch/2/par/ChEnable FALSE"));
        // FALSE is sent, and valueText takes the board's spelling "False".
        QCOMPARE(p->valueText, QStringLiteral("False"));
        p->LoadWidget();
        QVERIFY(!box.isChecked());
    }

    void readOnlyNodeIsNeverWritten()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/ModelName"));
        // A node whose access mode is not READ_WRITE is loaded but never written, whatever the
        // widget holds.
        QVERIFY(p->accessMode != QLatin1String("READ_WRITE"));
        QLineEdit edit;
        p->SetWidget(&edit);
        p->LoadWidget();
        edit.setText(QStringLiteral("renamed"));
        sim::clearCallRecord(kG320);
        p->WriteFromWidget();
        QVERIFY(sim::callRecord(kG320).isEmpty());
    }

    void loadingResetsMixedValueColour()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/ch/0/par/DCOffset"));
        QDoubleSpinBox box;
        // A red text colour stands for a mixed-value mark; loading must set the text back to black
        // in every colour group.
        QPalette red = box.palette();
        red.setColor(QPalette::All, QPalette::Text, Qt::red);
        box.setPalette(red);
        p->SetWidget(&box);
        p->LoadWidget();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(box.palette().color(group, QPalette::Text), QColor(Qt::black));
    }

    void unknownWidgetIsLeftAlone()
    {
        SimBoard board(kG320);
        auto p = bind(board, QStringLiteral("/par/IOLevel"));
        QWidget plain;
        p->SetWidget(&plain);
        // A widget of no handled kind is neither filled nor written, and no error is raised.
        p->LoadWidget();
        sim::clearCallRecord(kG320);
        p->WriteFromWidget();
        QVERIFY(sim::callRecord(kG320).isEmpty());
    }

    void linkedBindingsAreNotOwned()
    {
        SimBoard board(kG320);
        auto linked = bind(board, QStringLiteral("/par/IOLevel"));
        {
            auto p = bind(board, QStringLiteral("/par/VetoSource"));
            // The binding only points at the linked one: destroying p at the end of this block
            // leaves linked intact.
            p->linkedParams.append(linked.get());
        }
        QCOMPARE(linked->name, QStringLiteral("IOLevel"));
    }
};

OSTREL2_TEST_CLASS(DeviceParameterTest)
#include "DeviceParameterTest.moc"
