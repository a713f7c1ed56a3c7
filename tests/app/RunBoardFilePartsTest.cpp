// End to end with simulated boards: two boards whose names give one file name ("A:1" and "A1") or
// the same but for letter case ("a" and "A", one file on exFAT or FAT) run through the window's
// Start and Stop, twice, writing raw files (split small), decoded files (begun anew every few
// events) or the merged file. The later board writes under a board part of its own, the same in
// both runs and named in the log; no two files share a name, letter case aside; a board's raw
// continuations run 1, 2, 3 ... after its own first file; and every file, read back, holds its own
// board's events and together they hold every event the board stored.
#include "../nodra/DataRawDecoder.h"
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/BoardFileParts.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RawFileHeader.h"
#include "acquisition/ReplayFileInfo.h"
#include "acquisition/StartOfRunRecord.h"
#include "acquisition/eventBuildThread.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

constexpr quint64 kPulsePeriodNs = 10000;
constexpr int kRecordSamples = 32;
constexpr int kPulses = 200;
constexpr int kWaitMs = 20000;
// Small raw files: a board's run takes several continuations.
constexpr qint64 kRawSplitBytes = 12000;
constexpr int kDecodedEventsPerFile = 60;

enum class Output { Raw, Decoded, Merged };

// Holds the simulated boards' shared clock for the life of the object.
struct HeldClock {
    HeldClock() { nodraSimHoldClock(1000000000ULL); }
    ~HeldClock() { nodraSimReleaseClock(); }
};

QStringList fileNamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A board's files of one run: "<prefix>_<part>_<time>-<run>" with "_<n>" or nothing, and ending.
QStringList boardFiles(const QStringList& names, const QString& part, int run, const QString& ending)
{
    const QString tail = QStringLiteral("_\\d{14}-%1(_\\d+)?").arg(run, 2, 10, QLatin1Char('0'));
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("Run_") + QRegularExpression::escape(part) + tail + QRegularExpression::escape(ending)));
    return names.filter(pattern);
}

} // namespace

class RunBoardFilePartsTest : public QObject, public runtest::RunWithOutputTests
{
    Q_OBJECT

private:
    // A chain of second-generation boards of 4 channels on their test pulse: board 0 the master,
    // whose run level starts and ends the other's run.
    VEXADevice* connectChained(const QString& name, int index)
    {
        // Raw blocks of a few events, so that a run's raw file is split several times.
        VEXADevice* board = fixture->connectBoard(name, false, QStringLiteral("MaxRawDataSize=4096"));
        if (!board)
            return nullptr;
        board->chainIndex = index;
        nodraSetValue(board->handle, "/par/TestPulsePeriod", QByteArray::number(kPulsePeriodNs).constData());
        if (index == 0) {
            nodraSetValue(board->handle, "/par/TRGOUTMode", "Run");
            nodraSetValue(board->handle, "/par/StartSource", "SWcmd|FirstTrigger");
        } else {
            nodraSetValue(board->handle, "/par/StartSource", "SINLevel");
        }
        board->SetAcqTriggerSource(QStringLiteral("TestPulse"));
        board->SetRecordLength(QString::number(kRecordSamples * board->SamplePeriodNs()));
        return board;
    }

    uint64_t storedEvents(const QString& name) const
    {
        uint64_t stored = 0;
        nodraSimRunCounts(fixture->url(name).toLocal8Bit().constData(), &stored, nullptr);
        return stored;
    }

    bool runOnce()
    {
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        if (!window.runInProgress())
            return false;
        if (window.buildThread)
            QObject::disconnect(window.buildThread, &eventBuildThread::plotData, nullptr, nullptr);
        nodraSimAdvanceClock(kPulses * kPulsePeriodNs);
        const bool read = QTest::qWaitFor(
            [&] {
                return window.runStatistics.readEvents(0) >= kPulses / 2
                       && window.runStatistics.readEvents(1) >= kPulses / 2;
            },
            kWaitMs);
        window.stopAcquisition();
        return fixture->waitForRunEnd(kWaitMs) && read;
    }

