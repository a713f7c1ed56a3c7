// The connection dialog: its form, the connection type code and argument of every connection
// type and field combination, the captions and defaults per connection type, a connection attempt
// closing it or leaving it open, a name of colons only refused, the busy guard against a second press, Cancel, Reconnect, the
// connection history offered for completion, and a history or last-connection marker that is no
// regular file.
#include "AppTestSupport.h"
#include "NamedPipeGuard.h"
#include "OrdinaryFileAccess.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "app/Ostrel2.h"
#include "app/openDialog.h"
#include "config/ConfigurationFormat.h"
#include "config/LiveConfiguration.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Finds the dialog's child widget of type T by object name and aborts the whole test run with
// qFatal when there is none. A renamed or retyped form element therefore stops the suite with its
// name, and every caller can use the returned pointer without a null check.
template <typename T>
T* field(QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("the connection dialog has no %s", name);
    return widget;
}

// Returns the strings behind a line edit's completer, or an empty list when the completer's model
// is not a QStringListModel. It calls completer() without a check, so the edit must have a
// completer.
QStringList completions(QLineEdit* edit)
{
    auto* model = qobject_cast<QStringListModel*>(edit->completer()->model());
    return model ? model->stringList() : QStringList();
}

// Acts once on the next message box that appears, while it is shown, then answers it with OK.
class WhileABoxIsShown : public QObject
{
public:
    // A QTimer polls every 5 ms for an active modal message box, because a modal box runs its own
    // event loop inside the click that opened it, and the test cannot act after click() returns.
    // On finding a box it stops polling, so that the action and the OK click cannot re-enter the
    // handler. It then counts the box, runs the action while the box is still shown, clicks OK and
    // resumes polling at the same interval.
    explicit WhileABoxIsShown(std::function<void()> action)
        : act(std::move(action))
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            ++boxes;
            act();
            box->button(QMessageBox::Ok)->click();
            poll.start();
        });
        poll.start(5);
    }

    // The count of boxes answered so far. Tests compare it with 1 to show that one attempt
    // produced exactly one box.
    int boxes = 0;

private:
    std::function<void()> act;
    // The timer is owned by value, so polling ends when the helper goes out of scope. Tests put
    // the helper in a block when later clicks must not be answered by it.
    QTimer poll;
};
} // namespace

// A fresh main window and dialog are built for each test function in init() and torn down in
// cleanup(). Tests that need other settings, such as another profile folder or an unwritable
// program folder, build their own dialog on the stack with the same window as parent.
class OpenDialogTest : public QObject
{
    Q_OBJECT

private:
    // The temporary home folder set once in initTestCase. cleanup() deletes the history file that
    // tests write into it.
    QString home;
    std::unique_ptr<Ostrel2> window;
    // The dialog is parented to window, as formAsBuilt checks. It must therefore be destroyed
    // before window.
    std::unique_ptr<openDialog> dialog;

    // Fills the second-generation tab (index 0) as a user would. Per formAsBuilt, type 0 is
    // Ethernet and type 1 is USB.
    void chooseKel2(int type, const QString& address, const QString& name)
    {
        field<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
        field<QComboBox>(*dialog, "cb_ConnType")->setCurrentIndex(type);
        field<QLineEdit>(*dialog, "le_address")->setText(address);
        field<QLineEdit>(*dialog, "leName")->setText(name);
    }

    // The type is chosen before the fields are typed, because changing the first-generation type
    // restores the field defaults, as firstGenerationTypesRestoreTheirDefaults shows. Typed the
    // other way round, the link, node and base address would be overwritten with "0" or
    // "00000000".
    void chooseKel1(int type, const QString& link, const QString& node, const QString& vme, const QString& name)
    {
        field<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
        field<QComboBox>(*dialog, "cb_ConnType_kel1")->setCurrentIndex(type);
        field<QLineEdit>(*dialog, "lineEdit_link_num")->setText(link);
        field<QLineEdit>(*dialog, "lineEdit_linkra_node")->setText(node);
        field<QLineEdit>(*dialog, "lineEdit_vme_ba")->setText(vme);
        field<QLineEdit>(*dialog, "leName_1")->setText(name);
    }

    // isVisible is true only when the bar and all its ancestors are shown, so it reads false
    // whenever the dialog is hidden.
    bool progressShown() { return field<QProgressBar>(*dialog, "progressBar")->isVisible(); }

