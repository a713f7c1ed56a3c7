// End to end with simulated boards: the file system judges a run's first files before the run
// starts. Through the window's start (and a replay's), in every kind of output, whatever the file
// system refuses at a first file's name (a character it does not allow, a path past its limit,
// something that is no regular file there, a folder without the right to write) refuses the start
// with one box and a log line naming the file after the system's reason; no board is touched and
// nothing is left in the output folder. A run whose opening fails after that check (the medium
// taken away) leaves no file of any board, nor its merged file; a raw continuation that cannot be
// made later stops the run, and the first file keeps what was written.
#include "../acquisition/ReplayFixture.h"
#include "OrdinaryFileAccess.h"
#include "RunFixture.h"
#include "SimCallRecord.h"
#include "StandInFileSystems.h"
#include "TestRunner.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/OutputSettings.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything below folder (files, folders, links, pipes), as paths relative to it.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// A folder below base whose path has about `bytes` bytes: with a file name of a hundred bytes the
// path passes the system's limit of 4096 bytes, while the folder itself is within it.
QString deepFolder(const QString& base, int bytes)
{
    QString folder = base;
    while (folder.size() < bytes - 200)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    folder += QLatin1Char('/') + QString(bytes - folder.size() - 1, QLatin1Char('e'));
    return QDir().mkpath(folder) ? folder : QString();
}

// Holds the simulated boards' shared clock for the life of the object.
struct HeldClock {
    HeldClock() { nodraSimHoldClock(1000000000ULL); }
    ~HeldClock() { nodraSimReleaseClock(); }
};

// What the test puts at a first file's name.
enum class Blocker { Folder, DanglingLink, NamedPipe };

bool putBlocker(const QString& path, Blocker blocker)
{
    const QByteArray name = QFile::encodeName(path);
    switch (blocker) {
    case Blocker::Folder:
        return QDir().mkdir(path);
    case Blocker::DanglingLink:
        return ::symlink("nothing-here", name.constData()) == 0;
    case Blocker::NamedPipe:
        return ::mkfifo(name.constData(), 0644) == 0;
    }
    return false;
}

} // namespace

class RunFirstFilesTest : public QObject, public runtest::RunWithOutputTests
{
    Q_OBJECT

private:
    // Second-generation boards of 4 channels, all started together.
    void connectBoards(const QStringList& names, const QString& settings = QString())
    {
        for (const QString& name : names)
            QVERIFY(fixture->connectBoard(name, false, settings));
        fixture->selectTarget(QStringLiteral("ALL"));
    }

    // The output settings of a kind of files: "raw", "board", "channel" (one file per channel),
    // "rotated" (channel files begun anew every 5 events, in channel folders) or "merged".
    void chooseOutput(const QString& folder, const QString& files, const QString& prefix)
    {
        Ostrel2& window = *fixture->window;
        const bool channels = files == QLatin1String("channel") || files == QLatin1String("rotated");
        window.setOutputSettings(folder, prefix, channels ? QStringLiteral("MULTIPLE") : QStringLiteral("SINGLE"),
                                 QStringLiteral("YES"), QStringLiteral("ASCII"),
                                 files == QLatin1String("merged") ? QStringLiteral("YES") : QStringLiteral("NO"),
                                 files == QLatin1String("rotated") ? 5 : 0, false);
        window.saveDataEnabled = 1;
        window.fastRawSave = files == QLatin1String("raw");
    }

    // The first file of the first board (or the merged file) for a run started at time.
    QString firstFilePath(const QString& files, const QString& board, const QDateTime& time) const
    {
        const OutputSettings settings = OutputSettings::fromMainWindow(*fixture->window);
        const QString timePart = OutputFileName::timePart(time);
        const int run = fixture->window->runNumber + 1;
        if (files == QLatin1String("merged"))
            return OutputFileName::mergedFilePath(settings, timePart, run);
        if (files == QLatin1String("channel") || files == QLatin1String("rotated"))
            return OutputFileName::channelFilePath(settings, board, 0, timePart, run);
        const QString ending = files == QLatin1String("raw") ? OutputFileName::rawEnding()
                                                             : OutputFileName::dataEnding(settings);
        return OutputFileName::boardFilePath(settings, board, timePart, run, ending);
    }

