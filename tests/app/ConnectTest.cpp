// Opening and closing boards on the simulated device library: every connection type's URL and
// board, naming (a first-generation board's default name made fit for a name), the refusals with
// their boxes (through the connection dialog for a board that would have a connected board's
// configuration groups and for a connection parameter that is no valid text), the DEVICES entries,
// the last-connection marker and reconnecting from it, the user's disconnect, and the window's
// working and empty states.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "HidingCharacters.h"
#include "Pictures.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "app/openDialog.h"
#include "app/VEXADockWidget.h"
#include "app/VEXAElidingComboBox.h"
#include "app/controlPanel.h"
#include "app/infoPanel.h"
#include "config/manualControllerPanel.h"
#include "display/statisticsPanel.h"
#include "app/VEXAQAction.h"
#include "app/logPanel.h"
#include "config/ConfigurationFormat.h"
#include "device/NodraCall.h"
#include "device/VEXADevice.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
QByteArray latin(const QString& text)
{
    return text.toLocal8Bit();
}

QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

int openCount(const QString& url)
{
    return nodraSimOpenCount(latin(url).constData());
}

QString callRecord(const QString& url)
{
    QByteArray text(1 << 20, '\0');
    const int length = nodraSimCallRecord(latin(url).constData(), text.data(), text.size());
    return QString::fromLocal8Bit(text.left(qBound(0, length, text.size() - 1)));
}

void defineBoard(const QString& url, const QString& settings)
{
    QCOMPARE(nodraSimDefineBoard(latin(url).constData(), latin(settings).constData()), NODRA_OK);
}

// The DEVICES group as "key=value" lines in key order.
QStringList deviceEntries(Ostrel2& window)
{
    return window.liveConfig->withSettings([](QSettings& settings) {
        settings.beginGroup(QStringLiteral("DEVICES"));
        QStringList keys = settings.childKeys();
        keys.sort();
        QStringList entries;
        for (const QString& key : keys)
            entries << key + QLatin1Char('=') + settings.value(key).toString();
        settings.endGroup();
        return entries;
    });
}

QStringList liveGroups(Ostrel2& window)
{
    return window.liveConfig->withSettings([](QSettings& settings) { return settings.childGroups(); });
}

QStringList entriesOf(int n, const QString& name, const QString& type, const QString& argument)
{
    const QString prefix = QStringLiteral("DEV_%1_").arg(n);
    return {prefix + "ARG=" + argument, prefix + "NAME=" + name, prefix + "TYPE=" + type};
}

QStringList configureEntries(Ostrel2& window)
{
    QStringList names;
    for (QAction* action : window.configurationMenu->actions()) {
        if (qobject_cast<VEXAQAction*>(action))
            names << action->text();
    }
    return names;
}

QStringList logLines(Ostrel2& window)
{
    return logView(window).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What a tool tip shows: rich text as a label draws it, any other text as it is.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

QStringList deviceNames(Ostrel2& window)
{
    QStringList names;
    for (const VEXADevice* device : qAsConst(window.devices))
        names << device->name;
    return names;
}
} // namespace

class ConnectTest : public QObject
{
    Q_OBJECT

private:
    QString home;
    std::unique_ptr<Ostrel2> window;

    // Connects without boxes; the board, or null when it was not added.
    VEXADevice* connectBoard(int code, const QString& argument, const QString& name = QString())
    {
        if (window->openDevice(code, argument, name, true) == -1)
            return nullptr;
        return window->devices.last();
    }

    // What a connection through the connection dialog showed, and whether it closed the dialog.
    struct DialogAttempt
    {
        bool connected = false;
        QStringList titles;
        QStringList texts;
    };

    // Connects through the connection dialog as the user does: a type code below 100 on the Kel2
    // tab with the address (IP address or PID), one of 100 and up on the Kel1 tab with the address
    // as link number. The boxes shown are answered.
    DialogAttempt connectThroughTheDialog(int code, const QString& address, const QString& name)
    {
        openDialog dialog(window.get());
        dialog.show();
        const bool secondGeneration = code < 100;
        dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(secondGeneration ? 0 : 1);
        if (secondGeneration) {
            dialog.findChild<QComboBox*>(QStringLiteral("cb_ConnType"))->setCurrentIndex(code);
            dialog.findChild<QLineEdit*>(QStringLiteral("le_address"))->setText(address);
            dialog.findChild<QLineEdit*>(QStringLiteral("leName"))->setText(name);
        } else {
            dialog.findChild<QComboBox*>(QStringLiteral("cb_ConnType_kel1"))->setCurrentIndex(code - 100);
            dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_link_num"))->setText(address);
            dialog.findChild<QLineEdit*>(QStringLiteral("leName_1"))->setText(name);
        }
        BoxClicker boxes({QStringLiteral("OK"), QStringLiteral("OK")});
        dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        return {dialog.result() == QDialog::Accepted, boxes.titles, boxes.texts};
    }

    // Every refused connection leaves the window as it was and holds no handle.
    void verifyNothingAdded(const QString& url)
    {
        QVERIFY(window->devices.isEmpty());
        QCOMPARE(window->openDeviceCount, 0);
        QCOMPARE(window->nextDeviceKeyIndex, 0);
        QVERIFY(!window->activeDevice);
        QCOMPARE(openCount(url), 0);
        QVERIFY(deviceEntries(*window).isEmpty());
        QVERIFY(configureEntries(*window).isEmpty());
        QVERIFY(!QFile::exists(Ostrel2::lastConnectionPath()));
    }

private slots:
    void initTestCase() { home = apptest::useTemporaryHome(); }

    void init()
    {
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        QFile::remove(Ostrel2::lastConnectionPath());
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
    }

