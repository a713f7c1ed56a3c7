// The device-library error: its full text with and without the library's detail, its copy, and
// the message and code that the board operations give it when a library call fails.
#include "SimBoardFixture.h"
#include "TestRunner.h"

#include "device/NodraCall.h"

#include <QtTest>

#include <functional>
#include <thread>

// Registering the std::function type as a metatype lets QTest use it as a data column.
Q_DECLARE_METATYPE(std::function<void(VEXADevice&)>)

class VEXANodraExceptionTest : public QObject
{
    Q_OBJECT

private slots:
    // The failed library call on handle 0 leaves a detail on this thread. An error built right
    // after it takes that detail into its full text as "message. name (detail)".
    void fullTextCarriesDetailOfFailureJustSeen()
    {
        char value[NODRA_VALUE_SIZE] = {};
        // Handle 0 is not open, so this read is expected to fail.
        const VEXA_Nodra_ErrorCode code = nodraGetValue(0, "/par/FwType", value);
        QVERIFY(code != NODRA_OK);
        const VEXANodraException error(QStringLiteral("Error getting FW type of b1"), code);

        // The detail is read after the error was built. It still equals the error's own copy, so
        // building the error did not replace it.
        const QString detail = NodraCall::lastErrorText();
        QVERIFY(!detail.isEmpty());
        QCOMPARE(error.code, code);
        QCOMPARE(error.message, QStringLiteral("Error getting FW type of b1"));
        QCOMPARE(error.errorName, NodraCall::errorName(code));
        QVERIFY(!error.errorName.isEmpty());
        QCOMPARE(error.lastErrorDetail, detail);
        QCOMPARE(error.fullText, error.message + ". " + error.errorName + " (" + detail + ")");
    }

    void fullTextWithoutDetailHasNoParentheses()
    {
        // A thread that has seen no failure has no detail to report.
        std::unique_ptr<VEXANodraException> error;
        // The error is built on a thread that has seen no failure. The unique_ptr carries it back,
        // and join makes it ready to read.
        std::thread fresh([&] { error = std::make_unique<VEXANodraException>(QStringLiteral("Parameter x"), -1); });
        fresh.join();
        QVERIFY(error->lastErrorDetail.isEmpty());
        // With no detail, the full text is the message, ". " and the error name, with nothing
        // after.
        QCOMPARE(error->fullText, QStringLiteral("Parameter x. ") + NodraCall::errorName(-1));
        QVERIFY(!error->fullText.contains(QLatin1Char('(')));
    }

    // The copy must keep the code, every text field and what(). The message uses non-ASCII
    // characters to test that they survive.
    void copyKeepsEveryText()
    {
        const VEXANodraException original(QStringLiteral("Range 2 \u00b5s of b\u00e9"), NODRA_TIMEOUT);
        const VEXANodraException copy(original);
        QCOMPARE(copy.fullText, original.fullText);
        QCOMPARE(copy.code, original.code);
        QCOMPARE(copy.errorName, original.errorName);
        QCOMPARE(copy.lastErrorDetail, original.lastErrorDetail);
        // what() decoded as UTF-8 gives the bare message, not the full text.
        QCOMPARE(QString::fromUtf8(copy.what()), QStringLiteral("Range 2 \u00b5s of b\u00e9"));
    }

    // A board whose library handle is not open: every operation that reaches the library fails,
    // and the error names the operation and the board and carries the library's code.
    void failedOperationNamesOperationAndBoard_data()
    {
        // Each row holds the operation to run on a fresh board and the message its error must
        // carry.
        QTest::addColumn<std::function<void(VEXADevice&)>>("operation");
        QTest::addColumn<QString>("message");
        using Op = std::function<void(VEXADevice&)>;
        // Every expected message ends with the board's name, b7.
        QTest::newRow("arm") << Op([](VEXADevice& d) { d.ArmAcquisition(); }) << "Error arming acquisition for b7";
        QTest::newRow("clear") << Op([](VEXADevice& d) { d.ClearData(); }) << "Error in cleardata for b7";
        QTest::newRow("disarm") << Op([](VEXADevice& d) { d.DisarmAcquisition(); })
                                << "Error disarming acquisition for b7";
        QTest::newRow("disconnect") << Op([](VEXADevice& d) { d.Disconnect(); }) << "Error disconnecting device b7";
        QTest::newRow("reset") << Op([](VEXADevice& d) { d.SendReset(); }) << "Error in reset for b7";
        QTest::newRow("sw trigger") << Op([](VEXADevice& d) { d.SendSWTrigger(); }) << "Error sending SW trigger to b7";
        QTest::newRow("fw type") << Op([](VEXADevice& d) { d.GetFwType(); }) << "Error getting FW type of b7";
        QTest::newRow("family") << Op([](VEXADevice& d) { d.GetFamilyCode(); }) << "Error getting family code of b7";
        QTest::newRow("model") << Op([](VEXADevice& d) { d.GetModelName(); }) << "Error getting model of b7";
        QTest::newRow("serial") << Op([](VEXADevice& d) { d.GetSerialNumber(); })
                                << "Error getting serial number of b7";
        QTest::newRow("scope endpoint") << Op([](VEXADevice& d) { d.GetScopeEndpoint(); })
                                        << "Error getting waveform endpoint b7";
        QTest::newRow("raw size") << Op([](VEXADevice& d) { d.AllocRawBuffers(); })
                                  << "Error getting max raw data size for b7";
    }

    void failedOperationNamesOperationAndBoard()
    {
        QFETCH(std::function<void(VEXADevice&)>, operation);
        QFETCH(QString, message);
        // The board is built not offline and on handle 0, so each operation goes to the library
        // and fails.
        BaseTestDevice board(QStringLiteral("b7"), QStringLiteral("ETHERNET"), QStringLiteral("x"), 0, false);
        char value[NODRA_VALUE_SIZE] = {};
        // The same failing read gives the code that every operation's error is expected to carry.
        const VEXA_Nodra_ErrorCode expectedCode = nodraGetValue(0, "/par/FwType", value);
        try {
            operation(board);
            // Reached only if the operation returned without throwing.
            QFAIL("no exception");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, message);
            QCOMPARE(error.code, expectedCode);
            // The full text starts with the message and ". ", whatever name and detail follow.
            QVERIFY(error.fullText.startsWith(message + ". "));
        }
        // Nothing is changed by an operation that failed.
        QCOMPARE(board.armed.load(), 0);
        QVERIFY(!board.runTimer.isValid());
        QVERIFY(board.connected);
    }
};

OSTREL2_TEST_CLASS(VEXANodraExceptionTest)
#include "VEXANodraExceptionTest.moc"
