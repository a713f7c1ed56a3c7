// Raw file records: the header, the start-of-run and end-of-run records byte for byte, their
// parsing (also from a file position, as replay reads them), malformed input, and the conversion
// of board values into header fields.
#include "acquisition/EndOfRunRecord.h"
#include "acquisition/RawFileHeader.h"
#include "acquisition/StartOfRunRecord.h"

#include "TestRunner.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Checks the raw file records byte for byte: the header built by twoChannelHeader must serialise
// to the golden bytes and parse back equal, then header sizes, malformed input, reads from a
// QBuffer standing in for a file, the start-of-run and end-of-run records with their block checks,
// and the helpers that turn board values into header integers. Each refused parse must leave its
// target as it was, so those tests preload a value and compare it afterwards. The expected sizes
// follow the golden layout: a 26-byte little-endian fixed part, then 16 bytes per channel.
RawFileHeader twoChannelHeader()
{
    RawFileHeader header;
    header.familyNumber = 320;
    header.serialNumber = 12345;
    header.adcBits = 14;
    header.samplePeriodPs = 4000;
    header.triggerSourceMask = 0x80000005u;
    header.preTriggerSamples = 100;
    header.channels = {{8192, 30500, 1500000, -100}, {1363, 122070, 0, 50}};
    return header;
}

// Six 32-bit little-endian fields and a 16-bit channel count make the 26-byte fixed part, e.g. 320
// = 0x140 as 40010000. Then come two 16-byte channel records of four signed 32-bit values each, so
// -100 is 9cffffff.
const QByteArray twoChannelHeaderBytes = QByteArray::fromHex(
    "40010000" "39300000" "0e000000" "a00f0000" "05000080" "64000000" "0200"
    "00200000" "24770000" "60e31600" "9cffffff"
    "53050000" "d6dc0100" "00000000" "32000000");

} // namespace

class TestRawFileRecords : public QObject
{
    Q_OBJECT

private slots:
    void headerGoldenBytes()
    {
        QCOMPARE(twoChannelHeader().toBytes(), twoChannelHeaderBytes);
        // 26 + 2 * 16 = 58 bytes.
        QCOMPARE(twoChannelHeader().byteSize(), 58);
    }

    void headerParsesBack()
    {
        RawFileHeader parsed;
        int consumed = 0;
        QVERIFY(RawFileHeader::parse(twoChannelHeaderBytes.constData(), twoChannelHeaderBytes.size(), parsed, nullptr,
                                     &consumed));
        QVERIFY(parsed == twoChannelHeader());
        // consumed reports how far parsing read, so the caller can find what follows the header.
        QCOMPARE(consumed, 58);
    }

