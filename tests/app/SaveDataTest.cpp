// Save Data: switching saving on and off with and without fast raw save, what the output settings
// dialog's fast raw save switches on, the Configure entry while saving, Save Data held as it stands
// during a run, the merged file a chained run with Save Data off cannot make only logged, and the
// merged-file switch after boards are removed down to one.
#include "RunFixture.h"
#include "StandInFileSystems.h"
#include "TestRunner.h"
#include "acquisition/MergedFileWriter.h"
#include "acquisition/outputSettingsDialog.h"
#include "config/SettingsJournal.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using apptest::startRecording;
using apptest::stopRecording;

namespace {

// Switches Save Data as the Output menu does.
void clickSaveData(Ostrel2& window)
{
    QVERIFY(window.saveDataAction->isEnabled());
    window.saveDataAction->trigger();
}

// Switches Save Data the way a program path does: the action's state, then its slot.
void switchSaveData(Ostrel2& window, bool on)
{
    window.saveDataAction->setChecked(on);
    window.saveOutput();
}

} // namespace

class SaveDataTest : public QObject, public runtest::RunWithOutputTests
{
    Q_OBJECT

private:
    Ostrel2& window() { return *fixture->window; }

    // A plot and statistics with something in them, palette and tools shown.
    void fillPlotAndStatistics()
    {
        plotPanel* plot = window().plotPane;
        plot->setPaletteShown(true);
        plot->setToolsShown(true);
        plot->graphs[0]->addData(1.0, 2.0);
        window().runStatistics.addReadEvents(0, 5);
        window().runStatistics.addGlobalEvents(5);
    }

    bool plotAndStatisticsCleared()
    {
        plotPanel* plot = window().plotPane;
        return !plot->paletteAction->isChecked() && !plot->toolsShown && plot->graphs[0]->data()->isEmpty()
               && window().runStatistics.readEvents(0) == 0 && window().runStatistics.globalEvents() == 0;
    }

