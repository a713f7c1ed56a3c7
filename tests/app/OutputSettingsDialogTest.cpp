// The output settings dialog: what it shows for the stored OUTPUT group, the start mode and the
// window's state; how its choices hold together and rewrite the example file name; what OK and
// Cancel store and record; the prefixes it refuses (also those too long for a file name), the
// longest prefix it accepts keeping it on a 1280 px wide screen, and folders longer than a path.
#include "AppTestSupport.h"
#include "HidingCharacters.h"
#include "Pictures.h"
#include "TestRunner.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/outputSettingsDialog.h"
#include "app/Ostrel2.h"
#include "config/SettingsJournal.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kOutput = QStringLiteral("OUTPUT");
const QString kChained = QStringLiteral("SW_CHAIN_1ST_TRIGGER");
const QStringList kCheckables{"rbSingle",     "rbMultiple",         "rbYes",
                              "rbNo",         "rbAscii",            "rbBinary",
                              "checkBox_sync", "groupBox_file_size", "checkBox_save_fast"};
const QStringList kSwitchables{"groupBox",          "groupBox_3",    "groupBox_4",        "rbMultiple",
                               "groupBox_file_size", "checkBox_sync", "checkBox_save_fast"};
const QStringList kKeys{"folder", "prefix", "ftype", "header", "format", "sync", "nevts"};
const QStringList kNoKeys{"", "", "", "", "", "", ""};

// Looks a widget up by object name anywhere under the dialog and never returns null: a missing or
// renamed widget stops the whole test run through qFatal with the name, instead of crashing later
// on a null pointer.
template <class W>
W* child(QWidget& dialog, const QString& name)
{
    W* widget = dialog.findChild<W*>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

// Radio buttons and check boxes answer through QAbstractButton; any other name in kCheckables is
// expected to be a checkable group box, such as groupBox_file_size.
bool isChecked(QWidget& dialog, const QString& name)
{
    QWidget* widget = child<QWidget>(dialog, name);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked();
    return qobject_cast<QGroupBox*>(widget)->isChecked();
}

// Walks kCheckables in its own order, so the expected lists in the data rows must follow that
// order for QCOMPARE to match, e.g. rbSingle, rbYes, rbAscii, then checkBox_sync.
QStringList checkedWidgets(QWidget& dialog)
{
    QStringList names;
    for (const QString& name : kCheckables) {
        if (isChecked(dialog, name))
            names << name;
    }
    return names;
}

// isEnabled is false also when a container holding the widget is disabled, so a name can be listed
// here because of its parent; the result keeps kSwitchables order.
QStringList disabledWidgets(QWidget& dialog)
{
    QStringList names;
    for (const QString& name : kSwitchables) {
        if (!child<QWidget>(dialog, name)->isEnabled())
            names << name;
    }
    return names;
}

// The label's text() is the whole example even when the label draws it shortened, so comparisons
// here see the full file name.
QString exampleText(QWidget& dialog)
{
    return child<QLabel>(dialog, QStringLiteral("lExample"))->text();
}

// A click on the check box of a checkable group box, as the keyboard gives it.
void clickGroupCheck(QGroupBox* group)
{
    // Goes through the group box's own key handling, as a user toggle does, rather than calling
    // setChecked directly.
    QTest::keyClick(group, Qt::Key_Space);
}

// Splits "key=value;..." on ';' and drops empty parts, so an empty string stores nothing; each
// pair splits at its first '=', e.g. "folder=/data/run;nevts=250" stores folder as "/data/run" and
// nevts as "250".
void storeRaw(Ostrel2& window, const QString& settings)
{
    for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        window.liveConfig->setValue(kOutput, pair.left(equals), pair.mid(equals + 1));
    }
}

// Gives the values the window holds in force, in kKeys order with the event count as decimal text,
// unlike storedKeys, which reads the stored OUTPUT group.
QStringList outputFields(const Ostrel2& window)
{
    QString folder, prefix, fileType, header, format, sync;
    int events = -1;
    window.getOutputSettings(folder, prefix, fileType, header, format, sync, events);
    return {folder, prefix, fileType, header, format, sync, QString::number(events)};
}

