// The manual controller: its modes after a tree node or a typed path, reads, writes (whole values,
// refused long ones and ones no configuration could keep, failures) and commands, and its board
// list as boards come and go.
#include "BoardAccessFixture.h"
#include "HidingCharacters.h"
#include "SimCallRecord.h"
#include "TestRunner.h"
#include "config/manualControllerPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {
// Each test starts from two simulated second-generation boards with two channels, named A and B on
// the panel and added in that order, so A is current. The panel is built with noted.services(),
// and the tests read its noted changes, logs and logged values. Form finds the panel's widgets by
// object name. modes() reduces their enabled states to one string. typeQuery imitates typing a
// path and leaving the field. simCallRecord(url) shows what reached each simulated board.
const QString kUrlA = QStringLiteral("kel2://10.0.0.2");
const QString kUrlB = QStringLiteral("kel2://10.0.0.3");

// The panel's widgets by their object names.
struct Form
{
    // findChild gives null for a name the panel lacks; init verifies every pointer before any test
    // uses it.
    explicit Form(QWidget* panel)
        : cbDevice(panel->findChild<QComboBox*>(QStringLiteral("cbDevice")))
        , leQry(panel->findChild<QLineEdit*>(QStringLiteral("leQry")))
        , pbGetValue(panel->findChild<QPushButton*>(QStringLiteral("pbGetValue")))
        , leValue(panel->findChild<QLineEdit*>(QStringLiteral("leValue")))
        , cbValue(panel->findChild<QComboBox*>(QStringLiteral("cbValue")))
        , pbSetValue(panel->findChild<QPushButton*>(QStringLiteral("pbSetValue")))
        , pBSendCmd(panel->findChild<QPushButton*>(QStringLiteral("pBSendCmd")))
    {
    }
    QComboBox* cbDevice;
    QLineEdit* leQry;
    QPushButton* pbGetValue;
    QLineEdit* leValue;
    QComboBox* cbValue;
    QPushButton* pbSetValue;
    QPushButton* pBSendCmd;
};
} // namespace

class ManualControllerPanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<boardaccess::OpenBoards> boards;
    boardaccess::NotedServices noted;
    std::unique_ptr<manualControllerPanel> panel;
    std::unique_ptr<Form> ui;
    // Handles returned by open; init treats 0 as a failed open.
    quint64 a = 0;
    quint64 b = 0;

    // Enabled state of Get, Execute, the text field and the list.
    QString modes() const
    {
        QStringList on;
        // A fixed order, so modes() gives strings such as "Get Execute text" in that order; the
        // command button is not among them.
        const std::pair<QWidget*, const char*> widgets[] = {{ui->pbGetValue, "Get"},
                                                            {ui->pbSetValue, "Execute"},
                                                            {ui->leValue, "text"},
                                                            {ui->cbValue, "list"}};
        for (const auto& widget : widgets) {
            if (widget.first->isEnabled())
                on << QString::fromLatin1(widget.second);
        }
        return on.join(QLatin1Char(' '));
    }

    void typeQuery(const QString& path)
    {
        // setText does not emit editingFinished, so the signal is emitted by hand to run the
        // panel's handling of a typed path.
        ui->leQry->setText(path);
        emit ui->leQry->editingFinished();
    }

