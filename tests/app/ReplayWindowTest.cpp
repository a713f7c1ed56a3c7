// Replay through the main window: raw files loaded as virtual boards (names of repeated boards, a
// refused file, a path that is no regular file, at loading or at the replay's start), continuous replay through the builder, event-by-event replay with its requests
// and "ALL" stepping, an event that cannot be decoded or a file cut inside an event stopping
// either replay with one box and the statistics of what it replayed, Save Data during a replay,
// closing the window during a replay, and the removal of virtual boards.
#include "../acquisition/ReplayFixture.h"
#include "AppTestSupport.h"
#include "NamedPipeGuard.h"
#include "ScriptedFileChooser.h"
#include "TestRunner.h"

#include "acquisition/deviceReadoutThread.h"
#include "app/Ostrel2.h"
#include "app/controlPanel.h"
#include "app/logPanel.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <qcustomplot.h>

using namespace replaytest;

namespace {
constexpr int kManyEvents = 400;
// Enough events that a continuous replay still runs when the window is closed.
constexpr int kLongReplay = 20000;
constexpr quint64 kNoSuchHandle = 0xDEADBEEF;
constexpr int kReadColumn = 2;
constexpr int kProcessedColumn = 3;

QByteArray secondGenerationFile(quint32 serial, int events = kManyEvents)
{
    const Recording recording = record(Generation::Second, "G320", 320, 4, 0x5, 64, 14, events, false, 100000);
    return headerFor(320, 4, 14, serial).toBytes() + recording.stream;
}

// A "304" file of `complete` events followed by half of one more: the file ends inside event
// complete + 1 (counted from 1).
QByteArray cutFile(quint32 serial, int complete)
{
    QByteArray data = headerFor(304, 2, 16, serial).toBytes();
    for (int i = 0; i <= complete; ++i)
        data += firstEvent(0x3u, quint32(i), quint32(100000 * (i + 1)), QByteArray(16, '\1'));
    data.chop(10);
    return data;
}
} // namespace

class ReplayWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Ostrel2> window;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder->filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    QStringList names() const
    {
        QStringList list;
        for (const VEXADevice* board : window->devices)
            list << board->name;
        return list;
    }

    bool replayEnded(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            QTest::qWait(20);
            if (!window->buildThread && !window->runInProgress())
                return true;
        }
        return false;
    }

    deviceReadoutThread* reader(int i) const { return window->readoutThreads.value(i); }
    QString runField(const QString& name) const { return window->statisticsPane->findChild<QLineEdit*>(name)->text(); }
    QString logView() const { return window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText(); }
    static QString lastLibraryError()
    {
        char text[NODRA_ERROR_TEXT_SIZE] = {};
        nodraLastErrorText(text);
        return QString::fromLocal8Bit(text);
    }
    bool eventDataTabShown() const { return window->plotPane->tabs->count() == 2; }

