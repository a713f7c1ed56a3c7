// Read formats of the endpoints: both generations' field lists in any spacing, refused texts, the
// raw endpoints' fields, and endpoint calls on handles that are not endpoints.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QtTest>

using namespace nodratest;

namespace {

// The first generation's format, with the exact spacing the device layer passes (314 characters).
QByteArray firstGenerationFormat()
{
    // Seven tabs separate most fields, eight come before EVENT_SIZE, and two spaces follow its
    // comma. acceptedFormats_data pins the total at 314 characters, so any change to this spacing
    // fails there.
    const QByteArray tabs7(7, '\t');
    return "[  { \"name\" : \"TIMESTAMP\", \"type\" : \"U64\" }, " + tabs7
        + "{ \"name\" : \"TRIGGER_ID\", \"type\" : \"U32\" }, " + tabs7
        + "{ \"name\" : \"WAVEFORM\", \"type\" : \"U16\", \"dim\" : 2 }, " + tabs7
        + "{ \"name\" : \"WAVEFORM_SIZE\", \"type\" : \"U32\", \"dim\" : 1 }," + QByteArray(8, '\t')
        + "{ \"name\" : \"EVENT_SIZE\", \"type\" : \"U32\" },  " + tabs7 + "{ \"name\" : \"EXTRA\", \"type\" : \"U16\" } ]";
}

// The same six fields with no blanks at all. The last field is FLAGS here, where the first
// generation's text has EXTRA.
const QByteArray secondGenerationFormat
    = "[{\"name\":\"TIMESTAMP\",\"type\":\"U64\"},{\"name\":\"TRIGGER_ID\",\"type\":\"U32\"},"
      "{\"name\":\"WAVEFORM\",\"type\":\"U16\",\"dim\":2},{\"name\":\"WAVEFORM_SIZE\",\"type\":\"U32\",\"dim\":1},"
      "{\"name\":\"EVENT_SIZE\",\"type\":\"U32\"},{\"name\":\"FLAGS\",\"type\":\"U16\"}]";

} // namespace

class NodraReadFormatTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every row, so each row starts from a reset simulator registry.
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    void acceptedFormats_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("format");
        // Aborts the data setup if the first-generation text no longer has exactly 314 characters.
        QVERIFY(firstGenerationFormat().size() == 314);
        QTest::newRow("kel1 exact text") << "kel1://sim/usb?link_num=0"
                                         << "/endpoint/scope" << firstGenerationFormat();
        QTest::newRow("kel2 compact") << "kel2://sim-g320"
                                      << "/endpoint/scope" << secondGenerationFormat;
        QByteArray spaced = secondGenerationFormat;
        // Commas are replaced first. Their replacement text holds no ':' or '{', so the later
        // replacements touch only the original colons and braces. The result mixes spaces, tabs,
        // CR and LF around every token.
        spaced.replace(",", " ,\n\t ").replace(":", "\t:  ").replace("{", "{\r\n");
        QTest::newRow("kel2 any blanks") << "kel2://sim-g320"
                                         << "/endpoint/scope" << spaced;
        // A subset of fields with its keys reordered must be accepted.
        QTest::newRow("keys in another order") << "kel2://sim-g320"
                                               << "/endpoint/scope"
                                               << QByteArray("[{\"dim\":2,\"type\":\"U16\",\"name\":\"WAVEFORM\"}]");
        // Fields may come in any order, and a subset of two is enough.
        QTest::newRow("fields in another order") << "kel2://sim-g320"
                                                 << "/endpoint/scope"
                                                 << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"U16\"},"
                                                               "{\"name\":\"TIMESTAMP\",\"type\":\"U64\"}]");
        // The raw endpoints take DATA and SIZE. SIZE is U32 here and SIZE_T on /endpoint/rawudp.
        QTest::newRow("raw data and size") << "kel2://sim-g320"
                                           << "/endpoint/raw"
                                           << QByteArray("[{\"name\":\"DATA\",\"type\":\"U8\",\"dim\":1},"
                                                         "{\"name\":\"SIZE\",\"type\":\"U32\"}]");
        QTest::newRow("raw over UDP") << "kel2://sim-g320"
                                      << "/endpoint/rawudp"
                                      << QByteArray("[{\"name\":\"DATA\",\"type\":\"U8\",\"dim\":1},"
                                                    "{\"name\":\"SIZE\",\"type\":\"SIZE_T\"}]");
    }
    void acceptedFormats()
    {
        QFETCH(QString, url);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, format);
        OpenBoard board(url);
        // Only the result code is checked.
        QCOMPARE(nodraSetReadFormat(board.node(endpoint), format.constData()), NODRA_OK);
    }

    void refusedFormats_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("not JSON") << "/endpoint/scope" << QByteArray("WAVEFORMS");
        QTest::newRow("empty text") << "/endpoint/scope" << QByteArray("");
        QTest::newRow("empty array") << "/endpoint/scope" << QByteArray("[ ]");
        QTest::newRow("unknown field") << "/endpoint/scope" << QByteArray("[{\"name\":\"ENERGY\",\"type\":\"U16\"}]");
        QTest::newRow("wrong dimension") << "/endpoint/scope"
                                         << QByteArray("[{\"name\":\"WAVEFORM\",\"type\":\"U16\",\"dim\":1}]");
        QTest::newRow("array without dim") << "/endpoint/scope" << QByteArray("[{\"name\":\"WAVEFORM\",\"type\":\"U16\"}]");
        // The second name differs only in case, and the test expects it to count as the same
        // field.
        QTest::newRow("field twice") << "/endpoint/scope"
                                     << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"U16\"},{\"name\":\"flags\",\"type\":\"U16\"}]");
        QTest::newRow("no type") << "/endpoint/scope" << QByteArray("[{\"name\":\"FLAGS\"}]");
        QTest::newRow("unknown type") << "/endpoint/scope" << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"F32\"}]");
        QTest::newRow("unknown key") << "/endpoint/scope"
                                     << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"U16\",\"unit\":\"x\"}]");
        QTest::newRow("trailing text") << "/endpoint/scope" << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"U16\"}] x");
        QTest::newRow("unterminated") << "/endpoint/scope" << QByteArray("[{\"name\":\"FLAGS");
        QTest::newRow("missing comma") << "/endpoint/scope"
                                       << QByteArray("[{\"name\":\"FLAGS\",\"type\":\"U16\"} {\"name\":\"TIMESTAMP\",\"type\":\"U64\"}]");
        // Fields of one endpoint kind must be refused on the other.
        QTest::newRow("scope field on raw") << "/endpoint/raw" << QByteArray("[{\"name\":\"TIMESTAMP\",\"type\":\"U64\"}]");
        QTest::newRow("raw field on scope") << "/endpoint/scope"
                                            << QByteArray("[{\"name\":\"DATA\",\"type\":\"U8\",\"dim\":1}]");
    }
    void refusedFormats()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, format);
        OpenBoard board("kel2://sim-g320");
        // Every refusal must return NODRA_INVALID_VALUE, and the last error text must name the
        // endpoint path.
        QCOMPARE(nodraSetReadFormat(board.node(endpoint), format.constData()), NODRA_INVALID_VALUE);
        QVERIFY(lastErrorText().contains(endpoint));
    }

    void endpointCallsNeedAnEndpoint()
    {
        OpenBoard board("kel2://sim-g320");
        uint64_t timestamp = 0;
        // Neither the board handle nor a parameter handle is an endpoint, so both are refused as
        // handles.
        QCOMPARE(nodraSetReadFormat(board.handle(), secondGenerationFormat.constData()), NODRA_INVALID_HANDLE);
        QCOMPARE(nodraSetReadFormat(board.node("/par/RecordLengthS"), secondGenerationFormat.constData()),
                 NODRA_INVALID_HANDLE);
        // activeendpoint sits under the endpoint folder but is not an endpoint, so reading data
        // from it is refused.
        QCOMPARE(nodraReadData(board.node("/endpoint/par/activeendpoint"), 0, &timestamp), NODRA_INVALID_HANDLE);
        QCOMPARE(nodeKind(board.node("/endpoint/scope")), NODRA_NODE_ENDPOINT);
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        // Reading an endpoint's own value fails with NODRA_NOT_SUPPORTED rather than a handle
        // error, even though the handle is a real endpoint.
        valueOf(board.node("/endpoint/scope"), "", &read);
        QCOMPARE(read, NODRA_NOT_SUPPORTED);
    }
};

OSTREL2_TEST_CLASS(NodraReadFormatTest)
#include "NodraReadFormatTest.moc"
