// The raw data writer: the file header taken from a board, the block stream written exactly as
// handed over, continuation files past the split limit (with the header and, for second-generation
// boards, the start-of-run record repeated) numbered 1, 2, ... after each board's own first file, a
// file of an earlier run at a name replaced by a file of the writer's own and never written (put
// back as it was when the run does not start), the writer thread emptying the raw ring in ring
// order (also while it splits) and draining it before it stops, and every failure to create or
// write a file reported once while the ring keeps being emptied.
#include "FileIdentity.h"
#include "ReaderFixture.h"
#include "TestRunner.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RawFileHeader.h"
#include "acquisition/RawFileWriter.h"
#include "acquisition/RunFileNames.h"
#include "acquisition/dataSaveThread.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

QByteArray filled(int size, char value)
{
    return QByteArray(size, value);
}

// Hands blocks to the board's raw ring as a reader does, slot after slot in ring order.
void produceBlocks(VEXADevice& board, const QList<QByteArray>& blocks)
{
    int slot = -1;
    for (const QByteArray& block : blocks) {
        while (!board.WaitForFreeRawSlot(20)) {
        }
        slot = (slot + 1) % VEXADevice::kRawRingSize;
        std::vector<quint8>& buffer = board.rawBuffers[static_cast<std::size_t>(slot)];
        std::copy(block.begin(), block.end(), buffer.begin());
        board.PublishRawBlock(slot, static_cast<quint32>(block.size()));
    }
}

QList<QByteArray> patternBlocks(int count, int size)
{
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i)
        blocks << filled(size - (i % 3), char('a' + i % 26));
    return blocks;
}

} // namespace

class RawWriterTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    std::unique_ptr<QTemporaryDir> folder;
    VEXADevice* board = nullptr;

    // A second-generation board of the window, ready for a raw-save run into the temporary folder.
    void prepareRawRun(const QString& name = QStringLiteral("kel2://10.0.0.1"))
    {
        board = acqtest::offlineBoard<VEXAKel2Device>(name);
        window->devices << board;
        window->saveDataEnabled = 1;
        window->fastRawSave = true;
        window->setOutputSettings(folder->path(), QStringLiteral("Acq"), QStringLiteral("SINGLE"),
                                  QStringLiteral("YES"), QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        for (auto& buffer : board->rawBuffers)
            buffer.assign(256, 0);
        board->ResetRawRing();
    }

private slots:
    void initTestCase() { acqtest::useTemporaryHome(); }
    void init()
    {
        window = std::make_unique<Ostrel2>();
        folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        window.reset();
        folder.reset();
    }

    void headerFromBoard_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bytes");
        QTest::newRow("4 channels") << 4 << 90;
        QTest::newRow("64 channels") << 64 << 1050;
    }

    void headerFromBoard()
    {
        QFETCH(int, channels);
        QFETCH(int, bytes);
        acqtest::OfflineSpec values;
        values.channels = channels;
        values.periodPs = 800;
        values.serial = 21504;
        values.familyCode = 325;
        values.dcOffsetCounts = QVector<quint32>(channels, 8192);
        values.voltsPerCountNv = QVector<quint32>(channels, 122070);
        values.microGains = QVector<quint32>(channels, 1500000);
        values.thresholds = QVector<qint32>(channels, 300);
        std::unique_ptr<VEXAKel2Device> source(acqtest::offlineBoard<VEXAKel2Device>(QStringLiteral("B"), values));
        source->preTriggerSamples = 128;

        const QByteArray written = dataSaveThread::boardHeader(*source).toBytes();
        QCOMPARE(written.size(), bytes);
        RawFileHeader header;
        QVERIFY(RawFileHeader::parse(written.constData(), written.size(), header));
        QCOMPARE(header.familyNumber, 325u);
        QCOMPARE(header.serialNumber, 21504u);
        QCOMPARE(header.adcBits, 14u);
        QCOMPARE(header.samplePeriodPs, 800u);
        QCOMPARE(header.triggerSourceMask, quint32(source->TriggerSourceMask()));
        QCOMPARE(header.preTriggerSamples, 128u);
        QCOMPARE(header.channels.size(), channels);
        for (const RawFileHeader::Channel& channel : header.channels) {
            QCOMPARE(channel.baselineCounts, 8192);
            QCOMPARE(channel.nanoVoltsPerCount, 122070);
            QCOMPARE(channel.gainMillionths, 1500000);
            QCOMPARE(channel.threshold, 300);
        }
    }

    // A file is split only once it holds more than the limit; the block that crosses it stays in
    // the file it was written to. Continuation files repeat the header and, for the second
    // generation, the start-of-run record.
    void splitBeyondLimit_data()
    {
        QTest::addColumn<bool>("repeatStartRecord");
        QTest::newRow("second generation") << true;
        QTest::newRow("first generation") << false;
    }

    void splitBeyondLimit()
    {
        QFETCH(bool, repeatStartRecord);
        const QByteArray header = filled(90, 'H');
        const QByteArray startRecord = filled(32, 'S');
        const QByteArray repeated = repeatStartRecord ? header + startRecord : header;
        const QList<QByteArray> blocks{startRecord + filled(8, 'a'), filled(40, 'b'), filled(40, 'c'),
                                       filled(40, 'd'), filled(40, 'e')};
        // Every file is split after its second block; a continuation holds exactly the limit after
        // its first.
        const qint64 limit = repeated.size() + 40;

        RawFileWriter writer;
        writer.setSplitLimit(limit);
        writer.setRepeatStartRecord(repeatStartRecord);
        writer.setStartRecord(startRecord.constData());
        const QString path = folder->path() + QStringLiteral("/Acq_B_20261213201500-03.obin");
        QVERIFY(writer.open(path, header));
        for (const QByteArray& block : blocks)
            QVERIFY2(writer.writeBlock(block.constData(), block.size()), qPrintable(writer.errorText()));
        writer.close();

        const QString base = folder->path() + QStringLiteral("/Acq_B_20261213201500-03");
        QCOMPARE(writer.paths(), (QStringList{path, base + "_1.obin", base + "_2.obin"}));
        QCOMPARE(writer.splitCount(), 2);
        QCOMPARE(acqtest::readFile(writer.paths()[0]), header + blocks[0] + blocks[1]);
        QCOMPARE(acqtest::readFile(writer.paths()[1]), repeated + blocks[2] + blocks[3]);
        QCOMPARE(acqtest::readFile(writer.paths()[2]), repeated + blocks[4]);
    }

    // Two boards of one run whose names give the same raw file name ("A:1" and "A1"), each with a
    // writer of its own under its board part of the run ("A1", "A1-2"), splitting in turns: each
    // board's continuations run 1, 2 after its own first file, whichever writer opens or splits
    // first, and no name is another board's continuation. A raw file of an earlier run of the
    // first board's name is replaced.
    void eachBoardsContinuationsAreItsOwn_data()
    {
        QTest::addColumn<bool>("laterFirst");  // the later board's writer opens and splits first
        QTest::newRow("in list order") << false;
        QTest::newRow("the later board first") << true;
    }

    void eachBoardsContinuationsAreItsOwn()
    {
        QFETCH(bool, laterFirst);
        const auto runFileNames
            = std::make_shared<RunFileNames>(QStringList{"A:1", "A1"}, QStringLiteral("20261213201500"));
        QStringList bases;
        for (int b = 0; b < 2; ++b)
            bases << folder->path() + QLatin1Char('/')
                         + OutputFileName::boardFileName(QStringLiteral("Acq"), runFileNames->boardParts().part(b),
                                                         runFileNames->firstFilesTimePart(), 3, QString());
        QCOMPARE(bases[1], folder->path() + QStringLiteral("/Acq_A1-2_20261213201500-03"));
        {
            QFile earlierRun(bases[0] + QStringLiteral(".obin"));
            QVERIFY(earlierRun.open(QIODevice::WriteOnly));
            earlierRun.write("an earlier run's file");
        }
        const QByteArray header = filled(90, 'H');
        RawFileWriter earlier(OutputFileFactory(), runFileNames);
        RawFileWriter later(OutputFileFactory(), runFileNames);
        const QList<RawFileWriter*> order = laterFirst ? QList<RawFileWriter*>{&later, &earlier}
                                                       : QList<RawFileWriter*>{&earlier, &later};
        for (RawFileWriter* writer : order) {
            // Split after every second block of 40 bytes.
            writer->setSplitLimit(header.size() + 40);
            QVERIFY(writer->open(bases[writer == &earlier ? 0 : 1] + QStringLiteral(".obin"), header));
        }
        const QList<QByteArray> blocks{filled(40, 'a'), filled(40, 'b'), filled(40, 'c'), filled(40, 'd')};
        for (int i = 0; i < blocks.size(); ++i) {
            RawFileWriter& writer = *order[i % 2];
            QVERIFY2(writer.writeBlock(blocks[i].constData(), blocks[i].size()), qPrintable(writer.errorText()));
            QVERIFY2(writer.writeBlock(blocks[i].constData(), blocks[i].size()), qPrintable(writer.errorText()));
        }
        earlier.close();
        later.close();

        for (RawFileWriter* writer : {&earlier, &later}) {
            const QString base = bases[writer == &earlier ? 0 : 1];
            QCOMPARE(writer->paths(), (QStringList{base + ".obin", base + "_1.obin", base + "_2.obin"}));
            QCOMPARE(writer->splitCount(), 2);
            const int first = order.indexOf(writer);
            QCOMPARE(acqtest::readFile(writer->paths()[0]), header + blocks[first] + blocks[first]);
            QCOMPARE(acqtest::readFile(writer->paths()[1]), header + blocks[first + 2] + blocks[first + 2]);
            QCOMPARE(acqtest::readFile(writer->paths()[2]), header);
        }
    }

    // A regular file of an earlier run at the first file's name or at a continuation's, with a
    // second name (a hard link): the writer replaces the name with a file of its own and never
    // writes the earlier file, which keeps its content under its other name. A run that does not
    // start (remove) puts the earlier file back at its name, the same file with its two names.
    void anEarlierFileIsReplacedNeverWritten_data()
    {
        QTest::addColumn<int>("index");  // 0: the first file's name, n: continuation n's
        QTest::addColumn<bool>("removed");
        QTest::newRow("at the first file's name, the run goes on") << 0 << false;
        QTest::newRow("at the first file's name, the run does not start") << 0 << true;
        QTest::newRow("at the first continuation's name") << 1 << false;
    }

    void anEarlierFileIsReplacedNeverWritten()
    {
        QFETCH(int, index);
        QFETCH(bool, removed);
        const QString firstName = QStringLiteral("Acq_B_20261213201500-03.obin");
        const QString first = folder->filePath(firstName);
        const QString taken = index == 0 ? first : OutputFileName::withIndex(first, index);
        const QString otherName = folder->filePath(QStringLiteral("kept elsewhere.obin"));
        const QByteArray earlierContent("an earlier run's file");
        {
            QFile earlier(otherName);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write(earlierContent) > 0);
        }
        QVERIFY(FileIdentity::link(otherName, taken));
        const FileIdentity before = FileIdentity::of(otherName);
        QCOMPARE(before.names, nlink_t(2));
        const QStringList entriesBefore = QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden
                                                                         | QDir::NoDotAndDotDot);

        const QByteArray header = filled(90, 'H');
        const QByteArray block = filled(40, 'b');
        RawFileWriter writer;
        writer.setSplitLimit(header.size() + block.size());
        QVERIFY2(writer.open(first, header), qPrintable(writer.errorText()));
        if (removed) {
            writer.remove();
        } else {
            // The run goes on with its first file, as the save loop's start says.
            writer.keepFirstFile();
            for (int i = 0; i < 4; ++i)
                QVERIFY2(writer.writeBlock(block.constData(), block.size()), qPrintable(writer.errorText()));
            writer.close();
        }

        QCOMPARE(acqtest::readFile(otherName), earlierContent);
        if (removed) {
            QCOMPARE(FileIdentity::of(taken).inode, before.inode);
            QCOMPARE(FileIdentity::of(otherName).names, nlink_t(2));
            QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     entriesBefore);
            return;
        }
        QVERIFY(FileIdentity::of(taken).inode != before.inode);
        QCOMPARE(FileIdentity::of(taken).names, nlink_t(1));
        QCOMPARE(FileIdentity::of(otherName).names, nlink_t(1));
        // Each file is split after its second block.
        QCOMPARE(acqtest::readFile(taken), header + block + block);
        // Nothing of the earlier file is left under another name.
        QCOMPARE(QDir(folder->path()).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden
                                                                            | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The writer thread saves every block in the order handed over, behind the header, under the
    // name built from the output settings, the board, the time and the run number.
    void savesEveryBlockInRingOrder()
    {
        prepareRawRun();
        const QByteArray header = dataSaveThread::boardHeader(*board).toBytes();
        // Savers live on the heap: the thread sanitizer takes their deletion after wait() for the
        // end of the thread, where a stack frame reused later would look raced.
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3);
        QSignalSpy stops(saver.get(), &dataSaveThread::StopSave);
        QSignalSpy errors(saver.get(), &dataSaveThread::GenericError);
        QVERIFY(saver->openRawOutputFiles(header));
        saver->startSave();
        saver->start();
        const QList<QByteArray> blocks = patternBlocks(40, 200);
        std::thread producer([&] { produceBlocks(*board, blocks); });
        producer.join();
        saver->stopRun();
        QVERIFY(saver->wait(10000));

        QCOMPARE(errors.count(), 0);
        QCOMPARE(stops.count(), 1);
        QCOMPARE(board->FilledRawBuffers(), 0u);
        const QStringList files = acqtest::filesIn(folder->path());
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("/Acq_kel2-10\\.0\\.0\\.1_\\d{14}-03\\.obin$")).match(files[0]).hasMatch(),
                 qPrintable(files[0]));
        QCOMPARE(saver->filePaths(), files);
        QCOMPARE(acqtest::readFile(files[0]), header + blocks.join());
    }

    // Blocks handed over while the writer splits its files: every continuation file repeats the
    // header and the start-of-run record the reader handed over before the first block, and the
    // files together hold every block once, in order.
    void splitsWhileSavingFromTheRing()
    {
        prepareRawRun();
        const QByteArray header = filled(90, 'H');
        const QByteArray startRecord = filled(RawFileWriter::kStartRecordBytes, 'S');
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3);
        saver->setSplitLimit(1000);
        QVERIFY(saver->openRawOutputFiles(header));
        saver->startSave();
        saver->start();
        QList<QByteArray> blocks = patternBlocks(60, 250);
        blocks[0].replace(0, startRecord.size(), startRecord);
        std::thread producer([&] {
            saver->setStartRecord(reinterpret_cast<const quint8*>(blocks[0].constData()));
            produceBlocks(*board, blocks);
        });
        producer.join();
        saver->stopRun();
        QVERIFY(saver->wait(10000));

        QVERIFY(!saver->failed());
        const QStringList paths = saver->filePaths();
        QVERIFY(paths.size() > 10);
        QByteArray saved;
        for (int i = 0; i < paths.size(); ++i) {
            const QByteArray content = acqtest::readFile(paths[i]);
            const QByteArray opening = i == 0 ? header : header + startRecord;
            QVERIFY2(content.startsWith(opening), qPrintable(paths[i]));
            saved += content.mid(opening.size());
        }
        QCOMPARE(saved, blocks.join());
    }

    // A stop requested while blocks are still in the ring: every one of them is written first.
    void stopWritesTheBlocksStillInTheRing()
    {
        prepareRawRun();
        const QList<QByteArray> blocks = patternBlocks(3, 100);
        produceBlocks(*board, blocks);
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3);
        QVERIFY(saver->openRawOutputFiles(QByteArray("HEAD")));
        saver->startSave();
        saver->stopRun();
        saver->start();
        QVERIFY(saver->wait(10000));
        QCOMPARE(acqtest::readFile(saver->filePaths().constFirst()), QByteArray("HEAD") + blocks.join());
        QCOMPARE(board->FilledRawBuffers(), 0u);
    }

    void nothingOutsideRawMode()
    {
        prepareRawRun();
        window->fastRawSave = false;
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3);
        QVERIFY(!saver->isRawMode());
        QVERIFY(saver->openRawOutputFiles(QByteArray("HEAD")));
        saver->startSave();
        saver->start();
        QVERIFY(saver->wait(10000));
        QCOMPARE(acqtest::filesIn(folder->path()), QStringList());
    }

    void unwritableFolderIsReported()
    {
        prepareRawRun();
        window->setOutputSettings(folder->path() + QStringLiteral("/missing"), QStringLiteral("Acq"),
                                  QStringLiteral("SINGLE"), QStringLiteral("YES"), QStringLiteral("ASCII"),
                                  QStringLiteral("NO"), 0, false);
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3);
        QSignalSpy errors(saver.get(), &dataSaveThread::GenericError);
        QVERIFY(!saver->openRawOutputFiles(QByteArray("HEAD")));
        QCOMPARE(errors.count(), 1);
        const QString text = errors.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QLatin1String("Unable to create file: ")) && text.size() > 23, qPrintable(text));
        QVERIFY(saver->failed());
    }

    // A full disk, in the first file or when a continuation file is made: reported once, the run's
    // remaining blocks are still taken from the ring (the reader never blocks), the writer ends on
    // the stop request.
    void writeFailuresAreReportedOnce_data()
    {
        QTest::addColumn<QString>("failingPart");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("expected");
        QTest::newRow("disk full") << "-03.obin" << qint64(400) << "Unable to write file %1: No space left on device";
        QTest::newRow("continuation cannot be created") << "_1.obin" << qint64(-1) << "Unable to create file: ";
        QTest::newRow("continuation fills up") << "_2.obin" << qint64(150) << "Unable to write file %1: No space left on device";
    }

    void writeFailuresAreReportedOnce()
    {
        QFETCH(QString, failingPart);
        QFETCH(qint64, room);
        QFETCH(QString, expected);
        prepareRawRun();
        OutputFileFactory factory = [=](const QString& path) -> std::unique_ptr<QFile> {
            if (!path.endsWith(failingPart))
                return std::make_unique<QFile>(path);
            if (room < 0)
                return std::make_unique<QFile>(path + QStringLiteral("/below/a/file"));
            return std::make_unique<acqtest::FullDiskFile>(path, room);
        };
        auto saver = std::make_unique<dataSaveThread>(window.get(), board, 3, factory);
        saver->setSplitLimit(600);
        QSignalSpy errors(saver.get(), &dataSaveThread::GenericError);
        QVERIFY(saver->openRawOutputFiles(filled(90, 'H')));
        saver->startSave();
        saver->start();
        produceBlocks(*board, patternBlocks(30, 200));
        saver->stopRun();
        QVERIFY(saver->wait(10000));

        QVERIFY(saver->failed());
        QCOMPARE(errors.count(), 1);
        const QString text = errors.at(0).at(0).toString();
        const QString failedPath = folder->path() + QLatin1Char('/')
            + QDir(folder->path()).entryList({QStringLiteral("*") + failingPart}, QDir::Files).value(0);
        const QString wanted = expected.contains(QLatin1String("%1")) ? expected.arg(failedPath) : expected;
        QVERIFY2(text.startsWith(wanted), qPrintable(text + QStringLiteral(" / ") + wanted));
        QCOMPARE(board->FilledRawBuffers(), 0u);
    }
};

OSTREL2_TEST_CLASS(RawWriterTest)

#include "RawWriterTest.moc"
