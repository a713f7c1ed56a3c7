// Decoded output files: names (board, time, run, channel folders), the exact bytes of every layout
// (text and binary, one file per board or per channel, with and without header, millivolts and
// counts), binary millivolts of every sample value, rotation within one second without truncating
// a file, two boards of one run whose names give the same file names (or the same but for letter
// case), the merged-output case, the failures to create or write a file (a set of files that
// cannot be made whole leaves none of them behind, a rotation refused by what is at its name keeps
// what was written), and the longest name a file can get.
#include "ReaderFixture.h"
#include "TestRunner.h"
#include "acquisition/DecimalText.h"
#include "acquisition/DecodedOutputFile.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RunFileNames.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOpened = OutputFileName::timePart(QDateTime(QDate(2026, 12, 13), QTime(20, 15, 0)));

// Three channels: 0 and 1 deliver samples (4 and 2), 2 delivers none, as the reader leaves it.
std::unique_ptr<EventBuffer> sampleEvent()
{
    auto event = std::make_unique<EventBuffer>(3, 8);
    const quint16 first[] = {100, 103, 96, 1100};
    const quint16 second[] = {10, 20};
    std::copy(std::begin(first), std::end(first), event->samples[0]);
    std::copy(std::begin(second), std::end(second), event->samples[1]);
    event->sampleCounts = {4, 2, 0};
    event->samples[2] = nullptr;
    event->triggerId = 5;
    event->timestamp = 1234;
    return event;
}

// Channel 0: baseline 100, 0.5 mV per count; channels 1 and 2: baseline 0, 1 mV per count.
DecodedOutputFile::Board sampleBoard(const QString& name = QStringLiteral("B"))
{
    DecodedOutputFile::Board board;
    board.name = name;
    board.enabledChannels = 0b111;
    board.conversion.channelCount = 3;
    board.conversion.baselineCounts = {100, 0, 0};
    board.conversion.voltsPerCount = {0.0005, 0.001, 0.001};
    board.conversion.samplePeriodNs = 2.0;
    return board;
}

