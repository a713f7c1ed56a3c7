// End to end with simulated boards: the output settings chosen in the dialog give their files in
// the next run (text and binary, per board and per channel, split into channel folders, one merged
// file in a chained start mode, raw files in fast raw-save mode), and the dialog shows the same
// choices when it is opened again; chained boards triggered by one pulser fanned out to their
// external inputs have every event merged; a start (of a run or a replay) whose file names would
// not fit a file name makes no file of any board, and one whose names just fit writes them, each
// board's files apart from the others'.
#include "../acquisition/ReplayFixture.h"
#include "BoxClicker.h"
#include "Pictures.h"
#include "RunFixture.h"
#include "SimCallRecord.h"
#include "TestRunner.h"
#include "acquisition/BoardFileParts.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/outputSettingsDialog.h"

#include <VEXA_NodraSim.h>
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
#include <QStorageInfo>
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

// A board name of the given length in UTF-8: three-byte characters, then "x" for what is left.
QString boardNameOfBytes(int bytes)
{
    return QString(bytes / 3, QChar(0x6F22)) + QString(bytes % 3, QLatin1Char('x'));
}

// The bytes of "_<n>" for the last continuation file a raw run into the temporary folder can
// reach: one for every 4 GiB of its free space; none when there is room for none.
int lastContinuationIndexBytes()
{
    const qint64 continuations = QStorageInfo(QDir::tempPath()).bytesAvailable() / (qint64(4) << 30);
    return continuations > 0 ? 1 + QString::number(continuations).size() : 0;
}

