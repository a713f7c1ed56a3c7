// Device URLs and the registry of simulated boards: every form the connection dialog builds, the
// built-in boards they reach, malformed URLs, one board behind many spellings, boards defined by
// the INI file of NODRA_SIM_CONFIG or by a test, and broken INI files.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace nodratest;

namespace {

// Opens simulated boards by URL and checks the family, the canonical address from
// nodraSimBoardUrl, and that reopening by that address reaches the same board. Malformed URLs must
// fail with NODRA_INVALID_PARAM and a zero handle, and different spellings of one board share its
// settings. Boards can also come from an INI file, loaded by nodraSimLoadConfig or named by
// NODRA_SIM_CONFIG when the registry is reset, or from nodraSimDefineBoard. A broken or missing
// file makes opens fail with NODRA_BAD_LIBRARY_STATE until nodraSimLoadConfig(nullptr).
// canonicalUrl's buffer starts zeroed, so it returns empty text when nothing is written.
QString canonicalUrl(uint64_t handle)
{
    char url[NODRA_PATH_SIZE] = {};
    nodraSimBoardUrl(handle, url);
    return QString::fromLatin1(url);
}

// The file lives inside dir, so the caller keeps dir alive until the library has read the path.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath("boards.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

} // namespace

class NodraUrlTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }
    // Loading nullptr drops any INI file a test loaded, so the file does not outlast this class.
    void cleanupTestCase() { nodraSimLoadConfig(nullptr); }

    // kel2 addresses come back lowercased, and any kel2 address that is not a sim- name gives
    // G320. kel1 USB and optical paths get host sim, get link_num=0 when it is missing or empty,
    // and put link_num before the other keys. optical_link also gets linkra_node=0, and 0x00000010
    // shortens to 0x10. Ethernet bridges keep their host. Link numbers 0 and 9 give XX320, 1
    // XX310, 2 XX331, 3 XX304, 4 XX305 and 5 XX300.
    void urlForms_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("address");
        QTest::newRow("kel2 sim-g310") << "kel2://sim-g310"
                                       << "G310"
                                       << "kel2://sim-g310";
        QTest::newRow("kel2 any case") << "KEL2://Sim-G325"
                                       << "G325"
                                       << "kel2://sim-g325";
        QTest::newRow("kel2 sim-g331") << "kel2://sim-g331"
                                       << "G331"
                                       << "kel2://sim-g331";
        QTest::newRow("kel2 IP") << "kel2://192.168.50.3"
                                 << "G320"
                                 << "kel2://192.168.50.3";
        QTest::newRow("kel2 USB") << "kel2://usb:21345"
                                  << "G320"
                                  << "kel2://usb:21345";
        QTest::newRow("usb no link") << "kel1://kel1host/usb"
                                     << "XX320"
                                     << "kel1://sim/usb?link_num=0";
        QTest::newRow("usb link 1") << "kel1://kel1host/usb?link_num=1"
                                    << "XX310"
                                    << "kel1://sim/usb?link_num=1";
        QTest::newRow("usb link 2") << "kel1://x/usb?link_num=2"
                                    << "XX331"
                                    << "kel1://sim/usb?link_num=2";
        QTest::newRow("usb link 3") << "kel1://x/usb?link_num=3"
                                    << "XX304"
                                    << "kel1://sim/usb?link_num=3";
        QTest::newRow("usb link 4") << "kel1://x/usb?link_num=4"
                                    << "XX305"
                                    << "kel1://sim/usb?link_num=4";
        QTest::newRow("usb link 5") << "kel1://x/usb?link_num=5"
                                    << "XX300"
                                    << "kel1://sim/usb?link_num=5";
        QTest::newRow("usb link 9") << "kel1://x/usb?link_num=9"
                                    << "XX320"
                                    << "kel1://sim/usb?link_num=9";
        QTest::newRow("usb empty link") << "kel1://x/usb?link_num="
                                        << "XX320"
                                        << "kel1://sim/usb?link_num=0";
        QTest::newRow("usb with bridge") << "kel1://x/usb?link_num=1&vme_base_address=0x32100000"
                                         << "XX310"
                                         << "kel1://sim/usb?link_num=1&vme_base_address=0x32100000";
        QTest::newRow("usb bridge, no link") << "kel1://x/usb?vme_base_address=0xAB"
                                             << "XX320"
                                             << "kel1://sim/usb?link_num=0&vme_base_address=0xAB";
        QTest::newRow("u8302") << "kel1://x/usb_u8302?link_num=4&linkra_node=2"
                               << "XX305"
                               << "kel1://sim/usb_u8302?link_num=4&linkra_node=2";
        QTest::newRow("u8302 bridge") << "kel1://x/usb_u8302?link_num=4&linkra_node=2&vme_base_address=0x1000"
                                      << "XX305"
                                      << "kel1://sim/usb_u8302?link_num=4&linkra_node=2&vme_base_address=0x1000";
        QTest::newRow("r8201") << "kel1://x/usb_r8201?link_num=3&vme_base_address=0xA0000000"
                               << "XX304"
                               << "kel1://sim/usb_r8201?link_num=3&vme_base_address=0xA0000000";
        QTest::newRow("optical") << "kel1://x/optical_link"
                                 << "XX320"
                                 << "kel1://sim/optical_link?link_num=0&linkra_node=0";
        QTest::newRow("optical full") << "kel1://x/optical_link?link_num=2&linkra_node=1&vme_base_address=0x00000010"
                                      << "XX331"
                                      << "kel1://sim/optical_link?link_num=2&linkra_node=1&vme_base_address=0x10";
        QTest::newRow("ethernet bridge") << "kel1://10.0.0.7/eth_r8201"
                                         << "XX320"
                                         << "kel1://10.0.0.7/eth_r8201";
        QTest::newRow("ethernet bridge vme") << "kel1://10.0.0.7/eth_r8201?vme_base_address=0xC0000000"
                                             << "XX320"
                                             << "kel1://10.0.0.7/eth_r8201?vme_base_address=0xC0000000";
    }
    void urlForms()
    {
        QFETCH(QString, url);
        QFETCH(QString, family);
        QFETCH(QString, address);
        OpenBoard board(url);
        QCOMPARE(board.result(), NODRA_OK);
        QCOMPARE(board.get("/par/FamilyCode"), family);
        QCOMPARE(canonicalUrl(board.handle()), address);
        // The second open at the canonical address happens while the first is still open. An equal
        // serial number shows both reach one board.
        OpenBoard again(address);
        QCOMPARE(again.result(), NODRA_OK);
        QCOMPARE(again.get("/par/SerialNum"), board.get("/par/SerialNum"));
        QCOMPARE(board.command("/cmd/ClearData"), NODRA_OK);
        // kel2 families, whose codes start with G, spell the TTL level plainly; kel1 ones use the
        // FPIOTYPE_ form.
        const QString level = family.startsWith('G') ? QStringLiteral("TTL") : QStringLiteral("FPIOTYPE_TTL");
        QCOMPARE(board.set("/par/IOLevel", level), NODRA_OK);
    }

    void identityFromTheAddress()
    {
        // A kel2 USB number becomes the serial, 21345 here. A vme_base_address gives a VME form
        // factor and a serial different from the same link without it, so the two are separate
        // boards.
        OpenBoard usb("kel2://usb:21345");
        QCOMPARE(usb.get("/par/SerialNum"), QStringLiteral("21345"));
        OpenBoard vme("kel1://x/usb?link_num=1&vme_base_address=0x32100000");
        QVERIFY(vme.get("/par/FormFactor").contains("VME", Qt::CaseInsensitive));
        OpenBoard desk("kel1://x/usb?link_num=1");
        QVERIFY(!desk.get("/par/FormFactor").contains("VME", Qt::CaseInsensitive));
        QVERIFY(vme.get("/par/SerialNum") != desk.get("/par/SerialNum"));
    }

    void malformedUrls_data()
    {
        QTest::addColumn<QString>("url");
        // The rows cover an empty URL, no or unknown scheme, no host or path, unknown paths and
        // keys, a non-numeric link, and bridge paths without their link number. They also cover a
        // VME address without 0x or wider than 32 bits, link_num on Ethernet, a key without a
        // value, and linkra_node on plain USB. Each URL string is also its row name.
        for (const char* url : { "", "sim-g320", "kel3://x", "kel2://", "kel2://usb:", "kel2://host/path",
                                 "kel2://a b", "kel1://h", "kel1://h/usb2", "kel1://h/usb?link_num=x",
                                 "kel1://h/usb?link_num=1&foo=1", "kel1://h/usb_u8302", "kel1://h/usb_r8201?vme_base_address=0x1",
                                 "kel1:///eth_r8201", "kel1://h/usb?vme_base_address=123",
                                 "kel1://h/usb?vme_base_address=0x123456789", "kel1://h/eth_r8201?link_num=1",
                                 "kel1://h/usb?link_num", "kel1://h/usb?linkra_node=1" })
            QTest::newRow(url) << QString::fromLatin1(url);
    }
    void malformedUrls()
    {
        QFETCH(QString, url);
        // The handle starts at 12345, so the check shows that a failed open writes 0 into it
        // rather than leaving it alone. A close of that 0 must then fail as well.
        uint64_t handle = 12345;
        QCOMPARE(nodraOpen(url.toLatin1().constData(), &handle), NODRA_INVALID_PARAM);
        QCOMPARE(handle, uint64_t(0));
        QVERIFY(!lastErrorText().isEmpty());
        QVERIFY(nodraClose(handle) != NODRA_OK);
    }

    // A board keeps its settings from one connection to the next, whatever the spelling.
    void oneBoardManySpellings()
    {
        {
            // This board closes at the end of the block, but its StartMode setting stays. The next
            // open differs in scheme case, host, path case and a leading zero in link_num, yet
            // reaches it. usb_r8201 on the same link is another board, still at START_MODE_SW. The
            // count of 1 is again's open, since the first board is closed.
            OpenBoard board("kel1://kel1host/usb?link_num=1");
            QCOMPARE(board.set("/par/StartMode", "START_MODE_S_IN"), NODRA_OK);
        }
        OpenBoard again("KEL1://other/USB?link_num=01");
        QCOMPARE(again.get("/par/StartMode"), QStringLiteral("START_MODE_S_IN"));
        OpenBoard otherLink("kel1://kel1host/usb_r8201?link_num=1");
        QCOMPARE(otherLink.get("/par/StartMode"), QStringLiteral("START_MODE_SW"));
        QCOMPARE(nodraSimOpenCount("kel1://sim/usb?link_num=1"), 1);
    }

    void iniFileDefinesBoards()
    {
        QTemporaryDir dir;
        // The file uses ; and # comments, blank lines, spaces around =, and lower-case keys and
        // family code. FwType keeps its inner space.
        const QString path = writeFile(dir, "; lab boards\n"
                                            "[amplifier board]\n"
                                            "Url = kel2://10.1.1.1\n"
                                            "Family = G325\n"
                                            "Channels = 16\n"
                                            "Vgas = 4\n"
                                            "Serial = 4242\n"
                                            "FwType = Scope Open\n"
                                            "TriggerRateHz = 250\n"
                                            "\n"
                                            "# a VME crate\n"
                                            "[crate]\n"
                                            "url=kel1://x/optical_link?link_num=3\n"
                                            "family=xx300\n"
                                            "OpenResult=-14\n");
        QCOMPARE(nodraSimLoadConfig(path.toLocal8Bit().constData()), NODRA_OK);
        OpenBoard vga("kel2://10.1.1.1");
        QCOMPARE(vga.result(), NODRA_OK);
        QCOMPARE(vga.get("/par/FamilyCode"), QStringLiteral("G325"));
        QCOMPARE(vga.get("/par/NumCh"), QStringLiteral("16"));
        QCOMPARE(childNodes(vga.handle(), "/vga/").size(), 4);
        QCOMPARE(vga.get("/par/SerialNum"), QStringLiteral("4242"));
        QCOMPARE(vga.get("/par/FwType"), QStringLiteral("Scope Open"));
        // The crate section gives no linkra_node, and this spelling with another host and
        // linkra_node=0 reaches it. Its OpenResult becomes the open's result, yet the handle still
        // answers reads.
        OpenBoard crate("kel1://y/optical_link?link_num=3&linkra_node=0");
        QCOMPARE(crate.result(), NODRA_OUTDATED_LIBRARY);
        QCOMPARE(crate.get("/par/FamilyCode"), QStringLiteral("XX300"));
        // Boards from the file are added alongside the built-in ones, which stay reachable.
        OpenBoard builtIn("kel2://sim-g310");
        QCOMPARE(builtIn.get("/par/FamilyCode"), QStringLiteral("G310"));
    }

    void environmentNamesTheIniFile()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "[b]\nUrl=kel2://envboard\nFamily=G331\n");
        // The variable is read when the registry is reset and then put back, so later tests do not
        // see it. The board loaded from it stays defined.
        const QByteArray saved = qgetenv("NODRA_SIM_CONFIG");
        qputenv("NODRA_SIM_CONFIG", path.toLocal8Bit());
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        qputenv("NODRA_SIM_CONFIG", saved);
        OpenBoard board("kel2://envboard");
        QCOMPARE(board.get("/par/FamilyCode"), QStringLiteral("G331"));
    }

    void brokenIniFiles_data()
    {
        // named is text the error message must contain: the section, the key, the unknown family,
        // or a line number when no section applies. In "same board twice" the URLs differ only in
        // case, so [b] is reported. Five amplifiers do not divide the channel count of a G325.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("named");
        QTest::newRow("no url") << QByteArray("[a]\nFamily=G320\n") << "[a]";
        QTest::newRow("bad url") << QByteArray("[a]\nUrl=bogus\n") << "[a]";
        QTest::newRow("too many channels") << QByteArray("[a]\nUrl=kel2://x\nChannels=100\n") << "Channels";
        QTest::newRow("unknown family") << QByteArray("[a]\nUrl=kel2://x\nFamily=G999\n") << "G999";
        QTest::newRow("key before section") << QByteArray("Url=kel2://x\n") << "line 1";
        QTest::newRow("not a key") << QByteArray("[a]\nUrl=kel2://x\njust words\n") << "line 3";
        QTest::newRow("same board twice") << QByteArray("[a]\nUrl=kel2://x\n[b]\nUrl=KEL2://X\n") << "[b]";
        QTest::newRow("amplifiers do not divide") << QByteArray("[a]\nUrl=kel2://x\nFamily=G325\nVgas=5\n") << "[a]";
        QTest::newRow("bad open result") << QByteArray("[a]\nUrl=kel2://x\nOpenResult=yes\n") << "OpenResult";
    }
    // After a failed load every open fails, even of a built-in board, with handle 0. The message
    // names both the problem and NODRA_SIM_CONFIG. Loading nullptr afterwards makes opens work
    // again.
    void brokenIniFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content);
        QCOMPARE(nodraSimLoadConfig(path.toLocal8Bit().constData()), NODRA_BAD_LIBRARY_STATE);
        OpenBoard board("kel2://sim-g320");
        QCOMPARE(board.result(), NODRA_BAD_LIBRARY_STATE);
        QCOMPARE(board.handle(), uint64_t(0));
        QVERIFY2(lastErrorText().contains(named) && lastErrorText().contains("NODRA_SIM_CONFIG"),
                 qPrintable(lastErrorText()));
        QCOMPARE(nodraSimLoadConfig(nullptr), NODRA_OK);
        OpenBoard recovered("kel2://sim-g320");
        QCOMPARE(recovered.result(), NODRA_OK);
    }

    void missingIniFile()
    {
        // A file that cannot be read blocks opens the same way, and the message names its path.
        QCOMPARE(nodraSimLoadConfig("/nonexistent/boards.ini"), NODRA_BAD_LIBRARY_STATE);
        OpenBoard board("kel2://sim-g320");
        QCOMPARE(board.result(), NODRA_BAD_LIBRARY_STATE);
        QVERIFY(lastErrorText().contains("/nonexistent/boards.ini"));
    }

    void defineBoardBySettings()
    {
        // The settings are Key=Value pairs separated by semicolons, with the keys of the INI file.
        // Groups=4 gives four /group/ nodes. Channels=0 and a key without a value are refused as
        // values, and an unknown scheme as a parameter.
        QCOMPARE(nodraSimDefineBoard("kel1://x/usb?link_num=7", "Groups=4;Family=XX320;Channels=32"), NODRA_OK);
        OpenBoard board("kel1://x/usb?link_num=7");
        QCOMPARE(board.get("/par/NumCh"), QStringLiteral("32"));
        QCOMPARE(childNodes(board.handle(), "/group/").size(), 4);
        QCOMPARE(nodraSimDefineBoard("kel2://y", "Channels=0"), NODRA_INVALID_VALUE);
        QCOMPARE(nodraSimDefineBoard("kel2://y", "Channels"), NODRA_INVALID_VALUE);
        QCOMPARE(nodraSimDefineBoard("kel9://y", ""), NODRA_INVALID_PARAM);
    }
};

OSTREL2_TEST_CLASS(NodraUrlTest)
#include "NodraUrlTest.moc"
