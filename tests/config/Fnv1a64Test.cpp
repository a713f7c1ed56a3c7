// The command-word hash: published FNV-1a 64 vectors, sign extension of high bytes, and use in
// case labels.
#include "config/fnv1a64.h"

#include "TestRunner.h"

#include <QtTest>

class Fnv1a64Test : public QObject
{
    Q_OBJECT

private slots:
    void hashesText_data();
    void hashesText();
    void continuesFromStartValue();
    void stopsAtFirstNul();
    void dispatchesInSwitch();
};

void Fnv1a64Test::hashesText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("hash");
    // Published FNV-1a 64 test vectors (plain ASCII, where sign extension changes nothing).
    QTest::newRow("empty gives offset basis") << QByteArray("") << quint64(0xcbf29ce484222325ULL);
    QTest::newRow("a") << QByteArray("a") << quint64(0xaf63dc4c8601ec8cULL);
    QTest::newRow("foobar") << QByteArray("foobar") << quint64(0x85944171f73967e8ULL);
    // A byte of 0x80 or above is sign-extended: 0x80 is combined as 0xffffffffffffff80, which
    // differs from the unsigned form (0xaf643d4c8602915f for 0x80).
    QTest::newRow("byte 0x80") << QByteArray("\x80") << quint64(0x509c0cb379fdec5fULL);
    QTest::newRow("byte 0xff") << QByteArray("\xff") << quint64(0x509c41b379fe466eULL);
    QTest::newRow("UTF-8 e acute after ASCII") << QByteArray("a\xc3\xa9") << quint64(0xe650861904918b7cULL);
}

void Fnv1a64Test::hashesText()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, hash);
    QCOMPARE(quint64(fnv1a64(text)), hash);
    QCOMPARE(quint64(fnv1a64(text.constData())), hash);
}

void Fnv1a64Test::continuesFromStartValue()
{
    QCOMPARE(fnv1a64(kFnv1a64OffsetBasis, "foobar"), fnv1a64("foobar"));
    QCOMPARE(fnv1a64(fnv1a64("foo"), "bar"), fnv1a64("foobar"));
    QCOMPARE(fnv1a64(nullptr), kFnv1a64OffsetBasis);
}

void Fnv1a64Test::stopsAtFirstNul()
{
    QCOMPARE(fnv1a64(QByteArray("foo\0bar", 7)), fnv1a64("foo"));
}

void Fnv1a64Test::dispatchesInSwitch()
{
    auto dispatch = [](const QString& word) {
        switch (fnv1a64(word.toUtf8())) {
        case fnv1a64("LOG_SHOW"):
            return 1;
        case fnv1a64("STOP_ACQ"):
            return 2;
        default:
            return 0;
        }
    };
    QCOMPARE(dispatch(QStringLiteral("LOG_SHOW")), 1);
    QCOMPARE(dispatch(QStringLiteral("STOP_ACQ")), 2);
    QCOMPARE(dispatch(QStringLiteral("log_show")), 0);
}

OSTREL2_TEST_CLASS(Fnv1a64Test)
#include "Fnv1a64Test.moc"
