// Soak of run control: many start and stop cycles over the start modes on three simulated boards,
// with stops and failure reports arriving in the middle of the start, injected read failures and
// raw-save runs. Every cycle must end with the run stopped; afterwards no thread of a run is left
// and the memory is back at its level after the first cycles.
//
// The test command runs 50 cycles; OSTREL2_SOAK_CYCLES sets another number (1000 for the full soak;
// the first 20 cycles set the memory level and always run).
#include "TestRunner.h"
#include "acquisition/deviceReadoutThread.h"
#include "app/Ostrel2.h"
#include "app/controlPanel.h"
#include "app/logPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <malloc.h>
#include <unistd.h>

#include <memory>
#include "TemporaryHome.h"


namespace {
constexpr int kDefaultCycles = 50;
constexpr int kWarmUpCycles = 20;
// What the heap may keep beyond its level after the warm-up (allocator caches, Qt's own caches).
constexpr qint64 kMemorySlackBytes = 4 * 1024 * 1024;
// Under a sanitizer the heap is the sanitizer's (quarantine, shadow memory): the level is not the
// program's and is only reported.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kChecksMemory = false;
#else
constexpr bool kChecksMemory = true;
#endif

const QStringList kModes{"SW_ASYNC",           "SW_CHAIN_SYNC-CLKIN",   "SW_SYNC-CLKIN",
                         "SW_CHAIN_SIN-GPIO",  "SW_CHAIN_SIN-TRGOUT",   "SW_CHAIN_1ST_TRIGGER",
                         "SW_CHAIN_TRGIN-TRGOUT", "HW_CHAIN_TRGIN-TRGOUT", "SW_CHAIN_ONE2ALL_EXTOR",
                         "HW_CHAIN_ONE2ALL_EXTOR", "HW_CHAIN_SYNC-CLKIN"};

int soakCycles()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("OSTREL2_SOAK_CYCLES", &ok);
    return ok && cycles > 0 ? cycles : kDefaultCycles;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Closes every modal box the run shows (failure reports) and counts them.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++closed;
                box->done(QDialog::Accepted);
            }
        });
        poll.start(2);
    }
    int closed = 0;

private:
    QTimer poll;
};
} // namespace

class RunSoakTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir output;
    std::unique_ptr<Ostrel2> window;
    QStringList urls;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;

    void connectBoards()
    {
        // Two second-generation boards that trigger themselves with a test pulse and one of the
        // first generation (the external-trigger inhibit of the trigger chains).
        const QList<int> chain{1, 0, 2};
        for (int i = 0; i < 3; ++i) {
            const bool first = i == 2;
            const QString argument = first ? QStringLiteral("soakhost/usb?link_num=%1").arg(8100 + i)
                                           : QStringLiteral("soak-board-%1").arg(i);
            const int code = first ? 100 : 0;
            const QString url = Ostrel2::deviceUrl(code, argument);
            const QString definition = first ? QStringLiteral("Family=XX310;Serial=%1").arg(8100 + i)
                                             : QStringLiteral("Family=G310;Channels=4;Serial=%1").arg(8100 + i);
            QCOMPARE(nodraSimDefineBoard(url.toLocal8Bit().constData(), definition.toLocal8Bit().constData()), NODRA_OK);
            QVERIFY(window->openDevice(code, argument, QString(QChar('A' + i)), true) != -1);
            VEXADevice* board = window->devices.last();
            board->chainIndex = chain[i];
            board->triggerMode = 1;
            if (!first)
                board->SetAcqTriggerSource(QStringLiteral("SwTrg|TestPulse"));
            urls << url;
        }
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        startButton = window->controlPane->findChild<QPushButton*>(QStringLiteral("pbStartAcq"));
        stopButton = window->controlPane->findChild<QPushButton*>(QStringLiteral("pbStopAcq"));
    }

    bool runEnded()
    {
        const bool ended = QTest::qWaitFor([this] { return !window->buildThread && !window->runInProgress(); }, 10000);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return ended;
    }

    bool stopped()
    {
        for (const deviceReadoutThread* reader : qAsConst(window->readoutThreads)) {
            if (reader)
                return false;
        }
        for (const VEXADevice* board : qAsConst(window->devices)) {
            if (board->armed != 0)
                return false;
        }
        return !window->buildThread && !window->runInProgress() && startButton->isEnabled()
               && !stopButton->isEnabled() && !window->statusTimer->isActive();
    }

    // One start and stop; how the run ends depends on the cycle.
    void runCycle(int cycle)
    {
        window->globalStartMode = kModes[cycle % kModes.size()];
        const bool raw = cycle % 5 == 4;
        window->saveDataEnabled = raw ? 1 : 0;
        window->fastRawSave = raw;
        window->startSettleMs = 0;
        switch (cycle % 4) {
        case 0:  // an ordinary run
            window->startAcquisition();
            QTest::qWait(10);
            window->stopAcquisition();
            break;
        case 1:  // Stop during the start
            window->startSettleMs = 15;
            QTimer::singleShot(3, window.get(), &Ostrel2::stopAcquisition);
            window->startAcquisition();
            break;
        case 2:  // a read failure on one board
            QCOMPARE(nodraSimFailReadsAfter(urls[cycle % 2].toLocal8Bit().constData(), 1, NODRA_COMMUNICATION_ERROR, 1),
                     NODRA_OK);
            window->startAcquisition();
            if (!QTest::qWaitFor([this] { return !window->runInProgress(); }, 300))
                window->stopAcquisition();
            nodraSimClearDataFaults(urls[cycle % 2].toLocal8Bit().constData());
            break;
        case 3:  // a failure reported during the start
            window->startSettleMs = 15;
            QTimer::singleShot(3, window.get(), [this] { window->ReadoutError1(QStringLiteral("soak failure")); });
            window->startAcquisition();
            break;
        }
        QVERIFY2(runEnded(), qPrintable(QStringLiteral("cycle %1 did not end").arg(cycle)));
        QVERIFY2(stopped(), qPrintable(QStringLiteral("cycle %1 (%2) was not left stopped")
                                           .arg(cycle)
                                           .arg(window->globalStartMode)));
        for (const QString& file : QDir(output.path()).entryList(QDir::Files))
            QFile::remove(output.filePath(file));
        // The log view and the simulated boards' call records keep every line by design; they are
        // no part of what a run must give back.
        window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
        for (const QString& url : qAsConst(urls))
            nodraSimClearCallRecord(url.toLocal8Bit().constData());
    }

    // Every worker thread joined, the thread pool's idle threads included.
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        malloc_trim(0);
    }

private slots:
    void initTestCase()
    {
        testsupport::useTemporaryHome();
        nodraSimResetRegistry();
    }

    void cleanupTestCase()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    void startStopCyclesLeaveNothingBehind()
    {
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->rawHeaderNoticeMs = 0;
        window->statusSettleMs = 0;
        window->setOutputSettings(output.path(), QString(), QString(), QString(), QString(), QString(), 0, false);
        connectBoards();
        BoxCloser boxes;
        settle();
        const int threadsBefore = threadCount();

        const int cycles = soakCycles();
        for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
            runCycle(cycle);
            if (QTest::currentTestFailed())
                return;
        }
        settle();
        const qint64 baseline = residentBytes();
        for (int cycle = kWarmUpCycles; cycle < cycles; ++cycle) {
            runCycle(cycle);
            if (QTest::currentTestFailed())
                return;
        }
        settle();
        // A joined thread may take a moment more to leave the process's task list.
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 2000);
        const qint64 grown = residentBytes() - baseline;
        qInfo("%d cycles: resident memory %+lld KiB against the level after the first %d", cycles,
              static_cast<long long>(grown / 1024), kWarmUpCycles);
        QVERIFY2(!kChecksMemory || grown < kMemorySlackBytes,
                 qPrintable(QStringLiteral("%1 KiB more after %2 cycles").arg(grown / 1024).arg(cycles)));
        // A failure reported during a start always shows its box; an injected read failure shows one
        // when it struck before the run ended; no cycle shows two.
        QVERIFY(boxes.closed >= cycles / 4);
        QVERIFY(boxes.closed <= cycles / 2 + 1);
    }
};

OSTREL2_TEST_CLASS(RunSoakTest)
#include "RunSoakTest.moc"