// Reads the seven keys back from the window's configuration in kKeys order; compared with kNoKeys
// to prove that nothing was written.
QStringList storedKeys(const Ostrel2& window)
{
    QStringList values;
    for (const QString& key : kKeys)
        values << window.readConfigValue(kOutput, key);
    return values;
}

} // namespace

// Each test function, and each data row of one, gets a fresh window from init, which cleanup
// destroys, so stored keys, modes and flags set by one row do not reach the next.
class OutputSettingsDialogTest : public QObject
{
    Q_OBJECT

private:
    // Set once for the class; the recorded script of the OK test is written under it.
    QString home;
    std::unique_ptr<Ostrel2> window;

private slots:
    void initTestCase() { home = apptest::useTemporaryHome(); }

    void init() { window = std::make_unique<Ostrel2>(); }

    void cleanup() { window.reset(); }

    // The disabled column follows kSwitchables order and the checked column follows kCheckables
    // order, because both helpers return names in the order of their lists.
    void showsTheSettingsInForce_data()
    {
        QTest::addColumn<QString>("stored");      // OUTPUT keys as "key=value;..."
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<QString>("syncInForce"); // the window's merged-file switch; empty: as the mode set it
        QTest::addColumn<QString>("state");       // "fast", "replay", "run" or empty
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("folder");      // empty: the home folder
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("example");

        // The three buttons checked when nothing is stored; the file-size group starts unchecked
        // with 0 events.
        const QStringList defaults{"rbSingle", "rbYes", "rbAscii"};
        const QString asyncExample = QStringLiteral("(i.e. Acq_[Device_name]_[Datetime]-[RunId].txt)");
        const QString mergedExample = QStringLiteral("(i.e. Acq_SYNC_[Datetime]-[RunId].txt)");
        const QStringList merged = defaults + QStringList{"checkBox_sync"};
        const QStringList oneFilePerBoard{"groupBox_4", "rbMultiple"};
        const QStringList noSync{"checkBox_sync"};

        // With nothing stored in the asynchronous mode the merged-file box is off and disabled,
        // and the example names the device.
        QTest::newRow("empty, asynchronous") << "" << "SW_ASYNC" << "" << "" << defaults << noSync << "" << "Acq" << 0
                                             << asyncExample;
        // The chained mode turns the merged file on, takes the per-board choice away and names the
        // example SYNC instead of the device.
        QTest::newRow("empty, chained") << "" << kChained << "" << "" << merged << oneFilePerBoard << "" << "Acq" << 0
                                        << mergedExample;
        // Lower-case stored values select the same buttons as the upper-case ones.
        QTest::newRow("lower case") << "ftype=single;header=yes;format=ascii" << "SW_ASYNC" << "" << "" << defaults
                                    << noSync << "" << "Acq" << 0 << asyncExample;
        // A stored event count of 250 checks the file-size group; MULTIPLE adds _CHXX and BINARY
        // gives .bin to the example.
        QTest::newRow("other choices")
            << "folder=/data/run;prefix=Run;ftype=MULTIPLE;header=NO;format=BINARY;nevts=250" << "SW_ASYNC" << ""
            << "" << QStringList{"rbMultiple", "rbNo", "rbBinary", "groupBox_file_size"} << noSync << "/data/run"
            << "Run" << 250 << "(i.e. Run_[Device_name]_[Datetime]_CHXX-[RunId].bin)";
        // Without nevts the file-size group stays unchecked and the count stays 0, even with the
        // other choices read in lower case.
        QTest::newRow("other choices, lower case")
            << "ftype=multiple;header=no;format=binary" << "SW_ASYNC" << "" << ""
            << QStringList{"rbMultiple", "rbNo", "rbBinary"} << noSync << "" << "Acq" << 0
            << "(i.e. Acq_[Device_name]_[Datetime]_CHXX-[RunId].bin)";
        // A count that is not a number reads as 0, which leaves the file-size group unchecked.
        QTest::newRow("events not a number") << "nevts=abc" << "SW_ASYNC" << "" << "" << defaults << noSync << ""
                                             << "Acq" << 0 << asyncExample;
        // A count past the spin box's range shows as the box's maximum, 1000000 here, and still
        // checks the file-size group.
        QTest::newRow("events beyond the box") << "nevts=5000000" << "SW_ASYNC" << "" << ""
                                               << defaults + QStringList{"groupBox_file_size"} << noSync << "" << "Acq"
                                               << 1000000 << asyncExample;
        // In the asynchronous mode a stored sync=YES is not shown; the merged-file box stays off.
        QTest::newRow("asynchronous ignores a stored merged file")
            << "sync=YES" << "SW_ASYNC" << "" << "" << defaults << noSync << "" << "Acq" << 0 << asyncExample;
        // The window's switch in force wins over the stored value: NO here frees every choice and
        // the example names the device again.
        QTest::newRow("chained, merged file off in force though stored on")
            << "sync=YES" << kChained << "NO" << "" << defaults << QStringList() << "" << "Acq" << 0 << asyncExample;
        // The merged file in force also overrides a stored MULTIPLE: rbSingle is checked and the
        // per-board choice is disabled.
        QTest::newRow("chained, merged file on in force though stored off")
            << "sync=NO;ftype=MULTIPLE" << kChained << "" << "" << merged << oneFilePerBoard << "" << "Acq" << 0
            << mergedExample;
        // Fast raw save checks its own box, disables every other switchable widget and gives the
        // raw extension .obin.
        QTest::newRow("fast raw save")
            << "" << "SW_ASYNC" << "" << "fast" << defaults + QStringList{"checkBox_save_fast"}
            << QStringList{"groupBox", "groupBox_3", "groupBox_4", "rbMultiple", "groupBox_file_size", "checkBox_sync"}
            << "" << "Acq" << 0 << "(i.e. Acq_[Device_name]_[Datetime]-[RunId].obin)";
        // Replaying and a running acquisition each disable both the merged-file box and fast raw
        // save, but leave the file choices open.
        QTest::newRow("replay") << "" << "SW_ASYNC" << "" << "replay" << defaults
                                << QStringList{"checkBox_sync", "checkBox_save_fast"} << "" << "Acq" << 0
                                << asyncExample;
        QTest::newRow("during a run") << "" << "SW_ASYNC" << "" << "run" << defaults
                                      << QStringList{"checkBox_sync", "checkBox_save_fast"} << "" << "Acq" << 0
                                      << asyncExample;
    }