    void cleanup()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    void eachConnectionTypeReachesItsBoard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("typeWord");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("ethernet") << 0 << "10.0.0.7" << "kel2://10.0.0.7" << "ETHERNET" << "kel2://10.0.0.7" << 0;
        QTest::newRow("usb") << 1 << "1234" << "kel2://usb:1234" << "USB" << "kel2://usb:1234" << 0;
        QTest::newRow("kel1 usb") << 100 << "nodra/usb?link_num=0" << "kel1://nodra/usb?link_num=0" << "USB1"
                                  << "kel1-M1-42" << 1;
        QTest::newRow("kel1 usb-u8302") << 101 << "nodra/usb_u8302?link_num=1&linkra_node=2"
                                        << "kel1://nodra/usb_u8302?link_num=1&linkra_node=2" << "USBU8302"
                                        << "kel1-M1-42" << 1;
        QTest::newRow("kel1 usb-r8201") << 102 << "nodra/usb_r8201?link_num=2&vme_base_address=0x32100000"
                                        << "kel1://nodra/usb_r8201?link_num=2&vme_base_address=0x32100000"
                                        << "USBR8201" << "kel1-M1-42" << 1;
        QTest::newRow("kel1 optical link") << 103 << "nodra/optical_link?link_num=3&linkra_node=1"
                                           << "kel1://nodra/optical_link?link_num=3&linkra_node=1" << "OPTILINK"
                                           << "kel1-M1-42" << 1;
        QTest::newRow("kel1 ethernet-r8201") << 104 << "192.168.1.20/eth_r8201" << "kel1://192.168.1.20/eth_r8201"
                                             << "ETHERNETR8201" << "kel1-M1-42" << 1;
    }

    void eachConnectionTypeReachesItsBoard()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, url);
        QFETCH(QString, typeWord);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(Ostrel2::deviceUrl(code, argument), url);
        if (kind == 1)
            defineBoard(url, QStringLiteral("ModelName=M1;Serial=42"));

        const qint64 handle = window->openDevice(code, argument, QString(), true);
        QVERIFY(handle != -1);
        QCOMPARE(window->devices.size(), 1);
        VEXADevice* board = window->devices.first();
        QCOMPARE(quint64(handle), board->handle);
        QCOMPARE(board->name, name);
        QCOMPARE(board->deviceKind, kind);
        QCOMPARE(board->connectionType, typeWord);
        QCOMPARE(board->connectionArgument, argument);
        QCOMPARE(openCount(url), 1);
        // The board was cleared and reset before its common maps were applied.
        const QString calls = callRecord(url);
        QVERIFY(calls.indexOf(QLatin1String("CMD /cmd/ClearData")) >= 0);
        QVERIFY(calls.indexOf(QLatin1String("CMD /cmd/Reset")) > calls.indexOf(QLatin1String("CMD /cmd/ClearData")));
        QVERIFY(calls.lastIndexOf(QLatin1String("SET ")) > calls.indexOf(QLatin1String("CMD /cmd/Reset")));

        QCOMPARE(deviceEntries(*window), entriesOf(0, name, typeWord, argument));
        const QString common = kind == 1 ? QStringLiteral("COMMON1_GLOBAL_SETTINGS") : QStringLiteral("COMMON_GLOBAL_SETTINGS");
        QVERIFY(liveGroups(*window).contains(common));
        QCOMPARE(apptest::readFile(Ostrel2::lastConnectionPath()),
                 QByteArray::number(code) + "\r\n" + argument.toUtf8() + "\r\n");
        QCOMPARE(configureEntries(*window), QStringList{name});
        QVERIFY(logView(*window).contains(QStringLiteral("Connection with ") + name + " via:" + typeWord + " :"
                                          + argument + " [SUCCESS]"));
        QCOMPARE(window->activeDevice, board);
        QCOMPARE(window->activeDeviceName, name);
        QCOMPARE(window->activeSamplePeriod, board->samplePeriod);
        QCOMPARE(window->openDeviceCount, 1);
        QCOMPARE(window->nextDeviceKeyIndex, 1);
        QCOMPARE(window->deviceManagerState, 0);
        QCOMPARE(window->readoutThreads.size(), 1);
    }

    void anUnknownTypeCodeIsRefusedByTheLibrary()
    {
        QCOMPARE(Ostrel2::deviceUrl(7, QStringLiteral("10.0.0.7")), QString());
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(7, QStringLiteral("10.0.0.7"), QString(), true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QVERIFY2(answer.text.startsWith(QStringLiteral("Cannot open the device\n at 10.0.0.7 Error code -")),
                 qPrintable(answer.text));
        QVERIFY(window->devices.isEmpty());
    }

    void naming_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given name") << 0 << "10.0.0.8" << "Det1" << "" << "Det1";
        QTest::newRow("second generation by URL") << 1 << "1234" << "" << "" << "kel2://usb:1234";
        QTest::newRow("first generation by model and serial")
            << 100 << "nodra/usb?link_num=4" << "" << "ModelName=M1;Serial=42" << "kel1-M1-42";
        QTest::newRow("given name of a first-generation board") << 101 << "nodra/usb_u8302?link_num=0" << "Crate3"
                                                                << "ModelName=M1;Serial=42" << "Crate3";
        QTest::newRow("given name holding kel1 replaced")
            << 0 << "10.0.0.9" << "mykel1board" << "ModelName=G1;Serial=7" << "kel1-G1-7";
        QTest::newRow("capitals are no scheme") << 0 << "10.0.0.9" << "KEL1board" << "" << "KEL1board";
    }

    void naming()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, given);
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        if (!settings.isEmpty())
            defineBoard(Ostrel2::deviceUrl(code, argument), settings);
        VEXADevice* board = connectBoard(code, argument, given);
        QVERIFY(board);
        QCOMPARE(board->name, expected);
        QCOMPARE(deviceEntries(*window), entriesOf(0, expected, board->connectionType, argument));
    }

    void aGivenNameAlreadyConnectedIsRefusedBeforeOpening()
    {
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1")));
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("B1"), true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QCOMPARE(answer.text, QStringLiteral("A device with Name: B1 is already connected\n"));
        QCOMPARE(openCount(QStringLiteral("kel2://10.0.0.2")), 0);
        QCOMPARE(deviceNames(*window), QStringList{"B1"});
        // The same name in other letters is another name.
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("b1")));
    }

    // A name is shown as it was typed wherever it appears: markup in it is no markup, and a '&' marks
    // no shortcut in the Configuration menu.
    void aNameHoldingMarkupShowsAsTyped()
    {
        const QString name = QStringLiteral("<b>Det&amp;\u00df\u00df");
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.1"), name));
        QAction* entry = window->configurationMenu->actions().last();
        QCOMPARE(entry->iconText(), name);
        QCOMPARE(shownToolTip(entry->toolTip()), QStringLiteral("Configure ") + name);

        QList<Qt::TextFormat> formats;
        BoxClicker boxes({"OK"}, [&formats](QMessageBox* box) {
            formats << box->textFormat();
            takePicture(box, QStringLiteral("duplicate-name-with-markup"));
        });
        QCOMPARE(window->openDevice(0, QStringLiteral("10.0.0.2"), name, true), qint64(-1));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("A device with Name: ") + name + " is already connected\n"});
        QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
        QCOMPARE(logLines(*window).last(), "A device with Name: " + name + " is already connected [FAILED]");
    }

    // The library's words are no program's words: a model name holding a right-to-left override,
    // which would turn the text after it around (and give "txt.exe" a false look), names the board
    // without it, as no name holds a character that cannot be seen; every place that shows the
    // name shows it so: the board selector with its tool tip, the manual controller's list, the
    // Configuration menu entry with its tool and status tips, the statistics panel, the log view
    // and file, and the box that refuses a second connection to the board. The board information
    // window shows the model name as the library gives it, the override as its mark.
    void aLibraryTextThatTurnsTextAroundShowsItsMark()
    {
        const QString url = QStringLiteral("kel1://nodra/usb?link_num=0");
        const QString name = QStringLiteral("kel1-XX320txt.exe-42");
        const QByteArray settings = "ModelName=XX320\xE2\x80\xAEtxt.exe;Serial=42";
        QCOMPARE(nodraSimDefineBoard(latin(url).constData(), settings.constData()), NODRA_OK);
        VEXADevice* board = connectBoard(100, QStringLiteral("nodra/usb?link_num=0"));
        QVERIFY(board);
        QCOMPARE(board->name, name);

        auto* selector = window->controlPane->findChild<VEXAElidingComboBox*>(QStringLiteral("cbDev"));
        QCOMPARE(selector->currentText(), name);
        QCOMPARE(shownToolTip(selector->itemData(0, Qt::ToolTipRole).toString()), name);
        QCOMPARE(window->controlPane->currentDevice(), name);
        auto* manualList = window->manualControllerPane->findChild<QComboBox*>(QStringLiteral("cbDevice"));
        QCOMPARE(manualList->currentText(), name);
        QCOMPARE(manualList->currentData().toString(), name);

        QAction* entry = window->configurationMenu->actions().last();
        QCOMPARE(entry->text(), name);
        QCOMPARE(shownToolTip(entry->toolTip()), "Configure " + name);
        QCOMPARE(entry->statusTip(), "Configure " + name);
        QCOMPARE(window->statisticsPane->cellText(0, 0), name);
        window->resize(1280, 900);
        window->show();
        takePicture(window.get(), QStringLiteral("connected-as-library-text-window"));
        takePicture(window->statisticsPane, QStringLiteral("connected-as-library-text-statistics"));

        const QString connected = "Connection with " + name + " via:USB1 :nodra/usb?link_num=0";
        QCOMPARE(logLines(*window).last(), connected + " [SUCCESS]");
        QVERIFY(QString::fromUtf8(apptest::readFile(apptest::logFilePath())).contains("] " + connected + "\r\n"));

        window->DeviceInfo();
        QVERIFY(window->infoWindow);
        const QList<QTextEdit*> information =
            window->infoWindow->findChildren<QTextEdit*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(information.size(), 1);
        QVERIFY2(information[0]->toPlainText().startsWith("Device name: " + name + "\nModel: XX320<U+202E>txt.exe\n"),
                 qPrintable(information[0]->toPlainText()));
        takePicture(window->infoWindow, QStringLiteral("connected-as-library-text-information"));
        window->infoWindow->close();

        BoxClicker boxes({"OK"},
                         [](QMessageBox* box) { takePicture(box, QStringLiteral("connected-as-library-text")); });
        QCOMPARE(window->openDevice(100, QStringLiteral("nodra/usb"), QStringLiteral("Other"), true), qint64(-1));
        const QString refusal = "The device at kel1://nodra/usb is already connected as " + name;
        QCOMPARE(boxes.texts, QStringList{refusal + "\n"});
        QCOMPARE(logLines(*window).last(), refusal + " [FAILED]");
        QCOMPARE(deviceNames(*window), QStringList{name});
    }

    // A first-generation board opened without a name is named by its model and serial number as the
    // library gives them, made fit for a name: a character that cannot be seen is left out, a blank
    // or a path separator becomes "_", a run of dots one dot, and a model too long for a name is cut
    // short before the serial number. The name passes the rule for names, so the board's saved
    // configuration loads again.
    void aDefaultNameHoldsWhatANameMayHold_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("XX320") << "kel1-XX320-42";
        QTest::newRow("letters outside ASCII") << QByteArray("Gr\xC3\xB6\xC3\x9F" "e") << "kel1-Gr\u00f6\u00dfe-42";
        QTest::newRow("beyond the BMP") << QByteArray("X\xF0\x9F\x98\x80") << "kel1-X\U0001F600-42";
        QTest::newRow("blanks") << QByteArray("DT 5720 B") << "kel1-DT_5720_B-42";
        QTest::newRow("no-break space") << QByteArray("DT\xC2\xA0" "5720") << "kel1-DT_5720-42";
        QTest::newRow("tab") << QByteArray("DT\t5720") << "kel1-DT_5720-42";
        QTest::newRow("path separators") << QByteArray("a/b\\c") << "kel1-a_b_c-42";
        QTest::newRow("dots") << QByteArray("..V...1.") << "kel1-.V.1.-42";
        QTest::newRow("colons") << QByteArray("::") << "kel1-::-42";
        QTest::newRow("a control character") << QByteArray("X\x1bY") << "kel1-XY-42";
        QTest::newRow("only a Hangul filler") << QByteArray("\xE3\x85\xA4") << "kel1--42";
        QTest::newRow("a model of 56 characters") << QByteArray(56, 'm') << "kel1-" + QString(56, QLatin1Char('m')) + "-42";
        QTest::newRow("a model of 57 characters cut") << QByteArray(57, 'm') << "kel1-" + QString(56, QLatin1Char('m')) + "-42";
        QTest::newRow("a long model of four-byte characters cut")
            << QByteArray("\xF0\x9F\x98\x80").repeated(60) << "kel1-" + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(56) + "-42";
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "XX" + hiding.text().toUtf8() + "320" << "kel1-XX320-42";
    }

    void aDefaultNameHoldsWhatANameMayHold()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, name);
        const QString url = QStringLiteral("kel1://nodra/usb?link_num=0");
        const QByteArray settings = "ModelName=" + model + ";Serial=42";
        QCOMPARE(nodraSimDefineBoard(latin(url).constData(), settings.constData()), NODRA_OK);
        VEXADevice* board = connectBoard(100, QStringLiteral("nodra/usb?link_num=0"));
        QVERIFY(board);
        QCOMPARE(board->name, name);
        QVERIFY(ConfigurationFormat::characterCount(name) <= ConfigurationFormat::kMaxBoardNameLength);
        QCOMPARE(Ostrel2::givenNameProblem(name), QString());
        QCOMPARE(deviceEntries(*window), entriesOf(0, name, QStringLiteral("USB1"), QStringLiteral("nodra/usb?link_num=0")));
    }

    void twoConnectionsToOneBoardAreRefused_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("name");
        QTest::newRow("same address") << 0 << "10.0.0.4" << "10.0.0.4" << "kel2://10.0.0.4";
        // An empty link number reaches link 0 as well: both are named by model and serial.
        QTest::newRow("first generation, two spellings")
            << 100 << "nodra/usb?link_num=0" << "nodra/usb" << "kel1-M1-42";
    }

    void twoConnectionsToOneBoardAreRefused()
    {
        QFETCH(int, code);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, name);
        const QString url = Ostrel2::deviceUrl(code, first);
        if (code >= 100)
            defineBoard(url, QStringLiteral("ModelName=M1;Serial=42"));
        QVERIFY(connectBoard(code, first));
        QFile::remove(Ostrel2::lastConnectionPath());

        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(code, second, QString(), true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QCOMPARE(answer.text, QStringLiteral("A device with Name: ") + name + " is already connected\n");
        QCOMPARE(openCount(url), 1);
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(window->openDeviceCount, 1);
        QCOMPARE(deviceEntries(*window), entriesOf(0, name, window->devices.first()->connectionType, first));
        QVERIFY(!QFile::exists(Ostrel2::lastConnectionPath()));
    }

    void givenNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "Det_1" << true;
        QTest::newRow("dots and dashes") << "crate-2.a" << true;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("ALL") << "ALL" << false;
        QTest::newRow("all") << "all" << false;
        QTest::newRow("COMMON") << "COMMON" << false;
        QTest::newRow("COMMON1") << "COMMON1" << false;
        QTest::newRow("COMMON2") << "COMMON2" << true;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("dots inside") << "x..y" << false;
        QTest::newRow("blank") << "my board" << false;
        QTest::newRow("tab") << "my\tboard" << false;
        QTest::newRow("control character") << QString("b") + QChar(0x01) << false;
        QTest::newRow("DEL") << QString("b") + QChar(0x7f) << false;
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "Scope" + hiding.text() + "A-1" << false;
        QTest::newRow("unpaired surrogate") << QString("b") + QChar(0xd800) << false;
        // Data file names leave the colons of a name out: a name of colons only would leave none.
        QTest::newRow("a colon") << ":" << false;
        QTest::newRow("two colons") << "::" << false;
        QTest::newRow("a colon and a letter") << ":a" << true;
        QTest::newRow("a letter and colons") << "A::" << true;
        QTest::newRow("surrogate pair") << QString("b") + QChar(0xd83d) + QChar(0xde00) << true;
        // The name names the board's configuration groups: 64 characters at most, of any width; a
        // character of four UTF-8 bytes (two UTF-16 units) counts once.
        const QString fourBytes = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("64 characters of three UTF-8 bytes") << QString(64, QChar(0x6F22)) << true;
        QTest::newRow("64 characters of four UTF-8 bytes") << fourBytes.repeated(64) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('n')) << false;
        QTest::newRow("65 characters of four UTF-8 bytes") << fourBytes.repeated(65) << false;
        QTest::newRow("260 characters") << QString(260, QLatin1Char('n')) << false;
    }

    void givenNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        QCOMPARE(Ostrel2::givenNameProblem(name).isEmpty(), usable);
        if (usable)
            return;
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(0, QStringLiteral("10.0.0.5"), name, true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QCOMPARE(answer.text, Ostrel2::givenNameProblem(name));
        verifyNothingAdded(QStringLiteral("kel2://10.0.0.5"));
    }

    void tooLongANameSaysTheLimitInCharacters()
    {
        const QString problem = Ostrel2::givenNameProblem(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(65));
        QCOMPARE(problem, QStringLiteral("A device name can be at most 64 characters long; this one has 65."));
    }

    // A refused name is quoted with the characters that cannot be seen shown by their code, a format
    // character (one that turns the text after it around, say) as well, also beyond the BMP.
    void aRefusedNameShowsWhatCannotBeSeen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("no-break space and escape") << QStringLiteral("crate") + QChar(0xA0) + QChar(0x1B)
                                                   << "crate<U+00A0><U+001B>";
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "Scope" + hiding.text() + "A-1" << "Scope" + hiding.shown() + "A-1";
    }

    void aRefusedNameShowsWhatCannotBeSeen()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        const QString problem = Ostrel2::givenNameProblem(name);
        QVERIFY2(problem.startsWith("The device name \"" + quoted + "\" cannot be used: a name must not contain "
                                    "blanks, control or invisible characters,"),
                 qPrintable(problem));
    }

    // A board opened without a name is named by its URL, which holds the argument: the argument is
    // limited so that the groups of that name load again, and holds no control character, which
    // no configuration may hold (a board would be opened by the URL cut short at a NUL), nor another
    // character that cannot be seen, as no name does.
    void theConnectionArgumentHasALimit_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("refusal");
        const QString tooLong = QStringLiteral("Cannot open the device! The connection parameter can be at most 255 "
                                               "characters long; this one has 256.");
        QTest::newRow("255 characters") << QString(255, QLatin1Char('h')) << QString();
        QTest::newRow("256 characters") << QString(256, QLatin1Char('h')) << tooLong;
        QTest::newRow("a NUL") << QStringLiteral("sim-g") + QChar(0) + QStringLiteral("310")
                               << QStringLiteral("Cannot open the device! The connection parameter holds the control "
                                                 "character <U+0000>.");
        QTest::newRow("a line break") << QStringLiteral("10.0.0.5\n")
                                      << QStringLiteral("Cannot open the device! The connection parameter holds the "
                                                        "control character <U+000A>.");
        // A format character, a C1 control or another character drawn as nothing would make the
        // URL, and the name of a board opened without one, read as another.
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "10.0.0" + hiding.text() + ".5"
                                       << "Cannot open the device! The connection parameter holds " + hiding.named()
                                              + ".";
    }

    void theConnectionArgumentHasALimit()
    {
        QFETCH(QString, argument);
        QFETCH(QString, refusal);
        const QString url = QStringLiteral("kel2://") + argument;
        const QString picture = QStringLiteral("connection-parameter-") + QLatin1String(QTest::currentDataTag());
        BoxClicker boxes({QStringLiteral("OK")}, [&picture](QMessageBox* box) { takePicture(box, picture); });
        const qint64 handle = window->openDevice(0, argument, QString(), true);
        if (refusal.isEmpty()) {
            QVERIFY(handle != -1);
            QCOMPARE(deviceNames(*window), QStringList{url});
            QVERIFY(boxes.titles.isEmpty());
            return;
        }
        QCOMPARE(handle, qint64(-1));
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Open Device")});
        QCOMPARE(boxes.texts, QStringList{refusal});
        // No board is opened, by the whole URL nor by the URL cut short at a character that cannot be seen.
        const int hidden = ConfigurationFormat::firstHiddenCharacter(url);
        verifyNothingAdded(hidden == -1 ? url : url.left(hidden));
    }

    // The argument's characters are counted as a user sees them: one of four UTF-8 bytes counts once.
    void theConnectionArgumentIsCountedInCharacters()
    {
        apptest::ModalAnswer answer;
        const QString argument = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(256);
        QCOMPARE(window->openDevice(0, argument, QString(), true), qint64(-1));
        QCOMPARE(answer.text, QStringLiteral("Cannot open the device! The connection parameter can be at most 255 "
                                             "characters long; this one has 256."));
        QVERIFY(window->devices.isEmpty());
    }

    // A connection parameter that is no valid text (a surrogate without its other half, from a
    // paste, say) is refused where it is given, as such a name is: the board would be listed under
    // a URL that a saved configuration cannot hold.
    void aConnectionParameterThatIsNoValidTextIsRefused_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");  // the connection parameter as the refusal shows it
        QTest::newRow("IP address ending in a high surrogate")
            << 0 << QStringLiteral("10.0.0.1") + QChar(0xd800) << "10.0.0.1<U+D800>";
        QTest::newRow("PID with a low surrogate inside") << 1 << QStringLiteral("4") + QChar(0xdc00) + QStringLiteral("2")
                                                         << "4<U+DC00>2";
        QTest::newRow("link number ending in a high surrogate")
            << 100 << QStringLiteral("1") + QChar(0xd83d) << "nodra/usb?link_num=1<U+D83D>";
    }

    void aConnectionParameterThatIsNoValidTextIsRefused()
    {
        QFETCH(int, code);
        QFETCH(QString, address);
        QFETCH(QString, shown);
        const DialogAttempt attempt = connectThroughTheDialog(code, address, QString());
        QVERIFY(!attempt.connected);
        QCOMPARE(attempt.titles, QStringList{QStringLiteral("Open Device")});
        QCOMPARE(attempt.texts, QStringList{"Cannot open the device! The connection parameter \"" + shown
                                            + "\" cannot be used: it holds a broken character (an unpaired UTF-16 "
                                              "surrogate)."});
        // No board is opened, by the URL cut short before the broken character either.
        const QString url = Ostrel2::deviceUrl(code, code < 100 ? address : "nodra/usb?link_num=" + address);
        verifyNothingAdded(url.left(std::find_if(url.cbegin(), url.cend(), [](QChar c) { return c.isSurrogate(); })
                                    - url.cbegin()));
    }

    // Two boards never keep their settings in one configuration group. A board whose name gives the
    // groups of a connected board (":" and "/" written as "." in group names), given, its URL or the
    // first-generation name of model and serial number, is refused through the dialog, naming both
    // boards and why; a given name before anything is opened, a name known once the board is
    // opened with its handle closed again.
    void aBoardThatWouldHaveAConnectedBoardsGroupsIsRefused_data()
    {
        QTest::addColumn<int>("firstCode");
        QTest::addColumn<QString>("firstAddress");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<int>("secondCode");
        QTest::addColumn<QString>("secondAddress");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("connected");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("groups");
        QTest::newRow("det.1 beside det:1")
            << 0 << "10.0.0.1" << "det:1" << 0 << "10.0.0.2" << "det.1" << "det:1" << "det.1" << "det.1";
        QTest::newRow("det:1 beside det.1")
            << 0 << "10.0.0.1" << "det.1" << 0 << "10.0.0.2" << "det:1" << "det.1" << "det:1" << "det.1";
        QTest::newRow("the given name kel2.h beside the URL name kel2://h")
            << 0 << "h" << "" << 0 << "10.0.0.2" << "kel2.h" << "kel2://h" << "kel2.h" << "kel2.h";
        QTest::newRow("the URL name kel2://h beside the given name kel2.h")
            << 0 << "10.0.0.1" << "kel2.h" << 0 << "h" << "" << "kel2.h" << "kel2://h" << "kel2.h";
        QTest::newRow("an Ethernet host usb.42 beside the USB PID 42")
            << 1 << "42" << "" << 0 << "usb.42" << "" << "kel2://usb:42" << "kel2://usb.42" << "kel2.usb.42";
        QTest::newRow("first-generation models M.1 beside M:1")
            << 100 << "1" << "" << 100 << "2" << "" << "kel1-M:1-42" << "kel1-M.1-42" << "kel1-M.1-42";
    }

    void aBoardThatWouldHaveAConnectedBoardsGroupsIsRefused()
    {
        QFETCH(int, firstCode);
        QFETCH(QString, firstAddress);
        QFETCH(QString, firstName);
        QFETCH(int, secondCode);
        QFETCH(QString, secondAddress);
        QFETCH(QString, secondName);
        QFETCH(QString, connected);
        QFETCH(QString, refused);
        QFETCH(QString, groups);
        const auto argumentOf = [](int code, const QString& address) {
            return code < 100 ? address : QStringLiteral("nodra/usb?link_num=") + address;
        };
        const QString secondUrl = Ostrel2::deviceUrl(secondCode, argumentOf(secondCode, secondAddress));
        if (firstCode >= 100) {
            defineBoard(Ostrel2::deviceUrl(firstCode, argumentOf(firstCode, firstAddress)),
                        QStringLiteral("ModelName=M:1;Serial=42"));
            defineBoard(secondUrl, QStringLiteral("ModelName=M.1;Serial=42"));
        }
        const DialogAttempt first = connectThroughTheDialog(firstCode, firstAddress, firstName);
        QVERIFY(first.connected);
        QCOMPARE(first.texts, QStringList());
        QCOMPARE(deviceNames(*window), QStringList{connected});
        const QStringList entries = deviceEntries(*window);

        const DialogAttempt second = connectThroughTheDialog(secondCode, secondAddress, secondName);
        QVERIFY(!second.connected);
        QCOMPARE(second.titles, QStringList{QStringLiteral("Open Device")});
        QCOMPARE(second.texts, QStringList{"The device " + refused + " cannot be connected beside the connected device "
                                           + connected + ": both would keep their settings in the same configuration "
                                                         "groups (" + groups + "_...), since group names write \":\" "
                                                                                "and \"/\" as \".\"."});
        QCOMPARE(openCount(secondUrl), 0);
        QCOMPARE(deviceNames(*window), QStringList{connected});
        QCOMPARE(window->openDeviceCount, 1);
        QCOMPARE(deviceEntries(*window), entries);
        QCOMPARE(configureEntries(*window), QStringList{connected});
    }

    void aMissingArgumentIsRefused()
    {
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(0, QString(), QStringLiteral("B1"), true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QCOMPARE(answer.text, QStringLiteral("Cannot open the device! Connection parameter is missing!"));
        QVERIFY(window->devices.isEmpty());
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("detailed"); // the text ends with the library's detail of the failure
        const QString ethernetAdvice = QStringLiteral(
            "Check that the device is powered on with the link cable connected and that the whole ethernet chain "
            "(SFP+ Ethernet card + Fiber cable + FSP+ transceiver) is 1Gb or 10Gb compliant depending on the firmware "
            "type.\n");
        const QString advice = QStringLiteral("Check that the device is powered on with the link cable connected.\n");
        QTest::newRow("ethernet") << 0 << "10.0.0.9" << int(NODRA_DEVICE_NOT_FOUND)
                                  << "Cannot open the device\n at 10.0.0.9 Error code -3.\n" + ethernetAdvice << true;
        QTest::newRow("ethernet, -10 keeps the ethernet advice")
            << 0 << "10.0.0.9" << int(NODRA_MISSING_LIBRARY)
            << "Cannot open the device\n at 10.0.0.9 Error code -10.\n" + ethernetAdvice << true;
        QTest::newRow("usb") << 1 << "77" << int(NODRA_COMMUNICATION_ERROR)
                             << "Cannot open the device\n at 77 Error code -5.\n" + advice << true;
        QTest::newRow("first generation, library missing")
            << 100 << "nodra/usb?link_num=0" << int(NODRA_MISSING_LIBRARY)
            << "Cannot open the device\n at nodra/usb?link_num=0. VEXA_Kel1 library could not be found. Please "
               "install the library and try again."
            << false;
        QTest::newRow("first generation") << 103 << "nodra/optical_link?link_num=1" << int(NODRA_GENERIC_ERROR)
                                          << "Cannot open the device\n at nodra/optical_link?link_num=1 Error code -1.\n"
                                                 + advice
                                          << true;
    }

    void openFailures()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(bool, detailed);
        const QString url = Ostrel2::deviceUrl(code, argument);
        QCOMPARE(nodraSimSetOpenResult(latin(url).constData(), result), NODRA_OK);
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(code, argument, QString(), true), qint64(-1));
        QCOMPARE(answer.titles, QStringList{"Open Device"});
        // Nothing reached the library after the failed open, so its detail is still the last one.
        const QString detail = NodraCall::lastErrorText();
        QVERIFY(!detail.isEmpty());
        QCOMPARE(answer.text, detailed ? text + detail : text);
        verifyNothingAdded(url);
    }

    void anOutdatedLibraryWarnsAndConnects()
    {
        const QString url = QStringLiteral("kel2://10.0.0.6");
        QCOMPARE(nodraSimSetOpenResult(latin(url).constData(), NODRA_OUTDATED_LIBRARY), NODRA_OK);
        apptest::ModalAnswer answer;
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.6"), QString(), true) != -1);
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        const QString head = QStringLiteral("Open successful, but you are using an old version of VEXA Kel2. Possible "
                                            "undefined behaviors.\n Please update Ostrel2.0.\n Error at 10.0.0.6 Error "
                                            "code -14: ");
        // The library's detail of the warning follows.
        QVERIFY2(answer.text.startsWith(head) && answer.text.size() > head.size(), qPrintable(answer.text));
        QCOMPARE(deviceNames(*window), QStringList{url});
        QCOMPARE(openCount(url), 1);
    }

    void firmware_data()
    {
        QTest::addColumn<QString>("fwType");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("open");
        QTest::newRow("scope") << "Scope" << true << false;
        QTest::newRow("scope in lower case") << "dpp-scope" << true << false;
        QTest::newRow("other firmware") << "DPP_PHA" << false << false;
        QTest::newRow("open scope") << "OpenScope" << true << true;
        QTest::newRow("open in capitals") << "OPEN_SCOPE" << true << true;
    }

    void firmware()
    {
        QFETCH(QString, fwType);
        QFETCH(bool, accepted);
        QFETCH(bool, open);
        const QString url = QStringLiteral("kel2://10.0.0.10");
        defineBoard(url, QStringLiteral("FwType=") + fwType);
        apptest::ModalAnswer answer;
        const qint64 handle = window->openDevice(0, QStringLiteral("10.0.0.10"), QString(), true);
        QCOMPARE(handle != -1, accepted);
        if (!accepted) {
            QCOMPARE(answer.title, QStringLiteral("FW Error"));
            QCOMPARE(answer.text, QStringLiteral("Ostrel2 can only run with Scope firmware. Device cannot be connected."));
            verifyNothingAdded(url);
            return;
        }
        QCOMPARE(answer.seen, open);
        QCOMPARE(callRecord(url).contains(QLatin1String("SET /par/SelectWave User")), open);
        if (open) {
            QCOMPARE(answer.title, QStringLiteral("Configure device"));
            QCOMPARE(answer.text, QStringLiteral("Custom wave channel enabled by default for Open Scope firmware.\n The "
                                                 "standard wave channel can be re-enabled in the device advanced "
                                                 "settings."));
        }
    }

    void unreadableModelOrSerialRefusesAFirstGenerationBoard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("model") << "/par/ModelName";
        QTest::newRow("serial") << "/par/SerialNum";
    }

    void unreadableModelOrSerialRefusesAFirstGenerationBoard()
    {
        QFETCH(QString, path);
        const QString url = QStringLiteral("kel1://nodra/usb?link_num=1");
        QCOMPARE(nodraSimFailPath(latin(url).constData(), latin(path).constData(), NODRA_SIM_READ, NODRA_GENERIC_ERROR),
                 NODRA_OK);
        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(100, QStringLiteral("nodra/usb?link_num=1"), QString(), true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Error"));
        QCOMPARE(answer.text, QStringLiteral("Error loading device info."));
        verifyNothingAdded(url);
    }

    void aConfigurationFailureRollsBackCountListAndEntries()
    {
        VEXADevice* first = connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("B0"));
        QVERIFY(first);
        const QString failing = QStringLiteral("kel2://10.0.0.3");
        QCOMPARE(nodraSimFailPath(latin(failing).constData(), "/cmd/Reset", NODRA_SIM_COMMAND, NODRA_GENERIC_ERROR),
                 NODRA_OK);

        apptest::ModalAnswer answer;
        QCOMPARE(window->openDevice(0, QStringLiteral("10.0.0.3"), QString(), true), qint64(-1));
        QCOMPARE(answer.titles, QStringList{"Configure Device"});
        const QString head = QStringLiteral("Cannot configure the device\n at 10.0.0.3 : ");
        QVERIFY2(answer.text.startsWith(head + "Error in reset for kel2://10.0.0.3"), qPrintable(answer.text));
        // The error was logged as a failed step before the box.
        QVERIFY(logView(*window).contains(answer.text.mid(head.size()) + " [FAILED]"));

        QVERIFY(window->devices == QList<VEXADevice*>{first});
        QCOMPARE(window->openDeviceCount, 1);
        QCOMPARE(window->nextDeviceKeyIndex, 1);
        QCOMPARE(window->activeDevice, first);
        QCOMPARE(openCount(failing), 0);
        QCOMPARE(configureEntries(*window), QStringList{"B0"});
        QCOMPARE(deviceEntries(*window), entriesOf(0, QStringLiteral("B0"), QStringLiteral("ETHERNET"), "10.0.0.2"));

        // The next board takes the free number.
        QVERIFY(connectBoard(1, QStringLiteral("55")));
        QCOMPARE(deviceEntries(*window), entriesOf(0, QStringLiteral("B0"), QStringLiteral("ETHERNET"), "10.0.0.2")
                                             + entriesOf(1, QStringLiteral("kel2://usb:55"), "USB", "55"));
    }

    void connectingWithoutRecordWritesNoEntries()
    {
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("B0"), false) != -1);
        QVERIFY(deviceEntries(*window).isEmpty());
        QCOMPARE(window->nextDeviceKeyIndex, 1);
        QCOMPARE(apptest::readFile(Ostrel2::lastConnectionPath()), QByteArray("0\r\n10.0.0.2\r\n"));
    }

    void theFirstBoardSwitchesToTheWorkingState()
    {
        QVERIFY(!window->connectionTimer->isActive());
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2")));
        for (QAction* action :
             {window->saveConfigAction, window->saveConfigAsAction, window->saveConfigMenuAction,
              window->saveConfigAsMenuAction, window->loadSettingsAction, window->manualToggleAction,
              window->deviceInfoAction, window->deviceErrorsAction, window->deviceManagerToggleAction,
              window->statsToggleAction, window->logToggleAction, window->saveDataAction,
              window->outputConfigureAction, window->disconnectAction, window->recordSettingsAction})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        for (QMenu* menu : {window->configurationMenu, window->settingsMenu, window->outputMenu, window->windowMenu})
            QVERIFY2(menu->isEnabled(), qPrintable(menu->title()));
        QVERIFY(!window->loadRawAction->isEnabled());
        QVERIFY(window->resetButton->isEnabled());
        QVERIFY(window->configChanged);
        QVERIFY(window->controlPane->isEnabled());
        QVERIFY(!window->controlPane->isHidden());
        QVERIFY(window->plotPane->isEnabled());
        QVERIFY(window->manualControllerPane->isEnabled());
        QVERIFY(!window->plotDock->isHidden());
        QVERIFY(!window->logDock->isHidden());
        QCOMPARE(window->logoWidget->maximumWidth(), 1);
        QVERIFY(window->connectionTimer->isActive());
        QCOMPARE(window->connectionTimer->interval(), 3000);
    }

    void aBoardWithErrorFlagsStillStartsTheHealthCheck()
    {
        // Clock missing: the board connects with its flags for the health check to report.
        QCOMPARE(nodraSimSetErrorFlags("kel2://10.0.0.2", 1u << 15), NODRA_OK);
        VEXADevice* board = connectBoard(0, QStringLiteral("10.0.0.2"));
        QVERIFY(board);
        QVERIFY(board->errorState);
        QVERIFY(window->connectionTimer->isActive());
    }

    void configureEntriesFollowTheBoards()
    {
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("B0")));
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.3"), QStringLiteral("B1")));
        QCOMPARE(configureEntries(*window), (QStringList{"B0", "B1"}));
        QAction* entry = window->configurationMenu->actions().last();
        QCOMPARE(entry->statusTip(), QStringLiteral("Configure B1"));
        QCOMPARE(entry->toolTip(), QStringLiteral("Configure B1"));
        {
            apptest::ModalAnswer answer;
            entry->trigger();
            QVERIFY(answer.seen);
            QCOMPARE(answer.title, QStringLiteral("Device Configuration"));
        }
        // The setup entry stays first.
        QCOMPARE(window->configurationMenu->actions().first(), window->setupConfigurationAction);
    }

    void disconnectingTheMiddleOfThreeBoards()
    {
        VEXADevice* a = connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        VEXADevice* b = connectBoard(1, QStringLiteral("55"), QStringLiteral("B"));
        defineBoard(QStringLiteral("kel1://nodra/usb?link_num=0"), QStringLiteral("ModelName=M1;Serial=42"));
        VEXADevice* c = connectBoard(100, QStringLiteral("nodra/usb?link_num=0"));
        QVERIFY(a && b && c);
        window->globalStartMode = QStringLiteral("SW_CHAIN_1ST_TRIGGER");
        window->setActiveDevice(b);
        window->plotPane->updateDevTrace(QStringLiteral("B"), 3);

        window->disconnectAction->trigger();
        QVERIFY(window->devices == (QList<VEXADevice*>{a, c}));
        QCOMPARE(a->deviceIndex, 0);
        QCOMPARE(c->deviceIndex, 1);
        QCOMPARE(window->readoutThreads.size(), 2);
        QCOMPARE(window->openDeviceCount, 2);
        QCOMPARE(window->nextDeviceKeyIndex, 2);
        QCOMPARE(window->activeDevice, a);
        QCOMPARE(window->activeDeviceName, QStringLiteral("A"));
        QCOMPARE(openCount(QStringLiteral("kel2://usb:55")), 0);
        QCOMPARE(configureEntries(*window), (QStringList{"A", "kel1-M1-42"}));
        QCOMPARE(window->plotTraces.trace(3).device, QString());
        QCOMPARE(window->globalStartMode, QStringLiteral("SW_CHAIN_1ST_TRIGGER"));
        // The status label shows the new active board's state.
        QCOMPARE(window->stateLabel->text(), a->GetAcquisitionStatus());
        // The entries list the boards that are there, in list order.
        QCOMPARE(deviceEntries(*window), entriesOf(0, QStringLiteral("A"), QStringLiteral("ETHERNET"), "10.0.0.2")
                                             + entriesOf(1, QStringLiteral("kel1-M1-42"), "USB1", "nodra/usb?link_num=0"));

        // A later board takes the next number and overwrites nobody.
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.4"), QStringLiteral("D")));
        QCOMPARE(deviceEntries(*window).mid(6), entriesOf(2, QStringLiteral("D"), QStringLiteral("ETHERNET"), "10.0.0.4"));

        // With one board left the start mode is asynchronous again.
        window->disconnectDevice();
        window->disconnectDevice();
        QCOMPARE(deviceNames(*window), QStringList{"D"});
        QCOMPARE(window->globalStartMode, QStringLiteral("SW_ASYNC"));
    }

    void removingDuringARunKeepsTheBoardUntilTheRunEnds()
    {
        VEXADevice* a = connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        VEXADevice* b = connectBoard(0, QStringLiteral("10.0.0.3"), QStringLiteral("B"));
        QVERIFY(a && b);
        // Stand-ins for the readers of a run; they are only compared, never used.
        auto* readerA = reinterpret_cast<deviceReadoutThread*>(quintptr(0x100));
        auto* readerB = reinterpret_cast<deviceReadoutThread*>(quintptr(0x200));
        window->readoutThreads = {readerA, readerB};
        b->Disconnect();
        window->UpdateAfterDisconnection(a);
        QVERIFY(window->readoutThreads == QList<deviceReadoutThread*>{readerB});
        QCOMPARE(window->retiredDevices.size(), size_t(1));
        QCOMPARE(window->retiredDevices.front().get(), a);
        window->readoutThreads.clear();
    }

    void removingTheLastBoardReturnsToTheEmptyState()
    {
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2")));
        window->statsToggleAction->trigger();
        QVERIFY(window->statsVisible);
        window->connectionTimer->stop();
        window->globalStartMode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");

        window->disconnectDevice();
        QVERIFY(window->devices.isEmpty());
        QCOMPARE(window->openDeviceCount, 0);
        QCOMPARE(window->nextDeviceKeyIndex, 0);
        QVERIFY(!window->activeDevice);
        QCOMPARE(window->globalStartMode, QStringLiteral("SW_ASYNC"));
        for (QAction* action : {window->disconnectAction, window->deviceInfoAction, window->deviceErrorsAction,
                                window->statsToggleAction, window->saveConfigAction, window->saveConfigAsMenuAction})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        for (QAction* action : {window->loadRawAction, window->loadConfigAction, window->connectAction,
                                window->connectMenuAction})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QVERIFY(!window->statsToggleAction->isChecked());
        QVERIFY(!window->statsVisible);
        QVERIFY(window->statsDock->isHidden());
        QVERIFY(!window->manualControllerPane->isEnabled());
        QVERIFY(!window->controlPane->isEnabled());
        QVERIFY(!window->plotPane->isEnabled());
        QVERIFY(!window->resetButton->isEnabled());
        QVERIFY(configureEntries(*window).isEmpty());
        QVERIFY(deviceEntries(*window).isEmpty());
        QVERIFY(window->connectionTimer->isActive());
        // The common groups the board wrote stay.
        QVERIFY(liveGroups(*window).contains(QStringLiteral("COMMON_GLOBAL_SETTINGS")));

        // Without a board there is nothing to disconnect.
        window->disconnectDevice();
        QCOMPARE(window->openDeviceCount, 0);
    }

    void disconnectingAnArmedBoardAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("yes") << int(QMessageBox::Yes);
    }

    void disconnectingAnArmedBoardAsksFirst()
    {
        QFETCH(int, answer);
        VEXADevice* board = connectBoard(0, QStringLiteral("10.0.0.2"));
        QVERIFY(board);
        board->armed = 1;
        apptest::ModalAnswer box(static_cast<QMessageBox::StandardButton>(answer));
        window->disconnectDevice();
        QCOMPARE(box.title, QStringLiteral("Ostrel2"));
        QCOMPARE(box.text, QStringLiteral("Active device is acquiring, disconnect it and stop data acquisition?\n"));
        QCOMPARE(box.defaults.value(0), QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            QCOMPARE(window->devices.size(), 1);
            QVERIFY(board->connected);
            QCOMPARE(openCount(QStringLiteral("kel2://10.0.0.2")), 1);
            return;
        }
        QVERIFY(window->devices.isEmpty());
        QCOMPARE(openCount(QStringLiteral("kel2://10.0.0.2")), 0);
        QVERIFY(logView(*window).contains(QStringLiteral("SwStopAcquisition")));  // the run was stopped first
    }

    void aFailedCloseStillRemovesTheBoard()
    {
        VEXADevice* board = connectBoard(0, QStringLiteral("10.0.0.2"));
        QVERIFY(board);
        QCOMPARE(nodraClose(board->handle), NODRA_OK); // the handle is gone behind the board's back
        window->disconnectDevice();
        QVERIFY(window->devices.isEmpty());
        QVERIFY(logLines(*window).filter(QStringLiteral("[FAILED]")).size() == 1);
    }

    void aRefusedConnectionLogsOneFailedLine_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("line"); // how the logged line starts
        QTest::newRow("missing argument") << 0 << "Cannot open the device! Connection parameter is missing!";
        QTest::newRow("open failure") << 1 << "Cannot open the device at 10.0.0.9 Error code -3. Check that the device";
        QTest::newRow("other firmware") << 2 << "Ostrel2 can only run with Scope firmware.";
        QTest::newRow("name connected") << 3 << "A device with Name: B1 is already connected";
        QTest::newRow("reconnect without marker") << 4 << "No valid connection data found.";
    }

    void aRefusedConnectionLogsOneFailedLine()
    {
        QFETCH(int, refusal);
        QFETCH(QString, line);
        const QString url = QStringLiteral("kel2://10.0.0.9");
        if (refusal == 1)
            QCOMPARE(nodraSimSetOpenResult(latin(url).constData(), NODRA_DEVICE_NOT_FOUND), NODRA_OK);
        if (refusal == 2)
            defineBoard(url, QStringLiteral("FwType=DPP_PHA"));
        if (refusal == 3)
            QVERIFY(connectBoard(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1")));
        const int before = logLines(*window).size();

        apptest::ModalAnswer answer;
        const QString argument = refusal == 0 ? QString() : QStringLiteral("10.0.0.9");
        const QString name = refusal == 3 ? QStringLiteral("B1") : QString();
        const qint64 handle =
            refusal == 4 ? window->reconnectLastDevice() : window->openDevice(0, argument, name, true);
        QCOMPARE(handle, qint64(-1));
        QVERIFY(answer.seen);
        const QStringList added = logLines(*window).mid(before);
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().startsWith(line), qPrintable(added.first()));
        QVERIFY2(added.first().endsWith(QStringLiteral("[FAILED]")), qPrintable(added.first()));
    }

    void aDisconnectionLogsOneLine()
    {
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("B2")));
        const int before = logLines(*window).size();
        window->disconnectDevice();
        const QStringList added = logLines(*window).mid(before);
        QVERIFY2(added == QStringList{"Device B2 disconnected [SUCCESS]"}, qPrintable(added.join('|')));
    }

    void theStatusBarShowsTheActiveBoardFromItsConnection()
    {
        VEXADevice* first = connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("A"));
        QVERIFY(first);
        QCOMPARE(window->stateLabel->text(), first->GetAcquisitionStatus());
        QVERIFY(!window->stateLabel->text().isEmpty());
        VEXADevice* second = connectBoard(100, QStringLiteral("nodra/usb?link_num=1"), QStringLiteral("B"));
        QVERIFY(second);
        QCOMPARE(window->stateLabel->text(), first->GetAcquisitionStatus());
        // The board that becomes active when the first leaves shows its own state.
        window->disconnectDevice();
        QCOMPARE(window->activeDevice, second);
        QCOMPARE(window->stateLabel->text(), second->GetAcquisitionStatus());
    }

    void reconnectingFromTheMarker()
    {
        QVERIFY(connectBoard(0, QStringLiteral("10.0.0.2"), QStringLiteral("Given")));
        window->disconnectDevice();
        QCOMPARE(apptest::readFile(Ostrel2::lastConnectionPath()), QByteArray("0\r\n10.0.0.2\r\n"));

        const qint64 handle = window->reconnectLastDevice();
        QVERIFY(handle != -1);
        // Named as if no name had been given.
        QCOMPARE(deviceNames(*window), QStringList{"kel2://10.0.0.2"});
        QCOMPARE(window->devices.first()->handle, quint64(handle));
        QCOMPARE(deviceEntries(*window), entriesOf(0, "kel2://10.0.0.2", "ETHERNET", "10.0.0.2"));
    }

    void reconnectingFromABadMarker_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("connected");
        QTest::newRow("no marker") << QByteArray() << "Reconnect" << "No valid connection data found." << "";
        QTest::newRow("no argument") << QByteArray("0\r\n") << "Open Device"
                                     << "Cannot open the device! Connection parameter is missing!" << "";
        QTest::newRow("type that is no number") << QByteArray("usb\r\n10.0.0.2\r\n") << "" << "" << "kel2://10.0.0.2";
    }

    void reconnectingFromABadMarker()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, connected);
        if (!marker.isEmpty()) {
            QFile file(Ostrel2::lastConnectionPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(marker);
        }
        apptest::ModalAnswer answer;
        const qint64 handle = window->reconnectLastDevice();
        QCOMPARE(answer.title, title);
        QCOMPARE(answer.text, text);
        QCOMPARE(handle != -1, !connected.isEmpty());
        QCOMPARE(deviceNames(*window), connected.isEmpty() ? QStringList() : QStringList{connected});
    }

    void chainIndexesFollowTheList()
    {
        VEXADevice* a = connectBoard(0, QStringLiteral("10.0.0.2"));
        VEXADevice* b = connectBoard(0, QStringLiteral("10.0.0.3"));
        QVERIFY(a && b);
        QCOMPARE(a->chainIndex, -1);
        window->AssignChainIndexes();
        QCOMPARE(a->chainIndex, 0);
        QCOMPARE(b->chainIndex, 1);
    }

    void aNewBoardDoesNotTakeOverTheActiveBoard()
    {
        VEXADevice* a = connectBoard(0, QStringLiteral("10.0.0.2"));
        QVERIFY(connectBoard(100, QStringLiteral("nodra/usb?link_num=3")));
        QCOMPARE(window->activeDevice, a);
        QCOMPARE(window->devices.last()->deviceIndex, 1);
    }

    void checkingANewBoardClearsItsErrorState()
    {
        VEXADevice* board = connectBoard(0, QStringLiteral("10.0.0.2"));
        QVERIFY(board);
        board->errorState = true;
        window->checkNewDeviceConnection();
        QVERIFY(!board->errorState);
    }
};

OSTREL2_TEST_CLASS(ConnectTest)
#include "ConnectTest.moc"
