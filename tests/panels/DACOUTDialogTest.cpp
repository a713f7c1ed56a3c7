// The analog-monitor dialog over a simulated board: the entry it opens on, the writes of each entry
// in order, the level codes, and the boxes of failed reads and writes.
#include "MessageBoxAnswer.h"
#include "PanelFixture.h"
#include "TestRunner.h"

#include "panels/DACOUTDialog.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace paneltest;

namespace {
// Board settings as "path=value" pairs.
using Settings = QList<QPair<QString, QString>>;

// Builds the " [failed N]" text that the simulated board appends to a refused call, so expected
// call lists can name the code.
QString failedSuffix(VEXA_Nodra_ErrorCode code)
{
    return QStringLiteral(" [failed ") + QString::number(code) + QLatin1Char(']');
}
} // namespace

class DACOUTDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimBoard> board;
    // Set by init for each test and passed to every dialog.
    quint64 handle = 0;

    // Every setting must be accepted, or the test fails naming its path. The call record is then
    // cleared so setup writes never count.
    void apply(const Settings& settings)
    {
        for (const auto& setting : settings)
            QVERIFY2(board->set(setting.first, setting.second), qPrintable(setting.first));
        board->clearCalls();
    }

    // Looks up a child widget by object name; findChild gives null if no child matches.
    template <typename Widget>
    static Widget* field(DACOUTDialog& dialog, const char* name)
    {
        return dialog.findChild<Widget*>(QLatin1String(name));
    }

    // Calls the dialog's ModeChanged slot by name, as picking that entry would. invokeMethod
    // returns false if no such invokable exists, which fails the test.
    static void choose(DACOUTDialog& dialog, int entry)
    {
        QVERIFY(QMetaObject::invokeMethod(&dialog, "ModeChanged", Q_ARG(int, entry)));
    }