    // The raw files of a board in one run: the first, then continuations 1, 2, 3 ... with no gap,
    // each a sound raw file of the board (the replay's own reading of it); their block streams
    // joined hold every event the board stored.
    void checkRawFiles(const QStringList& names, const QString& part, int run, const QString& board)
    {
        const QStringList files = boardFiles(names, part, run, QStringLiteral(".obin"));
        QVERIFY2(files.size() >= 3, qPrintable(files.join(QLatin1Char(' '))));
        const QString first = files.filter(QRegularExpression(QStringLiteral("-\\d\\d\\.obin$"))).value(0);
        QVERIFY2(!first.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
        const QString base = first.left(first.size() - 5);
        const VEXADevice* device = fixture->board(board);
        QByteArray stream;
        for (int k = 0; k < files.size(); ++k) {
            const QString name = k == 0 ? first : base + QStringLiteral("_%1.obin").arg(k);
            QVERIFY2(files.contains(name),
                     qPrintable(name + QStringLiteral(" missing in ") + files.join(QLatin1Char(' '))));
            const QString path = output->filePath(name);
            const QByteArray bytes = apptest::readFile(path);
            const int headerBytes = RawFileHeader::byteSize(4);
            const int repeated = k == 0 ? 0 : StartOfRunRecord::kSize;
            if (bytes.size() > headerBytes + repeated) {
                ReplayFileInfo info;
                QString reason;
                QVERIFY2(ReplayFileInfo::inspect(path, info, reason), qPrintable(name + QStringLiteral(": ") + reason));
                QCOMPARE(QString::number(info.header.serialNumber), device->serialNumber);
            }
            stream += bytes.mid(headerBytes + repeated);
        }
        const RawStream events = decodeSecondGeneration(stream, 4, kRecordSamples);
        QVERIFY2(events.ok, qPrintable(part + QStringLiteral(": ") + events.error));
        QVERIFY(events.endsWithEndRecord);
        QCOMPARE(uint64_t(events.events.size()), storedEvents(board));
    }

    // The decoded files of a board in one run: within each second "_1", "_2" ... follow without a
    // gap, and together they hold every event the board stored.
    void checkDecodedFiles(const QStringList& names, const QString& part, int run, const QString& board)
    {
        const QStringList files = boardFiles(names, part, run, QStringLiteral(".txt"));
        QVERIFY2(files.size() >= 2, qPrintable(files.join(QLatin1Char(' '))));
        QHash<QString, QList<int>> indexesOfSecond;
        const QRegularExpression indexed(QStringLiteral("_(\\d{14})-\\d\\d(?:_(\\d+))?\\.txt$"));
        qint64 events = 0;
        for (const QString& name : files) {
            const QRegularExpressionMatch match = indexed.match(name);
            indexesOfSecond[match.captured(1)] << match.captured(2).toInt();
            events += apptest::readFile(output->filePath(name)).count("Event n. ");
        }
        for (QList<int>& indexes : indexesOfSecond) {
            std::sort(indexes.begin(), indexes.end());
            for (int k = 0; k < indexes.size(); ++k)
                QCOMPARE(indexes[k], k);
        }
        QCOMPARE(uint64_t(events), storedEvents(board));
    }

private slots:
    void init() { openFixture(); }

    void cleanup() { closeFixture(); }

    void theLaterBoardWritesUnderAPartOfItsOwn_data()
    {
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<QString>("laterPart");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("output");

        const QString alikeLine = QStringLiteral("The files of board \"A1\" are named with \"A1-2\": board \"A:1\" "
                                                 "gives the same name.");
        const QString casedLine = QStringLiteral("The files of board \"A\" are named with \"A-2\": board \"a\" gives "
                                                 "the same name but for letter case, which some file systems do not "
                                                 "tell apart.");
        const QStringList alike{"A:1", "A1"};
        const QStringList cased{"a", "A"};
        for (const auto& output : {std::make_pair(Output::Raw, "raw"), std::make_pair(Output::Decoded, "decoded"),
                                   std::make_pair(Output::Merged, "merged")}) {
            const int kind = static_cast<int>(output.first);
            QTest::newRow(qPrintable(QStringLiteral("A:1 and A1, %1").arg(QLatin1String(output.second))))
                << alike << "A1-2" << alikeLine << kind;
            QTest::newRow(qPrintable(QStringLiteral("a and A, %1").arg(QLatin1String(output.second))))
                << cased << "A-2" << casedLine << kind;
        }
    }

    void theLaterBoardWritesUnderAPartOfItsOwn()
    {
        QFETCH(QStringList, boards);
        QFETCH(QString, laterPart);
        QFETCH(QString, logged);
        QFETCH(int, output);
        const Output kind = static_cast<Output>(output);
        const HeldClock clock;
        Ostrel2& window = *fixture->window;
        for (int i = 0; i < boards.size(); ++i)
            QVERIFY(connectChained(boards[i], i));
        window.globalStartMode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        fixture->selectTarget(QStringLiteral("ALL"));
        window.setOutputSettings(this->output->path(), QStringLiteral("Run"), QStringLiteral("SINGLE"),
                                 QStringLiteral("YES"), QStringLiteral("ASCII"),
                                 kind == Output::Merged ? QStringLiteral("YES") : QStringLiteral("NO"),
                                 kind == Output::Decoded ? kDecodedEventsPerFile : 0, false);
        window.saveDataEnabled = 1;
        window.fastRawSave = kind == Output::Raw;
        window.rawSplitBytes = kRawSplitBytes;
        const QStringList parts{OutputFileName::cleanBoardName(boards[0]), laterPart};

        for (int run = 1; run <= 2; ++run) {
            fixture->clearRecords();
            QVERIFY(runOnce());
            const QStringList lines = fixture->logLines();
            // Merged output names no file after a board: there is nothing to tell.
            const int expectedLines = kind == Output::Merged ? 0 : 1;
            QCOMPARE(lines.filter(QStringLiteral("The files of board")).size(), expectedLines);
            if (expectedLines > 0)
                QVERIFY2(lines.filter(logged).size() == 1, qPrintable(lines.join(QLatin1Char('\n'))));

            const QStringList names = fileNamesIn(this->output->path());
            QSet<QString> distinct;
            for (const QString& name : names)
                distinct.insert(BoardFileParts::comparable(name));
            QCOMPARE(distinct.size(), names.size());
            const QString runPart = QStringLiteral("-%1").arg(run, 2, 10, QLatin1Char('0'));
            const QStringList ofRun = names.filter(runPart);
            switch (kind) {
            case Output::Raw:
                QCOMPARE(ofRun.size(), boardFiles(names, parts[0], run, QStringLiteral(".obin")).size()
                                           + boardFiles(names, parts[1], run, QStringLiteral(".obin")).size());
                for (int b = 0; b < 2; ++b)
                    checkRawFiles(names, parts[b], run, boards[b]);
                break;
            case Output::Decoded:
                QCOMPARE(ofRun.size(), boardFiles(names, parts[0], run, QStringLiteral(".txt")).size()
                                           + boardFiles(names, parts[1], run, QStringLiteral(".txt")).size());
                for (int b = 0; b < 2; ++b)
                    checkDecodedFiles(names, parts[b], run, boards[b]);
                break;
            case Output::Merged: {
                QCOMPARE(ofRun.size(), 1);
                const QByteArray text = apptest::readFile(this->output->filePath(ofRun.first()));
                for (int b = 0; b < 2; ++b)
                    QCOMPARE(uint64_t(text.count(QStringLiteral("Dev %1 Samples:").arg(b).toLatin1())),
                             storedEvents(boards[b]));
                break;
            }
            }
            if (QTest::currentTestFailed())
                return;
        }
    }
};

OSTREL2_TEST_CLASS(RunBoardFilePartsTest)
#include "RunBoardFilePartsTest.moc"
