// Merged output: the exact bytes of the binary and text layouts (with and without headers, in
// millivolts and in counts, only present boards and channels with samples), the sync-test lines,
// the merged file names, openings within one second that keep earlier files, what stands in the
// sync-test file's place left as it is, a sync-test file kept under another name never written (the
// new file in its place keeping its mode, and this account's), and the failures to create and write.
#include "NamedPipeGuard.h"
#include "OrdinaryFileAccess.h"
#include "ReaderFixture.h"
#include "SecondName.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "acquisition/MergedFileWriter.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/RawFileHeader.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOpened = OutputFileName::timePart(QDateTime(QDate(2026, 12, 13), QTime(20, 15, 0)));

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Board 0: four channels delivering 2, 0, 2 and 1 samples, 4 ns per written sample; board 1: two
// channels, absent unless `secondPresent`.
GlobalEvent sampleEvent(bool secondPresent = false)
{
    GlobalEvent event;
    event.resize({{4, 8}, {2, 8}});
    event.eventNumber = 5;
    event.timeStampNs = 1000;
    const quint16 first[] = {1, 2};
    const quint16 third[] = {3, 4};
    const quint16 fourth[] = {5};
    event.beginBoard(0, 4);
    event.storeChannel(0, 0, first, 2, true);
    event.storeChannel(0, 2, third, 2, true);
    event.storeChannel(0, 3, fourth, 1, true);
    event.boardPresent[0] = true;
    const quint16 second[] = {7, 8, 9};
    event.beginBoard(1, 2);
    event.storeChannel(1, 1, second, 3, true);
    event.boardPresent[1] = secondPresent;
    return event;
}

QVector<MergedEventEncoder::Board> sampleBoards()
{
    MergedEventEncoder::Board first;
    first.index = 0;
    first.channelCount = 4;
    first.baselineCounts = {0, 0, 2, 0};
    first.voltsPerCount = {0.001, 0.001, 0.0005, 0.002};
    first.samplePeriodNs = 4.0;
    MergedEventEncoder::Board second;
    second.index = 1;
    second.channelCount = 2;
    second.baselineCounts = {0, 8};
    second.voltsPerCount = {0.001, 0.001};
    second.samplePeriodNs = 2.5;
    return {first, second};
}

QByteArray encoded(const GlobalEvent& event, bool text, bool header, MergedEventEncoder::Unit unit)
{
    std::string out;
    MergedEventEncoder(sampleBoards(), text, header).encode(event, unit, out);
    return QByteArray(out.data(), int(out.size()));
}

OutputSettings settingsFor(const QString& folder, const QString& format, const QString& sync = QStringLiteral("YES"))
{
    OutputSettings settings;
    settings.folder = folder;
    settings.format = format;
    settings.sync = sync;
    return settings;
}

} // namespace

class MergedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        acqtest::useTemporaryHome();
        QDir().mkpath(QFileInfo(MergedFileWriter::syncTestFilePath()).absolutePath());
    }

    void binaryLayout_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("secondPresent");
        QTest::addColumn<QByteArray>("expected");

        // Event header: number 5, reserved 0, time stamp 1000. Board header: largest count 2,
        // 4 ns per sample, 3 channels with samples; then the blocks of channels 0, 2 and 3.
        QTest::newRow("header, counts") << true << true << false
                                        << hex("05000000 00000000 e803000000000000"
                                               "02000000 0400000000000000 03000000"
                                               "0000 0100 0200  0200 0300 0400  0300 0500");
        QTest::newRow("no header, counts") << false << true << false
                                           << hex("0000 0100 0200  0200 0300 0400  0300 0500");
        // 1 and 2 mV; (3 - 2) and (4 - 2) x 0.5 mV; 5 x 2 mV.
        QTest::newRow("no header, millivolts") << false << false << false
                                               << hex("0000 0000803f 00000040  0200 0000003f 0000803f"
                                                      "0300 00002041");
        // The second board's header carries its own period, truncated to 2 ns.
        QTest::newRow("header, two boards") << true << true << true
                                            << hex("05000000 00000000 e803000000000000"
                                                   "02000000 0400000000000000 03000000"
                                                   "0000 0100 0200  0200 0300 0400  0300 0500"
                                                   "03000000 0200000000000000 01000000"
                                                   "0100 0700 0800 0900");
    }

    void binaryLayout()
    {
        QFETCH(bool, header);
        QFETCH(bool, counts);
        QFETCH(bool, secondPresent);
        QFETCH(QByteArray, expected);
        const auto unit = counts ? MergedEventEncoder::Unit::Counts : MergedEventEncoder::Unit::Millivolts;
        QCOMPARE(encoded(sampleEvent(secondPresent), false, header, unit), expected);
    }

    void textLayout_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("header, counts") << true << true
                                        << QByteArray("Event n. 5\r\n"
                                                      "TimeStamp: 1000\r\n"
                                                      "Dev 0 Samples: 2\r\n"
                                                      "1 Sample = 0.004 us\r\n"
                                                      "S \tCH: 0\tCH: 2\tCH: 3\t\r\n"
                                                      "0\t1\t3\t5\t\r\n"
                                                      "1\t2\t4\t\t\r\n"
                                                      "Dev 1 Samples: 3\r\n"
                                                      "1 Sample = 0.0025 us\r\n"
                                                      "S \tCH: 1\t\r\n"
                                                      "0\t7\t\r\n"
                                                      "1\t8\t\r\n"
                                                      "2\t9\t\r\n");
        QTest::newRow("no header, millivolts") << false << false
                                               << QByteArray("0\t1\t0.5\t10\t\r\n"
                                                             "1\t2\t1\t\t\r\n"
                                                             "0\t-1\t\r\n"
                                                             "1\t0\t\r\n"
                                                             "2\t1\t\r\n");
    }

    void textLayout()
    {
        QFETCH(bool, header);
        QFETCH(bool, counts);
        QFETCH(QByteArray, expected);
        const auto unit = counts ? MergedEventEncoder::Unit::Counts : MergedEventEncoder::Unit::Millivolts;
        QCOMPARE(encoded(sampleEvent(true), true, header, unit), expected);
    }

    // A 14-bit board at 50 % DC offset (baseline 8192) and 30.5 µV per count.
    void millivoltsFromBaselineAndScale()
    {
        GlobalEvent event;
        event.resize({{1, 4}});
        const quint16 samples[] = {9000, 8192};
        event.beginBoard(0, 1);
        event.storeChannel(0, 0, samples, 2, true);
        event.boardPresent[0] = true;
        MergedEventEncoder::Board board;
        board.channelCount = 1;
        board.baselineCounts = {RawFileHeader::baselineCounts(14, 50.0)};
        board.voltsPerCount = {0.0000305};
        std::string out;
        MergedEventEncoder({board}, true, false).encode(event, MergedEventEncoder::Unit::Millivolts, out);
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("0\t24.644\t\r\n1\t0\t\r\n"));
    }

    // With no board present only the event header is written, or nothing without header.
    void eventWithoutBoards_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("binary") << false << true << hex("05000000 00000000 e803000000000000");
        QTest::newRow("binary, no header") << false << false << QByteArray();
        QTest::newRow("text") << true << true << QByteArray("Event n. 5\r\nTimeStamp: 1000\r\n");
        QTest::newRow("text, no header") << true << false << QByteArray();
    }

    void eventWithoutBoards()
    {
        QFETCH(bool, text);
        QFETCH(bool, header);
        QFETCH(QByteArray, expected);
        GlobalEvent event = sampleEvent(false);
        event.boardPresent[0] = false;
        QCOMPARE(encoded(event, text, header, MergedEventEncoder::Unit::Counts), expected);
        // A present board whose counts were emptied (no event in this pass) is not written either.
        event.boardPresent[0] = true;
        event.clearSampleCounts(0);
        QCOMPARE(encoded(event, text, header, MergedEventEncoder::Unit::Counts), expected);
    }

    void syncTestLines()
    {
        MergedEventEncoder encoder(sampleBoards(), true, true);
        const GlobalEvent event = sampleEvent(false);
        std::string out;
        encoder.appendSyncTestHeader(out);
        encoder.appendSyncTestLine(event, {1000, 1040}, false, out);
        encoder.appendSyncTestLine(event, {1000, 1040}, true, out);
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("ID\tBoard 0 Timestamp\tBoard 1 Timestamp\t\n"
                                                            "5\t1000\t\t\t\t\t\t\t\t\t\t\r\n"
                                                            "5\t1000\t\t\t1040\t\t\t\r\n"));
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("run 9, text") << 9 << "ASCII" << "Acq_SYNC_20261213201500-09.txt";
        QTest::newRow("run 10, binary") << 10 << "BINARY" << "Acq_SYNC_20261213201500-10.bin";
        QTest::newRow("lower-case ascii is binary") << 10 << "ascii" << "Acq_SYNC_20261213201500-10.bin";
    }

    void fileNames()
    {
        QFETCH(int, run);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        MergedFileWriter writer(sampleBoards(), run);
        QCOMPARE(writer.plannedMergedPath(settingsFor(QStringLiteral("/out"), format), kOpened),
                 QStringLiteral("/out/") + expected);
    }

    // Two openings in the same second: the second file is named apart and the first keeps its
    // event; the sync-test file begins anew with its header.
    void reopeningKeepsEarlierFiles()
    {
        QTemporaryDir folder;
        MergedFileWriter writer(sampleBoards(), 4);
        const OutputSettings settings = settingsFor(folder.path(), QStringLiteral("BINARY"));
        QVERIFY(writer.open(settings, false, kOpened));
        QVERIFY(writer.saving());
        const QString first = writer.mergedFilePath();
        QVERIFY(writer.write(sampleEvent(), {1000, 0}, false, 1));
        QCOMPARE(writer.eventsInFile(), 1);
        QVERIFY(writer.open(settings, false, kOpened));
        QCOMPARE(writer.eventsInFile(), 0);
        QCOMPARE(writer.mergedFilePath(), folder.path() + QStringLiteral("/Acq_SYNC_20261213201500-04_1.bin"));
        writer.close();
        QCOMPARE(acqtest::readFile(first).size(), 16 + 16 + 3 * 2 + 5 * 2);
        QCOMPARE(acqtest::readFile(writer.mergedFilePath()), QByteArray());
        QCOMPARE(acqtest::readFile(MergedFileWriter::syncTestFilePath()),
                 QByteArray("ID\tBoard 0 Timestamp\tBoard 1 Timestamp\t\n"));
    }

    void rotationDueAfterTheSetNumberOfEvents()
    {
        QTemporaryDir folder;
        MergedFileWriter writer(sampleBoards(), 4);
        OutputSettings settings = settingsFor(folder.path(), QStringLiteral("BINARY"));
        settings.eventsPerFile = 2;
        QVERIFY(writer.open(settings, false, kOpened));
        QVERIFY(writer.write(sampleEvent(), {}, false, 1));
        QVERIFY(!writer.rotationDue());
        QVERIFY(writer.write(sampleEvent(), {}, false, 1));
        QVERIFY(writer.rotationDue());
    }

    // Merged output off: no merged file, nothing written, but the sync-test file is begun.
    void mergedOutputOff_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::addColumn<bool>("fastRawSave");
        QTest::newRow("sync NO") << "NO" << false;
        QTest::newRow("fast raw save") << "YES" << true;
    }

    void mergedOutputOff()
    {
        QFETCH(QString, sync);
        QFETCH(bool, fastRawSave);
        QTemporaryDir folder;
        QFile::remove(MergedFileWriter::syncTestFilePath());
        MergedFileWriter writer(sampleBoards(), 1);
        QVERIFY(writer.open(settingsFor(folder.path(), QStringLiteral("ASCII"), sync), fastRawSave, kOpened));
        QVERIFY(!writer.saving());
        QVERIFY(writer.write(sampleEvent(), {1000, 0}, false, 1));
        writer.close();
        QCOMPARE(acqtest::filesIn(folder.path()), QStringList());
        QCOMPARE(acqtest::readFile(MergedFileWriter::syncTestFilePath()),
                 QByteArray("ID\tBoard 0 Timestamp\tBoard 1 Timestamp\t\n"));
    }

    // A symbolic link or a named pipe in the sync-test file's place: the opening neither waits on
    // the pipe nor writes through the link, whose target keeps what it held; the merged file is
    // made all the same.
    void somethingElseAtTheSyncTestFilesPlaceIsLeftAsItIs_data()
    {
        QTest::addColumn<bool>("pipe");  // else a symbolic link to a file
        QTest::newRow("a symbolic link to a file") << false;
        QTest::newRow("a named pipe") << true;
    }

    void somethingElseAtTheSyncTestFilesPlaceIsLeftAsItIs()
    {
        QFETCH(bool, pipe);
        QTemporaryDir folder;
        const QString place = MergedFileWriter::syncTestFilePath();
        QFile::remove(place);
        const QString target = folder.filePath(QStringLiteral("someone else's.txt"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
        }
        std::unique_ptr<NamedPipeGuard> guard;
        if (pipe) {
            guard = std::make_unique<NamedPipeGuard>(place, std::chrono::seconds(5));
            QVERIFY(guard->isMade());
        } else {
            QVERIFY(QFile::link(target, place));
        }

        MergedFileWriter writer(sampleBoards(), 1);
        const bool opened = writer.open(settingsFor(folder.path(), QStringLiteral("ASCII")), false, kOpened);
        if (guard)
            QVERIFY2(!guard->end(), "the opening waited on the pipe");
        QVERIFY2(opened, qPrintable(writer.errorText()));
        QVERIFY(writer.write(sampleEvent(), {1000, 0}, false, 1));
        writer.close();
        QVERIFY(acqtest::readFile(writer.mergedFilePath()).size() > 0);
        QCOMPARE(acqtest::readFile(target), QByteArray("kept"));
        if (!pipe) {
            QCOMPARE(QFileInfo(place).symLinkTarget(), target);
            QFile::remove(place);
        }
    }

    void aSyncTestFileWithASecondNameIsNeverWritten_data()
    {
        QTest::addColumn<bool>("folderReadOnly");  // to an ordinary account, who can write the file all the same
        QTest::addColumn<QString>("why");          // what the warning says of the file; empty: no warning
        QTest::newRow("a new file is made in its place") << false << "";
        QTest::newRow("no new file can be made in its place")
            << true
            << "has 2 names (hard links), and what is written to it would change the file under its other names; no "
               "new file can be made in its place: Permission denied";
    }

    // A sync-test file that is kept under another name as well (a hard link a user made to keep a
    // run's time stamps) is neither emptied nor written at an opening: a new file of the program's
    // own takes its name and gets the run's lines, or, where none can be made, the file is left as
    // it is with a warning that says why. The other name keeps its file and what it holds; the
    // merged file is made either way.
    void aSyncTestFileWithASecondNameIsNeverWritten()
    {
        QFETCH(bool, folderReadOnly);
        QFETCH(QString, why);
        QTemporaryDir folder;
        const QFileDevice::Permissions openToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QVERIFY(QFile::setPermissions(folder.path(), openToAll | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                         | QFileDevice::ExeOther));
        const QString place = MergedFileWriter::syncTestFilePath();
        const SecondName secondName(place, QStringLiteral("kept time stamps.txt"),
                                    "ID\tBoard 0 Timestamp\t\n1\t250\t\t\t\t\t\r\n");
        QVERIFY(secondName.isMade());

        MergedFileWriter writer(sampleBoards(), 1);
        {
            std::unique_ptr<UnwritableFolder> readOnly;
            std::unique_ptr<OrdinaryFileAccess> ordinary;
            if (folderReadOnly) {
                readOnly = std::make_unique<UnwritableFolder>(QFileInfo(place).path(), QStringLiteral("read-only"));
                QVERIFY(readOnly->isMade());
                ordinary = std::make_unique<OrdinaryFileAccess>();
            }
            QVERIFY2(writer.open(settingsFor(folder.path(), QStringLiteral("ASCII")), false, kOpened),
                     qPrintable(writer.errorText()));
        }
        QCOMPARE(writer.syncTestFileWarning(),
                 why.isEmpty() ? QString()
                               : "The sync-test file " + place + " " + why
                                     + ". It is left as it is, and its lines are lost.");
        QVERIFY(writer.write(sampleEvent(), {1000, 0}, false, 1));
        writer.close();
        QVERIFY(acqtest::readFile(writer.mergedFilePath()).size() > 0);
        if (why.isEmpty())
            secondName.verifyReplacedBy("ID\tBoard 0 Timestamp\tBoard 1 Timestamp\t\n"
                                        "5\t1000\t\t\t\t\t\t\t\t\t\t\r\n");
        else
            secondName.verifyLeftAsItIs();
    }

    void aReplacedSyncTestFileKeepsItsMode_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("owner");  // the earlier file's; another account's only where the tests run as root
        QTest::newRow("private") << 0600U << uint(::geteuid());
        QTest::newRow("read by the group") << 0640U << uint(::geteuid());
        QTest::newRow("another account's, private") << 0600U << uint(OrdinaryFileAccess::kNobody);
    }

    // The new file that takes the place of a sync-test file kept under another name as well has
    // the earlier file's mode: time stamps kept private stay private. Like every file of the
    // program's own, it is the account's that runs the program, whoever had the earlier one.
    void aReplacedSyncTestFileKeepsItsMode()
    {
        QFETCH(uint, mode);
        QFETCH(uint, owner);
        if (owner != ::geteuid() && ::geteuid() != 0)
            QSKIP("only root can give files to other accounts");
        QTemporaryDir folder;
        const QString place = MergedFileWriter::syncTestFilePath();
        const SecondName secondName(place, QStringLiteral("kept time stamps.txt"), "ID\tBoard 0 Timestamp\t\n");
        QVERIFY(secondName.isMade());
        const QByteArray encoded = QFile::encodeName(place);
        QCOMPARE(::chown(encoded.constData(), owner, owner), 0);
        QCOMPARE(::chmod(encoded.constData(), mode), 0);

        MergedFileWriter writer(sampleBoards(), 1);
        QVERIFY2(writer.open(settingsFor(folder.path(), QStringLiteral("ASCII")), false, kOpened),
                 qPrintable(writer.errorText()));
        writer.close();
        struct stat made {};
        QCOMPARE(::lstat(encoded.constData(), &made), 0);
        QCOMPARE(made.st_nlink, nlink_t(1));
        QCOMPARE(made.st_mode & 07777, static_cast<mode_t>(mode));
        QCOMPARE(made.st_uid, ::geteuid());
        QCOMPARE(made.st_gid, ::getegid());
    }

    void createFailure()
    {
        QTemporaryDir folder;
        MergedFileWriter writer(sampleBoards(), 1);
        QVERIFY(!writer.open(settingsFor(folder.path() + QStringLiteral("/missing"), QStringLiteral("ASCII")), false,
                             kOpened));
        QVERIFY(!writer.saving());
        QVERIFY(writer.errorText().startsWith(QStringLiteral("Unable to create file: ")));
    }

    // A full disk: the failed write is reported once and merged output stops.
    void writeFailure()
    {
        QTemporaryDir folder;
        MergedFileWriter writer(sampleBoards(), 1, acqtest::fullDiskFactory(20));
        QVERIFY(writer.open(settingsFor(folder.path(), QStringLiteral("BINARY")), false, kOpened));
        QVERIFY(!writer.write(sampleEvent(), {1000, 0}, false, 1));
        QCOMPARE(writer.errorText(), QStringLiteral("Unable to write file %1: No space left on device")
                                         .arg(writer.plannedMergedPath(settingsFor(folder.path(), "BINARY"), kOpened)));
        QVERIFY(!writer.saving());
        QVERIFY(writer.write(sampleEvent(), {1000, 0}, false, 1));
        QCOMPARE(writer.eventsInFile(), 0);
    }
};

OSTREL2_TEST_CLASS(MergedFileTest)
#include "MergedFileTest.moc"