    // One box and one log line refuse the start, naming after the reason the file in folder whose
    // name begins with nameStart; the run took no run number and touched no board.
    void verifyRefusal(const apptest::ModalAnswer& answer, const QString& reason, const QString& folder,
                       const QString& nameStart, int runBefore)
    {
        Ostrel2& window = *fixture->window;
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Save Data")});
        const QString text = QStringLiteral("Unable to create file: ") + reason + QStringLiteral(": \"");
        QVERIFY2(answer.text.startsWith(text), qPrintable(answer.text));
        QVERIFY2(answer.text.endsWith(QStringLiteral("\". The run was not started.")), qPrintable(answer.text));
        const QRegularExpression line(QRegularExpression::escape(text + folder + QLatin1Char('/'))
                                      + QStringLiteral("(CH\\d+/)?")
                                      + QRegularExpression::escape(nameStart)
                                      + QStringLiteral("[^/]*\"\\. The run was not started\\.$"));
        const QStringList lines = fixture->logLines();
        QVERIFY2(lines.filter(line).size() == 1, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!window.runInProgress());
        QVERIFY(fixture->runControlsStopped());
        QCOMPARE(window.runNumber, runBefore);
        for (const VEXADevice* board : qAsConst(window.devices))
            QCOMPARE(fixture->callRecord(board->name), QStringList());
    }

private slots:
    void init() { openFixture(); }

    void cleanup() { closeFixture(); }

    // Names the file system of a USB drive refuses: characters in a board name or a prefix.
    void aNameTheFileSystemRefusesRefusesTheStart_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("refused");  // the start of the refused file's name

