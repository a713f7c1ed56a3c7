// End to end with simulated boards: the output settings chosen in the dialog give their files in
// the next run (text and binary, per board and per channel, split into channel folders, one merged
// file in a chained start mode, raw files in fast raw-save mode), and the dialog shows the same
// choices when it is opened again; chained boards triggered by one pulser fanned out to their
// external inputs have every event merged.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/outputSettingsDialog.h"

#include <VEXA_NodraSimData.h>

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWaitMs = 15000;

// Holds the simulated boards' shared clock for the life of the object.
struct HeldClock {
    HeldClock() { nodraSimHoldClock(1000000000ULL); }
    ~HeldClock() { nodraSimReleaseClock(); }
};

// Every file under folder, as a path relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Every pattern matches a file that holds data, and every file matches a pattern.
bool filesMatch(const QString& folder, const QStringList& patterns, QString* why = nullptr)
{
    const QStringList files = filesUnder(folder);
    for (const QString& pattern : patterns) {
        const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
        const bool found = std::any_of(files.cbegin(), files.cend(), [&](const QString& file) {
            return expression.match(file).hasMatch() && QFileInfo(folder + QLatin1Char('/') + file).size() > 0;
        });
        if (!found) {
            if (why)
                *why = QStringLiteral("no file with data for %1 in %2").arg(pattern, files.join(QLatin1Char(' ')));
            return false;
        }
    }
    for (const QString& file : files) {
        const bool expected = std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString& pattern) {
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(file).hasMatch();
        });
        if (!expected) {
            if (why)
                *why = QStringLiteral("unexpected file %1").arg(file);
            return false;
        }
    }
    return true;
}

template <class W>
W* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<W*>(QLatin1String(name));
}

} // namespace

class OutputFilesTest : public QObject, public runtest::RunWithOutputTests
{
    Q_OBJECT

private slots:
    void init() { openFixture(); }

    void cleanup() { closeFixture(); }

    void theChosenSettingsGiveTheirFilesInTheNextRun_data()
    {
        QTest::addColumn<QString>("startMode");
        // Second-generation board A, then board B: of the first generation in the asynchronous mode.
        QTest::addColumn<int>("boards");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("perChannel");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("eventsPerFile");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QStringList>("files");  // patterns of the files the run leaves
        QTest::addColumn<QByteArray>("textStart");  // how the first file starts; empty: not looked at

        const QString stamp = QStringLiteral("\\d{14}-01");
        QTest::newRow("text, one file per board")
            << "SW_ASYNC" << 2 << "Txt" << false << false << 0 << false
            << QStringList{"Txt_A_" + stamp + "\\.txt", "Txt_B_" + stamp + "\\.txt"} << QByteArray("Event n. ");
        QTest::newRow("binary, one file per channel")
            << "SW_ASYNC" << 1 << "Bin" << true << true << 0 << false
            << QStringList{"Bin_A_CH[0-3]_" + stamp + "\\.bin"} << QByteArray();
        QTest::newRow("text per channel, split into channel folders")
            << "SW_ASYNC" << 1 << "Split" << true << false << 2 << false
            << QStringList{"CH([0-3])/Split_A_CH\\1_" + stamp + "(_\\d+)?\\.txt"} << QByteArray();
        QTest::newRow("one merged file in a chained mode")
            << "SW_CHAIN_SYNC-CLKIN" << 2 << "Mrg" << false << false << 0 << false
            << QStringList{"Mrg_SYNC_" + stamp + "\\.txt"} << QByteArray();
        QTest::newRow("raw files in fast raw-save mode")
            << "SW_ASYNC" << 2 << "Raw" << false << false << 0 << true
            << QStringList{"Raw_A_" + stamp + "\\.obin", "Raw_B_" + stamp + "\\.obin"} << QByteArray();
    }

    void theChosenSettingsGiveTheirFilesInTheNextRun()
    {
        QFETCH(QString, startMode);
        QFETCH(int, boards);
        QFETCH(QString, prefix);
        QFETCH(bool, perChannel);
        QFETCH(bool, binary);
        QFETCH(int, eventsPerFile);
        QFETCH(bool, fast);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, textStart);

        Ostrel2& window = *fixture->window;
        const bool chained = startMode != QLatin1String("SW_ASYNC");
        for (int i = 0; i < boards; ++i) {
            VEXADevice* board = fixture->connectBoard(QString(QChar('A' + i)), i == 1 && !chained);
            QVERIFY(board);
            board->triggerMode = 0;
            if (chained) {
                board->chainIndex = i;
                board->SetStartMode(startMode, 0);
            }
        }
        window.setGlobalStartMode(startMode);
        if (boards > 1)
            fixture->selectTarget(QStringLiteral("ALL"));

        {
            outputSettingsDialog dialog(&window);
            child<QLineEdit>(dialog, "leFolder")->setText(output->path());
            child<QLineEdit>(dialog, "lePrefix")->setText(prefix);
            child<QRadioButton>(dialog, perChannel ? "rbMultiple" : "rbSingle")->click();
            child<QRadioButton>(dialog, binary ? "rbBinary" : "rbAscii")->click();
            if (eventsPerFile != 0) {
                QTest::keyClick(child<QGroupBox>(dialog, "groupBox_file_size"), Qt::Key_Space);
                child<QSpinBox>(dialog, "spinBox_nevts_file")->setValue(eventsPerFile);
            }
            if (fast) {
                apptest::ModalAnswer answer;
                child<QCheckBox>(dialog, "checkBox_save_fast")->setChecked(true);
            }
            child<QPushButton>(dialog, "okButton")->click();
        }
        // Fast raw save switched saving on; otherwise the user does.
        QCOMPARE(window.saveDataAction->isChecked(), fast);
        if (!fast)
            window.saveDataAction->trigger();
        QCOMPARE(window.saveDataEnabled.load(), 1);