    void headerSize_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bytes");
        QTest::newRow("no channel") << 0 << 26;
        QTest::newRow("4 channels") << 4 << 90;
        // 26 + 64 * 16 = 1050; 64 is also the largest count accepted, as the 65-channel row shows.
        QTest::newRow("64 channels") << 64 << 1050;
    }

    void headerSize()
    {
        QFETCH(int, channels);
        QFETCH(int, bytes);
        RawFileHeader header;
        header.channels.resize(channels);
        // Distinct, partly negative values per channel, so a swapped or dropped field would break
        // the round trip.
        for (int k = 0; k < channels; ++k)
            header.channels[k] = {k, -k, k * 1000, 3 * k};
        QCOMPARE(RawFileHeader::byteSize(channels), bytes);
        const QByteArray serialised = header.toBytes();
        QCOMPARE(serialised.size(), bytes);
        RawFileHeader parsed;
        QVERIFY(RawFileHeader::parse(serialised.constData(), serialised.size(), parsed));
        QVERIFY(parsed == header);
    }

    void malformedHeaderIsRefused_data()
    {
        QByteArray tooMany = twoChannelHeaderBytes;
        // Byte 24 is the low byte of the channel count.
        tooMany[24] = char(65);
        // 58 + 63 * 16 = 1066 = 26 + 65 * 16 bytes, so the data is complete and only the count of
        // 65 can be the reason for refusal.
        tooMany.append(QByteArray(16 * 63, '\0'));
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "truncated: 0 of 26 bytes";
        QTest::newRow("fixed part cut") << twoChannelHeaderBytes.left(20) << "truncated: 20 of 26 bytes";
        // The count at bytes 24 and 25 is already inside the 50 bytes, so the needed total is
        // known to be 58.
        QTest::newRow("channel records cut") << twoChannelHeaderBytes.left(50) << "truncated: 50 of 58 bytes";
        QTest::newRow("65 channels") << tooMany << "65 channels";
    }

    void malformedHeaderIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        RawFileHeader header = twoChannelHeader();
        // A serial number no row carries, so a partly written parse would show up in the
        // comparison below.
        header.serialNumber = 777;
        const RawFileHeader before = header;
        QString error;
        QVERIFY(!RawFileHeader::parse(bytes.constData(), bytes.size(), header, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(header == before);
    }

    // Replay reads the header and the start-of-run record from the file, one after the other,
    // and finds the events right behind them.
    void recordsReadFromAFile()
    {
        const StartOfRunRecord start = StartOfRunRecord::compose(1024, 2, 0xF000000FFULL);
        QByteArray file = twoChannelHeaderBytes + start.toBytes() + QByteArray::fromHex("0123456789abcdef");
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        RawFileHeader header;
        StartOfRunRecord record;
        QVERIFY(RawFileHeader::read(device, header));
        // read must stop right after the header so the start-of-run record is read next.
        QCOMPARE(device.pos(), qint64(58));
        QVERIFY(StartOfRunRecord::read(device, record));
        QVERIFY(header == twoChannelHeader());
        QVERIFY(record == start);
        // The device is left at the first event, behind both records.
        QCOMPARE(device.read(8), QByteArray::fromHex("0123456789abcdef"));
    }

    void headerCutShortInAFile()
    {
        QByteArray file = twoChannelHeaderBytes.left(40);
        QBuffer device(&file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        RawFileHeader header;
        QString error;
        QVERIFY(!RawFileHeader::read(device, header, &error));
        // Forty bytes hold the channel count, so the message gives the full 58 rather than the
        // fixed 26.
        QVERIFY2(error.contains(QStringLiteral("40 of 58")), qPrintable(error));
    }

    void startRecordGoldenBytesAndFields()
    {
        const StartOfRunRecord record = StartOfRunRecord::compose(1024, 2, 0x0000000F000000FFULL);
        // The big-endian marker word, then 1024 samples stored as 0x100 (units of four) with
        // decimation log2 2 at bit 27 (0x10000000), then the low and the high half of the channel
        // mask in the low 32 bits of the last two words.
        const QByteArray golden = QByteArray::fromHex("3000000300000004" "0000000010000100"
                                                      "00000000000000ff" "000000000000000f");
        QCOMPARE(record.toBytes(), golden);
        StartOfRunRecord parsed;
        QVERIFY(StartOfRunRecord::parse(golden.constData(), golden.size(), parsed));
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.recordLengthSamples(), 1024);
        QCOMPARE(parsed.decimationLog2(), 2);
        QCOMPARE(parsed.decimation(), 4);
        QCOMPARE(parsed.channelMask(), 0x0000000F000000FFULL);
    }

    // A board's record carries more than the fields replay uses: those bits are ignored by the
    // fields and kept byte for byte, since continuation files repeat the record as it came.
    void startRecordKeepsUnusedBits()
    {
        const QByteArray fromBoard = QByteArray::fromHex("3000000300000004" "abcd0000f6000003"
                                                         "1234567880000001" "8765432100000002");
        StartOfRunRecord record;
        QVERIFY(StartOfRunRecord::parse(fromBoard.constData(), fromBoard.size(), record));
        // The low field 3, times four.
        QCOMPARE(record.recordLengthSamples(), 12);
        QCOMPARE(record.decimationLog2(), 14); // bits 27-30 of 0xf6000003
        // Low half from 0x80000001 of the third word, high half from 0x00000002 of the fourth; the
        // upper 32 bits of both words are ignored.
        QCOMPARE(record.channelMask(), 0x0000000280000001ULL);
        // Ignored bits still come back unchanged on serialising.
        QCOMPARE(record.toBytes(), fromBoard);
    }

    void malformedStartRecordIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = StartOfRunRecord::compose(64, 0, 1).toBytes();
        // One byte short of the 32-byte record.
        QTest::newRow("cut") << good.left(31);
        QTest::newRow("little-endian marker") << QByteArray::fromHex("0400000003000030") + good.mid(8);
        // A first-generation event header in the marker's place.
        QTest::newRow("first-generation event") << QByteArray::fromHex("a0000010000000ff") + good.mid(8);
    }

    void malformedStartRecordIsRefused()
    {
        QFETCH(QByteArray, bytes);
        StartOfRunRecord record = StartOfRunRecord::compose(8, 1, 2);
        const StartOfRunRecord before = record;
        QString error;
        QVERIFY(!StartOfRunRecord::parse(bytes.constData(), bytes.size(), record, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(record == before);
    }

    // The reader hands a block's first 32 bytes to the raw writer when they are the record.
    void startOfBlock_data()
    {
        const QByteArray start = StartOfRunRecord::compose(256, 0, 3).toBytes();
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("opens");
        QTest::newRow("record then events") << start + QByteArray(64, '\x11') << true;
        QTest::newRow("the record alone") << start << true;
        // The whole 32-byte record must be present, not just its marker word.
        QTest::newRow("marker but the record cut") << start.left(31) << false;
        QTest::newRow("events only") << QByteArray(64, '\x11') << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void startOfBlock()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, opens);
        QCOMPARE(StartOfRunRecord::opensBlock(block.constData(), block.size()), opens);
    }

    void endRecordGoldenBytes()
    {
        EndOfRunRecord record;
        // A default record is the big-endian marker word followed by two zero words.
        QCOMPARE(record.toBytes(), QByteArray::fromHex("3200000200000003" "0000000000000000" "0000000000000000"));
        const QByteArray fromBoard = QByteArray::fromHex("3200000200000003" "1111111111111111" "2222222222222222");
        QVERIFY(EndOfRunRecord::parse(fromBoard.constData(), fromBoard.size(), record));
        // The two words after the marker are taken as they came and written back unchanged.
        QCOMPARE(record.words[1], 0x1111111111111111ULL);
        QCOMPARE(record.toBytes(), fromBoard);
        QVERIFY(!EndOfRunRecord::parse(fromBoard.constData(), 23, record));
        // Twenty-four bytes that do not start with the marker are refused.
        QVERIFY(!EndOfRunRecord::parse(twoChannelHeaderBytes.constData(), 24, record));
    }

    // The reader ends a second-generation raw run when a block's last 24 bytes are the record.
    void endOfBlock_data()
    {
        const QByteArray end = EndOfRunRecord().toBytes();
        const QByteArray events(80, '\x5a');
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("ends");
        QTest::newRow("events then the record") << events + end << true;
        QTest::newRow("the record alone") << end << true;
        // The record must be the very last 24 bytes of the block.
        QTest::newRow("record followed by more data") << events + end + QByteArray(8, '\0') << false;
        QTest::newRow("events only") << events << false;
        QTest::newRow("shorter than a record") << end.left(16) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("marker in little-endian order")
            << events + QByteArray::fromHex("0300000002000032") + QByteArray(16, '\0') << false;
    }

    void endOfBlock()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, ends);
        QCOMPARE(EndOfRunRecord::endsBlock(block.constData(), block.size()), ends);
    }

    void familyNumber_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<quint32>("number");
        QTest::newRow("first generation") << "XX320" << 320u;
        QTest::newRow("second generation") << "G325" << 325u;
        QTest::newRow("digits only") << "310" << 310u;
        QTest::newRow("no digits") << "ABC" << 0u;
        QTest::newRow("empty") << "" << 0u;
        // Expected 0: a point makes the code not a whole number, even though digits are present.
        QTest::newRow("with a point: not a whole number") << "G3.1" << 0u;
    }

    void familyNumber()
    {
        QFETCH(QString, code);
        QFETCH(quint32, number);
        QCOMPARE(RawFileHeader::familyNumberFromCode(code), number);
    }

    void serialNumber()
    {
        QCOMPARE(RawFileHeader::serialNumberFromText(QStringLiteral("21045")), 21045u);
        // Any non-digit makes the serial number 0.
        QCOMPARE(RawFileHeader::serialNumberFromText(QStringLiteral("SN21")), 0u);
        QCOMPARE(RawFileHeader::serialNumberFromText(QString()), 0u);
    }

    void samplePeriod_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<quint32>("picoseconds");
        QTest::newRow("4 ns") << 4e-9 << 4000u;
        QTest::newRow("0.8 ns") << 0.8e-9 << 800u;
        // 1 / 3.2e9 s is 312.5 ps, cut down to 312.
        QTest::newRow("3.2 GS/s truncates") << 1.0 / 3.2e9 << 312u;
        QTest::newRow("8 ns") << 8e-9 << 8000u;
        QTest::newRow("zero") << 0.0 << 0u;
        QTest::newRow("negative") << -4e-9 << 0u;
        // Zero, negative and NaN periods all give 0.
        QTest::newRow("not a number") << std::nan("") << 0u;
    }

    void samplePeriod()
    {
        QFETCH(double, seconds);
        QFETCH(quint32, picoseconds);
        QCOMPARE(RawFileHeader::picosecondsFromSeconds(seconds), picoseconds);
    }

    void baseline_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<double>("percent");
        QTest::addColumn<qint32>("counts");
        QTest::newRow("14 bits, 50 %") << 14 << 50.0 << 8192;
        // 4096 * 0.333 = 1363.97, truncated to 1363.
        QTest::newRow("12 bits, 33.3 %") << 12 << 33.3 << 1363;
        // 65536 = 2^16, one beyond the largest 16-bit sample, is kept as it is.
        QTest::newRow("16 bits, 100 %") << 16 << 100.0 << 65536;
        QTest::newRow("0 %") << 14 << 0.0 << 0;
    }

    void baseline()
    {
        QFETCH(int, bits);
        QFETCH(double, percent);
        QFETCH(qint32, counts);
        QCOMPARE(RawFileHeader::baselineCounts(bits, percent), counts);
    }

    // Scaled values truncate, but a product that is whole except for rounding error stays whole.
    void scaledChannelValues()
    {
        QCOMPARE(RawFileHeader::nanoVoltsFromVolts(30.5e-6), 30500);
        // 2 / 16384 V is 122070.3125 nV, truncated.
        QCOMPARE(RawFileHeader::nanoVoltsFromVolts(2.0 / 16384), 122070);
        QCOMPARE(RawFileHeader::nanoVoltsFromVolts(0.0001), 100000);
        QCOMPARE(RawFileHeader::millionthsFromGain(1.5), 1500000);
        // The product in doubles falls just below 1005000, yet the expected value is the whole
        // number.
        QCOMPARE(RawFileHeader::millionthsFromGain(1.005), 1005000); // 1004999.9999999999
        // 1000000.5 is truly fractional, so it truncates.
        QCOMPARE(RawFileHeader::millionthsFromGain(1.0000005), 1000000);
        // Too large for qint32: saturates rather than wrapping.
        QCOMPARE(RawFileHeader::millionthsFromGain(1e10), std::numeric_limits<qint32>::max());
        QCOMPARE(RawFileHeader::thresholdCounts(100.7), 100);
        // Truncation is toward zero, so -3.5 gives -3, not -4.
        QCOMPARE(RawFileHeader::thresholdCounts(-3.5), -3);
    }
};

OSTREL2_TEST_CLASS(TestRawFileRecords)
#include "RawFileRecordsTest.moc"
