// End to end with simulated boards: the file system judges a run's first files before the run
// starts. Through the window's start (and a replay's), in every kind of output, whatever the file
// system refuses at a first file's name (a character it does not allow, a path past its limit,
// something that is no regular file there, a folder without the right to write) refuses the start
// with one box and a log line naming the file after the system's reason; no board is touched and
// nothing is left in the output folder. A run whose paths would pass the system's limit with the
// index of a continuation or a rotated file is refused at its start too. A run whose opening fails
// after that check (the medium taken away) leaves no file of any board, nor its merged file, and
// an earlier raw file at a first file's name as it was; a raw run never writes an earlier file
// through a second name of it, nor the sync-test file; a raw continuation that cannot be made later
// stops the run, and the first file keeps what was written.
#include "../acquisition/ReplayFixture.h"
#include "FileIdentity.h"
#include "OrdinaryFileAccess.h"
#include "RunFixture.h"
#include "SecondName.h"
#include "SimCallRecord.h"
#include "StandInFileSystems.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "acquisition/MergedFileWriter.h"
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
    // "rotated" (channel files begun anew every 5 events, in channel folders), "rotated board"
    // (board files begun anew every 5 events) or "merged".
    void chooseOutput(const QString& folder, const QString& files, const QString& prefix)
    {
        Ostrel2& window = *fixture->window;
        const bool channels = files == QLatin1String("channel") || files == QLatin1String("rotated");
        const bool rotated = files.startsWith(QLatin1String("rotated"));
        window.setOutputSettings(folder, prefix, channels ? QStringLiteral("MULTIPLE") : QStringLiteral("SINGLE"),
                                 QStringLiteral("YES"), QStringLiteral("ASCII"),
                                 files == QLatin1String("merged") ? QStringLiteral("YES") : QStringLiteral("NO"),
                                 rotated ? 5 : 0, false);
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

    // A first file of pathBytes bytes of path (the system takes 4095): a raw run that splits (here
    // at 12000 bytes, so that the folder holds many continuations) or a run whose files are begun
    // anew every 5 events would pass the limit at its first continuation or rotated file. It is
    // refused at its start, with one box that says so, and nothing is made; without the index the
    // first file alone runs at the limit.
    void aRunAtThePathLimitThatSplitsOrRotatesIsRefusedAtItsStart_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<qint64>("splitBytes");
        QTest::addColumn<int>("pathBytes");
        QTest::addColumn<QString>("counted");  // what the refusal counts; empty: the run starts

        const QString continuation = QStringLiteral(" with the index of the last continuation file");
        const QString rotation = QStringLiteral(" with room for the file index");
        QTest::newRow("raw, split, 4094 bytes") << "raw" << qint64(12000) << 4094 << continuation;
        QTest::newRow("raw, split, 4095 bytes") << "raw" << qint64(12000) << 4095 << continuation;
        QTest::newRow("raw, never split, 4095 bytes") << "raw" << (qint64(1) << 60) << 4095 << "";
        QTest::newRow("rotated board files, 4094 bytes") << "rotated board" << qint64(0) << 4094 << rotation;
        QTest::newRow("rotated board files, 4095 bytes") << "rotated board" << qint64(0) << 4095 << rotation;
        QTest::newRow("rotated board files, 4088 bytes and the room") << "rotated board" << qint64(0) << 4088 << "";
    }

    void aRunAtThePathLimitThatSplitsOrRotatesIsRefusedAtItsStart()
    {
        QFETCH(QString, files);
        QFETCH(qint64, splitBytes);
        QFETCH(int, pathBytes);
        QFETCH(QString, counted);
        connectBoards({QStringLiteral("A")});
        Ostrel2& window = *fixture->window;
        const QString folder = deepFolder(output->path(), 3990);
        QVERIFY(!folder.isEmpty());
        chooseOutput(folder, files, QStringLiteral("p"));
        const int bytes = QFile::encodeName(firstFilePath(files, QStringLiteral("A"), QDateTime::currentDateTime())).size();
        chooseOutput(folder, files, QStringLiteral("p") + QString(pathBytes - bytes, QLatin1Char('p')));
        window.rawSplitBytes = splitBytes;
        const QStringList before = entriesBelow(output->path());
        fixture->clearRecords();
        const int run = window.runNumber;

        apptest::ModalAnswer answer;
        window.startAcquisition();
        if (counted.isEmpty()) {
            QVERIFY2(window.runInProgress(), qPrintable(answer.text));
            window.stopAcquisition();
            QVERIFY(fixture->waitForRunEnd());
            QVERIFY(!answer.seen);
            const QStringList made = entriesBelow(output->path());
            QCOMPARE(made.size(), before.size() + 1);
            QCOMPARE(QFile::encodeName(output->filePath(made.last())).size(), pathBytes);
            return;
        }
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Save Data")});
        QVERIFY2(answer.text.startsWith(QStringLiteral("The paths of the data files ")), qPrintable(answer.text));
        const QRegularExpression refusal(QStringLiteral("The paths of the data files would have up to \\d+ bytes")
                                         + QRegularExpression::escape(counted)
                                         + QStringLiteral(", more than the 4095 bytes a path can hold\\. A shorter "
                                                          "output folder, file prefix or board name makes them "
                                                          "fit\\. The run was not started\\.$"));
        QVERIFY2(refusal.match(answer.text).hasMatch(), qPrintable(answer.text));
        QCOMPARE(fixture->logLines().filter(refusal).size(), 1);
        QVERIFY(!window.runInProgress());
        QVERIFY(fixture->runControlsStopped());
        QCOMPARE(window.runNumber, run);
        QCOMPARE(fixture->callRecord(QStringLiteral("A")), QStringList());
        QCOMPARE(entriesBelow(output->path()), before);
    }

    // A regular file of an earlier run with a second name (a hard link) at the first raw board's
    // first name: a run that starts puts a file of its own at that name and leaves the earlier file
    // as it was under its other names; a run whose later board cannot make its first file leaves
    // the earlier file at its name, the same file with the same content and names.
    void anEarlierRawFileIsNeitherWrittenNorLost_data()
    {
        QTest::addColumn<bool>("laterBoardFails");
        QTest::newRow("the run starts") << false;
        QTest::newRow("the later board's first file cannot be made") << true;
    }

    void anEarlierRawFileIsNeitherWrittenNorLost()
    {
        QFETCH(bool, laterBoardFails);
        connectBoards({QStringLiteral("S1"), QStringLiteral("S2")});
        Ostrel2& window = *fixture->window;
        chooseOutput(output->path(), QStringLiteral("raw"), QStringLiteral("Run"));
        const QString earlier = output->filePath(QStringLiteral("earlier.obin"));
        const QByteArray content("an earlier run's file");
        {
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        // The run's first file takes the moment the run starts: the test's start comes within
        // seconds (the second before too: the program reads a coarser clock).
        QStringList firstNames;
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = -1; s <= 5; ++s) {
            firstNames << firstFilePath(QStringLiteral("raw"), QStringLiteral("S1"), now.addSecs(s));
            QVERIFY(FileIdentity::link(earlier, firstNames.last()));
        }
        const FileIdentity identity = FileIdentity::of(earlier);
        QCOMPARE(identity.names, nlink_t(firstNames.size() + 1));
        const QStringList before = entriesBelow(output->path());
        fixture->clearRecords();

        apptest::ModalAnswer answer;
        std::unique_ptr<NamesTakenOnce> takenAway
            = laterBoardFails ? std::make_unique<NamesTakenOnce>("_S2_") : nullptr;
        window.startAcquisition();
        if (laterBoardFails) {
            QCOMPARE(answer.titles, QStringList{QStringLiteral("Save Data")});
            QVERIFY2(answer.text.startsWith(QStringLiteral("Unable to create file: Input/output error: \"")),
                     qPrintable(answer.text));
            QVERIFY(!window.runInProgress());
        } else {
            QVERIFY2(window.runInProgress(), qPrintable(answer.text));
            window.stopAcquisition();
            QVERIFY(fixture->waitForRunEnd());
        }
        takenAway.reset();

        QCOMPARE(apptest::readFile(earlier), content);
        QStringList replaced;
        for (const QString& name : qAsConst(firstNames)) {
            if (FileIdentity::of(name).inode == identity.inode)
                QCOMPARE(apptest::readFile(name), content);
            else
                replaced << name;
        }
        if (laterBoardFails) {
            QCOMPARE(replaced, QStringList());
            QCOMPARE(FileIdentity::of(earlier).names, identity.names);
            QCOMPARE(entriesBelow(output->path()), before);
            return;
        }
        // One of the names is the run's first file, a file of its own; the earlier file keeps the
        // others.
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(FileIdentity::of(replaced.first()).names, nlink_t(1));
        QVERIFY(apptest::readFile(replaced.first()).size() > content.size());
        QCOMPARE(FileIdentity::of(earlier).names, nlink_t(firstNames.size()));
        QCOMPARE(entriesBelow(output->path()).filter(QStringLiteral("earlier")), QStringList{"earlier.obin"});
    }

    // The sync-test file kept under another name as well, where no new file can be made in its
    // place (the program's folder is read-only to an ordinary account, who can write the file): the
    // run starts, leaves the file as it is and says why, once, in the log, without a box. The other
    // name keeps its file and what it holds.
    void aSyncTestFileThatCannotBeReplacedIsLeftAsItIsWithAWarning()
    {
        connectBoards({QStringLiteral("A"), QStringLiteral("B")});
        Ostrel2& window = *fixture->window;
        chooseOutput(output->path(), QStringLiteral("merged"), QStringLiteral("Run"));
        QVERIFY(QFile::setPermissions(output->path(), OpenFolderMode));
        const QString place = MergedFileWriter::syncTestFilePath();
        const SecondName secondName(place, QStringLiteral("kept time stamps.txt"),
                                    "ID\tBoard 0 Timestamp\t\n1\t250\t\t\t\t\t\r\n");
        QVERIFY(secondName.isMade());
        fixture->clearRecords();

        apptest::ModalAnswer answer;
        {
            const UnwritableFolder readOnly(QFileInfo(place).path(), QStringLiteral("read-only"));
            QVERIFY(readOnly.isMade());
            const OrdinaryFileAccess ordinary;
            window.startAcquisition();
        }
        QVERIFY2(window.runInProgress(), qPrintable(answer.text));
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY2(!answer.seen, qPrintable(answer.text));
        const QString warning = QStringLiteral("The sync-test file ") + place
                                + QStringLiteral(" has 2 names (hard links), and what is written to it would change "
                                                 "the file under its other names; no new file can be made in its "
                                                 "place: Permission denied. It is left as it is, and its lines are "
                                                 "lost.");
        QCOMPARE(fixture->logLines().filter(warning).size(), 1);
        secondName.verifyLeftAsItIs();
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