private slots:
    void initTestCase()
    {
        apptest::useTemporaryHome();
        qRegisterMetaType<VEXA_Nodra_ErrorCode>("VEXA_Nodra_ErrorCode");
    }
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
        window->replayStopSettleMs = 0;
    }
    void cleanup()
    {
        window.reset();
        folder.reset();
    }

    void repeatedBoardsAreNumbered()
    {
        const QString a = file(QStringLiteral("a.obin"), secondGenerationFile(4711, 10));
        const QString b = file(QStringLiteral("b.obin"), firstGenerationFile(99));
        window->loadRawFiles({a, a, b, a});
        QCOMPARE(names(), (QStringList{QStringLiteral("kel2.Virtual.4711"), QStringLiteral("kel2.Virtual.4711_1"),
                                       QStringLiteral("kel1.Virtual.99"), QStringLiteral("kel2.Virtual.4711_2")}));
        // Files of one board offer no "ALL".
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        QVERIFY(window->controlPane->currentDevice() != QLatin1String("ALL"));
        QVERIFY(window->offlineMode);
        QVERIFY(eventDataTabShown());
        QVERIFY(window->loadRawAction->isEnabled());
        QVERIFY(!window->connectAction->isEnabled());
        QCOMPARE(window->devices.first()->clockTickNs, 8);
        QCOMPARE(window->devices.at(2)->clockTickNs, 20);
    }

    void refusedFileKeepsTheBoardsBeforeIt()
    {
        const QString good = file(QStringLiteral("good.obin"), firstGenerationFile(5));
        const QString text = file(QStringLiteral("notes.obin"), "this is a text file, not raw data\n");
        const QString later = file(QStringLiteral("later.obin"), firstGenerationFile(6));
        apptest::ModalAnswer answer;
        window->loadRawFiles({good, text, later});
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("File error"));
        QVERIFY2(answer.text.startsWith(QStringLiteral("Raw data file") + text + QStringLiteral(" is invalid")),
                 qPrintable(answer.text));
        QCOMPARE(names(), QStringList{QStringLiteral("kel1.Virtual.5")});
        QVERIFY(window->offlineMode);
        // A single first-generation board is shown in counts and samples.
        QCOMPARE(window->xUnit, 1);
        QCOMPARE(window->yUnit.load(), 1);
    }

    // Chosen in "Load Raw Data", anything but a regular file is refused from the file opened
    // without waiting, as a file that cannot be opened is: the call returns at once and no virtual
    // board is made.
    void rawFileThatIsNoRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    void rawFileThatIsNoRegularFileIsRefused()
    {
        QFETCH(QString, kind);
        std::unique_ptr<NamedPipeGuard> pipe;
        const QString path =
            makeIrregularFile(kind, folder->filePath(QStringLiteral("run.obin")), QStringLiteral("/dev/zero"), pipe);
        QVERIFY(!path.isEmpty());
        ScriptedFileChooser::installIn(*window).answers << path;
        apptest::ModalAnswer answer;
        window->LoadRawFromFile();
        if (pipe)
            QVERIFY2(!pipe->end(), "loading waited on the named pipe");
        QVERIFY(answer.seen);
        QCOMPARE(answer.titles, QStringList{QStringLiteral("File error")});
        QCOMPARE(answer.text, QStringLiteral("Raw data file") + path
                                  + QStringLiteral(" is invalid: it is not a regular file but a ") + kind);
        QVERIFY(window->devices.isEmpty());
        QVERIFY(!window->offlineMode);
        QVERIFY(window->connectAction->isEnabled());
        QVERIFY(!eventDataTabShown());
    }

    // A loaded file replaced by a named pipe before the replay: the reader refuses it instead of
    // waiting on it, and the replay ends with the reason.
    void rawFileReplacedByANamedPipeEndsTheReplay()
    {
        const QString path = file(QStringLiteral("run.obin"), firstGenerationFile(41));
        window->loadRawFiles({path});
        QCOMPARE(window->devices.size(), 1);
        QVERIFY(QFile::remove(path));
        NamedPipeGuard pipe(path);
        QVERIFY(pipe.isMade());
        apptest::ModalAnswer answer;
        window->startOfflineAcq();
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 10000);
        QVERIFY(replayEnded());
        QVERIFY2(!pipe.end(), "the reader waited on the named pipe");
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Readout error")});
        QCOMPARE(answer.text, QStringLiteral("Raw data file") + path
                                  + QStringLiteral(" is invalid: it is not a regular file but a named pipe"));
        QCOMPARE(window->runStatistics.processedEvents(0), qint64(0));
    }

    void continuousReplayRunsThroughTheBuilder()
    {
        window->loadRawFiles({file(QStringLiteral("run.obin"), secondGenerationFile(12))});
        window->startOfflineAcq();
        QVERIFY(!window->loadRawAction->isEnabled());
        QVERIFY(replayEnded());
        QTRY_COMPARE_WITH_TIMEOUT(window->runStatistics.processedEvents(0), qint64(kManyEvents), 5000);
        QVERIFY(window->loadRawAction->isEnabled());
        QCOMPARE(window->devices.first()->armed.load(), 0);
        QCOMPARE(window->devices.first()->OfflineStatus(), QStringLiteral("Ready"));
        QVERIFY(window->devices.first()->replayTimeMs > 0);
    }

    void saveDataDuringAReplay_data()
    {
        QTest::addColumn<bool>("fastRawSave");
        QTest::newRow("decoded") << false;
        // Switched on after the files were loaded: the replay still runs through the builder.
        QTest::newRow("fast raw save asked for") << true;
    }

    void saveDataDuringAReplay()
    {
        QFETCH(bool, fastRawSave);
        QTemporaryDir output;
        window->loadRawFiles({file(QStringLiteral("run.obin"), firstGenerationFile(31))});
        window->setOutputSettings(output.path(), QStringLiteral("Acq"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                                  QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        window->saveDataEnabled = 1;
        window->fastRawSave = fastRawSave;
        window->startOfflineAcq();
        QVERIFY(replayEnded());
        const QStringList written = QDir(output.path()).entryList({QStringLiteral("Acq_kel1.Virtual.31_*")}, QDir::Files);
        QCOMPARE(written.size(), 1);
        const QByteArray text = apptest::readFile(output.filePath(written.first()));
        QCOMPARE(text.count("Event n. "), 10);
        QVERIFY(!window->fastRawSave);
    }

    void manualReplayLoadsRequestedEvents()
    {
        window->loadRawFiles({file(QStringLiteral("run.obin"), firstGenerationFile(7))});
        const QString name = window->devices.first()->name;
        window->startOfflineManualAcq();
        deviceReadoutThread* replay = reader(0);
        QVERIFY(replay);
        // Event 0 comes without a request.
        QTRY_COMPARE_WITH_TIMEOUT(window->devices.first()->replayTimeMs.load(), qint64(2), 5000);
        QSignalSpy loaded(replay, &deviceReadoutThread::NewEvLoaded);
        window->plotPane->GoToNextEvent(name, 4);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
        QCOMPARE(loaded.last().at(1).toInt(), 4);
        QCOMPARE(loaded.last().at(2).toULongLong(), 500000ULL * 20);
        {
            apptest::ModalAnswer answer;
            window->plotPane->GoToNextEvent(name, 10);
            QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 5000);
            QCOMPARE(answer.title, QStringLiteral("Load event error"));
            QCOMPARE(answer.texts.size(), 1);
        }
        window->stopOfflineAcq();
        QVERIFY(replayEnded());
        QVERIFY(!window->eventByEventReplay);
    }

    void allStepsTogetherOnlyWhenChained_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("together");
        QTest::newRow("chained") << "SW_CHAIN_SYNC-CLKIN" << true;
        QTest::newRow("asynchronous") << "SW_ASYNC" << false;
    }

    void allStepsTogetherOnlyWhenChained()
    {
        QFETCH(QString, mode);
        QFETCH(bool, together);
        window->loadRawFiles({file(QStringLiteral("a.obin"), firstGenerationFile(1)),
                              file(QStringLiteral("b.obin"), firstGenerationFile(2))});
        window->globalStartMode = mode;
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        QCOMPARE(window->controlPane->currentDevice(), QStringLiteral("ALL"));
        window->startOfflineManualAcq();
        VEXADevice* first = window->devices.at(0);
        VEXADevice* second = window->devices.at(1);
        QTRY_VERIFY_WITH_TIMEOUT(first->replayTimeMs == 2 && second->replayTimeMs == 2, 5000);
        window->plotPane->GoToNextEvent(first->name, 3);
        QTRY_COMPARE_WITH_TIMEOUT(first->replayTimeMs.load(), qint64(8), 5000);
        QTest::qWait(100);
        QCOMPARE(second->replayTimeMs.load(), qint64(together ? 8 : 2));
        window->stopOfflineAcq();
        QVERIFY(replayEnded());
    }

    void undecodableEventStopsTheReplayWithOneBox_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::newRow("continuous") << false;
        QTest::newRow("event by event") << true;
    }

    void undecodableEventStopsTheReplayWithOneBox()
    {
        QFETCH(bool, eventByEvent);
        window->loadRawFiles({file(QStringLiteral("bad.obin"), firstGenerationFile(8, 3))});
        apptest::ModalAnswer answer;
        if (eventByEvent) {
            window->startOfflineManualAcq();
            window->plotPane->GoToNextEvent(window->devices.first()->name, 3);
        } else {
            window->startOfflineAcq();
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 10000);
        QVERIFY(replayEnded());
        QTest::qWait(400);
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Readout error")});
        QCOMPARE(answer.text, QStringLiteral("ReadData error from device kel1.Virtual.8 :error -8\nRaw data file ")
                                  + window->devices.first()->rawFilePath + QStringLiteral(": event 4 cannot be decoded"));
        QVERIFY(!window->eventByEventReplay);
        QVERIFY(window->offlineMode);
    }

    // Raw files keep volts per count in whole nanovolts (122070 nV: a 14-bit span of 1999.87 mV),
    // and the DC offset in counts; the replayed board's mV axes still have round limits and ticks.
    void replayedMvAxesAreRound_data()
    {
        QTest::addColumn<int>("baselineCounts");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("no offset") << 0 << 0.0 << 2000.0;
        QTest::newRow("offset at mid-scale") << 8191 << -1000.0 << 1000.0;
        QTest::newRow("offset at a fifth") << 3277 << -400.0 << 1600.0;
    }

    void replayedMvAxesAreRound()
    {
        QFETCH(int, baselineCounts);
        QFETCH(double, low);
        QFETCH(double, high);
        RawFileHeader header = headerFor(320, 4, 14, 77);
        for (RawFileHeader::Channel& channel : header.channels)
            channel.baselineCounts = baselineCounts;
        const Recording recording = record(Generation::Second, "G320", 320, 4, 0x5, 64, 14, 10, false, 100000);
        window->loadRawFiles({file(QStringLiteral("run.obin"), header.toBytes() + recording.stream)});
        QCOMPARE(window->devices.size(), 1);
        plotPanel* plot = window->plotPane;
        QCOMPARE(window->yUnit, 0);
        QCOMPARE(plot->yLimitLow, low);
        QCOMPARE(plot->yLimitHigh, high);
        QCOMPARE(plot->yTicker->tickStep(), 400.0);

        plot->setPlotType(plotPanel::kHistogram);
        QCOMPARE(plot->xLimitLow, -1000.0);
        QCOMPARE(plot->xLimitHigh, 1000.0);
        QCOMPARE(plot->xTicker->tickStep(), 200.0);
    }

    // A replay of a file cut inside event 11 ends with what it replayed: this replay's run number,
    // its events read, processed and built, and one box that names the file and the event where
    // its data end. Replayed twice, so that no count of the first replay is left standing.
    void cutFileEndsWithWhatItReplayed_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::addColumn<bool>("saveData");
        QTest::addColumn<QString>("events");  // read and processed as shown
        QTest::addColumn<QString>("built");
        QTest::newRow("continuous") << false << false << "10" << "10";
        QTest::newRow("continuous, Save Data on") << false << true << "10" << "10";
        // Event 0 is shown, then event 10 (the eleventh) is asked for. Per-board counts are hidden
        // while browsing event by event; whether the last refresh comes before or after the
        // browsing ends depends on when the box is answered, so they are not compared here.
        QTest::newRow("event by event") << true << false << "" << "1";
    }

    void cutFileEndsWithWhatItReplayed()
    {
        QFETCH(bool, eventByEvent);
        QFETCH(bool, saveData);
        QFETCH(QString, events);
        QFETCH(QString, built);
        window->statsToggleAction->setChecked(true);
        window->statsToggle();
        window->loadRawFiles({file(QStringLiteral("cut.obin"), cutFile(9, 10))});
        const QString path = window->devices.first()->rawFilePath;
        QTemporaryDir output;
        window->setOutputSettings(output.path(), QStringLiteral("Acq"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                                  QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        window->saveDataEnabled = saveData ? 1 : 0;
        for (int replay = 1; replay <= 2; ++replay) {
            apptest::ModalAnswer answer;
            if (eventByEvent) {
                window->startOfflineManualAcq();
                QTRY_COMPARE_WITH_TIMEOUT(window->devices.first()->replayTimeMs.load(), qint64(2), 5000);
                window->plotPane->GoToNextEvent(window->devices.first()->name, 10);
            } else {
                window->startOfflineAcq();
            }
            QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 10000);
            QVERIFY(replayEnded());
            QTest::qWait(400);
            QCOMPARE(answer.titles, QStringList{QStringLiteral("Readout error")});
            QCOMPARE(answer.text, QStringLiteral("ReadData error from device kel1.Virtual.9 :error -8\nRaw data file ")
                                      + path + QStringLiteral(" ends inside event 11, after 10 complete events"));
            QCOMPARE(runField(QStringLiteral("lineEdit_run")), QString::number(replay));
            QCOMPARE(runField(QStringLiteral("lineEdit_global_evts")), built);
            if (!events.isEmpty()) {
                QCOMPARE(window->statisticsPane->cellText(0, kReadColumn), events);
                QCOMPARE(window->statisticsPane->cellText(0, kProcessedColumn), events);
            }
            if (saveData) {
                const QStringList written = QDir(output.path()).entryList({QStringLiteral("Acq_*-0%1.txt").arg(replay)});
                QCOMPARE(written.size(), 1);
                QCOMPARE(apptest::readFile(output.filePath(written.first())).count("Event n. "), 10);
            }
        }
    }

    // Closing the window stops a replay as the replay's stop does: no board command goes out, no
    // library call is made for a virtual board, and nothing failed is logged.
    void closeStopsAReplayWithoutBoardCommands_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::newRow("continuous") << false;
        QTest::newRow("event by event") << true;
    }

    void closeStopsAReplayWithoutBoardCommands()
    {
        QFETCH(bool, eventByEvent);
        window->loadRawFiles({file(QStringLiteral("a.obin"), secondGenerationFile(78836, kLongReplay))});
        if (eventByEvent)
            window->startOfflineManualAcq();
        else
            window->startOfflineAcq();
        QVERIFY(window->runInProgress());
        // A library call for a virtual board (handle 0) would fail on this thread and leave its own
        // text as the thread's last library error.
        char text[NODRA_VALUE_SIZE] = {};
        QVERIFY(nodraGetValue(kNoSuchHandle, "/par/ModelName", text) != NODRA_OK);
        const QString marker = lastLibraryError();
        {
            apptest::ModalAnswer answer({QMessageBox::Yes, QMessageBox::No});
            QVERIFY(window->close());
            QCOMPARE(answer.titles, (QStringList{QStringLiteral("Ostrel2"), QStringLiteral("Ostrel2")}));
        }
        QVERIFY(!window->runInProgress());
        QVERIFY(!window->buildThread);
        QCOMPARE(lastLibraryError(), marker);
        const QString log = logView();
        QVERIFY2(!log.contains(QStringLiteral("Sent Command")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("FAILED")), qPrintable(log));
    }

    void removingVirtualBoards()
    {
        window->loadRawFiles({file(QStringLiteral("a.obin"), secondGenerationFile(1, 5000)),
                              file(QStringLiteral("b.obin"), secondGenerationFile(2, 10))});
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        window->startOfflineAcq();
        window->setActiveDevice(window->devices.at(1));
        {
            apptest::ModalAnswer answer(QMessageBox::Yes);
            window->disconnectDevice();
        }
        QVERIFY(replayEnded());
        QCOMPARE(names(), QStringList{QStringLiteral("kel2.Virtual.1")});
        QVERIFY(window->offlineMode);
        QVERIFY(eventDataTabShown());
        window->setActiveDevice(window->devices.first());
        window->disconnectDevice();
        QVERIFY(window->devices.isEmpty());
        QVERIFY(!window->offlineMode);
        QVERIFY(!eventDataTabShown());
        QVERIFY(window->loadRawAction->isEnabled());
    }
};

OSTREL2_TEST_CLASS(ReplayWindowTest)
#include "ReplayWindowTest.moc"
