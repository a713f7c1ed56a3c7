// Nothing is lost at a stop: whole runs through the main window's Start and Stop on simulated
// boards that hold thousands of events in their memory when Stop comes, some with triggers they
// lost. After the run, for every board, the events in its files (decoded, merged or raw) or merged
// by the builder plus the events counted lost equal what the board produced plus the triggers it
// dropped, in every start mode, with one and four boards. A raw file ends with the board's
// end-of-run record; two boards whose names give the same file name write a raw file each, the
// later one under a board part of its own.
#include "../nodra/DataRawDecoder.h"
#include "ReaderFixture.h"
#include "TestRunner.h"

#include "acquisition/RawEventCounter.h"
#include "acquisition/eventBuildThread.h"
#include "app/Ostrel2.h"
#include "app/controlPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

constexpr quint64 kPulsePeriodNs = 10000;
constexpr int kRecordSamples = 32;
constexpr int kEthernet = 0;

enum class Output { None, DecodedFiles, MergedFiles, RawFiles };

QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}

int nextBoardNumber()
{
    static int number = 8800;
    return ++number;
}

// Lines of the text files in folder whose name matches, that start with `opening`.
int linesStartingWith(const QString& folder, const QString& namePattern, const QString& opening)
{
    int lines = 0;
    for (const QString& path : acqtest::filesIn(folder, namePattern)) {
        for (const QByteArray& line : acqtest::readFile(path).split('\n')) {
            if (line.startsWith(opening.toLatin1()))
                ++lines;
        }
    }
    return lines;
}

} // namespace

class RunCountsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    std::unique_ptr<QTemporaryDir> output;
    QStringList urls;

    // A second-generation board with 4 channels on its test pulse, record length 32 samples. In a
    // chain, board 0 is the master, whose run level on TRGOUT starts and ends the others' runs.
    // extraDefinition is added to the board's registry entry (e.g. a fixed seed). The board is named
    // name, or "b<index>" without one.
    VEXADevice* connectBoard(int index, bool chained, const QString& extraDefinition = QString(),
                             const QString& name = QString())
    {
        const int number = nextBoardNumber();
        const QString argument = QStringLiteral("counts-board-%1").arg(number);
        const QString url = Ostrel2::deviceUrl(kEthernet, argument);
        const QByteArray definition = local(
            QStringLiteral("Family=G310;Channels=4;Serial=%1;MemoryEvents=20000").arg(number) + extraDefinition);
        if (nodraSimDefineBoard(local(url).constData(), definition.constData()) != NODRA_OK)
            return nullptr;
        const QString given = name.isEmpty() ? QStringLiteral("b%1").arg(index) : name;
        if (window->openDevice(kEthernet, argument, given, true) == -1)
            return nullptr;
        VEXADevice* board = window->devices.last();
        board->triggerMode = 1;  // no automatic software triggers
        board->chainIndex = chained ? index : -1;
        nodraSetValue(board->handle, "/par/TestPulsePeriod", QByteArray::number(kPulsePeriodNs).constData());
        if (chained && index == 0) {
            nodraSetValue(board->handle, "/par/TRGOUTMode", "Run");
            nodraSetValue(board->handle, "/par/StartSource", "SWcmd|FirstTrigger");
        }
        else if (chained)
            nodraSetValue(board->handle, "/par/StartSource", "SINLevel");
        board->SetAcqTriggerSource(QStringLiteral("TestPulse"));
        board->SetRecordLength(QString::number(kRecordSamples * board->SamplePeriodNs()));
        urls << url;
        return board;
    }

    void useOutput(Output kind, const QString& format = QStringLiteral("ASCII"))
    {
        if (kind == Output::None)
            return;
        const QString sync = kind == Output::MergedFiles ? QStringLiteral("YES") : QStringLiteral("NO");
        window->setOutputSettings(output->path(), QStringLiteral("Run"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                                  format, sync, 0, false);
        window->saveDataEnabled = 1;
        window->fastRawSave = kind == Output::RawFiles;
    }

    bool waitForRunEnd()
    {
        const bool ended
            = QTest::qWaitFor([this] { return !window->buildThread && !window->runInProgress(); }, 30000);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return ended;
    }

    // Events of board b in the files of the run.
    qint64 eventsInFiles(Output kind, int b) const
    {
        const QString folder = output->path();
        switch (kind) {
        case Output::None:
            return -1;
        case Output::DecodedFiles:
            return linesStartingWith(folder, QStringLiteral("Run_b%1_*").arg(b), QStringLiteral("Event n."));
        case Output::MergedFiles:
            return linesStartingWith(folder, QStringLiteral("Run_*"), QStringLiteral("Dev %1 Samples:").arg(b));
        case Output::RawFiles: {
            const QStringList files = acqtest::filesIn(folder, QStringLiteral("Run_b%1_*.obin").arg(b));
            if (files.size() != 1)
                return -1;
            const QByteArray bytes = acqtest::readFile(files.first());
            const int header = 26 + 16 * 4;
            RawEventCounter counter(true);
            return counter.scan(reinterpret_cast<const quint8*>(bytes.constData()) + header,
                                static_cast<quint32>(bytes.size() - header))
                .events;
        }
        }
        return -1;
    }

    static bool endsWithEndOfRunRecord(const QString& folder, int b)
    {
        const QStringList files = acqtest::filesIn(folder, QStringLiteral("Run_b%1_*.obin").arg(b));
        if (files.size() != 1)
            return false;
        const QByteArray bytes = acqtest::readFile(files.first());
        return bytes.size() >= 24
               && qFromBigEndian<quint64>(bytes.constData() + bytes.size() - 24) == 0x3200000200000003ULL;
    }

private slots:
    void initTestCase() { acqtest::useTemporaryHome(); }

    void init()
    {
        nodraSimResetRegistry();
        nodraSimHoldClock(1000000000ULL);
        output = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->startSettleMs = 0;
        window->rawHeaderNoticeMs = 0;
        window->statusSettleMs = 0;
        urls.clear();
    }

    void cleanup()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        nodraSimReleaseClock();
        nodraSimResetRegistry();
        output.reset();
    }

    void everyEventIsInTheFilesOrCountedLost_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("boards");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("fullMatching");
        QTest::addColumn<int>("lostTriggers");  // lost by board 0 after its 100th event

        const int none = static_cast<int>(Output::None);
        const QStringList modes{"SW_ASYNC",
                                "SW_CHAIN_SYNC-CLKIN",
                                "SW_SYNC-CLKIN",
                                "SW_CHAIN_SIN-GPIO",
                                "SW_CHAIN_SIN-TRGOUT",
                                "SW_CHAIN_1ST_TRIGGER",
                                "SW_CHAIN_TRGIN-TRGOUT",
                                "HW_CHAIN_TRGIN-TRGOUT",
                                "SW_CHAIN_ONE2ALL_EXTOR",
                                "HW_CHAIN_ONE2ALL_EXTOR",
                                "HW_CHAIN_SYNC-CLKIN"};
        for (const QString& mode : modes)
            QTest::newRow(qPrintable(mode + ", four boards")) << mode << 4 << none << false << 0;
        QTest::newRow("one board") << "SW_ASYNC" << 1 << none << false << 0;
        QTest::newRow("lost triggers, async") << "SW_ASYNC" << 4 << none << false << 57;
        QTest::newRow("lost triggers, chained") << "SW_CHAIN_SYNC-CLKIN" << 4 << none << false << 57;
        QTest::newRow("full matching") << "SW_CHAIN_SYNC-CLKIN" << 2 << none << true << 0;
        QTest::newRow("decoded files, one board") << "SW_ASYNC" << 1 << static_cast<int>(Output::DecodedFiles)
                                                  << false << 0;
        QTest::newRow("decoded files, four boards, lost triggers")
            << "SW_ASYNC" << 4 << static_cast<int>(Output::DecodedFiles) << false << 31;
        QTest::newRow("merged files, four boards, lost triggers")
            << "SW_CHAIN_SYNC-CLKIN" << 4 << static_cast<int>(Output::MergedFiles) << false << 31;
        QTest::newRow("merged files, one board") << "HW_CHAIN_SYNC-CLKIN" << 1
                                                 << static_cast<int>(Output::MergedFiles) << false << 0;
        QTest::newRow("raw files, one board") << "SW_ASYNC" << 1 << static_cast<int>(Output::RawFiles) << false << 0;
        QTest::newRow("raw files, four boards, lost triggers")
            << "SW_CHAIN_SYNC-CLKIN" << 4 << static_cast<int>(Output::RawFiles) << false << 43;
    }

    void everyEventIsInTheFilesOrCountedLost()
    {
        QFETCH(QString, mode);
        QFETCH(int, boards);
        QFETCH(int, output);
        QFETCH(bool, fullMatching);
        QFETCH(int, lostTriggers);
        const Output kind = static_cast<Output>(output);
        for (int b = 0; b < boards; ++b)
            QVERIFY(connectBoard(b, mode != QLatin1String("SW_ASYNC")));
        window->globalStartMode = mode;
        window->fullMatchingOnly = fullMatching;
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        useOutput(kind);
        if (lostTriggers > 0)
            QCOMPARE(nodraSimLoseTriggersAfter(local(urls.first()).constData(), 100, static_cast<uint32_t>(lostTriggers)),
                     NODRA_OK);

        window->startAcquisition();
        QVERIFY(window->runInProgress());
        // The plot is not looked at here; its data would cross Qt's event queue, which the thread
        // sanitizer cannot follow. Nothing is acquired before the clock moves.
        if (window->buildThread)
            QObject::disconnect(window->buildThread, &eventBuildThread::plotData, nullptr, nullptr);
        // The hardware start modes leave the start to a signal from outside: here a command.
        if (mode == QLatin1String("HW_CHAIN_SYNC-CLKIN"))
            QCOMPARE(nodraSendCommand(window->devices.first()->handle, "/cmd/SwStartAcquisition"), NODRA_OK);
        // A few hundred events are read while the run goes on; thousands are still in the boards'
        // memories when Stop comes.
        nodraSimAdvanceClock(300 * kPulsePeriodNs);
        // The triggers lost after the 100th event are among those still to come.
        QTRY_VERIFY(window->runStatistics.readEvents(0) >= 150);
        nodraSimAdvanceClock(3000 * kPulsePeriodNs);
        window->stopAcquisition();
        QVERIFY(waitForRunEnd());

        const RunStatistics& counts = window->runStatistics;
        for (int b = 0; b < boards; ++b) {
            uint64_t produced = 0;
            uint64_t dropped = 0;
            QCOMPARE(nodraSimRunCounts(local(urls[b]).constData(), &produced, &dropped), NODRA_OK);
            QVERIFY2(produced > 2000, qPrintable(QString::number(produced)));
            QCOMPARE(dropped, uint64_t(b == 0 ? lostTriggers : 0));
            const QString board = QStringLiteral("board %1").arg(b);
            QVERIFY2(counts.readEvents(b) == qint64(produced),
                     qPrintable(board + QStringLiteral(" read %1 of %2").arg(counts.readEvents(b)).arg(produced)));
            QCOMPARE(counts.lostEvents(b), qint64(dropped));
            if (kind != Output::RawFiles)
                QCOMPARE(counts.processedEvents(b), qint64(produced));
            if (kind != Output::None)
                QCOMPARE(eventsInFiles(kind, b), qint64(produced));
            if (kind == Output::RawFiles)
                QVERIFY(endsWithEndOfRunRecord(this->output->path(), b));
        }
        for (const VEXADevice* board : qAsConst(window->devices))
            QCOMPARE(board->armed.load(), 0);
    }

    // Two boards whose names give the same raw file name ("A:1" and "A1" both make "A1") write a
    // file each: the later board's under its own board part "A1-2", and each file, read back by the
    // tests' own reader of raw streams, holds every event its board stored and nothing of the
    // other's.
    void boardsOfOneFileNameWriteARawFileEach()
    {
        const QStringList names{QStringLiteral("A:1"), QStringLiteral("A1")};
        for (int b = 0; b < names.size(); ++b)
            QVERIFY(connectBoard(b, false, QString(), names[b]));
        window->globalStartMode = QStringLiteral("SW_ASYNC");
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        useOutput(Output::RawFiles);

        window->startAcquisition();
        QVERIFY(window->runInProgress());
        nodraSimAdvanceClock(300 * kPulsePeriodNs);
        QTRY_VERIFY(window->runStatistics.readEvents(0) >= 150 && window->runStatistics.readEvents(1) >= 150);
        window->stopAcquisition();
        QVERIFY(waitForRunEnd());

        const QStringList files = acqtest::filesIn(output->path(), QStringLiteral("Run_A1*.obin"));
        QCOMPARE(files.size(), 2);
        QStringList serials;
        for (const QString& path : files) {
            const int expectedBoard = QFileInfo(path).fileName().startsWith(QLatin1String("Run_A1-2_")) ? 1 : 0;
            const QByteArray bytes = acqtest::readFile(path);
            constexpr int kHeaderBytes = 26 + 16 * 4;
            QVERIFY2(bytes.size() > kHeaderBytes, qPrintable(path));
            const QString serial = QString::number(qFromLittleEndian<quint32>(bytes.constData() + 4));
            const auto board = std::find_if(window->devices.cbegin(), window->devices.cend(),
                                            [&](const VEXADevice* d) { return d->serialNumber == serial; });
            QVERIFY2(board != window->devices.cend(), qPrintable(serial));
            const int b = int(board - window->devices.cbegin());
            QCOMPARE(b, expectedBoard);
            uint64_t stored = 0;
            QCOMPARE(nodraSimRunCounts(local(urls[b]).constData(), &stored, nullptr), NODRA_OK);
            const RawStream stream = decodeSecondGeneration(bytes.mid(kHeaderBytes), 4, kRecordSamples);
            QVERIFY2(stream.ok, qPrintable(path + QStringLiteral(": ") + stream.error));
            QVERIFY2(stream.endsWithEndRecord, qPrintable(path));
            QCOMPARE(uint64_t(stream.events.size()), stored);
            serials << serial;
        }
        serials.removeDuplicates();
        QCOMPARE(serials.size(), 2);
    }

    // Four chained boards triggered every 200 ns with room for 1000 events drop most triggers;
    // each board's dropped triggers are counted lost once, on that board alone: what the
    // boards were offered is what they stored plus what they dropped, and the run's lost count
    // of every board is what that board dropped.
    void droppedTriggersOfChainedBoardsAreCountedOnce()
    {
        constexpr quint64 kFastPulseNs = 200;
        constexpr quint64 kOfferedPerBoard = 5000;
        for (int b = 0; b < 4; ++b) {
            VEXADevice* board = connectBoard(b, true, QStringLiteral(";MemoryEvents=1000"));
            QVERIFY(board);
            nodraSetValue(board->handle, "/par/TestPulsePeriod", QByteArray::number(kFastPulseNs).constData());
        }
        window->globalStartMode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        window->startAcquisition();
        QVERIFY(window->runInProgress());
        if (window->buildThread)
            QObject::disconnect(window->buildThread, &eventBuildThread::plotData, nullptr, nullptr);
        nodraSimAdvanceClock((kOfferedPerBoard - 1) * kFastPulseNs);
        // Drops show as a jump of the trigger counter at the next stored event: once the full
        // memories are read, one more trigger makes each board store one.
        QTRY_VERIFY_WITH_TIMEOUT(window->runStatistics.readEvents(0) >= 1000 && window->runStatistics.readEvents(3) >= 1000,
                                 20000);
        nodraSimAdvanceClock(kFastPulseNs);
        QTRY_VERIFY_WITH_TIMEOUT(window->runStatistics.readEvents(0) > 1000 && window->runStatistics.readEvents(3) > 1000,
                                 20000);
        window->stopAcquisition();
        QVERIFY(waitForRunEnd());

        for (int b = 0; b < 4; ++b) {
            uint64_t produced = 0;
            uint64_t dropped = 0;
            QCOMPARE(nodraSimRunCounts(local(urls[b]).constData(), &produced, &dropped), NODRA_OK);
            QCOMPARE(produced + dropped, uint64_t(kOfferedPerBoard));
            QCOMPARE(window->runStatistics.readEvents(b), qint64(produced));
            QCOMPARE(window->runStatistics.lostEvents(b), qint64(dropped));
        }
    }

    // A fixed run (boards with fixed seeds, the clock moved by hand) always writes the same merged
    // file: the checksums were taken from the builder as it was before its hand-over was reworked,
    // so any change of what a merged event holds shows here.
    void mergedFileOfAFixedRunStaysTheSame_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("boards");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("sha256");

        QTest::newRow("one board, text") << "SW_CHAIN_SYNC-CLKIN" << 1 << "ASCII"
                                         << QByteArray("cf44e43f9617c2a86773d926f6665315ee63083bf9f031324c1fe32b29f8f3d2");
        QTest::newRow("four chained boards, binary")
            << "SW_CHAIN_SYNC-CLKIN" << 4 << "BINARY"
            << QByteArray("404c6c78fd4b71aeeeee9a10ab551d199cae30ff83d1f397833aa6511d8f141a");
        QTest::newRow("four chained boards, text")
            << "SW_CHAIN_SYNC-CLKIN" << 4 << "ASCII"
            << QByteArray("7d18538e8fd97b9404dd75122ac3b318a766a663c34b99e919cf018fb62f0162");
    }

    void mergedFileOfAFixedRunStaysTheSame()
    {
        QFETCH(QString, mode);
        QFETCH(int, boards);
        QFETCH(QString, format);
        QFETCH(QByteArray, sha256);
        for (int b = 0; b < boards; ++b)
            QVERIFY(connectBoard(b, true, QStringLiteral(";Seed=%1").arg(4100 + b)));
        window->globalStartMode = mode;
        window->controlPane->selectDevice(QStringLiteral("ALL"));
        useOutput(Output::MergedFiles, format);

        window->startAcquisition();
        QVERIFY(window->runInProgress());
        if (window->buildThread)
            QObject::disconnect(window->buildThread, &eventBuildThread::plotData, nullptr, nullptr);
        nodraSimAdvanceClock(500 * kPulsePeriodNs);
        window->stopAcquisition();
        QVERIFY(waitForRunEnd());

        const QStringList merged = acqtest::filesIn(output->path(), QStringLiteral("Run_*"));
        QVERIFY2(merged.size() == 1, qPrintable(merged.join(QLatin1Char(' '))));
        if (format == QLatin1String("ASCII"))
            QCOMPARE(eventsInFiles(Output::MergedFiles, 0), qint64(500));
        const QByteArray bytes = acqtest::readFile(merged.first());
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), sha256);
    }
};

OSTREL2_TEST_CLASS(RunCountsTest)
#include "RunCountsTest.moc"