        window.startAcquisition();
        QVERIFY(window.runInProgress());
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(filesMatch(output->path(), files, &why), qPrintable(why), kWaitMs);
        // Splitting after two events: more events than that have been written.
        if (eventsPerFile != 0)
            QTRY_VERIFY_WITH_TIMEOUT(window.runStatistics.readEvents(0) > 2 * eventsPerFile, kWaitMs);
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY2(filesMatch(output->path(), files, &why), qPrintable(why));
        if (!textStart.isEmpty()) {
            const QString first = output->path() + QLatin1Char('/') + filesUnder(output->path()).first();
            QVERIFY(apptest::readFile(first).startsWith(textStart));
        }

        // The dialog opened again shows what was chosen.
        outputSettingsDialog again(&window);
        QCOMPARE(child<QLineEdit>(again, "leFolder")->text(), output->path());
        QCOMPARE(child<QLineEdit>(again, "lePrefix")->text(), prefix);
        QVERIFY(child<QRadioButton>(again, perChannel ? "rbMultiple" : "rbSingle")->isChecked());
        QVERIFY(child<QRadioButton>(again, binary ? "rbBinary" : "rbAscii")->isChecked());
        QCOMPARE(child<QGroupBox>(again, "groupBox_file_size")->isChecked(), eventsPerFile != 0);
        QCOMPARE(child<QSpinBox>(again, "spinBox_nevts_file")->value(), eventsPerFile);
        QCOMPARE(child<QCheckBox>(again, "checkBox_sync")->isChecked(), chained);
        QCOMPARE(child<QCheckBox>(again, "checkBox_save_fast")->isChecked(), fast);
    }

    void chainedBoardsOnOneSharedTriggerMergeEveryEvent_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::newRow("started by the S-IN level over GPIO") << "SW_CHAIN_SIN-GPIO";
        QTest::newRow("started by the clock") << "SW_CHAIN_SYNC-CLKIN";
        QTest::newRow("started by the first trigger") << "SW_CHAIN_1ST_TRIGGER";
    }

    void chainedBoardsOnOneSharedTriggerMergeEveryEvent()
    {
        // Two boards on their external trigger input, fed by one pulser as on a lab bench; the
        // event-matching window stays at its default. The boards' clock is held from before they
        // are connected, so that no pulse comes while the run stops: each board's last pulse is one
        // the other board took too.
        QFETCH(QString, startMode);
        const HeldClock clock;
        Ostrel2& window = *fixture->window;
        const QStringList names{"A", "B"};
        const QString wiring = QStringLiteral("SharedTrigger=bench;ExternalTriggerRate=500");
        for (int i = 0; i < names.size(); ++i) {
            VEXADevice* board = fixture->connectBoard(names[i], false, wiring);
            QVERIFY(board);
            board->SetAcqTriggerSource(QStringLiteral("TrgIn"));
            board->chainIndex = i;
            board->SetStartMode(startMode, 0);
        }
        window.setGlobalStartMode(startMode);
        QCOMPARE(window.matchingWindowNs, 100.0);
        fixture->selectTarget(QStringLiteral("ALL"));
        // One ASCII merged file with headers.
        window.setOutputSettings(output->path(), QStringLiteral("Bench"), QStringLiteral("SINGLE"),
                                 QStringLiteral("YES"), QStringLiteral("ASCII"), QStringLiteral("YES"), 0, false);
        window.saveDataAction->trigger();
        QCOMPARE(window.saveDataEnabled.load(), 1);

        window.startAcquisition();
        QVERIFY(window.runInProgress());
        nodraSimAdvanceClock(400000000); // about 200 pulses
        auto allTaken = [&] {
            for (int b = 0; b < names.size(); ++b) {
                uint64_t stored = 0;
                nodraSimRunCounts(fixture->url(names[b]).toLocal8Bit().constData(), &stored, nullptr);
                if (stored < 100 || window.runStatistics.readEvents(b) != qint64(stored))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allTaken(), kWaitMs);
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());

        const QStringList merged
            = filesUnder(output->path()).filter(QRegularExpression(QStringLiteral("^Bench_SYNC_")));
        QCOMPARE(merged.size(), 1);
        const QByteArray text = apptest::readFile(output->path() + QLatin1Char('/') + merged.first());
        const qint64 events = text.count("Event n. ");
        QCOMPARE(events, window.runStatistics.readEvents(0));
        QCOMPARE(events, window.runStatistics.readEvents(1));
        // Each merged event holds both boards.
        QCOMPARE(qint64(text.count("Dev 0 Samples: ")), events);
        QCOMPARE(qint64(text.count("Dev 1 Samples: ")), events);
    }
};

OSTREL2_TEST_CLASS(OutputFilesTest)
#include "OutputFilesTest.moc"
