// What a board holds, read back for the live configuration: the paths chosen (the board's own
// first, one form of a parameter), each value as the board gives it and a record length without
// the latency pad in the unit of its path, a path the board refuses named while the rest is read,
// and a board that does not answer giving nothing but why.
#include "BoardAccessFixture.h"
#include "TestRunner.h"
#include "config/BoardReadBack.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QtTest>

#include <memory>

namespace {

const QString kUrl = QStringLiteral("kel2://read-back");

} // namespace

class BoardValueReadBackTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<boardaccess::OpenBoards> boards;
    std::unique_ptr<VEXADevice> board;

    VEXADevice& open(const QString& settings)
    {
        boards = std::make_unique<boardaccess::OpenBoards>();
        board = boardaccess::boardOn(boards->open(kUrl, settings), kUrl, settings);
        return *board;
    }

    void write(const QString& path, const QString& value)
    {
        QCOMPARE(nodraSetValue(board->handle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData()),
                 NODRA_OK);
    }

private slots:
    void cleanup()
    {
        board.reset();
        boards.reset();
    }

    void pathsAreChosenOwnFirstInOneForm_data()
    {
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("common");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("the board's own form")
            << QStringList{"/par/RecordLengthT"} << QStringList{"/par/RecordLengthS", "/par/VetoWidth"}
            << QStringList{"/par/RecordLengthT", "/par/VetoWidth"};
        QTest::newRow("the form of the maps in use before the built-in one")
            << QStringList() << QStringList{"/par/PreTriggerT", "/par/PreTriggerS"}
            << QStringList{"/par/PreTriggerT"};
        QTest::newRow("letter case ignored")
            << QStringList{"/ch/3/par/dcoffset"} << QStringList{"/ch/3/par/DCOffset", "/par/recordlengths", "/par/RecordLengthT"}
            << QStringList{"/ch/3/par/dcoffset", "/par/recordlengths"};
        QTest::newRow("a path of both lists read once")
            << QStringList{"/par/IOLevel"} << QStringList{"/par/IOLevel", "/par/IOLevel"} << QStringList{"/par/IOLevel"};
    }

    void pathsAreChosenOwnFirstInOneForm()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, common);
        QFETCH(QStringList, chosen);
        QCOMPARE(BoardReadBack::pathsToRead(own + common), chosen);
    }

    // The pad the program adds to a record length is taken off in the unit of its path, so that a
    // load pads it back to what the board holds; the board's other values are kept as it gives them.
    void valuesAreKeptAsTheBoardHoldsThem_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("latency");
        QTest::addColumn<QString>("stored");
        // G310: 2 ns a sample; XX310: 4 ns a sample.
        QTest::newRow("samples, padded") << "Family=G310" << "/par/RecordLengthS" << "1040" << 40 << 40 << "1000";
        QTest::newRow("time, padded") << "Family=G310" << "/par/RecordLengthT" << "2080" << 40 << 40 << "2000";
        QTest::newRow("first generation, padded") << "Family=XX310" << "/par/RecLen" << "8160" << 40 << 40 << "8000";
        QTest::newRow("no latency") << "Family=G310" << "/par/RecordLengthS" << "1040" << 0 << 0 << "1040";
        // A length the program did not pad (set by hand, or held since power-on) is kept without
        // the latency, which a load adds back.
        QTest::newRow("samples, not padded") << "Family=G310" << "/par/RecordLengthS" << "1040" << 0 << 40 << "1000";
        QTest::newRow("first generation, not padded")
            << "Family=XX310" << "/par/RecLen" << "8160" << 0 << 40 << "8000";
        QTest::newRow("a choice as the board spells it")
            << "Family=G310" << "/par/IOLevel" << "ttl" << 40 << 40 << "TTL";
        QTest::newRow("a channel value") << "Family=G310" << "/ch/7/par/DCOffset" << "33" << 40 << 40 << "33";
    }

    void valuesAreKeptAsTheBoardHoldsThem()
    {
        QFETCH(QString, settings);
        QFETCH(QString, path);
        QFETCH(QString, written);
        QFETCH(int, pad);
        QFETCH(int, latency);
        QFETCH(QString, stored);
        VEXADevice& device = open(settings);
        write(path, written);
        device.recordLengthPad = pad;
        device.latencySamples = latency;
        const BoardReadBack::Result result = BoardReadBack::read(device, {path});
        QVERIFY(result.notAnswering.isEmpty());
        QCOMPARE(result.refused, QStringList());
        QCOMPARE(boardaccess::heldIn(result, path), stored);
    }

    // A path the board refuses is named and the others are read; a board that does not answer
    // gives nothing but why, whichever path fails first.
    void aRefusedPathIsNamedAndABoardThatDoesNotAnswerGivesNothing()
    {
        VEXADevice& device = open(QStringLiteral("Family=G310"));
        write(QStringLiteral("/par/VetoWidth"), QStringLiteral("208"));
        const QStringList paths{"/par/NoSuchParam", "/par/VetoWidth", "/ch/2/par/DCOffset"};
        QCOMPARE(nodraSimFailPath(kUrl.toLocal8Bit().constData(), "/ch/2/par/DCOffset", NODRA_SIM_READ, NODRA_INVALID_VALUE),
                 NODRA_OK);
        const BoardReadBack::Result refused = BoardReadBack::read(device, paths);
        QVERIFY(refused.notAnswering.isEmpty());
        QCOMPARE(refused.refused, QStringList({"/par/NoSuchParam", "/ch/2/par/DCOffset"}));
        QCOMPARE(boardaccess::heldIn(refused, QStringLiteral("/par/VetoWidth")), QStringLiteral("208"));

        QCOMPARE(nodraSimSetAnswering(kUrl.toLocal8Bit().constData(), 0), NODRA_OK);
        const BoardReadBack::Result silent = BoardReadBack::read(device, paths);
        QVERIFY(silent.held.isEmpty());
        QVERIFY(silent.refused.isEmpty());
        QVERIFY2(silent.notAnswering.contains(QLatin1String("family code")), qPrintable(silent.notAnswering));
    }

    // Of the common values a load gives a board, those it refuses are named: as a path it does not
    // read, or as a value it does not hold that its parameter's attributes refuse. One it holds in
    // another letter case, or as the same number, it took.
    void theCommonValuesABoardRefusesAreNamed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("refused");
        QTest::newRow("held as given") << "/par/IOLevel" << "NIM" << false;
        QTest::newRow("held in another letter case") << "/par/IOLevel" << "nim" << false;
        QTest::newRow("an allowed value it does not hold") << "/par/IOLevel" << "TTL" << false;
        QTest::newRow("none of the allowed values") << "/par/TRGOUTMode" << "NoSuchMode" << true;
        QTest::newRow("the same number") << "/par/VetoWidth" << "0.0" << false;
        QTest::newRow("a number out of range, which the board would bound") << "/par/VetoWidth" << "99999999" << false;
        QTest::newRow("no number") << "/par/VetoWidth" << "wide" << true;
        QTest::newRow("empty") << "/par/TRGOUTMode" << "" << true;
        QTest::newRow("a parameter the board lacks") << "/par/NoSuchParam" << "1" << true;
        QTest::newRow("a parameter it cannot write") << "/par/ModelName" << "Other" << true;
    }

    void theCommonValuesABoardRefusesAreNamed()
    {
        QFETCH(QString, path);
        QFETCH(QString, given);
        QFETCH(bool, refused);
        VEXADevice& device = open(QStringLiteral("Family=G310"));
        const BoardReadBack::Result read = BoardReadBack::read({&device, {path}, {{path, given}}});
        QVERIFY(read.notAnswering.isEmpty());
        QCOMPARE(read.refusedCommon, refused ? QStringList{path} : QStringList());
    }
};

OSTREL2_TEST_CLASS(BoardValueReadBackTest)
#include "BoardValueReadBackTest.moc"