private slots:
    void init()
    {
        board = std::make_unique<SimBoard>();
        handle = board->open();
    }

    void cleanup() { board.reset(); }

    // The simulated registry is reset once, after all tests.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    void opensOnTheBoardsMode_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<int>("entry");
        const QString mode = QStringLiteral("/par/DACOutMode");
        const QString level = QStringLiteral("/par/DACOutStaticLevel");
        const QString period = QStringLiteral("/par/TestPulsePeriod");
        const QString width = QStringLiteral("/par/TestPulseWidth");
        // Static mode with level 8192 opens on entry 0, while 8191 opens on entry 1. In Square
        // mode, period 16 selects entry 4 and period 200 selects entry 5. Period 1000000 with
        // width 999984 selects entry 6, and with width 16 entry 7. Period 100 with width 20 falls
        // to the user pulse, entry 8.
        QTest::newRow("static 8192") << Settings{{mode, "Static"}, {level, "8192"}} << 0;
        QTest::newRow("static 8191") << Settings{{mode, "Static"}, {level, "8191"}} << 1;
        QTest::newRow("sine") << Settings{{mode, "Sin5Mhz"}} << 2;
        QTest::newRow("ramp") << Settings{{mode, "Ramp"}} << 3;
        QTest::newRow("square 16") << Settings{{mode, "Square"}, {period, "16"}} << 4;
        QTest::newRow("square 200") << Settings{{mode, "Square"}, {period, "200"}} << 5;
        QTest::newRow("positive pulse") << Settings{{mode, "Square"}, {period, "1000000"}, {width, "999984"}} << 6;
        QTest::newRow("negative pulse") << Settings{{mode, "Square"}, {period, "1000000"}, {width, "16"}} << 7;
        QTest::newRow("user pulse") << Settings{{mode, "Square"}, {period, "100"}, {width, "20"}} << 8;
        QTest::newRow("channel echo") << Settings{{mode, "ChInput"}} << 9;
    }

    void opensOnTheBoardsMode()
    {
        QFETCH(Settings, settings);
        QFETCH(int, entry);
        apply(settings);
        // Opening reads the board but must record no calls.
        DACOUTDialog dialog(nullptr, handle);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("DAC OUT Setup"));
        QCOMPARE(field<QComboBox>(dialog, "cBoxMode")->currentIndex(), entry);
        // Only the fixed-level entry enables the level box, only the user pulse enables its group,
        // and only channel echo enables the channel box.
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBoxLevel")->isEnabled(), entry == 1);
        QCOMPARE(field<QGroupBox>(dialog, "groupBox_User")->isEnabled(), entry == 8);
        QCOMPARE(field<QSpinBox>(dialog, "spinBox_Ch")->isEnabled(), entry == 9);
        QCOMPARE(board->calls(), QStringList());
    }

    void eachEntryWritesInOrder_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("writes");
        const QString mode = QStringLiteral("SET /par/DACOutMode ");
        const QString level = QStringLiteral("SET /par/DACOutStaticLevel ");
        const QString period = QStringLiteral("SET /par/TestPulsePeriod ");
        const QString width = QStringLiteral("SET /par/TestPulseWidth ");
        const QString low = QStringLiteral("SET /par/TestPulseLowLevel ");
        const QString high = QStringLiteral("SET /par/TestPulseHighLevel ");
        // Static and channel echo entries write the mode first. Every Square entry writes period,
        // width, low level and high level first, and the mode last.
        QTest::newRow("zero") << 0 << QStringList{mode + "Static", level + "8192"};
        QTest::newRow("fixed level") << 1 << QStringList{mode + "Static", level + "8191"};
        QTest::newRow("sine") << 2 << QStringList{mode + "Sin5Mhz"};
        QTest::newRow("ramp") << 3 << QStringList{mode + "Ramp"};
        QTest::newRow("square 62.5 MHz") << 4 << QStringList{period + "16", width + "8", low + "0", high + "65535", mode + "Square"};
        QTest::newRow("square 5 MHz") << 5 << QStringList{period + "200", width + "100", low + "65535", high + "0", mode + "Square"};
        QTest::newRow("positive pulse") << 6
            << QStringList{period + "1000000", width + "999984", low + "65535", high + "32767", mode + "Square"};
        QTest::newRow("negative pulse") << 7
            << QStringList{period + "1000000", width + "16", low + "32767", high + "0", mode + "Square"};
        QTest::newRow("user pulse") << 8
            << QStringList{period + "100", width + "20", low + "32767", high + "49151", mode + "Square"};
        QTest::newRow("channel echo") << 9 << QStringList{mode + "ChInput", "SET /par/DACOutChSelect 0"};
    }

    void eachEntryWritesInOrder()
    {
        QFETCH(int, entry);
        QFETCH(QStringList, writes);
        DACOUTDialog dialog(nullptr, handle);
        // The call record is cleared after construction, so only the chosen entry's writes are
        // compared.
        board->clearCalls();
        choose(dialog, entry);
        QCOMPARE(board->calls(), writes);
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBoxLevel")->isEnabled(), entry == 1);
        QCOMPARE(field<QGroupBox>(dialog, "groupBox_User")->isEnabled(), entry == 8);
        QCOMPARE(field<QSpinBox>(dialog, "spinBox_Ch")->isEnabled(), entry == 9);
        // The user pulse leaves the fields showing its own settings. A 1 V high level matches the
        // 49151 written, as pulseLevelCode(1) checks.
        if (entry == 8) {
            QCOMPARE(field<QDoubleSpinBox>(dialog, "dBox_T")->value(), 100.0);
            QCOMPARE(field<QDoubleSpinBox>(dialog, "dBox_HighLev")->value(), 1.0);
        }
    }

    // Each field writes at once: levels as board codes (pulse codes kept inside 0..65535), times
    // in whole ns with every digit.
    void fieldsWriteTheirCodes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("write");
        // Static level codes follow volts × 4095 + 8191: +2 V gives 16381, −2 V gives 1 and 0 V
        // gives 8191. Pulse levels span 0..65535 with 0 V at 32767. Times are written as whole
        // numbers, so 999984.5 rounds to 999985.
        QTest::newRow("level +2 V") << "dBoxLevel" << 2.0 << "SET /par/DACOutStaticLevel 16381";
        QTest::newRow("level -2 V") << "dBoxLevel" << -2.0 << "SET /par/DACOutStaticLevel 1";
        QTest::newRow("level 0 V") << "dBoxLevel" << 0.0 << "SET /par/DACOutStaticLevel 8191";
        QTest::newRow("high +2 V") << "dBox_HighLev" << 2.0 << "SET /par/TestPulseHighLevel 65535";
        QTest::newRow("high 0 V") << "dBox_HighLev" << 0.0 << "SET /par/TestPulseHighLevel 32767";
        QTest::newRow("low -2 V") << "dBox_LowLev" << -2.0 << "SET /par/TestPulseLowLevel 0";
        QTest::newRow("period") << "dBox_T" << 1234567.0 << "SET /par/TestPulsePeriod 1234567";
        QTest::newRow("width") << "dBox_W" << 999984.5 << "SET /par/TestPulseWidth 999985";
    }

    void fieldsWriteTheirCodes()
    {
        QFETCH(QString, box);
        QFETCH(double, value);
        QFETCH(QString, write);
        // The board starts at values none of the rows set, so setValue is always a change and
        // emits the signal that writes.
        apply(Settings{{"/par/DACOutStaticLevel", "9000"}, {"/par/TestPulseHighLevel", "40000"},
                       {"/par/TestPulseLowLevel", "30000"}});
        DACOUTDialog dialog(nullptr, handle);
        auto* field = dialog.findChild<QDoubleSpinBox*>(box);
        field->setValue(value);
        QCOMPARE(board->calls(), QStringList{write});
    }

    void codesOfLevels()
    {
        // The expected codes match the rows above; pulseLevelVolts maps 32767 back to 0 V.
        QCOMPARE(DACOUTDialog::staticLevelCode(2), 2 * 4095 + 8191);
        QCOMPARE(DACOUTDialog::staticLevelCode(-2), 1);
        QCOMPARE(DACOUTDialog::pulseLevelCode(-2), 0u);
        QCOMPARE(DACOUTDialog::pulseLevelCode(2), 65535u);
        QCOMPARE(DACOUTDialog::pulseLevelCode(1), 49151u);
        QCOMPARE(DACOUTDialog::pulseLevelVolts(32767), 0.0);
    }

    // A read that fails shows its box; its field shows 0 converted, never the previous read.
    void failedReadShowsItsBoxAndZero()
    {
        // Width 56 is on the board, but its read fails, so the width box must show 0 and not 56.
        apply(Settings{{"/par/TestPulsePeriod", "104"}, {"/par/TestPulseWidth", "56"}});
        failPath(QStringLiteral("/par/DACOutStaticLevel"), NODRA_SIM_READ);
        failPath(QStringLiteral("/par/TestPulseWidth"), NODRA_SIM_READ);
        MessageBoxAnswer answer;
        DACOUTDialog dialog(nullptr, handle);
        // The boxes appear in reading order: the level first, then the width.
        QCOMPARE(answer.titles, (QStringList{"DAC OUT", "DAC OUT"}));
        QCOMPARE(answer.texts, (QStringList{"Error reading current DAC level\n", "Error reading current test pulse width\n"}));
        // The level box shows −2.0 for the failed read.
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBoxLevel")->value(), -2.0);
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBox_T")->value(), 104.0);
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBox_W")->value(), 0.0);
        QCOMPARE(board->calls(), QStringList());
    }

    // The first refused write of an entry shows the box and ends the entry; a field's refused
    // write shows its own line.
    void failedWriteShowsItsBoxAndStops()
    {
        // Both faults use NODRA_INVALID_VALUE, which shows in the failed suffix of the refused
        // call.
        failPath(QStringLiteral("/par/TestPulseWidth"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE);
        failPath(QStringLiteral("/par/TestPulseHighLevel"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE);
        DACOUTDialog dialog(nullptr, handle);
        board->clearCalls();
        MessageBoxAnswer answer;
        // Entry 4 writes the period, then its width write is refused. No low level, high level or
        // mode write follows.
        choose(dialog, 4);
        QCOMPARE(board->calls(), (QStringList{"SET /par/TestPulsePeriod 16",
                                             "SET /par/TestPulseWidth 8" + failedSuffix(NODRA_INVALID_VALUE)}));
        QCOMPARE(answer.titles, QStringList{"DAC OUT"});
        QVERIFY2(answer.texts.value(0).endsWith(QStringLiteral("\n DAC Mode could not be set\n")), qPrintable(answer.texts.value(0)));
        // The box names the refused parameter and ends with the mode line.
        QVERIFY(answer.texts.value(0).contains(QStringLiteral("TestPulseWidth")));

        // The high level field gets its own refusal box, and the field keeps the 1.5 that was
        // entered.
        field<QDoubleSpinBox>(dialog, "dBox_HighLev")->setValue(1.5);
        QCOMPARE(answer.titles.size(), 2);
        QVERIFY(answer.texts.value(1).endsWith(QStringLiteral("\n High Level could not be set\n")));
        QCOMPARE(field<QDoubleSpinBox>(dialog, "dBox_HighLev")->value(), 1.5);
    }

    // Under a real display with OSTREL2_SHOTS set, the dialog after "Fixed Level" and after "User
    // Defined Pulse" is saved as PNGs in that folder.
    void screenshotsOfFixedLevelAndUserPulse()
    {
        // With the variable unset, the folder is empty: the entries are still chosen and checked,
        // but nothing is saved.
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS");
        DACOUTDialog dialog(nullptr, handle);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QPair<int, QString>> shots{{1, "dacout-fixed-level"}, {8, "dacout-user-pulse"}};
        for (const auto& shot : shots) {
            // The entry is picked through the combo, as a user would pick it, rather than through
            // ModeChanged.
            field<QComboBox>(dialog, "cBoxMode")->setCurrentIndex(shot.first);
            QCOMPARE(field<QComboBox>(dialog, "cBoxMode")->currentText(),
                     shot.first == 1 ? QStringLiteral("Fixed Level") : QStringLiteral("User Defined Pulse"));
            if (!folder.isEmpty()) {
                // The folder is created if needed, and each grab must save as a PNG named after
                // its entry.
                QDir().mkpath(folder);
                QVERIFY(dialog.grab().save(folder + QLatin1Char('/') + shot.second + QStringLiteral(".png")));
            }
        }
    }
};

OSTREL2_TEST_CLASS(DACOUTDialogTest)

#include "DACOUTDialogTest.moc"
