// Block reads of a raw data file: pieces of any size, read one after the other as events are,
// show the file's bytes wherever the block boundaries fall, with and without the read-ahead of the
// next block, and stay right after seeks in both directions; the read-ahead reads the file opened,
// not what is put in its place afterwards.
#include "NamedPipeGuard.h"
#include "ReplayFixture.h"
#include "TestRunner.h"

#include "acquisition/RawFileBlockReader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace replaytest;

namespace {

// Bytes that differ from their neighbours and repeat only after a long stretch.
QByteArray patternFile(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[static_cast<int>(i)] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

bool shows(const uchar* view, const QByteArray& expected, qint64 position, qint64 n)
{
    return view && std::memcmp(view, expected.constData() + position, static_cast<std::size_t>(n)) == 0;
}

} // namespace

class RawFileBlockReaderTest : public QObject
{
    Q_OBJECT

private:
    // Every test reads one file of a few blocks, written anew before it.
    const qint64 size = 3 * RawFileBlockReader::kBlockBytes + 12345;
    const QByteArray bytes = patternFile(size);
    std::unique_ptr<QTemporaryDir> folder;
    QString path;

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        path = folder->filePath(QStringLiteral("run.obin"));
        QVERIFY(writeFile(path, bytes));
    }

    void piecesShowTheFileBytes_data()
    {
        QTest::addColumn<qint64>("piece");
        QTest::addColumn<bool>("readAhead");
        const qint64 block = RawFileBlockReader::kBlockBytes;
        for (bool ahead : {false, true}) {
            const char* mode = ahead ? "read ahead" : "read on demand";
            QTest::addRow("1000 bytes, %s", mode) << qint64(1000) << ahead;
            QTest::addRow("40000 bytes, %s", mode) << qint64(40000) << ahead;
            QTest::addRow("a block and a half, %s", mode) << block + block / 2 << ahead;
        }
    }

    // Each piece is peeked at as an event is: its first 16 bytes, then the whole.
    void piecesShowTheFileBytes()
    {
        QFETCH(qint64, piece);
        QFETCH(bool, readAhead);
        RawFileBlockReader file;
        QVERIFY(file.open(path));
        if (readAhead)
            file.startReadAhead();
        QVERIFY(file.seek(7));
        while (file.position() + piece <= size) {
            const qint64 position = file.position();
            QVERIFY2(shows(file.peek(16), bytes, position, 16), qPrintable(QString::number(position)));
            QVERIFY2(shows(file.peek(piece), bytes, position, piece), qPrintable(QString::number(position)));
            file.skip(piece);
        }
        const qint64 rest = size - file.position();
        QVERIFY(shows(file.peek(rest), bytes, file.position(), rest));
        QVERIFY(!file.peek(rest + 1));

        for (qint64 target : {qint64(100), size / 2 + 3, size - 10, qint64(0)}) {
            QVERIFY(file.seek(target));
            const qint64 n = std::min<qint64>(40000, size - target);
            QVERIFY2(shows(file.peek(n), bytes, target, n), qPrintable(QString::number(target)));
        }
        QVERIFY(!file.seek(size + 1));
    }

    void aFileReplacedAfterItWasOpenedIsReadAsOpened_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("another file") << "another file";
        QTest::newRow("named pipe") << "named pipe";
    }

    // The read-ahead reads the file the reader opened, whatever is put in its place afterwards.
    void aFileReplacedAfterItWasOpenedIsReadAsOpened()
    {
        QFETCH(QString, replacement);
        RawFileBlockReader file;
        QVERIFY(file.open(path));
        QVERIFY(QFile::remove(path));
        std::unique_ptr<NamedPipeGuard> pipe;
        if (replacement == QLatin1String("named pipe")) {
            pipe = std::make_unique<NamedPipeGuard>(path);
            QVERIFY(pipe->isMade());
        } else {
            QByteArray other = bytes;
            std::reverse(other.begin(), other.end());
            QVERIFY(writeFile(path, other));
        }
        file.startReadAhead();
        const qint64 piece = 40000;
        while (file.position() + piece <= size) {
            QVERIFY2(shows(file.peek(piece), bytes, file.position(), piece), qPrintable(QString::number(file.position())));
            file.skip(piece);
        }
        file.close();
        if (pipe)
            QVERIFY2(!pipe->end(), "the read-ahead waited on the named pipe");
    }
};

OSTREL2_TEST_CLASS(RawFileBlockReaderTest)
#include "RawFileBlockReaderTest.moc"