    void showsTheSettingsInForce()
    {
        QFETCH(QString, stored);
        QFETCH(QString, startMode);
        QFETCH(QString, syncInForce);
        QFETCH(QString, state);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, disabled);
        QFETCH(QString, folder);
        QFETCH(QString, prefix);
        QFETCH(int, events);
        QFETCH(QString, example);

        // The start mode comes first, because an empty syncInForce means the value this call
        // leaves; the override below has to follow it.
        window->setGlobalStartMode(startMode);
        storeRaw(*window, stored);
        if (!syncInForce.isEmpty()) {
            // outputSync is written only with outputMutex held, the same lock the window uses
            // around it.
            QMutexLocker lock(&window->outputMutex);
            window->outputSync = syncInForce;
        }
        window->fastRawSave = state == QLatin1String("fast");
        window->offlineMode = state == QLatin1String("replay");
        window->holdSaveData(state == QLatin1String("run"));

        // The dialog reads the window's state when it is built, so every setting above has to be
        // made before this line.
        outputSettingsDialog dialog(window.get());
        QCOMPARE(dialog.objectName(), QStringLiteral("outputSettingsDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Output Settings"));
        QCOMPARE(checkedWidgets(dialog), checked);
        QCOMPARE(disabledWidgets(dialog), disabled);
        // An empty folder column stands for QDir::homePath, which the dialog shows when no folder
        // is stored.
        QCOMPARE(child<QLineEdit>(dialog, "leFolder")->text(), folder.isEmpty() ? QDir::homePath() : folder);
        QCOMPARE(child<QLineEdit>(dialog, "lePrefix")->text(), prefix);
        QCOMPARE(child<QSpinBox>(dialog, "spinBox_nevts_file")->value(), events);
        QCOMPARE(exampleText(dialog), example);
    }

    void choicesHoldTogetherAndRewriteTheExample()
    {
        outputSettingsDialog dialog(window.get());
        // Choosing one file per board adds _CHXX before the run id at once, before OK.
        child<QRadioButton>(dialog, "rbMultiple")->click();
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Acq_[Device_name]_[Datetime]_CHXX-[RunId].txt)"));
        child<QRadioButton>(dialog, "rbBinary")->click();
        child<QRadioButton>(dialog, "rbNo")->click();
        child<QLineEdit>(dialog, "lePrefix")->setText(QStringLiteral("Run"));
        // The prefix and the format each rewrite the example as they change: Run replaces Acq, and
        // BINARY gives .bin.
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Run_[Device_name]_[Datetime]_CHXX-[RunId].bin)"));

        // Splitting starts at one event per file; leaving it puts the count back to 0.
        auto* split = child<QGroupBox>(dialog, "groupBox_file_size");
        auto* events = child<QSpinBox>(dialog, "spinBox_nevts_file");
        clickGroupCheck(split);
        QVERIFY(split->isChecked());
        QCOMPARE(events->value(), 1);
        events->setValue(40);
        clickGroupCheck(split);
        QVERIFY(!split->isChecked());
        QCOMPARE(events->value(), 0);

        // Fast raw save warns, allows one file per board only and names a raw file.
        {
            // Declared before the check is set, so it catches the warning box that setting it
            // opens and records its title and text.
            apptest::ModalAnswer answer;
            child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(true);
            QVERIFY(answer.seen);
            QCOMPARE(answer.title, QStringLiteral("Warning"));
            QCOMPARE(answer.text, QStringLiteral("Fast save mode selected. Data plot will be disabled and raw data "
                                                 "will be saved for offline analysis.\n"));
        }
        // Fast raw save forces rbSingle back on, after rbMultiple was chosen above.
        QVERIFY(isChecked(dialog, "rbSingle"));
        QCOMPARE(disabledWidgets(dialog), (QStringList{"groupBox", "groupBox_3", "groupBox_4", "rbMultiple",
                                                       "groupBox_file_size", "checkBox_sync"}));
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Run_[Device_name]_[Datetime]-[RunId].obin)"));

        // Leaving it gives the choices back; the merged file stays off in the asynchronous mode.
        child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(false);
        QCOMPARE(disabledWidgets(dialog), QStringList{"checkBox_sync"});
        // The extension goes back to .bin from the format still chosen, not to the .txt the dialog
        // started with.
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Run_[Device_name]_[Datetime]-[RunId].bin)"));
    }

    void theMergedFileAllowsOneFilePerBoardOnly()
    {
        window->setGlobalStartMode(kChained);
        outputSettingsDialog dialog(window.get());
        auto* merged = child<QCheckBox>(dialog, "checkBox_sync");
        // In the chained mode the merged file starts on; turning it off here frees every
        // switchable widget.
        merged->setChecked(false);
        QCOMPARE(disabledWidgets(dialog), QStringList());
        child<QRadioButton>(dialog, "rbMultiple")->click();
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Acq_[Device_name]_[Datetime]_CHXX-[RunId].txt)"));

        // Turning the merged file on again undoes the per-board choice made just above and
        // disables it.
        merged->setChecked(true);
        QVERIFY(isChecked(dialog, "rbSingle"));
        QCOMPARE(disabledWidgets(dialog), (QStringList{"groupBox_4", "rbMultiple"}));
        QCOMPARE(exampleText(dialog), QStringLiteral("(i.e. Acq_SYNC_[Datetime]-[RunId].txt)"));

        // Fast raw save on and off again: the merged file still holds one file per board.
        {
            // Only closes the warning box; its text is already checked in the previous test.
            apptest::ModalAnswer answer;
            child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(true);
        }
        child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(false);
        // The fast-save box re-enables the merged-file box and keeps the per-board lock that the
        // merged file set.
        QVERIFY(merged->isEnabled());
        QCOMPARE(disabledWidgets(dialog), (QStringList{"groupBox_4", "rbMultiple"}));
    }

    void okStoresAndRecordsTheSevenValuesCancelNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void okStoresAndRecordsTheSevenValuesCancelNothing()
    {
        QFETCH(bool, ok);
        // The recorder writes under the temporary home, so each data row gets its own empty script
        // file to read back.
        const QString script = home + QStringLiteral("/output-dialog.osets");
        window->scriptRecorder = std::make_unique<SettingsJournal>(script);
        window->scriptRecording = true;
        // Taken before the dialog opens, so Cancel can be shown to leave the values in force
        // untouched.
        const QStringList fieldsBefore = outputFields(*window);

        bool driven = false;
        // A zero timer runs once openOutputSettings has entered the dialog's modal loop; if no
        // modal dialog is found, driven stays false and the QVERIFY below fails.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<outputSettingsDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            child<QLineEdit>(*dialog, "leFolder")->setText(QStringLiteral("/data/out"));
            child<QLineEdit>(*dialog, "lePrefix")->setText(QStringLiteral("Run"));
            child<QRadioButton>(*dialog, "rbMultiple")->click();
            child<QRadioButton>(*dialog, "rbNo")->click();
            child<QRadioButton>(*dialog, "rbBinary")->click();
            clickGroupCheck(child<QGroupBox>(*dialog, "groupBox_file_size"));
            child<QSpinBox>(*dialog, "spinBox_nevts_file")->setValue(20);
            child<QPushButton>(*dialog, ok ? "okButton" : "cancelButton")->click();
        });
        // Blocks until the timer's lambda clicks OK or Cancel.
        window->openOutputSettings();
        window->scriptRecording = false;
        // Recording stops and the recorder is destroyed before the file is read, so the journal
        // object is gone first.
        window->scriptRecorder.reset();
        QVERIFY(driven);
        // Checks that the button closed the dialog and left no modal box open.
        QVERIFY(!QApplication::activeModalWidget());

        if (!ok) {
            QCOMPARE(storedKeys(*window), kNoKeys);
            QCOMPARE(outputFields(*window), fieldsBefore);
            QVERIFY(apptest::readFile(script).isEmpty());
            QVERIFY(!window->configChanged);
            return;
        }
        // The stored sync is NO because the window runs in its default mode here, where the merged
        // file stays off; 20 is the count set just above.
        const QStringList values{"/data/out", "Run", "MULTIPLE", "NO", "BINARY", "NO", "20"};
        QCOMPARE(storedKeys(*window), values);
        QCOMPARE(outputFields(*window), values);
        QVERIFY(window->configChanged);
        // One CRLF-ended line per value, in an order other than kKeys: format comes before header,
        // and header NO is written as FILE_HEADER_ENABLE FALSE.
        QCOMPARE(apptest::readFile(script),
                 QByteArray("SW_OPTION SAVE_FOLDER_CHANGE /data/out\r\nSW_OPTION FILE_PREFIX_CHANGE Run\r\n"
                            "SW_OPTION FILE_TYPE_CHANGE MULTIPLE\r\nSW_OPTION FILE_FORMAT_CHANGE BINARY\r\n"
                            "SW_OPTION FILE_HEADER_ENABLE FALSE\r\nSW_OPTION FILE_SYNC_UNIQUE FALSE\r\n"
                            "SW_OPTION FILE_MAX_NEVTS 20\r\n"));
        // Plain OK leaves saving as it was.
        QVERIFY(!window->saveDataAction->isChecked());
        QCOMPARE(window->saveDataEnabled.load(), 0);
        QVERIFY(!window->fastRawSave);
    }

    void aPrefixOutsideTheFolderKeepsTheDialogOpen()
    {
        outputSettingsDialog dialog(window.get());
        dialog.show();
        // A prefix that climbs out of the folder with ".." is refused on OK.
        child<QLineEdit>(dialog, "lePrefix")->setText(QStringLiteral("../Run"));
        {
            apptest::ModalAnswer answer;
            child<QPushButton>(dialog, "okButton")->click();
            QVERIFY(answer.seen);
            QCOMPARE(answer.title, QStringLiteral("Output Settings"));
            // The refusal quotes the prefix, so the user sees which text was refused.
            QVERIFY2(answer.text.contains(QLatin1String("\"../Run\"")), qPrintable(answer.text));
        }
        QVERIFY(dialog.isVisible());
        // The dialog stays open and its result is still Rejected, because OK did not accept it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(storedKeys(*window), kNoKeys);

        // The same dialog then accepts a plain prefix on OK, which stores it.
        child<QLineEdit>(dialog, "lePrefix")->setText(QStringLiteral("Run"));
        child<QPushButton>(dialog, "okButton")->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(window->readConfigValue(kOutput, QStringLiteral("prefix")), QStringLiteral("Run"));
    }

    // A prefix that leaves no room in a file name for the rest of a data file's name is refused on
    // OK with the limit, which counts UTF-8 bytes, not characters.
    void aPrefixTooLongForAFileNameKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("refused");
        // Forty-two euro signs give 126 bytes and two 'p's bring that to 128; forty-three give
        // 129, one past the limit.
        const QString euro(QChar(0x20AC)); // three bytes in UTF-8
        QTest::newRow("128 one-byte characters") << QString(128, 'p') << false;
        QTest::newRow("129 one-byte characters") << QString(129, 'p') << true;
        QTest::newRow("128 bytes in 44 characters") << euro.repeated(42) + QStringLiteral("pp") << false;
        QTest::newRow("129 bytes in 43 characters") << euro.repeated(43) << true;
    }

    void aPrefixTooLongForAFileNameKeepsTheDialogOpen()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, refused);
        // Guards the limit that the rows are built around, so a change to it fails here first, not
        // as a puzzling row.
        QCOMPARE(OutputFileName::kMaxPrefixBytes, 128);
        outputSettingsDialog dialog(window.get());
        dialog.show();
        child<QLineEdit>(dialog, "lePrefix")->setText(prefix);
        // Declared before OK is clicked; an accepted prefix opens no box, so seen stays false.
        apptest::ModalAnswer answer;
        child<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(answer.seen, refused);
        if (!refused) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(window->readConfigValue(kOutput, QStringLiteral("prefix")), prefix);
            // OK changes both the stored key and the prefix the window holds in force.
            QCOMPARE(window->outputPrefix, prefix);
            return;
        }
        QCOMPARE(answer.title, QStringLiteral("Output Settings"));
        QCOMPARE(answer.text, QStringLiteral("The file prefix can be at most 128 bytes long (in UTF-8), so that the "
                                             "data file names stay within 255 bytes; this one has 129 bytes. Please "
                                             "choose another prefix."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(storedKeys(*window), kNoKeys);
        // A refusal leaves the default prefix Acq in force.
        QCOMPARE(window->outputPrefix, QStringLiteral("Acq"));
    }

    // The longest prefix the dialog accepts keeps it on a 1280 px wide screen: the example file
    // name is drawn shortened in its middle, and its label keeps the whole text, also as its tool tip.
    void theLongestPrefixKeepsTheDialogOnA1280PixelScreen_data()
    {
        // Every row is exactly 128 bytes: 128 one-byte letters, 64 two-byte letters, 42 three-byte
        // characters plus two letters, or 32 four-byte characters.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("perChannel");
        QTest::addColumn<QString>("picture");
        QTest::newRow("128 one-byte characters") << QString(128, QLatin1Char('W')) << false << "one-byte";
        QTest::newRow("64 two-byte characters") << QString(64, QChar(0x00C6)) << false << "two-byte";
        QTest::newRow("42 three-byte characters, per channel")
            << QString(42, QChar(0x6F22)) + QStringLiteral("WW") << true << "three-byte";
        QTest::newRow("32 four-byte characters") << QString::fromUcs4(U"\U0001F600").repeated(32) << false
                                                 << "four-byte";
    }

    void theLongestPrefixKeepsTheDialogOnA1280PixelScreen()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, perChannel);
        QFETCH(QString, picture);
        // Checks that each row really sits at the limit, so the test measures the widest prefix
        // the dialog accepts.
        QCOMPARE(prefix.toUtf8().size(), OutputFileName::kMaxPrefixBytes);
        outputSettingsDialog dialog(window.get());
        child<QLineEdit>(dialog, "lePrefix")->setText(prefix);
        // One file per board adds _CHXX, giving the longest example of the rows.
        if (perChannel)
            child<QRadioButton>(dialog, "rbMultiple")->click();
        dialog.show();
        // The width is checked three ways: as shown, as the size hint, and after a resize to that
        // hint.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(dialog.width() <= 1280, qPrintable(QString::number(dialog.width())));
        QVERIFY2(dialog.sizeHint().width() <= 1280, qPrintable(QString::number(dialog.sizeHint().width())));
        dialog.resize(dialog.sizeHint());
        QVERIFY2(dialog.width() <= 1280, qPrintable(QString::number(dialog.width())));

        // The full text that the label must hold, built from the same pieces as the example the
        // dialog writes.
        const QString example = QStringLiteral("(i.e. ") + prefix + QStringLiteral("_[Device_name]_[Datetime]")
                                + (perChannel ? QStringLiteral("_CHXX") : QString()) + QStringLiteral("-[RunId].txt)");
        auto* label = child<QLabel>(dialog, "lExample");
        QCOMPARE(exampleText(dialog), example);
        QCOMPARE(label->toolTip(), example);
        // The label ends inside the dialog, so the shortened drawing fits the width checked above.
        QVERIFY(label->geometry().right() < dialog.width());
        takePicture(&dialog, QStringLiteral("output-settings-longest-prefix-") + picture);
    }

    // A folder longer than a path can be is refused on OK with the limit, before anything is stored
    // that a saved configuration could not load again.
    // A folder longer than a path, or holding a control character, would make the saved
    // configuration one that does not load again.
    void aFolderThatCannotBeStoredKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refusal");
        // "/", then characters of three UTF-8 bytes, then what is left in one-byte characters.
        const auto ofBytes = [](int bytes) {
            // The folder is "/" followed by three-byte characters and then one-byte characters:
            // ofBytes(4096) gives 1 + 1365 × 3 = 4096 bytes, and ofBytes(4097) adds one 'x' for
            // 4097 bytes.
            return QLatin1Char('/') + QString((bytes - 1) / 3, QChar(0x6F22)) + QString((bytes - 1) % 3, 'x');
        };
        QTest::newRow("4096 bytes") << ofBytes(4096) << QString();
        QTest::newRow("4097 bytes") << ofBytes(4097)
                                    << QStringLiteral("The output folder can be at most 4096 bytes long (in UTF-8); "
                                                      "this one has 4097 bytes.");
        // A tab is accepted in a folder, while a line break is refused and named as <U+000A>.
        QTest::newRow("a tab") << QStringLiteral("/data/run\t1") << QString();
        QTest::newRow("a line break") << QStringLiteral("/data/run\n1")
                                      << QStringLiteral("The output folder cannot be stored: it holds the control "
                                                        "character <U+000A>, which a configuration file cannot keep.");
        // A folder is a value: it may hold a character drawn as nothing that is no control or
        // format character, as the file system may name a folder so.
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "/data/run" + hiding.text() + "1"
                                       << (hiding.valueMayHoldIt
                                               ? QString()
                                               : "The output folder cannot be stored: it holds the control character "
                                                     + hiding.shown() + ", which a configuration file cannot keep.");
    }

    void aFolderThatCannotBeStoredKeepsTheDialogOpen()
    {
        QFETCH(QString, folder);
        QFETCH(QString, refusal);
        outputSettingsDialog dialog(window.get());
        dialog.show();
        child<QLineEdit>(dialog, "leFolder")->setText(folder);
        apptest::ModalAnswer answer;
        child<QPushButton>(dialog, "okButton")->click();
        // A box appears exactly when the row expects a refusal.
        QCOMPARE(answer.seen, !refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(window->readConfigValue(kOutput, QStringLiteral("folder")), folder);
            QCOMPARE(window->outputFolder, folder);
            return;
        }
        QCOMPARE(answer.title, QStringLiteral("Output Settings"));
        QCOMPARE(answer.text, refusal);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(storedKeys(*window), kNoKeys);
        // A refused folder leaves the home folder in force.
        QCOMPARE(window->outputFolder, QDir::homePath());
    }

    // Pictures for a look by eye, taken only when OSTREL2_SHOTS_DIR names a folder: the dialog after
    // a few clicks, the fast raw-save warning, the dialog in a chained start mode and its refusal of
    // a prefix too long for the data file names or holding a tab.
    void picturesForALook()
    {
        if (qEnvironmentVariable("OSTREL2_SHOTS_DIR").isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        // Brings up the next box under parent, takes its picture and closes it; whether one came.
        const auto pictureOfNextBox = [](QWidget* parent, const QString& name, const std::function<void()>& bringUp) {
            bool seen = false;
            QTimer::singleShot(200, parent, [&seen, &name] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                seen = true;
                takePicture(box, name);
                box->close();
            });
            bringUp();
            return seen;
        };
        {
            // A scope of its own, so this dialog is destroyed before the chained one is built.
            outputSettingsDialog dialog(window.get());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            child<QLineEdit>(dialog, "lePrefix")->setText(QStringLiteral("Run"));
            child<QRadioButton>(dialog, "rbMultiple")->click();
            child<QRadioButton>(dialog, "rbBinary")->click();
            clickGroupCheck(child<QGroupBox>(dialog, "groupBox_file_size"));
            child<QSpinBox>(dialog, "spinBox_nevts_file")->setValue(500);
            takePicture(&dialog, QStringLiteral("output-settings-async"));
            QVERIFY(pictureOfNextBox(&dialog, QStringLiteral("output-settings-fast-warning"), [&] {
                child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(true);
            }));
            takePicture(&dialog, QStringLiteral("output-settings-fast"));
        }
        window->setGlobalStartMode(kChained);
        outputSettingsDialog chained(window.get());
        chained.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chained));
        takePicture(&chained, QStringLiteral("output-settings-chained"));

        // 129 one-byte characters, one past the limit, so OK opens the refusal box.
        child<QLineEdit>(chained, "lePrefix")->setText(QString(129, QLatin1Char('p')));
        QVERIFY(pictureOfNextBox(&chained, QStringLiteral("output-settings-prefix-too-long"),
                                 [&] { child<QPushButton>(chained, "okButton")->click(); }));
        // Unlike a folder, a prefix with a tab is refused, and the box is expected to open.
        child<QLineEdit>(chained, "lePrefix")->setText(QStringLiteral("Run\t1"));
        QVERIFY(pictureOfNextBox(&chained, QStringLiteral("output-settings-prefix-control-character"),
                                 [&] { child<QPushButton>(chained, "okButton")->click(); }));
        child<QLineEdit>(chained, "lePrefix")->setText(QStringLiteral("Run"));
        // A valid prefix first, so the box that opens is the folder's refusal and not a prefix
        // one.
        child<QLineEdit>(chained, "leFolder")->setText(QStringLiteral("/data/run\n1"));
        QVERIFY(pictureOfNextBox(&chained, QStringLiteral("output-settings-folder-control-character"),
                                 [&] { child<QPushButton>(chained, "okButton")->click(); }));
    }
};

OSTREL2_TEST_CLASS(OutputSettingsDialogTest)
#include "OutputSettingsDialogTest.moc"
