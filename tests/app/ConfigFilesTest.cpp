// Configuration files on simulated boards: loading (boards connected and written back by name,
// refusals that change nothing, a board lost on the way, the identity of a remembered board,
// settings scripts run only after a Yes, seen by their writes in the boards' call record), saving,
// the default-configuration marker and the offer of a board's last configuration. With
// OSTREL2_SHOTS_DIR set, the boxes and the tool bar after a load are saved as pictures.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "ScriptedFileChooser.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "device/VEXADevice.h"

#include <VEXA_NodraSim.h>

#include <QCheckBox>
#include <QPushButton>
#include <QLineEdit>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

QString callRecord(const QString& url)
{
    QByteArray text(1 << 20, '\0');
    const int length = nodraSimCallRecord(url.toLocal8Bit().constData(), text.data(), text.size());
    return QString::fromLocal8Bit(text.left(qBound(0, length, text.size() - 1)));
}

QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

QByteArray deviceLines(const QString& name, const QString& argument, int n = 0)
{
    return QStringLiteral("DEV_%1_NAME=%2\nDEV_%1_TYPE=ETHERNET\nDEV_%1_ARG=%3\n").arg(n).arg(name, argument).toUtf8();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Saves the message box in front to the pictures folder, when one is named.
void takePicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class ConfigFilesTest : public QObject
{
    Q_OBJECT

private:
    QString home;
    QTemporaryDir files;
    std::unique_ptr<Ostrel2> window;

    QString filePath(const QString& name) const { return files.filePath(name); }

    QByteArray liveBytes() { return apptest::readFile(window->liveConfig->path()); }

    VEXADevice* connectBoard(const QString& argument, const QString& name)
    {
        if (window->openDevice(0, argument, name, false) == -1)
            return nullptr;
        return window->devices.last();
    }

    QString liveValue(const QString& key)
    {
        return window->liveConfig->withSettings([&key](QSettings& live) { return live.value(key).toString(); });
    }

    QStringList liveGroups()
    {
        return window->liveConfig->withSettings([](QSettings& live) { return live.childGroups(); });
    }

    // A file listing B1 and B2 with a value of its own for each.
    QString twoBoardFile()
    {
        const QString path = filePath(QStringLiteral("two.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B1", "10.0.0.1") + deviceLines("B2", "10.0.0.2", 1)
                            + "[COMMON_CH0]\nch\\0\\par\\DCOffset=11\n"
                              "[B1_CH0]\npar\\DCOffset=40\n"
                              "[B2_CH1]\npar\\DCOffset=30\n"
                              "[OUTPUT]\nprefix=Loaded\nformat=BINARY\n");
        return path;
    }

private slots:
    void initTestCase() { home = apptest::useTemporaryHome(); }

    void init()
    {
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        QFile::remove(QDir::homePath() + QStringLiteral("/.fOInfo"));
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->healthSettleMs = 0;
    }

    void cleanup()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    void twoBoardsGetTheirOwnGroupsAndTheFileBecomesLive()
    {
        const QString path = twoBoardFile();
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList());
        QCOMPARE(window->devices.size(), 2);
        const QString b1 = callRecord(QStringLiteral("kel2://10.0.0.1"));
        const QString b2 = callRecord(QStringLiteral("kel2://10.0.0.2"));
        QVERIFY2(b1.contains(QLatin1String("SET /ch/0/par/DCOffset 40")), qPrintable(b1));
        QVERIFY(!b1.contains(QLatin1String("DCOffset 30")));
        QVERIFY2(b2.contains(QLatin1String("SET /ch/1/par/DCOffset 30")), qPrintable(b2));
        QVERIFY(!b2.contains(QLatin1String("DCOffset 40")));
        QCOMPARE(window->commonChannels[0].value(QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("11"));
        QCOMPARE(liveValue(QStringLiteral("B2_CH1/par/DCOffset")), QStringLiteral("30"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_1_NAME")), QStringLiteral("B2"));
        QCOMPARE(window->outputPrefix, QStringLiteral("Loaded"));
        QCOMPARE(window->outputFormat, QStringLiteral("BINARY"));
        QCOMPARE(window->defaultConfigPathEdit->text(), path);
        QVERIFY(window->connectionTimer->isActive());
        QVERIFY(window->connectAction->isEnabled());
        takePicture(window->mainToolBar, QStringLiteral("toolbar-after-load"));
    }

    void aConnectedBoardTheFileDoesNotNameIsOfferedTheCommonSettings_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("applied");
        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("no") << "No" << false;
    }

    void aConnectedBoardTheFileDoesNotNameIsOfferedTheCommonSettings()
    {
        QFETCH(QString, answer);
        QFETCH(bool, applied);
        QVERIFY(connectBoard(QStringLiteral("10.0.0.9"), QStringLiteral("OTHER")));
        window->liveConfig->setValue(QStringLiteral("OTHER_CH2"), QStringLiteral("/par/DCOffset"), QStringLiteral("7"));
        nodraSimClearCallRecord("kel2://10.0.0.9");
        BoxClicker boxes({answer}, [](QMessageBox* box) { takePicture(box, QStringLiteral("common-question")); });
        window->loadFile(twoBoardFile(), true);
        QCOMPARE(boxes.titles, QStringList({"Ostrel2"}));
        QVERIFY(boxes.texts.value(0).contains(QLatin1String("COMMON settings also to device OTHER")));
        QCOMPARE(callRecord(QStringLiteral("kel2://10.0.0.9")).contains(QLatin1String("DCOffset 11")), applied);
        // The other board keeps its groups and its DEVICES entry.
        QCOMPARE(liveValue(QStringLiteral("OTHER_CH2/par/DCOffset")), QStringLiteral("7"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), QStringLiteral("OTHER"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_2_NAME")), QStringLiteral("B2"));
    }

    void aMalformedFileChangesNothing()
    {
        QVERIFY(connectBoard(QStringLiteral("10.0.0.9"), QStringLiteral("OTHER")));
        const QByteArray before = liveBytes();
        const ParameterMap maps = window->commonGlobal;
        const QString path = filePath(QStringLiteral("bad.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B1", "10.0.0.1") + "DEV_0_X=1\n[COMMON_GLOBAL_SETTINGS]\npar\\A=1\n");
        BoxClicker boxes({"OK"}, [](QMessageBox* box) { takePicture(box, QStringLiteral("error-box")); });
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList({"Error loading config file"}));
        QCOMPARE(boxes.texts, QStringList({"The file " + path + " is not a valid Ostrel Config file: the DEVICES key "
                                           "DEV_0_X is not DEV_<n>_NAME, _TYPE or _ARG (n 0 to 99)"}));
        QVERIFY(logView(*window).contains(QLatin1String("DEV_0_X")));
        QCOMPARE(window->commonGlobal, maps);
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(liveBytes(), before);
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        QVERIFY(window->connectionTimer->isActive());
    }

    void aBoardLostOnTheWayLeavesTheLiveFileAsItWas_data()
    {
        QTest::addColumn<bool>("healthFailure");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("title");
        QTest::newRow("cannot connect") << false << QStringList({"OK"}) << "Connection to device error";
        QTest::newRow("health check") << true << QStringList({"Disconnect"}) << "";
    }

    void aBoardLostOnTheWayLeavesTheLiveFileAsItWas()
    {
        QFETCH(bool, healthFailure);
        QFETCH(QStringList, buttons);
        QFETCH(QString, title);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.9"), QStringLiteral("OTHER"), true) != -1);
        if (healthFailure)
            QCOMPARE(nodraSimSetErrorFlags("kel2://10.0.0.2", 1u << 16), NODRA_OK);
        else
            QCOMPARE(nodraSimSetOpenResult("kel2://10.0.0.2", NODRA_DEVICE_NOT_FOUND), NODRA_OK);
        BoxClicker boxes(buttons + QStringList({"No", "No", "No"}));
        window->loadFile(twoBoardFile(), true);
        if (!title.isEmpty())
            QVERIFY(boxes.titles.contains(title));
        // Connecting B1 wrote its common groups; the file itself was not taken over.
        QVERIFY(!liveGroups().contains(QStringLiteral("B1_CH0")));
        QVERIFY(!liveGroups().contains(QStringLiteral("OUTPUT")));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), QStringLiteral("OTHER"));
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        QVERIFY(window->connectionTimer->isActive());
        QVERIFY(window->connectAction->isEnabled());
        QVERIFY(!window->configFileBusy);
    }

    // A remembered configuration of another board identity is renamed by exact group names: a value
    // equal to the old argument stays as it is.
    void aRememberedConfigurationTakesTheBoardsIdentity()
    {
        VEXADevice* board = connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7"));
        QVERIFY(board);
        const QString path = filePath(QStringLiteral("OT2_42.oconf"));
        const QString oldName = Ostrel2::deviceUrl(104, QStringLiteral("42"));
        const QString oldPrefix = deviceGroupPrefix(oldName);
        writeFile(path, ("[DEVICES]\nDEV_0_NAME=" + oldName + "\nDEV_0_TYPE=ETHERNETR8201\nDEV_0_ARG=42\n[" + oldPrefix
                         + "_CH0]\npar\\DCOffset=42\n[" + oldPrefix + "_GLOBAL_SETTINGS]\npar\\Label=42\n")
                            .toUtf8());
        BoxClicker boxes({"OK"});
        window->loadFile(path, false);
        QCOMPARE(boxes.titles, QStringList());
        QVERIFY(callRecord(QStringLiteral("kel2://10.0.0.7")).contains(QLatin1String("SET /ch/0/par/DCOffset 42")));
        QCOMPARE(liveValue(QStringLiteral("B7_CH0/par/DCOffset")), QStringLiteral("42"));
        QCOMPARE(liveValue(QStringLiteral("B7_GLOBAL_SETTINGS/par/Label")), QStringLiteral("42"));
        QVERIFY(!liveGroups().contains(oldPrefix + QStringLiteral("_CH0")));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), QStringLiteral("B7"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_ARG")), QStringLiteral("10.0.0.7"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_TYPE")), board->connectionType);
        QVERIFY(!liveBytes().contains("ETHERNETR8201"));
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("extension added") << "setup" << "setup.oconf";
        QTest::newRow("extension kept") << "setup.oconf.bak" << "setup.oconf.bak";
    }

    void saveNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
        writeFile(filePath(written), "old");
        QVERIFY(window->configChanged);
        BoxClicker boxes({"OK"});
        QVERIFY(window->saveConfigurationTo(filePath(chosen)));
        QCOMPARE(boxes.titles, QStringList({"Save operation"}));
        QCOMPARE(boxes.texts, QStringList({"Config File Saved with success."}));
        QCOMPARE(apptest::readFile(filePath(written)), liveBytes());
        QVERIFY(!window->configChanged);
    }

    void aSaveThatCannotBeDoneSaysWhyAndKeepsTheChange_data()
    {
        QTest::addColumn<bool>("liveTarget");
        QTest::newRow("live file") << true;
        QTest::newRow("no such folder") << false;
    }

    void aSaveThatCannotBeDoneSaysWhyAndKeepsTheChange()
    {
        QFETCH(bool, liveTarget);
        QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
        const QByteArray before = liveBytes();
        const QString target = liveTarget ? window->liveConfig->path() : filePath(QStringLiteral("none/setup"));
        BoxClicker boxes({"OK"});
        QVERIFY(!window->saveConfigurationTo(target));
        QCOMPARE(boxes.titles, QStringList({"Save operation"}));
        QVERIFY(boxes.texts.value(0).startsWith(QLatin1String("The configuration could not be saved to ")));
        QVERIFY(window->configChanged);
        QCOMPARE(liveBytes(), before);
    }

    void saveAsksForAName()
    {
        ScriptedFileChooser& files = ScriptedFileChooser::installIn(*window);
        window->save();
        QCOMPARE(files.captions, QStringList{QStringLiteral("Save config file")});
    }

    void markerStates()
    {
        const QString marker = QDir::homePath() + QStringLiteral("/.fOInfo");
        const QString path = twoBoardFile();
        // Nothing loaded yet: a click writes no marker.
        window->DefaultLoadEnable(true);
        QVERIFY(!window->defaultConfigCheck->isChecked());
        QVERIFY(!QFile::exists(marker));

        writeFile(marker, (path + "\r\n0\r\n").toLocal8Bit());
        window->loadStartupDefaultConfig();
        QVERIFY(window->devices.isEmpty());
        QCOMPARE(window->defaultConfigPathEdit->text(), path);
        QCOMPARE(apptest::readFile(marker), (path + "\r\n0\r\n").toLocal8Bit());

        writeFile(marker, (path + "\r\n1\r\n").toLocal8Bit());
        window->loadStartupDefaultConfig();
        QCOMPARE(window->devices.size(), 2);
        QVERIFY(window->defaultConfigCheck->isChecked());

        const QString gone = filePath(QStringLiteral("gone.oconf"));
        writeFile(marker, (gone + "\r\n1\r\n").toLocal8Bit());
        BoxClicker boxes({"OK"});
        window->loadStartupDefaultConfig();
        QCOMPARE(boxes.titles, QStringList({"Load default configuration"}));
        QCOMPARE(boxes.texts, QStringList({"Default configuration file not found"}));
        QCOMPARE(apptest::readFile(marker), (gone + "\r\n0\r\n").toLocal8Bit());
    }

    void theOffersAnswers_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("yes") << "1234" << "Yes" << true << true;
        QTest::newRow("no") << "1234" << "No" << true << false;
        QTest::newRow("no file") << "5678" << "Yes" << false << false;
        QTest::newRow("serial with a separator") << "../1234" << "Yes" << false << false;
    }

    void theOffersAnswers()
    {
        QFETCH(QString, serial);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(bool, loaded);
        QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
        QDir().mkpath(ConfigurationFormat::configFolder());
        const QString path = Ostrel2::lastDeviceConfigPath(QStringLiteral("1234"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B7", "10.0.0.7") + "[B7_CH3]\npar\\DCOffset=33\n");
        nodraSimClearCallRecord("kel2://10.0.0.7");
        const QByteArray before = liveBytes();
        BoxClicker boxes({answer});
        window->offerLastDeviceConfig(serial);
        QFile::remove(path);
        QCOMPARE(boxes.titles.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(boxes.texts.value(0), QStringLiteral("Do you want to load the last used configuration for this device?\n"));
        QCOMPARE(callRecord(QStringLiteral("kel2://10.0.0.7")).contains(QLatin1String("SET /ch/3/par/DCOffset 33")), loaded);
        if (!loaded)
            QCOMPARE(liveBytes(), before);
    }

    void aFilesScriptRunsOnlyAfterYes_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("answer");
        for (const char* way : {"menu", "start-up", "offer"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 yes").arg(way))) << way << "Yes";
            QTest::newRow(qPrintable(QStringLiteral("%1 no").arg(way))) << way << "No";
        }
    }

    void aFilesScriptRunsOnlyAfterYes()
    {
        QFETCH(QString, way);
        QFETCH(QString, answer);
        const QString script = filePath(QStringLiteral("setup.osets"));
        writeFile(script, "HW_OPTION B7 SET /ch/0/par/DCOffset 55\r\n");
        const QString path = way == QLatin1String("offer") ? Ostrel2::lastDeviceConfigPath(QStringLiteral("77"))
                                                           : filePath(QStringLiteral("scripted.oconf"));
        QDir().mkpath(ConfigurationFormat::configFolder());
        writeFile(path, "[DEVICES]\n" + deviceLines("B7", "10.0.0.7")
                            + "[LOAD_SETTINGS_FILE]\nfirst=" + script.toUtf8() + "\nsecond=notes.txt\n");
        QList<QMessageBox::StandardButton> defaults;
        QStringList buttons({answer, "OK"});
        if (way == QLatin1String("offer"))
            buttons.prepend(QStringLiteral("Yes"));
        BoxClicker boxes(buttons, [&defaults](QMessageBox* box) {
            defaults << box->standardButton(box->defaultButton());
            if (box->windowTitle() == QLatin1String("Run settings file"))
                takePicture(box, QStringLiteral("script-question"));
        });
        if (way == QLatin1String("menu")) {
            ScriptedFileChooser::installIn(*window).answers << path;
            window->load();
        } else if (way == QLatin1String("start-up")) {
            writeFile(QDir::homePath() + QStringLiteral("/.fOInfo"), (path + "\r\n1\r\n").toLocal8Bit());
            window->loadStartupDefaultConfig();
        } else {
            QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
            window->offerLastDeviceConfig(QStringLiteral("77"));
        }
        QFile::remove(path);
        const int question = boxes.titles.indexOf(QStringLiteral("Run settings file"));
        QVERIFY2(question >= 0, qPrintable(boxes.titles.join(',')));
        QVERIFY(boxes.texts[question].contains(path));
        QVERIFY(boxes.texts[question].contains(script));
        QCOMPARE(defaults[question], QMessageBox::No);
        QVERIFY(boxes.titles.contains(QStringLiteral("Load settings file error")));  // notes.txt
        const bool ran = callRecord(QStringLiteral("kel2://10.0.0.7")).contains(QLatin1String("SET /ch/0/par/DCOffset 55"));
        QCOMPARE(ran, answer == QLatin1String("Yes"));
    }
};

OSTREL2_TEST_CLASS(ConfigFilesTest)
#include "ConfigFilesTest.moc"