    void click(const char* button) { field<QPushButton>(*dialog, button)->click(); }

private slots:
    void initTestCase() { home = apptest::useTemporaryHome(); }

    void init()
    {
        // Resetting the simulator registry clears open results set by earlier tests with
        // nodraSimSetOpenResult, so one test's forced failure does not leak into the next.
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        // Without a last-connection marker, Reconnect starts with no data;
        // reconnectUsesTheLastConnection relies on this.
        QFile::remove(Ostrel2::lastConnectionPath());
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        dialog = std::make_unique<openDialog>(window.get());
    }

    void cleanup()
    {
        // The dialog goes first: the window is its parent, and destroying the window first would
        // delete the dialog through Qt's parent ownership, leaving the unique_ptr to delete it a
        // second time.
        dialog.reset();
        window.reset();
        // History tests point USERPROFILE at a temporary profile folder, which must not outlive
        // them.
        qunsetenv("USERPROFILE");
        QFile::remove(home + QStringLiteral("/.Ostrel2.ini"));
    }

    // Pins the form as built: its geometry, titles, item lists, fonts, alignments and the initial
    // Kel1 field states. It then shows the dialog to check that the progress bar and its label
    // start hidden.
    void formAsBuilt()
    {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Connect to a device"));
        QCOMPARE(dialog->size(), QSize(483, 389));
        QCOMPARE(dialog->minimumSize(), QSize(278, 104));
        QCOMPARE(dialog->maximumSize(), QSize(65555, 55555));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(!dialog->windowIcon().isNull());
        QCOMPARE(dialog->parentWidget(), window.get());

        auto* tabs = field<QTabWidget>(*dialog, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_kel2"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Kel2"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Kel1"));

        const auto items = [this](const char* name) {
            QStringList texts;
            auto* box = field<QComboBox>(*dialog, name);
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            return texts;
        };
        QCOMPARE(items("cb_ConnType"), (QStringList{"Ethernet", "USB"}));
        QCOMPARE(items("cb_ConnType_kel1"),
                 (QStringList{"USB", "USB-U8302", "USB-R8201", "Optical Link", "Ethernet-R8201"}));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_link_num")->text(), QStringLiteral("0"));
        // The Kel1 fields open as the first connection type, USB, wants them: no Linkra node.
        QVERIFY(field<QLineEdit>(*dialog, "lineEdit_link_num")->isEnabled());
        QVERIFY(!field<QLineEdit>(*dialog, "lineEdit_linkra_node")->isEnabled());
        QVERIFY(field<QLineEdit>(*dialog, "lineEdit_linkra_node")->text().isEmpty());
        QVERIFY(field<QLineEdit>(*dialog, "lineEdit_vme_ba")->isEnabled());
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_vme_ba")->text(), QStringLiteral("00000000"));
        QVERIFY(field<QLineEdit>(*dialog, "le_address")->text().isEmpty());
        // Only the horizontal part of the alignment is compared, so a vertical flag on the address
        // field does not matter.
        QCOMPARE(field<QLineEdit>(*dialog, "le_address")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_vme_ba")->alignment(), Qt::AlignCenter);
        QCOMPARE(field<QLineEdit>(*dialog, "le_address")->font().pointSize(), 10);
        QCOMPARE(field<QComboBox>(*dialog, "cb_ConnType")->font().pointSize(), 8);
        // Only the Kel2 address and name fields get history completion; the Kel1 name field has
        // none.
        QVERIFY(!field<QLineEdit>(*dialog, "leName_1")->completer());
        for (const char* label : {"label", "label_2", "label_3", "label_4", "label_8"})
            QCOMPARE(field<QLabel>(*dialog, label)->font().pointSize(), 10);
        QCOMPARE(field<QLabel>(*dialog, "label_5")->text(), QStringLiteral("Link Number"));
        QCOMPARE(field<QLabel>(*dialog, "label_6")->text(), QStringLiteral("Linkra Node"));
        QCOMPARE(field<QLabel>(*dialog, "label_7")->text(), QStringLiteral("VME Base Address (0x)"));

        auto* reconnect = field<QPushButton>(*dialog, "pB_reconnect");
        QCOMPARE(reconnect->text(), QStringLiteral("Reconnect to last device"));
        QCOMPARE(reconnect->minimumHeight(), 35);
        QVERIFY(!reconnect->autoDefault());
        QVERIFY(field<QPushButton>(*dialog, "connectButton")->autoDefault());
        QCOMPARE(field<QPushButton>(*dialog, "cancelButton")->text(), QStringLiteral("Cancel"));
        QCOMPARE(field<QFrame>(*dialog, "frame_conn")->frameShape(), QFrame::StyledPanel);
        QVERIFY(field<QLabel>(*dialog, "lProgressBar")->text().contains(QStringLiteral("Please Wait while retrieving data")));

        // Child visibility means something only once the dialog is shown, because before show()
        // every child reports not visible.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(!progressShown());
        QVERIFY(!field<QLabel>(*dialog, "lProgressBar")->isVisible());
    }

    void connectionCodeAndArgument_data()
    {
        QTest::addColumn<bool>("kel1");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("vme");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("url");
        // Second generation: the address field is the argument.
        QTest::newRow("ethernet") << false << 0 << "10.1.2.3" << "" << "" << "" << 0 << "10.1.2.3" << "kel2://10.1.2.3";
        QTest::newRow("usb") << false << 1 << "4321" << "" << "" << "Det" << 1 << "4321" << "kel2://usb:4321";
        // First generation: the pseudo-host, the link's path and a query.
        QTest::newRow("usb, link 0") << true << 0 << "0" << "" << "00000000" << "" << 100 << "nodra/usb?link_num=0"
                                     << "kel1://nodra/usb?link_num=0";
        // For USB the node "7" is left out, since that type's node field is disabled. The base
        // address "3210" becomes vme_base_address=0x3210.
        QTest::newRow("usb, link and base address") << true << 0 << "2" << "7" << "3210" << "" << 100
                                                    << "nodra/usb?link_num=2&vme_base_address=0x3210"
                                                    << "kel1://nodra/usb?link_num=2&vme_base_address=0x3210";
        QTest::newRow("usb, base address only") << true << 0 << "" << "" << "3210" << "" << 100
                                                << "nodra/usb?vme_base_address=0x3210"
                                                << "kel1://nodra/usb?vme_base_address=0x3210";
        QTest::newRow("usb, nothing") << true << 0 << "" << "" << "" << "" << 100 << "nodra/usb" << "kel1://nodra/usb";
        QTest::newRow("usb-u8302") << true << 1 << "1" << "2" << "00000000" << "A1" << 101
                                   << "nodra/usb_u8302?link_num=1&linkra_node=2"
                                   << "kel1://nodra/usb_u8302?link_num=1&linkra_node=2";
        // USB-U8302 keeps an empty link number as "link_num=", whereas USB and Optical Link drop
        // an empty link number from the query.
        QTest::newRow("usb-u8302, empty fields are not checked")
            << true << 1 << "" << "" << "10" << "" << 101 << "nodra/usb_u8302?link_num=&vme_base_address=0x10"
            << "kel1://nodra/usb_u8302?link_num=&vme_base_address=0x10";
        QTest::newRow("usb-r8201") << true << 2 << "3" << "5" << "AB" << "" << 102
                                   << "nodra/usb_r8201?link_num=3&vme_base_address=0xAB"
                                   << "kel1://nodra/usb_r8201?link_num=3&vme_base_address=0xAB";
        QTest::newRow("optical link") << true << 3 << "1" << "2" << "00000000" << "" << 103
                                      << "nodra/optical_link?link_num=1&linkra_node=2"
                                      << "kel1://nodra/optical_link?link_num=1&linkra_node=2";
        QTest::newRow("optical link without link number")
            << true << 3 << "" << "2" << "C0DE" << "" << 103 << "nodra/optical_link?linkra_node=2&vme_base_address=0xC0DE"
            << "kel1://nodra/optical_link?linkra_node=2&vme_base_address=0xC0DE";
        QTest::newRow("optical link, base address only")
            << true << 3 << "" << "" << "C0DE" << "" << 103 << "nodra/optical_link?vme_base_address=0xC0DE"
            << "kel1://nodra/optical_link?vme_base_address=0xC0DE";
        // Ethernet-R8201 puts the typed IP address in place of the nodra pseudo-host, before
        // "/eth_r8201".
        QTest::newRow("ethernet-r8201") << true << 4 << "10.0.0.5" << "" << "00000000" << "Crate" << 104
                                        << "10.0.0.5/eth_r8201" << "kel1://10.0.0.5/eth_r8201";
        QTest::newRow("ethernet-r8201, base address") << true << 4 << "10.0.0.5" << "" << "FF00" << "" << 104
                                                      << "10.0.0.5/eth_r8201?vme_base_address=0xFF00"
                                                      << "kel1://10.0.0.5/eth_r8201?vme_base_address=0xFF00";
    }

    // Checks the dialog's three getters against the row, then the URL the main window builds from
    // the code and argument.
    void connectionCodeAndArgument()
    {
        QFETCH(bool, kel1);
        QFETCH(int, type);
        QFETCH(QString, first);
        QFETCH(QString, node);
        QFETCH(QString, vme);
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, url);
        if (kel1)
            chooseKel1(type, first, node, vme, name);
        else
            chooseKel2(type, first, name);
        QCOMPARE(dialog->connectionTypeCode(), code);
        QCOMPARE(dialog->connectionArgument(), argument);
        QCOMPARE(dialog->connectionName(), name);
        QCOMPARE(Ostrel2::deviceUrl(code, argument), url);
    }

    // The caption of the Kel2 address field follows the type: "PID" for USB, "IP Address" for
    // Ethernet.
    void theAddressCaptionFollowsTheSecondGenerationType()
    {
        auto* type = field<QComboBox>(*dialog, "cb_ConnType");
        auto* caption = field<QLabel>(*dialog, "label_2");
        type->setCurrentIndex(1);
        QCOMPARE(caption->text(), QStringLiteral("PID"));
        type->setCurrentIndex(0);
        QCOMPARE(caption->text(), QStringLiteral("IP Address"));
    }

    void firstGenerationTypesRestoreTheirDefaults_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("nodeEnabled");
        QTest::newRow("usb") << 0 << "Link Number" << false;
        QTest::newRow("usb-u8302") << 1 << "PID" << true;
        QTest::newRow("usb-r8201") << 2 << "PID" << true;
        QTest::newRow("optical link") << 3 << "Link Number" << true;
        QTest::newRow("ethernet-r8201") << 4 << "IP Address" << false;
    }

