// The check of a run's file names before it starts, where the index a name can get decides: a raw
// file counts the index of the last continuation the run can reach (a board's own, however many
// boards share its cleaned name, and without overflow however much room the folder reports), a
// decoded file the index its name takes when a file of that name exists now, files begun anew
// after a number of events the room for the index of a later file of the same second, and a board
// whose cleaned name an earlier board has (letter case aside) the ending of its board part. Names
// that fit at 255 bytes run; the index counts in the path's 4095 bytes as in the name's. The names the check reserves are those the writers make, in whatever
// order the boards' threads open their files: a run the check lets start makes every file. The
// file system then judges each first file, and the writers judge it alike: what it refuses (a
// character it does not allow, a path past its limit, something that is no regular file at the
// name, no right to write) the check refuses naming the file, the writer fails on it with the same
// words, and the check leaves nothing behind.
#include "OrdinaryFileAccess.h"
#include "ReaderFixture.h"
#include "StandInFileSystems.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "acquisition/DecodedOutputFile.h"
#include "acquisition/MergedFileWriter.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RawFileWriter.h"
#include "acquisition/RunFileNameCheck.h"
#include "acquisition/RunFileNames.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The check of a run of boards with `channels` channels each, started now, in a record of its own.
QString checkRun(const OutputSettings& settings, bool raw, const QStringList& boardNames, int channels,
                 int continuations)
{
    QList<RunFileNameCheck::Board> boards;
    for (const QString& name : boardNames)
        boards << RunFileNameCheck::Board{name, channels};
    RunFileNames names(boardNames, OutputFileName::currentTimePart());
    return RunFileNameCheck::problem(settings, raw, boards, 1, continuations, names);
}

// Every file below folder, its subfolders included.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

DecodedOutputFile::Board outputBoard(const QString& boardPart, int channels)
{
    DecodedOutputFile::Board board;
    board.name = boardPart;
    board.enabledChannels = channels >= 64 ? ~quint64(0) : (quint64(1) << channels) - 1;
    board.conversion.channelCount = channels;
    board.conversion.baselineCounts = QVector<qint32>(channels, 0);
    board.conversion.voltsPerCount = QVector<double>(channels, 0.001);
    board.conversion.samplePeriodNs = 2.0;
    return board;
}

// Everything below folder (files, folders, links, pipes), as paths relative to it, with the size
// of each regular file.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries << QDir(folder).relativeFilePath(path)
                       + (info.isFile() && !info.isSymLink() ? QStringLiteral(" %1").arg(info.size()) : QString());
    }
    entries.sort();
    return entries;
}

constexpr char kStart[] = "20261213201500";
constexpr int kRun = 7;

// The first file of board "A" (or the merged file) of a run of kind `files`: "raw", "board",
// "channel" (the channel's file), "rotated" (the channel's file in its channel folder) or "merged".
QString firstFile(const OutputSettings& settings, const QString& files, int channel)
{
    const QString start = QLatin1String(kStart);
    if (files == QLatin1String("merged"))
        return OutputFileName::mergedFilePath(settings, start, kRun);
    if (files == QLatin1String("channel") || files == QLatin1String("rotated"))
        return OutputFileName::channelFilePath(settings, QStringLiteral("A"), channel, start, kRun);
    const QString ending = files == QLatin1String("raw") ? OutputFileName::rawEnding()
                                                         : OutputFileName::dataEnding(settings);
    return OutputFileName::boardFilePath(settings, QStringLiteral("A"), start, kRun, ending);
}