// Every start has a file with data whose name begins with it.
bool everyStartHasAFileWithData(const QString& folder, const QStringList& starts, QString* why)
{
    const QStringList files = filesUnder(folder);
    for (const QString& start : starts) {
        const bool found = std::any_of(files.cbegin(), files.cend(), [&](const QString& file) {
            return QFileInfo(file).fileName().startsWith(start)
                   && QFileInfo(folder + QLatin1Char('/') + file).size() > 0;
        });
        if (!found) {
            *why = QStringLiteral("no file with data begins with %1 in %2").arg(start, files.join(QLatin1Char(' ')));
            return false;
        }
    }
    return true;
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

    // Two boards, A and one of a long name; each name counts the index it can really get. Run 1,
    // text files: a board file is prefix + board + 23 bytes, a channel file (channel 3) + 27, a raw
    // file + 24 and the index of the last continuation file the output folder has room for; a
    // merged file is prefix + 27.
    void aStartWhoseFileNamesWouldNotFitMakesNoFile_data()
    {
        QTest::addColumn<QString>("files");     // "raw", "board", "channel" or "merged"
        QTest::addColumn<int>("prefixBytes");
        QTest::addColumn<QString>("longName");  // a URL: the board is connected without a name
        QTest::addColumn<QString>("refusal");   // what the refusal names; empty: the run starts

        const auto board = [](int bytes) { return boardNameOfBytes(bytes); };
        const auto quoted = [](const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); };
        const QString prefix = QStringLiteral("file prefix");
        const int continuation = lastContinuationIndexBytes();
        QTest::newRow("board files, 254 bytes") << "board" << 128 << board(103) << "";
        QTest::newRow("board files, 255 bytes") << "board" << 128 << board(104) << "";
        QTest::newRow("board files, 256 bytes") << "board" << 128 << board(105) << quoted(board(105));
        QTest::newRow("channel files, 255 bytes") << "channel" << 128 << board(100) << "";
        QTest::newRow("channel files, 256 bytes") << "channel" << 128 << board(101) << quoted(board(101));
        QTest::newRow("raw files, 255 bytes with the last continuation's index")
            << "raw" << 128 << board(103 - continuation) << "";
        QTest::newRow("raw files, 256 bytes with the last continuation's index")
            << "raw" << 128 << board(104 - continuation) << quoted(board(104 - continuation));
        QTest::newRow("merged file, 255 bytes") << "merged" << 228 << board(150) << "";
        QTest::newRow("merged file, 256 bytes") << "merged" << 229 << board(1) << prefix;
        QTest::newRow("a prefix too long for any board") << "board" << 240 << board(1) << prefix;
        const QString twoByteName(64, QChar(0x00E9));
        QTest::newRow("64 two-byte characters and a 128-byte prefix")
            << "board" << 128 << twoByteName << quoted(twoByteName);
        // A given name is named whole, however many UTF-16 units its characters take.
        const QString fourByteName = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(64);
        QTest::newRow("64 four-byte characters") << "board" << 3 << fourByteName << quoted(fourByteName);
        // Names of 245 to 255 bytes run: 248 bytes, and 246 (raw 247 and the continuation's index).
        QTest::newRow("60 two-byte characters and a 105-byte prefix")
            << "board" << 105 << QString(60, QChar(0x0436)) << "";
        const QString host = QStringLiteral("kel2://") + QString(215, QLatin1Char('h'));
        QTest::newRow("a board named by a 215-character host address") << "board" << 3 << host << "";
        QTest::newRow("raw, a board named by a 215-character host address") << "raw" << 3 << host << "";
        // "A:" gives A's file name: the later board's files are named with "A-2", which is counted.
        QTest::newRow("a board part of its own, 255 bytes") << "board" << 229 << "A:" << "";
        QTest::newRow("a board part of its own, 257 bytes") << "board" << 231 << "A:" << quoted("A:");
        QTest::newRow("raw, a board part of its own, 255 bytes")
            << "raw" << 228 - continuation << "a" << "";
        QTest::newRow("raw, a board part of its own, 256 bytes")
            << "raw" << 229 - continuation << "a" << quoted("a");
        // A name longer than a given name may be is named by its start and end, to fit the box.
        const QString url = QStringLiteral("kel2://usb:") + QString(255, QLatin1Char('u'));
        const QString urlShown = QStringLiteral("kel2://usb:") + QString(21, QLatin1Char('u')) + QChar(0x2026)
                                 + QString(32, QLatin1Char('u'));
        QTest::newRow("a board named by a long URL") << "board" << 3 << url << quoted(urlShown);
        QTest::newRow("raw, a board named by a long URL") << "raw" << 3 << url << quoted(urlShown);
    }

    void aStartWhoseFileNamesWouldNotFitMakesNoFile()
    {
        QFETCH(QString, files);
        QFETCH(int, prefixBytes);
        QFETCH(QString, longName);
        QFETCH(QString, refusal);

        Ostrel2& window = *fixture->window;
        const bool merged = files == QLatin1String("merged");
        const QString chained = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), false));
        QStringList urls{fixture->url(QStringLiteral("A"))};
        if (longName.startsWith(QLatin1String("kel2://"))) {
            QCOMPARE(nodraSimDefineBoard(longName.toLocal8Bit().constData(), "Family=G310;Channels=4;Serial=9901"),
                     NODRA_OK);
            const bool usb = longName.startsWith(QLatin1String("kel2://usb:"));
            QVERIFY(window.openDevice(usb ? 1 : 0, longName.mid(usb ? 11 : 7), QString(), false) != -1);
            urls << longName;
        } else {
            QVERIFY(fixture->connectBoard(longName, false));
            urls << fixture->url(longName);
        }
        QCOMPARE(window.devices.last()->name, longName);
        for (int i = 0; i < window.devices.size(); ++i) {
            VEXADevice* board = window.devices[i];
            board->triggerMode = 0;
            if (merged) {
                board->chainIndex = i;
                board->SetStartMode(chained, 0);
            }
        }
        if (merged)
            window.setGlobalStartMode(chained);
        fixture->selectTarget(QStringLiteral("ALL"));
        const QString prefix(prefixBytes, QLatin1Char('p'));
        const QString fileType = files == QLatin1String("channel") ? QStringLiteral("MULTIPLE") : QStringLiteral("SINGLE");
        window.setOutputSettings(output->path(), prefix, fileType, QStringLiteral("YES"), QStringLiteral("ASCII"),
                                 merged ? QStringLiteral("YES") : QStringLiteral("NO"), 0, false);
        window.saveDataEnabled = 1;
        window.fastRawSave = files == QLatin1String("raw");
        fixture->clearRecords();
        for (const QString& url : qAsConst(urls))
            nodraSimClearCallRecord(url.toLocal8Bit().constData());
        const int run = window.runNumber;

        if (!refusal.isEmpty()) {
            const QString picture = QStringLiteral("start-names-too-long-") + QLatin1String(QTest::currentDataTag());
            BoxClicker boxes({QStringLiteral("OK")}, [&picture](QMessageBox* box) { takePicture(box, picture); });
            window.startAcquisition();
            QCOMPARE(boxes.titles, QStringList{QStringLiteral("Save Data")});
            const QString text = boxes.texts.value(0);
            const QString logged = fixture->logLines().join(QLatin1Char('\n'));
            // The log names the board whole; the box too, unless the name is wider than a box can
            // be: then the box shortens it in its middle.
            QVERIFY2(logged.contains(refusal), qPrintable(logged));
            const bool shortened = text.count(QChar(0x2026)) > refusal.count(QChar(0x2026));
            QVERIFY2(text.contains(refusal) || shortened, qPrintable(text));
            // Board A's names fit: it is not named.
            QVERIFY2(!text.contains(QLatin1String("\"A\"")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("255 bytes")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("The run was not started.")), qPrintable(text));
            QCOMPARE(filesUnder(output->path()), QStringList());
            QVERIFY(!window.runInProgress());
            QVERIFY(fixture->runControlsStopped());
            QCOMPARE(window.runNumber, run);
            for (const QString& url : qAsConst(urls))
                QCOMPARE(simCallRecord(url), QStringList());
            return;
        }

        window.startAcquisition();
        QVERIFY(window.runInProgress());
        const QString fileName = BoardFileParts({QStringLiteral("A"), longName}).part(1);
        const QStringList starts = merged ? QStringList{prefix + QStringLiteral("_SYNC_")}
                                          : QStringList{prefix + QStringLiteral("_A_"),
                                                        prefix + QLatin1Char('_') + fileName + QLatin1Char('_')};
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(everyStartHasAFileWithData(output->path(), starts, &why), qPrintable(why), kWaitMs);
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QCOMPARE(window.runNumber, run + 1);
        // Each board has a file of its own, also when the two names give one file name.
        if (files != QLatin1String("channel"))
            QCOMPARE(filesUnder(output->path()).size(), merged ? 1 : 2);
    }

    // A replay with Save Data on writes decoded files of its virtual boards: its start is refused
    // as a run's is. The virtual board "kel1.Virtual.31" has 15 bytes: with a prefix of 217 bytes
    // its text file's name has 255.
    void aReplayWhoseFileNamesWouldNotFitMakesNoFile_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::addColumn<int>("prefixBytes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("continuous, at the limit") << false << 217 << false;
        QTest::newRow("continuous, a byte over") << false << 218 << true;
        QTest::newRow("event by event, a byte over") << true << 218 << true;
    }

    void aReplayWhoseFileNamesWouldNotFitMakesNoFile()
    {
        QFETCH(bool, eventByEvent);
        QFETCH(int, prefixBytes);
        QFETCH(bool, refused);
        using namespace replaytest;

        QTemporaryDir recordings;
        const QString path = recordings.filePath(QStringLiteral("run.obin"));
        QVERIFY(writeFile(path, firstGenerationFile(31)));
        Ostrel2& window = *fixture->window;
        window.loadRawFiles({path});
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.devices.first()->name, QStringLiteral("kel1.Virtual.31"));
        window.setOutputSettings(output->path(), QString(prefixBytes, QLatin1Char('p')), QStringLiteral("SINGLE"),
                                 QStringLiteral("YES"), QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        window.saveDataEnabled = 1;
        const int run = window.runNumber;

        apptest::ModalAnswer answer;
        if (eventByEvent)
            window.startOfflineManualAcq();
        else
            window.startOfflineAcq();
        if (refused) {
            QVERIFY(answer.seen);
            QCOMPARE(answer.titles, QStringList{QStringLiteral("Save Data")});
            QVERIFY2(answer.text.contains(QLatin1String("\"kel1.Virtual.31\"")), qPrintable(answer.text));
            QVERIFY2(answer.text.contains(QLatin1String("255 bytes")), qPrintable(answer.text));
            QCOMPARE(filesUnder(output->path()), QStringList());
            QVERIFY(!window.runInProgress());
            QVERIFY(!window.buildThread);
            QCOMPARE(window.runNumber, run);
            QVERIFY(fixture->startButton()->isEnabled());
            QVERIFY(!window.eventByEventReplay);
            return;
        }
        QVERIFY(fixture->waitForRunEnd(kWaitMs));
        QVERIFY(!answer.seen);
        const QStringList written = filesUnder(output->path());
        QCOMPARE(written.size(), 1);
        QCOMPARE(apptest::readFile(output->filePath(written.first())).count("Event n. "), 10);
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