    bool plotAndStatisticsKept()
    {
        plotPanel* plot = window().plotPane;
        return plot->paletteAction->isChecked() && plot->toolsShown && plot->graphs[0]->data()->size() == 1
               && window().runStatistics.readEvents(0) == 5;
    }

private slots:
    void init()
    {
        openFixture();
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), false));
        window().setOutputSettings(output->path(), QString(), QString(), QString(), QString(), QString(), 0, false);
    }

    void cleanup() { closeFixture(); }

    void saveDataSwitchesSavingOnAndOff_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("decoded files") << false;
        QTest::newRow("fast raw save") << true;
    }

    void saveDataSwitchesSavingOnAndOff()
    {
        QFETCH(bool, fast);
        Ostrel2& w = window();
        const QString script = fixture->home + QStringLiteral("/save-data.osets");
        w.fastRawSave = fast;
        fillPlotAndStatistics();
        startRecording(w, script);

        clickSaveData(w);
        QVERIFY(w.isSaveEnabled());
        QCOMPARE(w.saveDataEnabled.load(), 1);
        QVERIFY(!w.outputConfigureAction->isEnabled());
        QCOMPARE(w.fastRawSave.load(), fast);
        // Fast raw save plots nothing: the plot, its palette and tools and the counters are cleared.
        QVERIFY(fast ? plotAndStatisticsCleared() : plotAndStatisticsKept());

        clickSaveData(w);
        QCOMPARE(w.saveDataEnabled.load(), 0);
        QVERIFY(w.outputConfigureAction->isEnabled());
        QVERIFY(!w.fastRawSave);

        // Switching on again does not bring fast raw save back.
        clickSaveData(w);
        QCOMPARE(w.saveDataEnabled.load(), 1);
        QVERIFY(!w.fastRawSave);
        // Hiding the palette and tools is recorded as the plot's own steps.
        const QByteArray hidden = fast ? "SW_OPTION PALETTE_SHOW FALSE\r\nSW_OPTION TOOLS_SHOW FALSE\r\n" : "";
        QCOMPARE(stopRecording(w, script), "SW_OPTION DATA_SAVE_ENABLE TRUE\r\n" + hidden
                                               + "SW_OPTION DATA_SAVE_ENABLE FALSE\r\n" + hidden
                                               + "SW_OPTION DATA_SAVE_ENABLE TRUE\r\n");
    }

    void fastRawSaveChosenInTheDialogSwitchesSavingOn()
    {
        Ostrel2& w = window();
        fillPlotAndStatistics();
        outputSettingsDialog dialog(&w);
        {
            apptest::ModalAnswer answer;
            dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_save_fast"))->setChecked(true);
        }
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QVERIFY(w.fastRawSave);
        QVERIFY(w.saveDataAction->isChecked());
        QCOMPARE(w.saveDataEnabled.load(), 1);
        QVERIFY(!w.outputConfigureAction->isEnabled());
        QVERIFY(plotAndStatisticsCleared());

        // The next dialog shows it.
        outputSettingsDialog again(&w);
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("checkBox_save_fast"))->isChecked());
    }

    void configureStaysDisabledWhileSavingWhenBoardsReturn()
    {
        Ostrel2& w = window();
        clickSaveData(w);
        w.disconnectDevice();
        QVERIFY(w.devices.isEmpty());
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), false));
        QVERIFY(w.saveDataAction->isChecked());
        QVERIFY(!w.outputConfigureAction->isEnabled());
    }

    void saveDataHoldsDuringARun_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("fast");
        QTest::newRow("saving off") << false << false;
        QTest::newRow("saving on") << true << false;
        QTest::newRow("fast raw save") << true << true;
    }

    void saveDataHoldsDuringARun()
    {
        QFETCH(bool, saving);
        QFETCH(bool, fast);
        Ostrel2& w = window();
        w.fastRawSave = fast;
        if (saving)
            clickSaveData(w);
        fillPlotAndStatistics();

        w.startAcquisition();
        QVERIFY(w.runInProgress());
        QVERIFY(w.saveDataHeld());
        QVERIFY(!w.saveDataAction->isEnabled());
        // The status refresh during the run keeps it held.
        w.UpdateStatsAndStatus();
        QVERIFY(!w.saveDataAction->isEnabled());

        // A switch from a program path is refused and said so; saving and its mode stay as they were.
        switchSaveData(w, !saving);
        QCOMPARE(w.saveDataAction->isChecked(), saving);
        QCOMPARE(w.saveDataEnabled.load(), saving ? 1 : 0);
        QCOMPARE(w.fastRawSave.load(), fast);
        QVERIFY(fixture->logLines().last().contains(QLatin1String("Save Data cannot be switched")));

        // Nor can fast raw save be chosen in the dialog meanwhile.
        {
            outputSettingsDialog dialog(&w);
            QVERIFY(!dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_save_fast"))->isEnabled());
        }

        w.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(!w.saveDataHeld());
        QVERIFY(w.saveDataAction->isEnabled());
        QCOMPARE(w.saveDataAction->isChecked(), saving);
        clickSaveData(w);
        QCOMPARE(w.saveDataEnabled.load(), saving ? 0 : 1);
    }

    // With Save Data off a chained run's builder makes its merged file all the same and leaves it
    // empty: where it cannot be made (the output folder is missing, the file system refuses the
    // prefix) the log says so and the run starts, with no box; the sync-test file is begun as in
    // every run that builds events.
    void withSaveDataOffAMergedFileThatCannotBeMadeIsOnlyLogged_data()
    {
        QTest::addColumn<bool>("missingFolder");  // else a prefix the file system refuses
        QTest::addColumn<QString>("reason");
        QTest::newRow("a missing output folder") << true << "No such file or directory";
        QTest::newRow("a prefix the file system refuses") << false << "Invalid argument";
    }

    void withSaveDataOffAMergedFileThatCannotBeMadeIsOnlyLogged()
    {
        QFETCH(bool, missingFolder);
        QFETCH(QString, reason);
        Ostrel2& w = window();
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), false));
        fixture->selectTarget(QStringLiteral("ALL"));
        w.setGlobalStartMode(QStringLiteral("SW_CHAIN_1ST_TRIGGER"));
        const QString folder = missingFolder ? output->filePath(QStringLiteral("missing")) : output->path();
        w.setOutputSettings(folder, missingFolder ? QStringLiteral("Run") : QStringLiteral("Run:1"),
                            QStringLiteral("SINGLE"), QStringLiteral("YES"), QStringLiteral("ASCII"),
                            QStringLiteral("YES"), 0, false);
        QCOMPARE(w.saveDataEnabled.load(), 0);
        QFile::remove(MergedFileWriter::syncTestFilePath());
        QVERIFY(!QFile::exists(MergedFileWriter::syncTestFilePath()));
        fixture->clearRecords();

        const std::unique_ptr<FatNames> fat = missingFolder ? nullptr : std::make_unique<FatNames>();
        apptest::ModalAnswer answer;
        w.startAcquisition();
        QVERIFY2(w.runInProgress(), qPrintable(answer.text));
        const QStringList lines = fixture->logLines().filter(QStringLiteral("Unable to create file: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(reason + QStringLiteral(": \"") + folder + QStringLiteral("/Run"))
                     && lines.first().contains(QStringLiteral("Save Data is off")),
                 qPrintable(lines.first()));
        QVERIFY(QFile::exists(MergedFileWriter::syncTestFilePath()));
        w.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY2(!answer.seen, qPrintable(answer.text));
        QCOMPARE(fixture->logLines().filter(QStringLiteral("Unable to create file: ")).size(), 1);
        QCOMPARE(QDir(output->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void removingBoardsDownToOneLeavesTheMergedFileOff()
    {
        Ostrel2& w = window();
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), false));
        w.setGlobalStartMode(QStringLiteral("SW_CHAIN_1ST_TRIGGER"));
        QCOMPARE(w.outputSync, QStringLiteral("YES"));
        const QString script = fixture->home + QStringLiteral("/removal.osets");
        startRecording(w, script);
        w.disconnectDevice();
        QCOMPARE(w.globalStartMode, QStringLiteral("SW_ASYNC"));
        QCOMPARE(w.outputSync, QStringLiteral("NO"));
        QVERIFY(!stopRecording(w, script).contains("GLOBAL_START_MODE_CHANGE"));
    }
};

OSTREL2_TEST_CLASS(SaveDataTest)
#include "SaveDataTest.moc"