// Puts at path what a row names ("channel folder file": a file in the place of its folder);
// false when it cannot be made.
bool putAt(const QString& path, const QString& what, const QString& linkTarget)
{
    const QByteArray name = QFile::encodeName(path);
    if (what == QLatin1String("folder"))
        return QDir().mkpath(path);
    QDir().mkpath(QFileInfo(path).path());
    if (what == QLatin1String("dangling link"))
        return ::symlink("nothing-here", name.constData()) == 0;
    if (what == QLatin1String("link to a file"))
        return ::symlink(QFile::encodeName(linkTarget).constData(), name.constData()) == 0;
    if (what == QLatin1String("named pipe"))
        return ::mkfifo(name.constData(), 0644) == 0;
    if (what == QLatin1String("regular file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("an earlier run's file") > 0;
    }
    if (what == QLatin1String("channel folder file")) {
        const QString folder = QFileInfo(path).path();
        QFile file(folder);
        return QDir().rmdir(folder) && file.open(QIODevice::WriteOnly);
    }
    return true;
}

// The writer of board "A" (4 channels) or of the merged file opens its first files in the run's
// record, as the run does; its failure, or an empty text.
QString openWriter(const QString& files, const OutputSettings& settings, const std::shared_ptr<RunFileNames>& names)
{
    const QString start = QLatin1String(kStart);
    if (files == QLatin1String("raw")) {
        RawFileWriter writer(OutputFileFactory(), names);
        return writer.open(firstFile(settings, files, 0), QByteArray("HEAD")) ? QString() : writer.errorText();
    }
    if (files == QLatin1String("merged")) {
        MergedFileWriter writer({}, kRun, OutputFileFactory(), names);
        return writer.open(settings, false, start) ? QString() : writer.errorText();
    }
    DecodedOutputFile writer(outputBoard(names->boardParts().part(0), 4), kRun, OutputFileFactory(), names);
    return writer.open(settings, 1, start) ? QString() : writer.errorText();
}

} // namespace

class RunFileNameCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { acqtest::useTemporaryHome(); }

    // Board "A" of 4 channels, run 7. A row's `what` is put at the first file's name (of channel 1
    // when each channel has a file: channel 0's is made first); "fat": a prefix holding "?" on a
    // file system that refuses it; "deep": a folder of 4000 bytes and a prefix of 100;
    // "read-only folder": an output folder an ordinary account cannot write.
    void theFileSystemJudgesTheFirstFiles_data()
    {
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");  // the system's; empty: the file can be made

        for (const char* kind : {"raw", "board", "channel", "rotated", "merged"}) {
            const QString files = QLatin1String(kind);
            const auto row = [&files](const char* what, const char* reason) {
                QTest::newRow(qPrintable(files + QStringLiteral(", ") + QLatin1String(what)))
                    << files << QString::fromLatin1(what) << QString::fromLatin1(reason);
            };
            row("nothing at the name", "");
            row("folder", "Not a regular file but a folder");
            row("dangling link", "Not a regular file but a symbolic link");
            row("link to a file", "Not a regular file but a symbolic link");
            row("named pipe", "Not a regular file but a named pipe");
            row("fat", "Invalid argument");
            row("deep", "File name too long");
            row("read-only folder", "Permission denied");
        }
        // A raw file replaces a regular file of an earlier run; a decoded or merged file keeps it
        // and takes the next index.
        QTest::newRow("raw, a regular file") << "raw" << "regular file" << "";
        QTest::newRow("board, a regular file") << "board" << "regular file" << "";
        QTest::newRow("merged, a regular file") << "merged" << "regular file" << "";
        QTest::newRow("rotated, a channel folder that is a file") << "rotated" << "channel folder file"
                                                                  << "Not a directory";
    }

    void theFileSystemJudgesTheFirstFiles()
    {
        QFETCH(QString, files);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QTemporaryDir base;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target"));
        QVERIFY(putAt(target, QStringLiteral("regular file"), QString()));
        OutputSettings settings;
        settings.folder = base.filePath(QStringLiteral("out"));
        if (what == QLatin1String("deep")) {
            // Within the system's limit of 4096 bytes, but not with a file name of 100 bytes.
            while (settings.folder.size() < 3800)
                settings.folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
            settings.folder += QLatin1Char('/') + QString(4000 - settings.folder.size() - 1, QLatin1Char('e'));
            settings.prefix = QString(100, QLatin1Char('p'));
        }
        if (what == QLatin1String("fat"))
            settings.prefix = QStringLiteral("Acq?");
        QVERIFY(QDir().mkpath(settings.folder));
        settings.fileType = files == QLatin1String("channel") || files == QLatin1String("rotated")
                                ? QStringLiteral("MULTIPLE")
                                : QStringLiteral("SINGLE");
        settings.eventsPerFile = files == QLatin1String("rotated") ? 5 : 0;
        settings.sync = files == QLatin1String("merged") ? QStringLiteral("YES") : QStringLiteral("NO");
        const bool raw = files == QLatin1String("raw");
        const bool atName = !QStringList{"fat", "deep", "read-only folder"}.contains(what);
        const QString refused = firstFile(settings, files, atName ? 1 : 0);
        if (atName)
            QVERIFY(putAt(refused, what, target));
        const QStringList before = entriesBelow(base.path());

        const std::unique_ptr<FatNames> fat = what == QLatin1String("fat") ? std::make_unique<FatNames>() : nullptr;
        std::unique_ptr<UnwritableFolder> unwritable;
        std::unique_ptr<OrdinaryFileAccess> ordinary;
        if (what == QLatin1String("read-only folder")) {
            unwritable = std::make_unique<UnwritableFolder>(settings.folder, QStringLiteral("read-only"));
            QVERIFY(unwritable->isMade());
            ordinary = std::make_unique<OrdinaryFileAccess>();
        }
        const QList<RunFileNameCheck::Board> boards{{QStringLiteral("A"), 4}};
        RunFileNames checked({QStringLiteral("A")}, QLatin1String(kStart));
        const QString problem = RunFileNameCheck::problem(settings, raw, boards, kRun, 0, checked);
        // Nothing is left behind: what the check made is removed again.
        QCOMPARE(entriesBelow(base.path()), before);
        // The writer, in a record of the same run, judges the file as the check did.
        const auto opened = std::make_shared<RunFileNames>(QStringList{"A"}, QLatin1String(kStart));
        RunFileNameCheck::problem(settings, raw, boards, kRun, 0, *opened);
        const QString failure = openWriter(files, settings, opened);
        ordinary.reset();

        const QString expected = reason.isEmpty() ? QString() : OutputFile::creationFailure(refused, reason);
        QCOMPARE(problem, expected);
        QCOMPARE(failure, expected);
        // A link is never followed: what it names is left as it is.
        QCOMPARE(acqtest::readFile(target), QByteArray("an earlier run's file"));
    }

    // Run 1. A raw first file is prefix + part + 24 bytes ("_", "_", 14 of time, "-01", ".obin");
    // a decoded text file prefix + part + 23.
    void theIndexANameCanGetIsCounted_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<int>("prefixBytes");
        QTest::addColumn<int>("continuations");  // the most continuation files the folder holds
        QTest::addColumn<bool>("existing");      // a decoded file of the first board's name exists
        QTest::addColumn<QString>("named");      // the boards the refusal names; empty: every name fits

        const QStringList one{QStringLiteral("B")};
        const QStringList alike{QStringLiteral("A:1"), QStringLiteral("A1")};
        const QStringList cased{QStringLiteral("a"), QStringLiteral("A")};
        const int most = std::numeric_limits<int>::max();
        QTest::newRow("raw, no continuation: 255 bytes") << true << one << 230 << 0 << false << "";
        QTest::newRow("raw, no continuation: 256 bytes") << true << one << 231 << 0 << false << "board \"B\"";
        QTest::newRow("raw, 9 continuations: 253 bytes and _9") << true << one << 228 << 9 << false << "";
        QTest::newRow("raw, 9 continuations: 254 bytes and _9") << true << one << 229 << 9 << false << "board \"B\"";
        QTest::newRow("raw, 10 continuations: 253 bytes and _10") << true << one << 228 << 10 << false << "board \"B\"";
        // The later board's part is "A1-2"; each board's continuations are its own, up to _9.
        QTest::newRow("raw, two boards of one name: the later's part, 255 bytes")
            << true << alike << 227 << 0 << false << "";
        QTest::newRow("raw, two boards of one name: the later's part, 256 bytes")
            << true << alike << 228 << 0 << false << "board \"A1\"";
        QTest::newRow("raw, two boards of one name, 9 continuations each: 255 bytes")
            << true << alike << 225 << 9 << false << "";
        QTest::newRow("raw, two boards of one name, 9 continuations each: 256 bytes")
            << true << alike << 226 << 9 << false << "board \"A1\"";
        // A folder that reports 8 EiB free holds more continuations than an int counts.
        QTest::newRow("raw, INT_MAX continuations: 255 bytes") << true << one << 219 << most << false << "";
        QTest::newRow("raw, INT_MAX continuations: 256 bytes") << true << one << 220 << most << false << "board \"B\"";
        QTest::newRow("raw, two boards of one name, INT_MAX continuations: 255 bytes")
            << true << alike << 216 << most << false << "";
        QTest::newRow("raw, two boards of one name, INT_MAX continuations: 256 bytes")
            << true << alike << 217 << most << false << "board \"A1\"";
        QTest::newRow("decoded, 255 bytes") << false << one << 231 << 0 << false << "";
        QTest::newRow("decoded, 255 bytes and a file of the name") << false << one << 231 << 0 << true << "board \"B\"";
        QTest::newRow("decoded, 253 bytes and a file of the name") << false << one << 229 << 0 << true << "";
        QTest::newRow("decoded, two boards of one name: the later's part, 255 bytes")
            << false << alike << 228 << 0 << false << "";
        QTest::newRow("decoded, two boards of one name: the later's part, 256 bytes")
            << false << alike << 229 << 0 << false << "board \"A1\"";
        // "A" becomes "A-2": "a" has its name on a file system that does not tell case apart.
        QTest::newRow("decoded, two names alike but for case: 255 bytes") << false << cased << 229 << 0 << false << "";
        QTest::newRow("decoded, two names alike but for case: 256 bytes")
            << false << cased << 230 << 0 << false << "board \"A\"";
        QTest::newRow("raw, two names alike but for case: 256 bytes") << true << cased << 229 << 0 << false
                                                                       << "board \"A\"";
    }

    void theIndexANameCanGetIsCounted()
    {
        QFETCH(bool, raw);
        QFETCH(QStringList, boards);
        QFETCH(int, prefixBytes);
        QFETCH(int, continuations);
        QFETCH(bool, existing);
        QFETCH(QString, named);

        QTemporaryDir folder;
        OutputSettings settings;
        settings.folder = folder.path();
        settings.prefix = QString(prefixBytes, QLatin1Char('p'));
        // A file of the name of every second around the check: the check's own time is among them.
        if (existing) {
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = -1; s <= 2; ++s) {
                const QString timePart = OutputFileName::timePart(now.addSecs(s));
                QFile file(OutputFileName::boardFilePath(settings, boards.first(), timePart, 1, QStringLiteral(".txt")));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }

        const QString problem = checkRun(settings, raw, boards, 4, continuations);
        if (named.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.startsWith(QStringLiteral("The data file names of the ") + named
                                    + QStringLiteral(" would have up to ")),
                 qPrintable(problem));
        // The count says what it takes in beyond the first file's own name.
        const QString counted
            = raw && continuations > 0 ? QStringLiteral(" with the index of the last continuation file") : QString();
        QVERIFY2(problem.contains(QStringLiteral(" bytes") + counted + QStringLiteral(", more than the 255 bytes")),
                 qPrintable(problem));
    }

    // Files begun anew after a number of events: a later file of the same second takes an index,
    // for which the check leaves room ("_999999", 7 bytes). Run 1, text files, one board "B" of 4
    // channels: a board file is prefix + 24 bytes, a channel file (channel 3) prefix + 28, the
    // merged file prefix + 27.
    void roomIsLeftForTheIndexOfARotation_data()
    {
        QTest::addColumn<QString>("files");  // "board", "channel" or "merged"
        QTest::addColumn<int>("eventsPerFile");
        QTest::addColumn<int>("prefixBytes");
        QTest::addColumn<QString>("refusal");  // the start of the refusal; empty: the run starts

        const QString board = QStringLiteral("The data file names of the board \"B\"");
        const QString prefix = QStringLiteral("The file prefix is too long");
        QTest::newRow("board files, no rotation, 255 bytes") << "board" << 0 << 231 << "";
        QTest::newRow("board files rotated, 248 bytes and the room") << "board" << 1 << 224 << "";
        QTest::newRow("board files rotated, 249 bytes and the room") << "board" << 1 << 225 << board;
        // Too long whatever the board: the prefix is named.
        QTest::newRow("board files rotated, 254 bytes") << "board" << 1 << 230 << prefix;
        QTest::newRow("channel files rotated, 248 bytes and the room") << "channel" << 100 << 220 << "";
        QTest::newRow("channel files rotated, 249 bytes and the room") << "channel" << 100 << 221 << board;
        QTest::newRow("merged file rotated, 248 bytes and the room") << "merged" << 1 << 221 << "";
        QTest::newRow("merged file rotated, 249 bytes and the room") << "merged" << 1 << 222 << prefix;
        QTest::newRow("merged file, no rotation, 255 bytes") << "merged" << 0 << 228 << "";
    }

    void roomIsLeftForTheIndexOfARotation()
    {
        QFETCH(QString, files);
        QFETCH(int, eventsPerFile);
        QFETCH(int, prefixBytes);
        QFETCH(QString, refusal);
        QTemporaryDir folder;
        OutputSettings settings;
        settings.folder = folder.path();
        settings.prefix = QString(prefixBytes, QLatin1Char('p'));
        settings.eventsPerFile = eventsPerFile;
        settings.fileType = files == QLatin1String("channel") ? QStringLiteral("MULTIPLE") : QStringLiteral("SINGLE");
        settings.sync = files == QLatin1String("merged") ? QStringLiteral("YES") : QStringLiteral("NO");

        const QString problem = checkRun(settings, false, {QStringLiteral("B")}, 4, 0);
        if (refusal.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.startsWith(refusal), qPrintable(problem));
        // The count takes in the room kept for the index, and says so.
        QVERIFY2(problem.contains(QStringLiteral(" bytes with room for the file index, more than the 255 bytes")),
                 qPrintable(problem));
    }

    // A first file of pathBytes bytes of path in a deep folder, run 7 of board "B": the index a
    // later file can get counts in the path as in the name, so that a run whose continuation or
    // rotated file would pass the system's limit is refused before it starts, by how many bytes
    // its paths would have. A first file alone at the limit runs.
    void theIndexCountsInThePathAsInTheName_data()
    {
        QTest::addColumn<QString>("files");    // "raw", "board" or "merged"
        QTest::addColumn<int>("continuations");
        QTest::addColumn<int>("eventsPerFile");
        QTest::addColumn<int>("pathBytes");
        QTest::addColumn<int>("refusedAt");    // the bytes the refusal names; 0: the run starts

        QTest::newRow("raw, no continuation, 4095 bytes") << "raw" << 0 << 0 << 4095 << 0;
        QTest::newRow("raw, 9 continuations, 4093 bytes and _9") << "raw" << 9 << 0 << 4093 << 0;
        QTest::newRow("raw, 9 continuations, 4094 bytes and _9") << "raw" << 9 << 0 << 4094 << 4096;
        QTest::newRow("raw, 10 continuations, 4092 bytes and _10") << "raw" << 10 << 0 << 4092 << 0;
        QTest::newRow("raw, 10 continuations, 4093 bytes and _10") << "raw" << 10 << 0 << 4093 << 4096;
        QTest::newRow("board files, no rotation, 4095 bytes") << "board" << 0 << 0 << 4095 << 0;
        QTest::newRow("board files rotated, 4088 bytes and the room") << "board" << 0 << 5 << 4088 << 0;
        QTest::newRow("board files rotated, 4089 bytes and the room") << "board" << 0 << 5 << 4089 << 4096;
        QTest::newRow("merged file rotated, 4089 bytes and the room") << "merged" << 0 << 5 << 4089 << 4096;
        QTest::newRow("merged file rotated, 4095 bytes and the room") << "merged" << 0 << 5 << 4095 << 4102;
    }

    void theIndexCountsInThePathAsInTheName()
    {
        QFETCH(QString, files);
        QFETCH(int, continuations);
        QFETCH(int, eventsPerFile);
        QFETCH(int, pathBytes);
        QFETCH(int, refusedAt);
        QTemporaryDir base;
        OutputSettings settings;
        settings.folder = base.path();
        // 3990 bytes: the names are within their own limit.
        while (settings.folder.size() < 3790)
            settings.folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        settings.folder += QLatin1Char('/') + QString(3990 - settings.folder.size() - 1, QLatin1Char('e'));
        QVERIFY(QDir().mkpath(settings.folder));
        settings.eventsPerFile = eventsPerFile;
        settings.sync = files == QLatin1String("merged") ? QStringLiteral("YES") : QStringLiteral("NO");
        const bool raw = files == QLatin1String("raw");
        settings.prefix = QStringLiteral("p");
        const QString start = QLatin1String(kStart);
        const QString first = files == QLatin1String("merged")
                                  ? OutputFileName::mergedFilePath(settings, start, kRun)
                                  : OutputFileName::boardFilePath(settings, QStringLiteral("B"), start, kRun,
                                                                  raw ? OutputFileName::rawEnding()
                                                                      : OutputFileName::dataEnding(settings));
        settings.prefix += QString(pathBytes - first.toUtf8().size(), QLatin1Char('p'));
        const QStringList before = entriesBelow(base.path());

        const QList<RunFileNameCheck::Board> boards{{QStringLiteral("B"), 4}};
        RunFileNames names({QStringLiteral("B")}, start);
        const QString problem = RunFileNameCheck::problem(settings, raw, boards, kRun, continuations, names);
        QCOMPARE(entriesBelow(base.path()), before);
        if (refusedAt == 0) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        const QString counted = raw ? QStringLiteral(" with the index of the last continuation file")
                                    : QStringLiteral(" with room for the file index");
        QCOMPARE(problem, QStringLiteral("The paths of the data files would have up to %1 bytes%2, more than the "
                                         "4095 bytes a path can hold. A shorter output folder, file prefix or board "
                                         "name makes them fit.")
                              .arg(refusedAt)
                              .arg(counted));
    }

    // A 64-channel board "A:1" and an 8-channel board "A1" (part "A1-2"), per-channel files, at
    // the longest prefix the check lets start and one byte beyond. The 8-channel board's thread
    // opens its files first, then the other's; with rotation each opens again within the same
    // second. Below the check's limit every file is made; beyond it the start is refused. The
    // board files of a rotation at every event are refused at 254 bytes.
    void aRunTheCheckLetsStartMakesEveryFile_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<int>("eventsPerFile");
        QTest::addColumn<int>("rotations");  // openings after the first, within the same second
        QTest::newRow("channel files") << "MULTIPLE" << 0 << 0;
        QTest::newRow("channel files rotated at every event") << "MULTIPLE" << 1 << 3;
        QTest::newRow("board files rotated at every event") << "SINGLE" << 1 << 3;
    }

    void aRunTheCheckLetsStartMakesEveryFile()
    {
        QFETCH(QString, fileType);
        QFETCH(int, eventsPerFile);
        QFETCH(int, rotations);
        const QStringList boardNames{QStringLiteral("A:1"), QStringLiteral("A1")};
        const QList<RunFileNameCheck::Board> boards{{boardNames[0], 64}, {boardNames[1], 8}};
        QTemporaryDir folder;
        OutputSettings settings;
        settings.folder = folder.path();
        settings.fileType = fileType;
        settings.eventsPerFile = eventsPerFile;

        // The longest prefix the check lets start.
        int prefixBytes = 200;
        for (;; ++prefixBytes) {
            settings.prefix = QString(prefixBytes + 1, QLatin1Char('p'));
            RunFileNames names(boardNames, QStringLiteral("20261213201500"));
            if (!RunFileNameCheck::problem(settings, false, boards, 7, 0, names).isEmpty())
                break;
            QVERIFY(prefixBytes < 255);
        }
        QVERIFY2(prefixBytes > 200, "the check refuses every prefix tried");

        settings.prefix = QString(prefixBytes, QLatin1Char('p'));
        const auto names = std::make_shared<RunFileNames>(boardNames, QStringLiteral("20261213201500"));
        const QString problem = RunFileNameCheck::problem(settings, false, boards, 7, 0, *names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        DecodedOutputFile later(outputBoard(names->boardParts().part(1), 8), 7, OutputFileFactory(), names);
        DecodedOutputFile earlier(outputBoard(names->boardParts().part(0), 64), 7, OutputFileFactory(), names);
        const bool single = fileType == QLatin1String("SINGLE");
        const int openings = rotations + 1;
        for (int opening = 0; opening < openings; ++opening) {
            for (DecodedOutputFile* output : {&later, &earlier})
                QVERIFY2(output->open(settings, 1, names->firstFilesTimePart()), qPrintable(output->errorText()));
            QCOMPARE(later.paths().size(), single ? 1 : 8);
            QCOMPARE(earlier.paths().size(), single ? 1 : 64);
        }
        later.close();
        earlier.close();
        const QStringList made = filesBelow(folder.path());
        QCOMPARE(made.size(), (single ? 2 : 72) * openings);
        QCOMPARE(made.filter(QStringLiteral("/") + settings.prefix + QStringLiteral("_A1-2_")).size(),
                 (single ? 1 : 8) * openings);
    }
};

OSTREL2_TEST_CLASS(RunFileNameCheckTest)
#include "RunFileNameCheckTest.moc"