        QTest::newRow("raw, a board named A?") << "raw" << QStringList{"A", "A?"} << "Run" << "Run_A?_";
        QTest::newRow("board files, a board named B*") << "board" << QStringList{"B*"} << "Run" << "Run_B*_";
        QTest::newRow("channel files, a board named C<>") << "channel" << QStringList{"A", "C<>"} << "Run"
                                                          << "Run_C<>_CH0_";
        QTest::newRow("rotated channel files, a board named E|\"")
            << "rotated" << QStringList{"E|\""} << "Run" << "Run_E|\"_CH0_";
        QTest::newRow("board files, a prefix holding ?") << "board" << QStringList{"A"} << "Run?" << "Run?_A_";
        QTest::newRow("merged file, a prefix holding :") << "merged" << QStringList{"A", "B"} << "Run:1"
                                                         << "Run:1_SYNC_";
    }

    void aNameTheFileSystemRefusesRefusesTheStart()
    {
        QFETCH(QString, files);
        QFETCH(QStringList, boards);
        QFETCH(QString, prefix);
        QFETCH(QString, refused);
        connectBoards(boards);
        chooseOutput(output->path(), files, prefix);
        fixture->clearRecords();
        const int run = fixture->window->runNumber;

        const FatNames fat;
        apptest::ModalAnswer answer;
        fixture->window->startAcquisition();
        verifyRefusal(answer, QStringLiteral("Invalid argument"), output->path(), refused, run);
        QCOMPARE(entriesBelow(output->path()), QStringList());
    }

    // Real refusals of the file system: a path past its limit, something that is no regular file
    // at a first file's name (a raw file replaces a regular file only; a decoded or merged file
    // keeps one and takes the next index, and is refused by anything else), a channel folder that
    // is a file, a channel folder without the right to write.
    void aFirstFileTheFileSystemRefusesRefusesTheStart_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refused");

        for (const char* files : {"raw", "board", "channel", "merged"}) {
            const QString kind = QLatin1String(files);
            const QString name = kind == QLatin1String("merged")    ? QStringLiteral("Run_SYNC_")
                                 : kind == QLatin1String("channel") ? QStringLiteral("Run_A_CH0_")
                                                                    : QStringLiteral("Run_A_");
            QTest::newRow(qPrintable(kind + QStringLiteral(", a path past the limit")))
                << kind << "deep" << "File name too long" << QString(100, QLatin1Char('p')) + name.mid(3);
            QTest::newRow(qPrintable(kind + QStringLiteral(", a folder at the name")))
                << kind << "folder" << "Not a regular file but a folder" << name;
            QTest::newRow(qPrintable(kind + QStringLiteral(", a dangling link at the name")))
                << kind << "link" << "Not a regular file but a symbolic link" << name;
            QTest::newRow(qPrintable(kind + QStringLiteral(", a named pipe at the name")))
                << kind << "pipe" << "Not a regular file but a named pipe" << name;
        }
        QTest::newRow("rotated, a channel folder that is a file")
            << "rotated" << "channel folder file" << "Not a directory" << "Run_A_CH1_";
        QTest::newRow("rotated, a channel folder without the right to write")
            << "rotated" << "read-only channel folder" << "Permission denied" << "Run_A_CH1_";
    }

    void aFirstFileTheFileSystemRefusesRefusesTheStart()
    {
        QFETCH(QString, files);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QFETCH(QString, refused);
        connectBoards({QStringLiteral("A"), QStringLiteral("B")});
        const bool deep = what == QLatin1String("deep");
        const QString folder = deep ? deepFolder(output->path(), 4000) : output->path();
        QVERIFY(!folder.isEmpty());
        chooseOutput(folder, files, deep ? QString(100, QLatin1Char('p')) : QStringLiteral("Run"));

        std::unique_ptr<OrdinaryFileAccess> ordinary;
        if (what == QLatin1String("channel folder file")) {
            QFile blocker(folder + QStringLiteral("/CH1"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (what == QLatin1String("read-only channel folder")) {
            // The output folder is open to an ordinary account, its channel folder 1 to reading only.
            QVERIFY(QDir().mkdir(folder + QStringLiteral("/CH1")));
            QVERIFY(QFile::setPermissions(folder + QStringLiteral("/CH1"), UnwritableFolderMode));
            QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | OpenFolderMode));
        } else if (!deep) {
            // The run's first file takes the moment the run starts: the test's start comes within
            // seconds (the second before too: the program reads a coarser clock).
            const Blocker blocker = what == QLatin1String("folder") ? Blocker::Folder
                                    : what == QLatin1String("link") ? Blocker::DanglingLink
                                                                    : Blocker::NamedPipe;
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = -1; s <= 5; ++s)
                QVERIFY(putBlocker(firstFilePath(files, QStringLiteral("A"), now.addSecs(s)), blocker));
        }
        const QStringList before = entriesBelow(output->path());
        fixture->clearRecords();
        const int run = fixture->window->runNumber;

        apptest::ModalAnswer answer;
        if (what == QLatin1String("read-only channel folder"))
            ordinary = std::make_unique<OrdinaryFileAccess>();
        fixture->window->startAcquisition();
        ordinary.reset();
        verifyRefusal(answer, reason, folder, refused, run);
        QCOMPARE(entriesBelow(output->path()), before);
    }

    // A replay with Save Data on writes decoded files of its virtual boards: the file system judges
    // them as a run's.
    void aReplayWhoseFirstFileTheFileSystemRefusesMakesNoFile_data()
    {
        QTest::addColumn<bool>("eventByEvent");
        QTest::addColumn<bool>("deep");  // a path past the limit, else a prefix the file system refuses
        QTest::newRow("continuous, a prefix holding ?") << false << false;
        QTest::newRow("event by event, a prefix holding ?") << true << false;
        QTest::newRow("continuous, a path past the limit") << false << true;
    }

    void aReplayWhoseFirstFileTheFileSystemRefusesMakesNoFile()
    {
        QFETCH(bool, eventByEvent);
        QFETCH(bool, deep);
        using namespace replaytest;
        QTemporaryDir recordings;
        const QString path = recordings.filePath(QStringLiteral("run.obin"));
        QVERIFY(writeFile(path, firstGenerationFile(31)));
        Ostrel2& window = *fixture->window;
        window.loadRawFiles({path});
        QCOMPARE(window.devices.size(), 1);
        const QString folder = deep ? deepFolder(output->path(), 4000) : output->path();
        QVERIFY(!folder.isEmpty());
        const QString prefix = deep ? QString(100, QLatin1Char('p')) : QStringLiteral("Run?");
        chooseOutput(folder, QStringLiteral("board"), prefix);
        const QStringList before = entriesBelow(output->path());
        fixture->clearRecords();
        const int run = window.runNumber;

        std::unique_ptr<FatNames> fat = deep ? nullptr : std::make_unique<FatNames>();
        apptest::ModalAnswer answer;
        if (eventByEvent)
            window.startOfflineManualAcq();
        else
            window.startOfflineAcq();
        verifyRefusal(answer, deep ? QStringLiteral("File name too long") : QStringLiteral("Invalid argument"),
                      folder, prefix + QStringLiteral("_kel1.Virtual.31_"), run);
        QVERIFY(!window.buildThread);
        QVERIFY(!window.eventByEventReplay);
        QCOMPARE(entriesBelow(output->path()), before);
    }

    // S1 has 4 channels, S2 64. The check makes each first file once; the run's opening then finds
    // one of them refused: whatever the run had made by then is removed, the first board's files
    // and the merged file as well.
    void aRunFailingAtItsOpeningLeavesNoFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("refusedPart");

        QTest::newRow("channel files: the second board's channel 20") << "channel" << "_S2_CH20_";
        QTest::newRow("rotated channel files: the second board's channel 20") << "rotated" << "_S2_CH20_";
        QTest::newRow("board files: the second board's") << "board" << "_S2_";
        QTest::newRow("raw files: the second board's") << "raw" << "_S2_";
        QTest::newRow("merged file") << "merged" << "_SYNC_";
    }

    void aRunFailingAtItsOpeningLeavesNoFileOfItsOwn()
    {
        QFETCH(QString, files);
        QFETCH(QString, refusedPart);
        QVERIFY(fixture->connectBoard(QStringLiteral("S1"), false));
        QVERIFY(fixture->connectBoard(QStringLiteral("S2"), false, QStringLiteral("Family=G320")));
        QCOMPARE(fixture->window->devices.last()->channelCount, 64);
        fixture->selectTarget(QStringLiteral("ALL"));
        chooseOutput(output->path(), files, QStringLiteral("Run"));
        fixture->clearRecords();
        const int run = fixture->window->runNumber;

        const NamesTakenOnce takenAway(refusedPart.toStdString());
        apptest::ModalAnswer answer;
        fixture->window->startAcquisition();
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Save Data")});
        QVERIFY2(answer.text.startsWith(QStringLiteral("Unable to create file: Input/output error: \"")),
                 qPrintable(answer.text));
        QVERIFY2(answer.text.contains(refusedPart), qPrintable(answer.text));
        const QStringList lines = fixture->logLines().filter(QStringLiteral("Unable to create file"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("Input/output error: \"") + output->path() + QLatin1Char('/')),
                 qPrintable(lines.first()));
        QCOMPARE(entriesBelow(output->path()), QStringList());
        QVERIFY(!fixture->window->runInProgress());
        QVERIFY(fixture->runControlsStopped());
        QCOMPARE(fixture->window->runNumber, run);
        for (const QString& board : {QStringLiteral("S1"), QStringLiteral("S2")}) {
            QCOMPARE(fixture->boardCommands(board), QStringList());
            QCOMPARE(fixture->board(board)->armed.load(), 0);
        }
    }

    // A raw file split small, whose first continuation's name a folder holds: the run stops on the
    // failure, which names the file after the reason, and the first file keeps what was written.
    void aContinuationThatCannotBeMadeKeepsWhatWasWritten()
    {
        const HeldClock clock;
        VEXADevice* board = fixture->connectBoard(QStringLiteral("A"), false, QStringLiteral("MaxRawDataSize=4096"));
        QVERIFY(board);
        nodraSetValue(board->handle, "/par/TestPulsePeriod", "10000");
        board->SetAcqTriggerSource(QStringLiteral("TestPulse"));
        board->SetRecordLength(QString::number(32 * board->SamplePeriodNs()));
        Ostrel2& window = *fixture->window;
        chooseOutput(output->path(), QStringLiteral("raw"), QStringLiteral("Run"));
        window.rawSplitBytes = 12000;
        fixture->clearRecords();

        apptest::ModalAnswer answer;
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        const QStringList first = QDir(output->path()).entryList({QStringLiteral("*.obin")}, QDir::Files);
        QCOMPARE(first.size(), 1);
        const QString firstPath = output->filePath(first.first());
        const QString continuation = OutputFileName::withIndex(firstPath, 1);
        QVERIFY(QDir().mkdir(continuation));
        nodraSimAdvanceClock(2000 * 10000ULL);
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 15000);
        QVERIFY(fixture->waitForRunEnd());

        const QString text
            = QStringLiteral("Unable to create file: Not a regular file but a folder: \"") + continuation + '"';
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Readout error")});
        QCOMPARE(answer.text, text);
        QCOMPARE(fixture->logLines().filter(text).size(), 1);
        QVERIFY(QFileInfo(firstPath).size() > 12000);
        QVERIFY(QFileInfo(continuation).isDir());
    }

private:
    static constexpr QFileDevice::Permissions UnwritableFolderMode
        = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
          | QFileDevice::ReadOther | QFileDevice::ExeOther;
    static constexpr QFileDevice::Permissions OpenFolderMode = UnwritableFolderMode | QFileDevice::WriteOwner
                                                               | QFileDevice::WriteGroup | QFileDevice::WriteOther;
};

OSTREL2_TEST_CLASS(RunFirstFilesTest)
#include "RunFirstFilesTest.moc"