    // First selects another type, for example index 0 when testing type 4 of the five, and types
    // "typed" into all three fields. QComboBox signals only on a real index change, so this detour
    // makes the switch to the tested type a change that must visibly restore the defaults.
    void firstGenerationTypesRestoreTheirDefaults()
    {
        QFETCH(int, type);
        QFETCH(QString, caption);
        QFETCH(bool, nodeEnabled);
        auto* types = field<QComboBox>(*dialog, "cb_ConnType_kel1");
        types->setCurrentIndex((type + 1) % types->count());
        for (const char* name : {"lineEdit_link_num", "lineEdit_linkra_node", "lineEdit_vme_ba"})
            field<QLineEdit>(*dialog, name)->setText(QStringLiteral("typed"));

        types->setCurrentIndex(type);
        QCOMPARE(field<QLabel>(*dialog, "label_5")->text(), caption);
        QVERIFY(field<QLineEdit>(*dialog, "lineEdit_link_num")->isEnabled());
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_link_num")->text(), QStringLiteral("0"));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_linkra_node")->isEnabled(), nodeEnabled);
        // The node field holds "0" when its type enables it and is empty when the type disables
        // it.
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_linkra_node")->text(),
                 nodeEnabled ? QStringLiteral("0") : QString());
        QVERIFY(field<QLineEdit>(*dialog, "lineEdit_vme_ba")->isEnabled());
        QCOMPARE(field<QLineEdit>(*dialog, "lineEdit_vme_ba")->text(), QStringLiteral("00000000"));
    }

    // A connection that opens accepts and hides the dialog and adds one device to the window,
    // named from the name field.
    void aSuccessfulConnectionClosesTheDialog()
    {
        chooseKel2(0, QStringLiteral("10.0.0.7"), QStringLiteral("B7"));
        dialog->show();
        click("connectButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(window->devices.first()->name, QStringLiteral("B7"));
    }

    void aFailedConnectionKeepsTheDialogOpenAndIdle()
    {
        // Forces the simulated open of this URL to fail, so the attempt ends in an error box.
        QCOMPARE(nodraSimSetOpenResult("kel2://10.0.0.8", NODRA_DEVICE_NOT_FOUND), NODRA_OK);
        chooseKel2(0, QStringLiteral("10.0.0.8"), QStringLiteral("B8"));
        dialog->show();
        bool progressDuringAttempt = false;
        {
            // Progress is read inside the box action because the box is shown during the attempt.
            // After click() returns, the attempt is over and the bar must be hidden again.
            WhileABoxIsShown box([&] { progressDuringAttempt = progressShown(); });
            click("connectButton");
            QCOMPARE(box.boxes, 1);
        }
        QVERIFY(progressDuringAttempt);
        QVERIFY(dialog->isVisible());
        QVERIFY(!progressShown());
        QCOMPARE(field<QLineEdit>(*dialog, "le_address")->text(), QStringLiteral("10.0.0.8"));
        QCOMPARE(field<QLineEdit>(*dialog, "leName")->text(), QStringLiteral("B8"));
        QVERIFY(window->devices.isEmpty());

        // Idle again: the corrected attempt connects.
        QCOMPARE(nodraSimSetOpenResult("kel2://10.0.0.8", NODRA_OK), NODRA_OK);
        // With the open result set back to OK, the same dialog connects. This shows that the
        // failed attempt left the dialog idle rather than busy.
        click("connectButton");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(window->devices.size(), 1);
    }

    // A name of colons only leaves no part of the data file names to tell the board's files apart:
    // the dialog's connection is refused, saying why, and the dialog stays open with what was typed.
    void aNameOfColonsOnlyIsRefusedSayingWhy_data()
    {
        // Generation 2 uses the Kel2 tab and its name field leName; generation 1 uses the Kel1 tab
        // and leName_1.
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("name");
        QTest::newRow("second generation, a colon") << 2 << ":";
        QTest::newRow("second generation, two colons") << 2 << "::";
        QTest::newRow("first generation, three colons") << 1 << ":::";
    }

    void aNameOfColonsOnlyIsRefusedSayingWhy()
    {
        QFETCH(int, generation);
        QFETCH(QString, name);
        const char* nameField = generation == 2 ? "leName" : "leName_1";
        if (generation == 2)
            chooseKel2(0, QStringLiteral("10.0.0.7"), name);
        else
            chooseKel1(0, QStringLiteral("1"), QString(), QString(), name);
        dialog->show();
        QStringList texts;
        {
            // The box text is captured while the box is shown, because it is closed by the time
            // the click returns.
            WhileABoxIsShown box([&texts] {
                texts << qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
            });
            click("connectButton");
            QCOMPARE(box.boxes, 1);
        }
        // The whole message is compared, with the refused name in quotes, for example "\"::\"" for
        // the two-colon row.
        QCOMPARE(texts, QStringList{"The device name \"" + name + "\" cannot be used: data file names leave the colons "
                                    "of a name out, and nothing else of this one would be left to tell its files "
                                    "apart."});
        QVERIFY(dialog->isVisible());
        QCOMPARE(field<QLineEdit>(*dialog, nameField)->text(), name);
        QVERIFY(window->devices.isEmpty());
    }

    // Only Cancel sets the window's treeLoadAbort flag; a second Connect or Reconnect press only
    // closes the dialog.
    void aSecondPressDuringAnAttemptClosesTheDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("abortsTreeLoading");
        QTest::newRow("connect") << "connectButton" << false;
        QTest::newRow("reconnect") << "pB_reconnect" << false;
        QTest::newRow("cancel") << "cancelButton" << true;
    }

    // The forced failure keeps the first attempt running while its box is shown. The helper
    // presses the given button at that moment, which must close the dialog as rejected without
    // starting a second attempt.
    void aSecondPressDuringAnAttemptClosesTheDialog()
    {
        QFETCH(QString, button);
        QFETCH(bool, abortsTreeLoading);
        QCOMPARE(nodraSimSetOpenResult("kel2://10.0.0.8", NODRA_DEVICE_NOT_FOUND), NODRA_OK);
        chooseKel2(0, QStringLiteral("10.0.0.8"), QString());
        dialog->show();
        WhileABoxIsShown box([&] { field<QPushButton>(*dialog, qPrintable(button))->click(); });
        click("connectButton");
        // No second attempt was started: one box only.
        QCOMPARE(box.boxes, 1);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(window->treeLoadAbort.load(), abortsTreeLoading);
        QVERIFY(!progressShown());
    }

    // Cancel with no attempt running only rejects and hides the dialog. It sets no abort flag and
    // adds no device.
    void cancelWhileIdleOnlyCloses()
    {
        dialog->show();
        click("cancelButton");
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QVERIFY(!window->treeLoadAbort);
        QVERIFY(window->devices.isEmpty());
    }

    void reconnectUsesTheLastConnection()
    {
        dialog->show();
        {
            // The helper records the title and text of the box that Reconnect shows, and answers
            // it.
            apptest::ModalAnswer answer;
            click("pB_reconnect");
            QCOMPARE(answer.title, QStringLiteral("Reconnect"));
            QCOMPARE(answer.text, QStringLiteral("No valid connection data found."));
        }
        QVERIFY(dialog->isVisible());

        QFile marker(Ostrel2::lastConnectionPath());
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("1\r\n4321\r\n");
        marker.close();
        click("pB_reconnect");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(window->devices.first()->name, QStringLiteral("kel2://usb:4321"));
    }

    // Also where the program cannot write its own folder: the history is read through a working
    // copy beside the live configuration, which then lives in the temporary folder.
    void theHistoryIsOfferedForCompletion_data()
    {
        // Rows: the program's configuration folder stays writable, is made read-only, or is
        // replaced by a file.
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("writable") << "writable";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("a file in its place") << "file";
    }

    // The history path follows USERPROFILE. Its keys carry a position: IP_ADDRESS0 fills entry 0,
    // IP_ADDRESS2 fills entry 2 and NAME1 fills entry 1, and each completion list has five
    // entries, empty where no key is set.
    void theHistoryIsOfferedForCompletion()
    {
        QFETCH(QString, programFolder);
        QTemporaryDir profile;
        QFile::setPermissions(profile.path(), QFile::permissions(profile.path()) | UnwritableFolder::kReadableByAll);
        qputenv("USERPROFILE", profile.path().toLocal8Bit());
        QCOMPARE(openDialog::historyFilePath(), profile.path() + QStringLiteral("/.Ostrel2.ini"));
        {
            // The QSettings object lives in its own block so that its destructor writes the values
            // to disk before the dialog reads them.
            QSettings history(openDialog::historyFilePath(), QSettings::IniFormat);
            history.setValue(QStringLiteral("Connection/IP_ADDRESS0"), QStringLiteral("10.0.0.1"));
            history.setValue(QStringLiteral("Connection/IP_ADDRESS2"), QStringLiteral("192.168.0.9"));
            history.setValue(QStringLiteral("Connection/NAME1"), QStringLiteral("Crate"));
        }
        // A byte copy of the history, compared at the end to show that opening the dialog did not
        // rewrite it.
        const QByteArray before = apptest::readFile(openDialog::historyFilePath());
        std::unique_ptr<UnwritableFolder> unwritable;
        std::unique_ptr<OrdinaryFileAccess> ordinary;
        // For the unwritable rows, the dialog and window are destroyed (dialog first, as its
        // parent is the window) and a new window is built after the folder is changed. The live
        // configuration must then lie outside the configuration folder.
        if (programFolder != QLatin1String("writable")) {
            dialog.reset();
            window.reset();
            unwritable = std::make_unique<UnwritableFolder>(ConfigurationFormat::configFolder(), programFolder);
            QVERIFY(unwritable->isMade());
            ordinary = std::make_unique<OrdinaryFileAccess>();
            window = std::make_unique<Ostrel2>();
            QVERIFY(!window->liveConfig->path().startsWith(ConfigurationFormat::configFolder()));
        }
        // Declared after unwritable and ordinary, so it runs before they are destroyed. The window
        // built under them therefore ends while they still apply.
        const auto endWindow = qScopeGuard([&] {
            if (ordinary)
                window.reset();
        });

        // Declared last, so it is destroyed before the scope guard resets its parent window.
        openDialog withHistory(window.get());
        auto* address = field<QLineEdit>(withHistory, "le_address");
        auto* name = field<QLineEdit>(withHistory, "leName");
        QCOMPARE(completions(address), (QStringList{"10.0.0.1", "", "192.168.0.9", "", ""}));
        QCOMPARE(completions(name), (QStringList{"", "Crate", "", "", ""}));
        // Completion ignores case in both fields.
        QCOMPARE(address->completer()->caseSensitivity(), Qt::CaseInsensitive);
        QCOMPARE(name->completer()->caseSensitivity(), Qt::CaseInsensitive);
        // The history is only read.
        QCOMPARE(apptest::readFile(openDialog::historyFilePath()), before);
    }

    // Without USERPROFILE the history path falls back to the home folder, where no history exists.
    // Both completion lists then hold five empty entries.
    void withoutHistoryNothingIsOffered()
    {
        qunsetenv("USERPROFILE");
        QCOMPARE(openDialog::historyFilePath(), QDir::homePath() + QStringLiteral("/.Ostrel2.ini"));
        QVERIFY(!QFile::exists(openDialog::historyFilePath()));
        QCOMPARE(completions(field<QLineEdit>(*dialog, "le_address")), (QStringList{"", "", "", "", ""}));
        QCOMPARE(completions(field<QLineEdit>(*dialog, "leName")), (QStringList{"", "", "", "", ""}));
    }

    // The history and the last connection's marker are refused, from the opened file, when they
    // are no regular file: the dialog opens with nothing to offer and Reconnect finds no data.
    void rememberedFilesThatAreNoRegularFilesAreNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    // The history and the marker are each replaced by a pipe, a folder or a device, with /dev/zero
    // given for the device kind. The pipe guards are checked only when they were filled.
    void rememberedFilesThatAreNoRegularFilesAreNotRead()
    {
        QFETCH(QString, kind);
        QTemporaryDir profile;
        qputenv("USERPROFILE", profile.path().toLocal8Bit());
        std::unique_ptr<NamedPipeGuard> historyPipe;
        std::unique_ptr<NamedPipeGuard> markerPipe;
        QVERIFY(placeIrregularFile(kind, openDialog::historyFilePath(), QStringLiteral("/dev/zero"), historyPipe));
        QVERIFY(placeIrregularFile(kind, Ostrel2::lastConnectionPath(), QStringLiteral("/dev/zero"), markerPipe));
        // Removes a file at the marker path, or an empty folder for the folder kind. Each call
        // fails harmlessly on the other kind.
        const auto removeMarker = qScopeGuard([] {
            QFile::remove(Ostrel2::lastConnectionPath());
            QDir().rmdir(Ostrel2::lastConnectionPath());
        });

        openDialog withHistory(window.get());
        if (historyPipe)
            QVERIFY2(!historyPipe->end(), "the dialog waited on the history");
        QCOMPARE(completions(field<QLineEdit>(withHistory, "le_address")), (QStringList{"", "", "", "", ""}));
        QCOMPARE(completions(field<QLineEdit>(withHistory, "leName")), (QStringList{"", "", "", "", ""}));

        withHistory.show();
        apptest::ModalAnswer answer;
        field<QPushButton>(withHistory, "pB_reconnect")->click();
        if (markerPipe)
            QVERIFY2(!markerPipe->end(), "Reconnect waited on the marker");
        QCOMPARE(answer.title, QStringLiteral("Reconnect"));
        QCOMPARE(answer.text, QStringLiteral("No valid connection data found."));
        QVERIFY(window->devices.isEmpty());
        // The log must name the marker's path and the kind, for example "...: it is not a regular
        // file but a folder".
        const QString logged = QStringLiteral("The last connection cannot be read from ") + Ostrel2::lastConnectionPath()
                               + QStringLiteral(": it is not a regular file but a ") + kind;
        QVERIFY2(QString::fromLocal8Bit(apptest::readFile(apptest::logFilePath())).contains(logged), qPrintable(logged));
    }

    void theConnectActionsRunTheDialog_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("tool bar") << false;
        QTest::newRow("file menu") << true;
    }

    // The fixture's own dialog is dropped, so that the only openDialog is the one the action runs.
    // The helper answers it modally and records its title. Afterwards no openDialog child remains
    // under the window, so the dialog was destroyed once it had run.
    void theConnectActionsRunTheDialog()
    {
        QFETCH(bool, menu);
        dialog.reset();
        apptest::ModalAnswer answer;
        (menu ? window->connectMenuAction : window->connectAction)->trigger();
        QCOMPARE(answer.titles, QStringList{"Connect to a device"});
        // The dialog lived while it ran.
        QCOMPARE(window->findChildren<openDialog*>().size(), 0);
        QVERIFY(window->devices.isEmpty());
    }
};

OSTREL2_TEST_CLASS(OpenDialogTest)
#include "OpenDialogTest.moc"