OutputSettings settingsFor(const QString& folder, const QString& format, const QString& fileType,
                           const QString& header = QStringLiteral("YES"), int eventsPerFile = 0)
{
    OutputSettings settings;
    settings.folder = folder;
    settings.format = format;
    settings.fileType = fileType;
    settings.header = header;
    settings.eventsPerFile = eventsPerFile;
    return settings;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

class DecodedOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<int>("eventsPerFile");
        QTest::addColumn<QString>("expected"); // below the output folder

        QTest::newRow("text, run 7") << "B" << 7 << "ASCII" << "SINGLE" << 0 << "Acq_B_20261213201500-07.txt";
        QTest::newRow("binary, run 12") << "B" << 12 << "BINARY" << "SINGLE" << 0 << "Acq_B_20261213201500-12.bin";
        QTest::newRow("run 9 and 10") << "B" << 10 << "ASCII" << "SINGLE" << 0 << "Acq_B_20261213201500-10.txt";
        QTest::newRow("board named by its URL")
            << "kel2://10.0.0.1" << 3 << "ASCII" << "SINGLE" << 0 << "Acq_kel2-10.0.0.1_20261213201500-03.txt";
        QTest::newRow("channel file, no rotation")
            << "B" << 7 << "ASCII" << "MULTIPLE" << 0 << "Acq_B_CH2_20261213201500-07.txt";
        QTest::newRow("channel file, rotated")
            << "B" << 7 << "BINARY" << "MULTIPLE" << 100 << "CH2/Acq_B_CH2_20261213201500-07.bin";
    }

    void fileNames()
    {
        QFETCH(QString, board);
        QFETCH(int, run);
        QFETCH(QString, format);
        QFETCH(QString, fileType);
        QFETCH(int, eventsPerFile);
        QFETCH(QString, expected);

        QTemporaryDir folder;
        DecodedOutputFile output(sampleBoard(board), run);
        const OutputSettings settings
            = settingsFor(folder.path(), format, fileType, QStringLiteral("YES"), eventsPerFile);
        QVERIFY2(output.open(settings, 1, kOpened), qPrintable(output.errorText()));
        const QString path = folder.path() + QLatin1Char('/') + expected;
        QVERIFY2(output.paths().contains(path), qPrintable(output.paths().join(QLatin1Char(' '))));
        QVERIFY(QFile::exists(path));
        QCOMPARE(output.paths().size(), fileType == QLatin1String("SINGLE") ? 1 : 3);
    }

    // The longest name a data file can get: a prefix at its limit, a board name of 64 characters,
    // channel 63, the largest run number and, when the name is taken, the largest index before a
    // text file's ending. It fits a file name, and the file is made.
    void theLongestDataFileNameFitsAFileName()
    {
        QTemporaryDir folder;
        DecodedOutputFile::Board board = sampleBoard(QString(64, QLatin1Char('b')));
        board.enabledChannels = quint64(1) << 63;
        board.conversion.channelCount = 64;
        DecodedOutputFile output(board, std::numeric_limits<int>::max());
        OutputSettings settings = settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("MULTIPLE"));
        settings.prefix = QString(OutputFileName::kMaxPrefixBytes, QLatin1Char('p'));
        QVERIFY2(output.open(settings, 1, kOpened), qPrintable(output.errorText()));
        QCOMPARE(output.paths().size(), 1);
        const QString name = QFileInfo(output.paths().first()).fileName();
        QVERIFY2(name.contains(QLatin1String("_CH63_")) && name.endsWith(QLatin1String("-2147483647.txt")),
                 qPrintable(name));
        const QString taken = name.left(name.size() - 4) + QStringLiteral("_2147483647.txt");
        QVERIFY2(taken.toUtf8().size() <= OutputFileName::kMaxFileNameBytes, qPrintable(taken));
    }

    void eventLayouts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<QByteArrayList>("expected"); // one entry per file, channel files ascending

        QTest::newRow("text, board file, header, mV") << "ASCII" << "SINGLE" << "YES" << 0 << QByteArrayList{
            "Event n. 5\r\nTimeStamp: 1234\r\nSamples: 4\r\n1 Sample = 0.002000 us\r\nS \tCH: 0\tCH: 1\t\r\n"
            "0\t0.000000\t10.000000\t\r\n1\t1.500000\t20.000000\t\r\n2\t-2.000000\t\t\r\n3\t500.000000\t\t\r\n"};
        QTest::newRow("text, board file, counts") << "ASCII" << "SINGLE" << "NO" << 1 << QByteArrayList{
            "0\t100\t10\t\r\n1\t103\t20\t\r\n2\t96\t\t\r\n3\t1100\t\t\r\n"};
        QTest::newRow("text, channel files, header, mV") << "ASCII" << "MULTIPLE" << "YES" << 0 << QByteArrayList{
            "Event n. 5\r\nTimeStamp: 1234\r\nSamples: 4\r\n1 Sample = 0.002 us\r\n0\t1.5\t-2\t500\t\r\n",
            "Event n. 5\r\nTimeStamp: 1234\r\nSamples: 2\r\n1 Sample = 0.002 us\r\n10\t20\t\r\n", "\r\n"};
        QTest::newRow("text, channel files, counts") << "ASCII" << "MULTIPLE" << "NO" << 1
                                                     << QByteArrayList{"100\t103\t96\t1100\t\r\n", "10\t20\t\r\n", "\r\n"};
        QTest::newRow("binary, board file, header, counts") << "BINARY" << "SINGLE" << "YES" << 1 << QByteArrayList{
            hex("05000000 d204000000000000 04000000 0200000000000000 02000000"
                " 0000 6400 6700 6000 4c04 0100 0a00 1400")};
        QTest::newRow("binary, board file, mV") << "BINARY" << "SINGLE" << "NO" << 0 << QByteArrayList{
            hex("0000 00000000 0000c03f 000000c0 0000fa43 0100 00002041 0000a041")};
        QTest::newRow("binary, channel files, header, counts") << "BINARY" << "MULTIPLE" << "YES" << 1
            << QByteArrayList{hex("05000000 d204000000000000 04000000 0200000000000000 6400 6700 6000 4c04"),
                              hex("05000000 d204000000000000 02000000 0200000000000000 0a00 1400"), QByteArray()};
        QTest::newRow("binary, channel files, mV") << "BINARY" << "MULTIPLE" << "NO" << 0
            << QByteArrayList{hex("00000000 0000c03f 000000c0 0000fa43"), hex("00002041 0000a041"), QByteArray()};
    }

    void eventLayouts()
    {
        QFETCH(QString, format);
        QFETCH(QString, fileType);
        QFETCH(QString, header);
        QFETCH(int, yUnit);
        QFETCH(QByteArrayList, expected);

        QTemporaryDir folder;
        DecodedOutputFile output(sampleBoard(), 7);
        QVERIFY(output.open(settingsFor(folder.path(), format, fileType, header), yUnit, kOpened));
        const auto event = sampleEvent();
        QVERIFY(output.write(*event));
        QCOMPARE(output.eventsWritten(), 1);
        const QStringList paths = output.paths();
        output.close();
        QCOMPARE(paths.size(), expected.size());
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(acqtest::readFile(paths[i]), expected[i]);
    }

    // Two channels of four samples, header on, in counts: 4 + 8 + 4 + 8 + 4 + 2 x (2 + 8) bytes.
    void binaryBoardEventOfTwoChannels()
    {
        QTemporaryDir folder;
        DecodedOutputFile::Board board = sampleBoard();
        board.conversion.channelCount = 2;
        DecodedOutputFile output(board, 1);
        QVERIFY(output.open(settingsFor(folder.path(), QStringLiteral("BINARY"), QStringLiteral("SINGLE")), 1, kOpened));
        EventBuffer event(2, 4);
        event.sampleCounts = {4, 4};
        std::fill(event.samples[0], event.samples[0] + 4, quint16(1));
        std::fill(event.samples[1], event.samples[1] + 4, quint16(2));
        QVERIFY(output.write(event));
        QVERIFY(output.write(event));
        QCOMPARE(acqtest::readFile(output.paths().constFirst()).size(), 2 * 48);
    }

    // A count beyond the array, or a reference moved towards its end, never reads past the array.
    void samplesAreBoundedByTheirArray()
    {
        EventBuffer event(2, 4);
        std::fill(event.ChannelArray(0), event.ChannelArray(0) + 4, quint16(7));
        std::fill(event.ChannelArray(1), event.ChannelArray(1) + 4, quint16(9));
        event.sampleCounts = {1000, 4};
        event.samples[1] += 3;
        QCOMPARE(DecodedEventEncoder::validSamples(event, 0), 4u);
        QCOMPARE(DecodedEventEncoder::validSamples(event, 1), 1u);

        DecodedEventEncoder::Board board;
        board.channelCount = 2;
        DecodedEventEncoder encoder(board, false, false, DecodedEventEncoder::Unit::Counts);
        ByteBuffer bytes;
        encoder.encodeBoardEvent(event, bytes);
        QCOMPARE(QByteArray(bytes.data(), int(bytes.size())), hex("0000 0700 0700 0700 0700 0100 0900"));
    }

    // Binary millivolts of every 16-bit sample, in runs that do and do not fill whole groups of
    // samples: (sample - baseline) x mV per count, rounded once to a float, for each channel's own
    // baseline and scale.
    void binaryMillivoltsOfEverySample_data()
    {
        QTest::addColumn<int>("samples");
        QTest::newRow("every value") << 65536;
        QTest::newRow("every value and a partial group") << 65536 + 13;
        QTest::newRow("fewer than a group") << 7;
    }

    void binaryMillivoltsOfEverySample()
    {
        QFETCH(int, samples);
        const QVector<qint32> baselines{8192, 0, -40000, 2000000000};
        const QVector<double> voltsPerCount{0.0001220703125, 1.0 / 3.0, 0.000030517578125, 1e-9};
        DecodedEventEncoder::Board board;
        board.channelCount = baselines.size();
        board.baselineCounts = baselines;
        board.voltsPerCount = voltsPerCount;
        EventBuffer event(board.channelCount, static_cast<quint64>(samples));
        for (int c = 0; c < board.channelCount; ++c) {
            // Each channel starts at another value, so every group meets every alignment.
            for (int k = 0; k < samples; ++k)
                event.samples[static_cast<std::size_t>(c)][k] = static_cast<quint16>(k * 7 + c * 3);
            event.sampleCounts[static_cast<std::size_t>(c)] = static_cast<quint32>(samples);
        }
        DecodedEventEncoder encoder(board, false, false, DecodedEventEncoder::Unit::Millivolts);
        for (int c = 0; c < board.channelCount; ++c) {
            ByteBuffer bytes;
            encoder.encodeChannelEvent(event, c, bytes);
            QCOMPARE(bytes.size(), std::size_t(samples) * sizeof(float));
            for (int k = 0; k < samples; ++k) {
                const quint16 sample = event.samples[static_cast<std::size_t>(c)][k];
                const float expected = static_cast<float>((double(sample) - baselines[c]) * (voltsPerCount[c] * 1000.0));
                const float written = qFromLittleEndian<float>(bytes.data() + std::size_t(k) * sizeof(float));
                if (std::memcmp(&written, &expected, sizeof(float)) != 0)
                    QFAIL(qPrintable(QStringLiteral("channel %1, sample %2: %3, expected %4")
                                         .arg(c).arg(sample).arg(double(written), 0, 'g', 9).arg(double(expected), 0, 'g', 9)));
            }
        }
    }

    // The text of millivolt values is the C library's "%.6f" and "%.6g", ties and all: every
    // conversion of a 16-bit sample at a few scales, random floats over the whole range, and the
    // values where rounding or the notation changes.
    void numberTextMatchesTheCLibrary()
    {
        std::vector<float> values{0.0f, -0.0f, 0.0078125f, -0.0234375f, 1.953125f, 5.859375f, 999999.5f,
                                  999999.4f, 99999.95f, 0.0001f, 0.00009999999f, 1e-5f, 123456.5f, 1e6f, 1e12f,
                                  -1e13f, 3.4e38f, std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
        for (double millivoltsPerCount : {0.1220703125, 0.5, 0.030517578125, 0.12207, 1.0 / 3.0}) {
            for (int sample = 0; sample < 65536; ++sample)
                values.push_back(static_cast<float>((sample - 8192.0) * millivoltsPerCount));
        }
        std::mt19937 random(7);
        for (int i = 0; i < 200000; ++i) {
            quint32 bits = random();
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            values.push_back(value);
        }
        char fast[DecimalText::kMaxChars + 1];
        char reference[128];
        for (float value : values) {
            *DecimalText::fixed6(fast, value) = '\0';
            std::snprintf(reference, sizeof(reference), "%.6f", double(value));
            if (std::strcmp(fast, reference) != 0)
                QFAIL(qPrintable(QStringLiteral("%.6f of %1: %2, expected %3").arg(double(value), 0, 'g', 17).arg(fast, reference)));
            *DecimalText::general6(fast, value) = '\0';
            std::snprintf(reference, sizeof(reference), "%.6g", double(value));
            if (std::strcmp(fast, reference) != 0)
                QFAIL(qPrintable(QStringLiteral("%.6g of %1: %2, expected %3").arg(double(value), 0, 'g', 17).arg(fast, reference)));
        }
    }

    // Rotations within one second: every opening gets its own files and keeps what it wrote.
    void rotationWithinOneSecondKeepsEveryFile_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::newRow("board file") << "SINGLE";
        QTest::newRow("channel files") << "MULTIPLE";
    }

    void rotationWithinOneSecondKeepsEveryFile()
    {
        QFETCH(QString, fileType);
        QTemporaryDir folder;
        const OutputSettings settings = settingsFor(folder.path(), QStringLiteral("ASCII"), fileType,
                                                    QStringLiteral("YES"), 1);
        DecodedOutputFile output(sampleBoard(), 7);
        auto event = sampleEvent();
        QSet<QString> seen;
        QList<QStringList> openings;
        for (quint32 id = 1; id <= 3; ++id) {
            QVERIFY(output.open(settings, 1, kOpened));
            event->triggerId = id;
            QVERIFY(output.write(*event));
            const QStringList paths = output.paths();
            for (const QString& path : paths) {
                QVERIFY2(!seen.contains(path), qPrintable(path));
                seen.insert(path);
            }
            openings << paths;
        }
        output.close();
        QVERIFY(openings[1].constFirst().endsWith(QLatin1String("-07_1.txt")));
        QVERIFY(openings[2].constFirst().endsWith(QLatin1String("-07_2.txt")));
        for (quint32 id = 1; id <= 3; ++id) {
            const QByteArray content = acqtest::readFile(openings[int(id) - 1].constFirst());
            QVERIFY2(content.startsWith("Event n. " + QByteArray::number(id) + "\r\n"), content.constData());
        }
    }

    // A rotation whose next name holds something that is no regular file: the opening fails naming
    // the file after the reason (no other index is taken, as for a first file), no file of the new
    // set stays, the link names nothing new, and the files written before keep their events.
    void aRotationThatCannotBeMadeKeepsWhatWasWritten_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("board file, a folder") << "SINGLE" << "folder" << "Not a regular file but a folder";
        QTest::newRow("board file, a dangling link") << "SINGLE" << "link" << "Not a regular file but a symbolic link";
        QTest::newRow("channel files, a named pipe at the second")
            << "MULTIPLE" << "pipe" << "Not a regular file but a named pipe";
    }

    void aRotationThatCannotBeMadeKeepsWhatWasWritten()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const OutputSettings settings = settingsFor(folder.path(), QStringLiteral("ASCII"), fileType,
                                                    QStringLiteral("YES"), 1);
        DecodedOutputFile output(sampleBoard(), 7);
        QVERIFY(output.open(settings, 1, kOpened));
        QVERIFY(output.write(*sampleEvent()));
        const QStringList written = output.paths();
        // The rotation within the same second takes index 1.
        const QString blocked = OutputFileName::withIndex(written.value(fileType == QLatin1String("SINGLE") ? 0 : 1), 1);
        const QByteArray name = QFile::encodeName(blocked);
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(blocked));
        else if (what == QLatin1String("link"))
            QVERIFY(::symlink(QFile::encodeName(folder.filePath(QStringLiteral("elsewhere"))).constData(),
                              name.constData())
                    == 0);
        else
            QVERIFY(::mkfifo(name.constData(), 0644) == 0);

        QVERIFY(!output.open(settings, 1, kOpened));
        QCOMPARE(output.errorText(),
                 QStringLiteral("Unable to create file: ") + reason + QStringLiteral(": \"") + blocked + '"');
        QVERIFY(!output.filesOpen());
        QStringList left;
        QDirIterator files(folder.path(), QDir::Files | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
        left.sort();
        QStringList expected = written;
        if (what != QLatin1String("folder"))
            expected << blocked;
        expected.sort();
        QCOMPARE(left, expected);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(acqtest::readFile(written.constFirst()).startsWith("Event n. 5\r\n"));
    }

    // Two boards of one run whose names give the same file names ("A:1" and "A1", or "a" and "A"
    // on a file system that does not tell case apart), opening in one second: the later board
    // writes under its own board part, also when it opens first and while the earlier one has
    // claimed its names but not yet made its files (their threads open at the same moment).
    void boardsOfOneNameInOneRunKeepTheirFilesApart_data()
    {
        QTest::addColumn<QStringList>("boards");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QStringList>("later");
        const QStringList alike{"A:1", "A1"};
        QTest::newRow("board files") << alike << "SINGLE" << QStringList{"Acq_A1-2_20261213201500-07.txt"};
        QTest::newRow("channel files") << alike << "MULTIPLE"
                                       << QStringList{"Acq_A1-2_CH0_20261213201500-07.txt",
                                                      "Acq_A1-2_CH1_20261213201500-07.txt",
                                                      "Acq_A1-2_CH2_20261213201500-07.txt"};
        QTest::newRow("letter case") << QStringList{"a", "A"} << "SINGLE"
                                     << QStringList{"Acq_A-2_20261213201500-07.txt"};
    }

    void boardsOfOneNameInOneRunKeepTheirFilesApart()
    {
        QFETCH(QStringList, boards);
        QFETCH(QString, fileType);
        QFETCH(QStringList, later);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const auto runFileNames = std::make_shared<RunFileNames>(boards, kOpened);
        // The earlier board's files are made out of sight: its names are claimed, its files not there.
        const OutputFileFactory notYetMade = [&elsewhere](const QString& path) {
            return std::make_unique<QFile>(elsewhere.filePath(QFileInfo(path).fileName()));
        };
        const BoardFileParts& parts = runFileNames->boardParts();
        for (const bool laterFirst : {false, true}) {
            DecodedOutputFile first(sampleBoard(parts.part(0)), 7, notYetMade, runFileNames);
            DecodedOutputFile second(sampleBoard(parts.part(1)), 7, OutputFileFactory(), runFileNames);
            const OutputSettings settings = settingsFor(folder.path(), QStringLiteral("ASCII"), fileType);
            if (laterFirst)
                QVERIFY(second.open(settings, 1, kOpened));
            QVERIFY(first.open(settings, 1, kOpened));
            if (!laterFirst)
                QVERIFY(second.open(settings, 1, kOpened));
            QStringList expected;
            for (const QString& name : later)
                expected << folder.filePath(laterFirst ? OutputFileName::withIndex(name, 1) : name);
            QCOMPARE(second.paths(), expected);
            for (const QString& path : first.paths())
                QVERIFY2(!BoardFileParts::comparable(path).contains(BoardFileParts::comparable(parts.part(1))),
                         qPrintable(path));
        }
    }

    // Channel files of rotated output live in one folder per channel, made when missing; without
    // rotation they lie in the output folder itself.
    void channelFoldersOnlyWithRotation()
    {
        QTemporaryDir folder;
        DecodedOutputFile output(sampleBoard(), 7);
        QVERIFY(output.open(settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("MULTIPLE")), 1, kOpened));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(output.open(settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("MULTIPLE"),
                                        QStringLiteral("YES"), 100),
                            1, kOpened));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{"CH0", "CH1", "CH2"}));
    }

    void mergedOutputWritesNothing()
    {
        QTemporaryDir folder;
        OutputSettings settings = settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("SINGLE"));
        settings.sync = QStringLiteral("YES");
        DecodedOutputFile output(sampleBoard(), 7);
        QVERIFY(output.open(settings, 1, kOpened));
        QVERIFY(!output.filesOpen());
        QVERIFY(output.write(*sampleEvent()));
        QCOMPARE(acqtest::filesIn(folder.path()), QStringList());
    }

    // An output folder that cannot hold files: the failure names the cause and nothing stays open.
    void unwritableFolderIsReported_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<int>("eventsPerFile");
        QTest::newRow("board file") << "SINGLE" << 0;
        QTest::newRow("channel files") << "MULTIPLE" << 0;
        QTest::newRow("rotated channel files") << "MULTIPLE" << 10;
    }

    void unwritableFolderIsReported()
    {
        QFETCH(QString, fileType);
        QFETCH(int, eventsPerFile);
        QTemporaryDir folder;
        // A folder below a plain file cannot exist, whoever runs the test.
        QFile blocker(folder.path() + QStringLiteral("/plain"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DecodedOutputFile output(sampleBoard(), 7);
        const OutputSettings settings = settingsFor(blocker.fileName() + QStringLiteral("/out"), QStringLiteral("ASCII"),
                                                    fileType, QStringLiteral("YES"), eventsPerFile);
        QVERIFY(!output.open(settings, 1, kOpened));
        QVERIFY2(output.errorText().startsWith(QLatin1String("Unable to create file: ")), qPrintable(output.errorText()));
        QVERIFY(output.errorText().size() > QStringLiteral("Unable to create file: ").size());
        QVERIFY(!output.filesOpen());
    }

    // A channel file that cannot be created stops the opening: no further channel file is made, and
    // the files of the set made before it, still empty, are removed.
    void failedChannelFileStopsTheOpening_data()
    {
        QTest::addColumn<int>("failing");  // the channel whose file cannot be made
        QTest::addColumn<int>("eventsPerFile");
        QTest::newRow("the first channel") << 0 << 0;
        QTest::newRow("the second channel") << 1 << 0;
        QTest::newRow("the last channel") << 2 << 0;
        QTest::newRow("the last channel, channel folders") << 2 << 10;
    }

    void failedChannelFileStopsTheOpening()
    {
        QFETCH(int, failing);
        QFETCH(int, eventsPerFile);
        QTemporaryDir folder;
        auto made = std::make_shared<std::atomic<int>>(0);
        const QString failingPart = QStringLiteral("_CH%1_").arg(failing);
        OutputFileFactory factory = [=](const QString& path) -> std::unique_ptr<QFile> {
            ++*made;
            // The failing channel's file is "created" in a folder that does not exist.
            return std::make_unique<QFile>(path.contains(failingPart) ? path + QStringLiteral("/none/x") : path);
        };
        DecodedOutputFile output(sampleBoard(), 7, factory);
        QVERIFY(!output.open(settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("MULTIPLE"),
                                         QStringLiteral("YES"), eventsPerFile),
                             1, kOpened));
        QCOMPARE(made->load(), failing + 1);
        QVERIFY(!output.filesOpen());
        QCOMPARE(output.paths(), QStringList());
        QStringList left;
        QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
        QCOMPARE(left, QStringList());
        QVERIFY(output.write(*sampleEvent()));
    }

    void fullDiskIsReported()
    {
        QTemporaryDir folder;
        DecodedOutputFile output(sampleBoard(), 7, acqtest::fullDiskFactory(200));
        QVERIFY(output.open(settingsFor(folder.path(), QStringLiteral("ASCII"), QStringLiteral("SINGLE")), 1, kOpened));
        const QString path = output.paths().constFirst();
        auto event = sampleEvent();
        QVERIFY(output.write(*event)); // 122 bytes fit
        QVERIFY(!output.write(*event));
        QCOMPARE(output.errorText(), QStringLiteral("Unable to write file %1: No space left on device").arg(path));
        QVERIFY(!output.filesOpen());
        QCOMPARE(output.eventsWritten(), 0);
    }
};

OSTREL2_TEST_CLASS(DecodedOutputTest)

#include "DecodedOutputTest.moc"