private slots:
    void init()
    {
        boards = std::make_unique<boardaccess::OpenBoards>();
        // Each test starts with empty noted changes, logs and values.
        noted = {};
        a = boards->open(kUrlA, QStringLiteral("Family=G310;Channels=2"));
        b = boards->open(kUrlB, QStringLiteral("Family=G310;Channels=2"));
        QVERIFY(a && b);
        // The panel has no parent; the unique_ptr owns it and deletes it in cleanup.
        panel = std::make_unique<manualControllerPanel>(nullptr, noted.services());
        ui = std::make_unique<Form>(panel.get());
        QVERIFY(ui->cbDevice && ui->leQry && ui->pbGetValue && ui->leValue && ui->cbValue && ui->pbSetValue
                && ui->pBSendCmd);
        panel->addDevice(QStringLiteral("A"), a);
        panel->addDevice(QStringLiteral("B"), b);
    }

    void cleanup()
    {
        // ui holds raw pointers into the panel, so it goes first; the panel goes before the boards
        // it holds handles to.
        ui.reset();
        panel.reset();
        boards.reset();
    }

    void theFirstBoardIsCurrent()
    {
        QCOMPARE(panel->objectName(), QStringLiteral("manualControllerPanel"));
        QCOMPARE(ui->cbDevice->currentText(), QStringLiteral("A"));
        QCOMPARE(panel->currentHandle, a);
    }

    void modesOfATreeNode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isParameter");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("shownValue");
        // A writable number gets the text field and a list parameter gets the combo box. A
        // read-only number loses Execute, and a command has Execute alone.
        QTest::newRow("number") << "/par/RecordLengthS" << true << "Get Execute text" << "1024";
        QTest::newRow("read-only number") << "/par/NumCh" << true << "Get text" << "2";
        QTest::newRow("list") << "/par/IOLevel" << true << "Get Execute list" << "NIM";
        QTest::newRow("command") << "/cmd/Reset" << false << "Execute" << "";
    }

    void modesOfATreeNode()
    {
        QFETCH(QString, path);
        QFETCH(bool, isParameter);
        QFETCH(QString, expected);
        QFETCH(QString, shownValue);
        // The node comes from board B, so the panel must switch the device combo and its current
        // handle to B.
        panel->showQuery(boardaccess::nodeHandle(b, path), QStringLiteral("B"), path, isParameter);
        QCOMPARE(ui->cbDevice->currentText(), QStringLiteral("B"));
        QCOMPARE(panel->currentHandle, b);
        QCOMPARE(ui->leQry->text(), path);
        QCOMPARE(modes(), expected);
        QVERIFY(ui->cbDevice->isEnabled());
        if (!isParameter)
            return;
        // List parameters show their choices in the combo, here two, with the board's current
        // value selected.
        if (ui->cbValue->isEnabled()) {
            QCOMPARE(ui->cbValue->count(), 2);
            QCOMPARE(ui->cbValue->currentText(), shownValue);
        } else {
            QCOMPARE(ui->leValue->text(), shownValue);
        }
    }

    void typingAQueryReturnsToTextMode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Typing a path always returns to the text field, even for a list. Only "/CMD/" in
        // capitals loses Get; the lower-case "/cmd/Reset" is expected to keep it.
        QTest::newRow("path") << "/par/IOLevel" << "Get Execute text";
        QTest::newRow("CMD in capitals") << "/CMD/Reset" << "Execute text";
        QTest::newRow("cmd in small letters") << "/cmd/Reset" << "Get Execute text";
    }

    void typingAQueryReturnsToTextMode()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The test starts in list mode, so it shows that typing leaves that mode.
        panel->showQuery(boardaccess::nodeHandle(a, "/par/IOLevel"), QStringLiteral("A"), "/par/IOLevel", true);
        typeQuery(path);
        QCOMPARE(modes(), expected);
    }

    void executeWritesTheEnabledField()
    {
        panel->showQuery(boardaccess::nodeHandle(b, "/par/IOLevel"), QStringLiteral("B"), "/par/IOLevel", true);
        QSignalSpy exec(panel.get(), &manualControllerPanel::ManualExec);
        // Both fields get different values; only the enabled combo's TTL may be written.
        ui->leValue->setText(QStringLiteral("NIM"));
        ui->cbValue->setCurrentText(QStringLiteral("TTL"));
        ui->pbSetValue->click();
        QCOMPARE(simCallRecord(kUrlB), QStringList{"SET /par/IOLevel TTL"});
        // Noted changes read verb|board|path|value|result, with result 0 for success.
        QCOMPARE(noted.changes, QStringList{"SET|B|/par/IOLevel|TTL|0"});
        QCOMPARE(exec.size(), 1);
        QVERIFY(noted.logs.isEmpty());
    }

    // A value reaches the board whole, or is refused with a failed log line: one longer than the
    // library takes, and one holding a control or format character, which the live configuration
    // could not keep (the board would take "\rSwTrg" for "SwTrg", and the saved configuration would
    // not load). A tab, and a character drawn as nothing that is no control or format character,
    // a value may hold: they reach the board, which judges them.
    void valuesReachTheBoardWholeOrAreRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // empty: written
        // 36 bytes is within the 255-byte limit the refusal names; 300 bytes is over it.
        QTest::newRow("36 bytes") << "SwTrg|ITLA|ITLB|TrgIn|GPIO|TestPulse" << "";
        QTest::newRow("300 bytes") << QString(300, QLatin1Char('x'))
                                   << "Set /par/AcqTriggerSource refused: the value has 300 bytes, the device takes at "
                                      "most 255";
        QTest::newRow("a tab") << "\tSwTrg" << "";
        QTest::newRow("a carriage return") << "\rSwTrg"
                                           << "Set /par/AcqTriggerSource refused: the value \"<U+000D>SwTrg\" holds the "
                                              "control character <U+000D>, which a configuration file cannot keep";
        // One row per character in kHidingCharacters. valueMayHoldIt decides whether the row
        // expects a write or a refusal naming the character.
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "SwTrg" + hiding.text()
                                       << (hiding.valueMayHoldIt
                                               ? QString()
                                               : "Set /par/AcqTriggerSource refused: the value \"SwTrg" + hiding.shown()
                                                     + "\" holds " + hiding.named()
                                                     + ", which a configuration file cannot keep");
    }

    void valuesReachTheBoardWholeOrAreRefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QSignalSpy exec(panel.get(), &manualControllerPanel::ManualExec);
        typeQuery(QStringLiteral("/par/AcqTriggerSource"));
        ui->leValue->setText(value);
        QCOMPARE(ui->leValue->text(), value);
        ui->pbSetValue->click();
        if (refusal.isEmpty()) {
            // The board's record notes a write it refused after the value.
            const QStringList writes = simCallRecord(kUrlA);
            QCOMPARE(writes.size(), 1);
            // Either way, exactly one write reaches the board, one change is noted and ManualExec
            // fires once.
            QVERIFY(writes.first() == "SET /par/AcqTriggerSource " + value
                    || writes.first().startsWith("SET /par/AcqTriggerSource " + value + " [failed"));
            QCOMPARE(noted.changes.size(), 1);
            QVERIFY(noted.changes.first().startsWith("SET|A|/par/AcqTriggerSource|" + value + "|"));
            QCOMPARE(exec.size(), 1);
        } else {
            // A refused value reaches neither the board nor the noted changes, leaves one failed
            // log line and no ManualExec.
            QVERIFY(simCallRecord(kUrlA).isEmpty());
            QVERIFY(noted.changes.isEmpty());
            QCOMPARE(noted.logs, QStringList{refusal + "|failed"});
            QCOMPARE(exec.size(), 0);
        }
    }

    // A typed number reaches a whole-step node rounded; what is stored and logged is read back from
    // the board, with its unit, and with the number asked for when the board holds another.
    void numbersAreWrittenInWholeStepsAndReadBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("logged");
        // The whole-step node rounds 2047.875 to 2048 before the write. The log names the typed
        // number because the board holds another.
        QTest::newRow("fraction of a count") << "/ch/0/par/TriggerThr" << "2047.875" << "2048" << "2048"
                                             << "2048 counts (asked 2047.875, board holds 2048)";
        // Out-of-range numbers are written as typed; the board clamps them (99999999 to 16383, -5
        // to 16), and the clamped value is what is stored.
        QTest::newRow("above the range") << "/ch/0/par/TriggerThr" << "99999999" << "99999999" << "16383"
                                         << "16383 counts (asked 99999999, board holds 16383)";
        // A channel range is one write of the range path, and is stored and logged like a single
        // channel.
        QTest::newRow("range of channels") << "/ch/0..1/par/TriggerThr" << "99999999" << "99999999" << "16383"
                                           << "16383 counts (asked 99999999, board holds 16383)";
        QTest::newRow("below the range") << "/par/RecordLengthS" << "-5" << "-5" << "16"
                                         << "16 samples (asked -5, board holds 16)";
        // A fine-step node takes 33.3 unrounded; the board holds what was asked, so the log
        // carries only value and unit.
        QTest::newRow("fine step") << "/ch/1/par/DCOffset" << "33.3" << "33.3" << "33.3" << "33.3 %";
        QTest::newRow("time") << "/par/RecordLengthT" << "4096" << "4096" << "4096" << "4096 ns";
    }

    void numbersAreWrittenInWholeStepsAndReadBack()
    {
        QFETCH(QString, path);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, stored);
        QFETCH(QString, logged);
        typeQuery(path);
        ui->leValue->setText(typed);
        ui->pbSetValue->click();
        // Exactly one SET per row, even for the channel range.
        QCOMPARE(simCallRecord(kUrlA), QStringList{"SET " + path + " " + written});
        QCOMPARE(noted.changes, QStringList{"SET|A|" + path + "|" + stored + "|0"});
        QCOMPARE(noted.logValues, QStringList{logged});
    }

    // NumCh is read-only, so the board answers NODRA_ACCESS_DENIED. The code appears in the failed
    // log line and in the noted change, while the typed 4 is still logged as a value and
    // ManualExec still fires.
    void aFailedWriteIsLoggedTwiceAndStillReported()
    {
        QSignalSpy exec(panel.get(), &manualControllerPanel::ManualExec);
        typeQuery(QStringLiteral("/par/NumCh"));
        ui->leValue->setText(QStringLiteral("4"));
        ui->pbSetValue->click();
        QCOMPARE(noted.logs, QStringList{QStringLiteral("Set /par/NumCh  error %1|failed").arg(NODRA_ACCESS_DENIED)});
        QCOMPARE(noted.changes, QStringList{QStringLiteral("SET|A|/par/NumCh|4|%1").arg(NODRA_ACCESS_DENIED)});
        QCOMPARE(noted.logValues, QStringList{"4"});
        QCOMPARE(exec.size(), 1);
    }

    void getReadsTheValueAndCommandsAreOnlyRecorded()
    {
        typeQuery(QStringLiteral("/par/IOLevel"));
        ui->pbGetValue->click();
        QCOMPARE(ui->leValue->text(), QStringLiteral("NIM"));
        QVERIFY(noted.logs.isEmpty());

        typeQuery(QStringLiteral("/cmd/SendSWTrigger"));
        // The spy is made after the Get, so it counts only the command; commands are expected
        // never to emit ManualExec.
        QSignalSpy exec(panel.get(), &manualControllerPanel::ManualExec);
        ui->pBSendCmd->click();
        QCOMPARE(simCallRecord(kUrlA), QStringList{"CMD /cmd/SendSWTrigger"});
        // A command's noted change has an empty value field between path and result.
        QCOMPARE(noted.changes, QStringList{"CMD|A|/cmd/SendSWTrigger||0"});
        QCOMPARE(exec.size(), 0);
    }

    void removingBoardsMovesTheSelection()
    {
        // 77 is no handle an open returned; the panel keeps it all the same, as the name's handle.
        panel->addDevice(QStringLiteral("C"), 77);
        ui->cbDevice->setCurrentText(QStringLiteral("B"));
        QCOMPARE(panel->currentHandle, b);
        // Names match with letter case: "b" removes nothing and the list keeps three boards.
        panel->removeDevice(QStringLiteral("b"));
        QCOMPARE(ui->cbDevice->count(), 3);
        // Removing the current B moves the selection to the next item, C. Removing C, the last
        // item, moves it to A, and removing A leaves no board and handle 0.
        panel->removeDevice(QStringLiteral("B"));
        QCOMPARE(ui->cbDevice->currentText(), QStringLiteral("C"));
        QCOMPARE(panel->currentHandle, quint64(77));
        panel->removeDevice(QStringLiteral("C"));
        QCOMPARE(ui->cbDevice->currentText(), QStringLiteral("A"));
        QCOMPARE(panel->currentHandle, a);
        panel->removeDevice(QStringLiteral("A"));
        QCOMPARE(ui->cbDevice->count(), 0);
        QCOMPARE(panel->currentHandle, quint64(0));

        // With no board selected, Get fails and logs one failed error line.
        typeQuery(QStringLiteral("/par/IOLevel"));
        ui->pbGetValue->click();
        QCOMPARE(noted.logs.size(), 1);
        QVERIFY(noted.logs.first().startsWith(QStringLiteral("Get /par/IOLevel  error ")));
        QVERIFY(noted.logs.first().endsWith(QStringLiteral("|failed")));
    }
};

OSTREL2_TEST_CLASS(ManualControllerPanelTest)
#include "ManualControllerPanelTest.moc"
