// Configuration files on simulated boards: loading (boards connected and written back by name,
// refusals that change nothing, a named pipe refused without waiting on it, a saved file edited by
// an editor loaded as saved, text typed in UTF-8 loaded, saved and loaded again as typed, names
// limited in characters, the file prefix judged alike by the load, the output settings dialog and a
// script step, output settings saved and loaded back, no need of the temporary folder, a load while
// the program cannot write its folder (and what lets it go on where no folder can be written), a
// board lost on the way, a file listing a connected board's name at another address (not taken
// over: the connected board keeps its own values), the identity of a remembered board (a connected
// board of the name it was saved under keeping its groups), settings scripts run only after a Yes, seen by their writes in
// the boards' call record, a settings file named that is no regular file), saving, the longest
// folder and board names the program takes saved and loaded back, the default-configuration marker
// and the offer of a board's last configuration (and either of them, or the marker, being no
// regular file), and values set in the board dialog, the manual controller or the common tab that
// come back after a restart as set last, whichever of a parameter's two forms (samples, time) was
// used; every way text enters the live configuration, given text that cannot be seen, markup or the
// file's own syntax, leaving a configuration that loads again, also a board's own last
// configuration; names the connection refuses refused in DEVICES too, and names of one
// configuration group (listed together or beside a connected board's) refused, while two boards of
// names that only differ in letter case keep their own values through Save and Load; a load that is
// not taken over, or a board answered No, leaving a live configuration that Save writes and that
// gives each board back what it holds. A board's values pass only to that board: the groups a board
// that left kept in a saved file or a run's last configuration, and in the live configuration, reach
// no other board of its name; the last configuration of a board goes to the board it was offered
// for, or, lost meanwhile, to none. With
// OSTREL2_SHOTS_DIR set, the boxes and the tool bar after a load are saved as pictures.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "ConfigSteps.h"
#include "EnvironmentChange.h"
#include "HidingCharacters.h"
#include "NamedPipeGuard.h"
#include "Pictures.h"
#include "ScriptedFileChooser.h"
#include "OrdinaryFileAccess.h"
#include "TestRunner.h"
#include "UnwritableFolder.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/outputSettingsDialog.h"
#include "app/Ostrel2.h"
#include "app/ProgramStart.h"
#include "config/ConfigurationFileCheck.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "device/VEXADevice.h"
#include "setup/CommonConfigPanel.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using configsteps::boardValue;
using configsteps::callRecord;
using configsteps::logView;
using configsteps::writeFile;

// The values written to one path of a board, in order.
QStringList writesTo(const QString& url, const QString& path)
{
    QStringList values;
    const QString head = QStringLiteral("SET ") + path + QLatin1Char(' ');
    for (const QString& line : callRecord(url).split(QLatin1Char('\n'))) {
        if (line.startsWith(head))
            values << line.mid(head.size());
    }
    return values;
}

// The value written last to one path of a board, empty when none was.
QString lastWriteTo(const QString& url, const QString& path)
{
    const QStringList values = writesTo(url, path);
    return values.isEmpty() ? QString() : values.last();
}

QByteArray deviceLines(const QString& name, const QString& argument, int n = 0)
{
    return QStringLiteral("DEV_%1_NAME=%2\nDEV_%1_TYPE=ETHERNET\nDEV_%1_ARG=%3\n").arg(n).arg(name, argument).toUtf8();
}

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// A saved file as an editor may save it again: "BOM" puts a UTF-8 byte-order mark before it,
// "CRLF" ends its lines with CR LF, "comments" adds ";" comment lines before its groups.
QByteArray editedVariant(QByteArray bytes, const QString& edits)
{
    if (edits.contains(QLatin1String("comments"))) {
        bytes.replace("\n[", "\n; edited by hand\n[");
        bytes.prepend("; saved by Ostrel2\n");
    }
    if (edits.contains(QLatin1String("CRLF")))
        bytes.replace("\r\n", "\n").replace("\n", "\r\n");
    if (edits.contains(QLatin1String("BOM")))
        bytes.prepend(kByteOrderMark);
    return bytes;
}

// A configuration as a user may type it: one board named name (and so its groups), the character c
// in the output folder and in a value of the board's own group (followed by hex digits).
QString typedConfiguration(const QString& name, const QString& c)
{
    return QStringLiteral("[DEVICES]\nDEV_0_NAME=") + name + QStringLiteral("\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.1\n[")
           + name + QStringLiteral("_CH0]\npar\\DCOffset=40\n[") + name + QStringLiteral("_GLOBAL_SETTINGS]\npar\\Note=")
           + c + QStringLiteral("1F\n[OUTPUT]\nfolder=/data/M") + c + QStringLiteral("ller\n");
}

// typedConfiguration(name, c) in the given encoding: "UTF-8", "UTF-8 with mark", "Latin-1", or
// "written by the program", which escapes every character outside ASCII (\xe4, %E4).
QByteArray encodedConfiguration(const QString& encoding, const QString& name, const QString& c, const QString& scratch)
{
    if (encoding == QLatin1String("Latin-1"))
        return typedConfiguration(name, c).toLatin1();
    if (encoding == QLatin1String("UTF-8 with mark"))
        return kByteOrderMark + typedConfiguration(name, c).toUtf8();
    if (encoding == QLatin1String("UTF-8"))
        return typedConfiguration(name, c).toUtf8();
    QFile::remove(scratch);
    {
        QSettings writer(scratch, QSettings::IniFormat);
        ConfigurationFormat::writeDeviceEntry(writer, 0, name, QStringLiteral("ETHERNET"), QStringLiteral("10.0.0.1"));
        writer.setValue(name + QStringLiteral("_CH0/par/DCOffset"), QStringLiteral("40"));
        writer.setValue(name + QStringLiteral("_GLOBAL_SETTINGS/par/Note"), c + QStringLiteral("1F"));
        writer.setValue(QStringLiteral("OUTPUT/folder"), QStringLiteral("/data/M") + c + QStringLiteral("ller"));
    }
    return apptest::readFile(scratch);
}

// What a refusal for want of a folder to write says would let the load go on.
const QString kWayOutOfNoFolder = QStringLiteral("; the file can be loaded once the program can write there, or "
                                                 "when the program is started again with TMPDIR naming a folder it "
                                                 "can write to");

// What a board B2 was set to before it left: a pre-trigger in ns and an offset.
const QString kLeftPreTrigger = QStringLiteral("1600");
const QString kLeftOffset = QStringLiteral("7");

// The simulated boards of the round trips: a G325 (8 ns) and a first-generation XX310 (4 ns).
constexpr int kSecondGenerationType = 0;
constexpr int kFirstGenerationType = 100;
const QString kSecondGenerationArgument = QStringLiteral("sim-g325");
const QString kFirstGenerationArgument = QStringLiteral("nodra/usb?link_num=4");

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

    bool liveHolds(const QString& key)
    {
        return window->liveConfig->withSettings([&key](QSettings& live) { return live.contains(key); });
    }

    // A fresh main window on boards as they are at power-on, as after a restart of the program.
    void restart()
    {
        window.reset();
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->healthSettleMs = 0;
    }

    // Saves the live configuration, restarts and loads the saved file, connecting its boards.
    void saveRestartAndLoad(const QString& path)
    {
        {
            BoxClicker saved({"OK"});
            QVERIFY(window->saveConfigurationTo(path));
        }
        restart();
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList());
    }

    void setInBoardDialog(VEXADevice* board, const QString& box, double microseconds)
    {
        configsteps::setInBoardDialog(*window, board, box, microseconds);
    }

    void setInManualController(VEXADevice* board, const QString& path, const QString& value)
    {
        configsteps::setInManualController(*window, board, path, value);
    }

    // Runs "dialog <box> <µs>" and "manual <path> <value>" steps on the board.
    void setInTurn(VEXADevice* board, const QStringList& steps)
    {
        for (const QString& step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("dialog"))
                setInBoardDialog(board, words[1], words[2].toDouble());
            else
                setInManualController(board, words[1], words[2]);
        }
    }

    void saveThroughSave(const QString& path) { configsteps::saveThroughSave(*window, path); }

    // Loads path in a fresh window, where it must load without a box, and notes what it left: the
    // boards connected, every value of the live configuration, and the offsets the boards were given.
    void loadInFreshWindow(const QString& path, QStringList& state)
    {
        restart();
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList());
        state.clear();
        for (const VEXADevice* board : qAsConst(window->devices)) {
            const QString url = Ostrel2::deviceUrl(0, board->connectionArgument);
            state << QStringLiteral("board ") + board->name + QLatin1Char('@') + board->connectionArgument;
            state << QStringLiteral("offsets ") + writesTo(url, QStringLiteral("/ch/0/par/DCOffset")).join(',');
        }
        state += window->liveConfig->withSettings([](QSettings& live) {
            QStringList values;
            for (const QString& key : live.allKeys())
                values << QStringLiteral("live ") + key + QLatin1Char('=') + live.value(key).toString();
            return values;
        });
    }

    QStringList connectThroughTheDialog(const QString& address, const QString& name,
                                        const QStringList& buttons = {"OK", "OK"})
    {
        return configsteps::connectThroughTheDialog(*window, address, name, buttons);
    }

    // Stores a prefix and a folder through the output settings dialog; one it refuses keeps it open
    // until it is closed.
    void setInOutputSettings(const QString& prefix, const QString& folder)
    {
        outputSettingsDialog dialog(window.get());
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("lePrefix"))->setText(prefix);
        dialog.findChild<QLineEdit*>(QStringLiteral("leFolder"))->setText(folder);
        BoxClicker boxes({"OK"});
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    }

    void replayScript(const QByteArrayList& lines)
    {
        configsteps::replayScript(*window, filePath(QStringLiteral("steps.osets")), lines);
    }

    // What a configuration brings back: the boards by name and argument, the output settings, and
    // the live values of the keys given.
    QStringList broughtBack(const QStringList& keys)
    {
        QStringList state;
        for (const VEXADevice* board : qAsConst(window->devices))
            state << QStringLiteral("board ") + board->name + QLatin1Char('@') + board->connectionArgument;
        QString folder, prefix, fileType, header, format, sync;
        int eventsPerFile = 0;
        window->getOutputSettings(folder, prefix, fileType, header, format, sync, eventsPerFile);
        state << QStringList{folder, prefix, fileType, header, format, sync}.join(QLatin1Char('|'));
        for (const QString& key : keys)
            state << key + QLatin1Char('=') + liveValue(key);
        return state;
    }

    // Loads path in a fresh window whose library defines the first-generation board of model as
    // before: the file must load without a box and be taken over.
    void loadInFreshWindowOf(const QString& path, const QByteArray& model)
    {
        restart();
        defineFirstGenerationBoard(model);
        BoxClicker boxes({"OK", "OK", "OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY2(logView(*window).contains(QStringLiteral("Loading the configuration file ") + path + ": loaded"),
                 qPrintable(logView(*window)));
    }

    // The first-generation board of the round trips as the library gives it: model name and serial
    // number 42. The library's settings cannot hold ";": such a model is given without it.
    void defineFirstGenerationBoard(const QByteArray& model)
    {
        const QByteArray url = QByteArray("kel1://") + kFirstGenerationArgument.toUtf8();
        const QByteArray usable = model.contains(';') ? QByteArray(model).replace(';', "") : model;
        QCOMPARE(nodraSimDefineBoard(url.constData(), "ModelName=" + usable + ";Serial=42"), NODRA_OK);
    }

    void runOnce() { configsteps::runOnce(*window); }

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

    // The values the board B2 at address is set to before it leaves: its pre-trigger in time and
    // an offset, set through the manual controller. It is connected through the dialog as the only
    // board, so that Disconnect takes it out.
    void setAndDisconnectB2At(const QString& address)
    {
        QCOMPARE(connectThroughTheDialog(address, QStringLiteral("B2")), QStringList());
        VEXADevice* board = window->findDevice(QStringLiteral("B2"));
        QVERIFY(board);
        QCOMPARE(window->activeDevice, board);
        setInManualController(board, QStringLiteral("/par/PreTriggerT"), kLeftPreTrigger);
        setInManualController(board, QStringLiteral("/ch/0/par/DCOffset"), kLeftOffset);
        QCOMPARE(liveValue(QStringLiteral("B2_GLOBAL_SETTINGS/par/PreTriggerT")), kLeftPreTrigger);
        window->disconnectDevice();
        QVERIFY(!window->findDevice(QStringLiteral("B2")));
    }

    // Keeps the live configuration where writer puts it: "Save" through Save to path, "run" in the
    // last configuration of the single board of a run, whose path is returned.
    QString keepConfiguration(const QString& writer, const QString& path)
    {
        if (writer == QLatin1String("Save")) {
            saveThroughSave(path);
            return path;
        }
        const QString kept = Ostrel2::lastDeviceConfigPath(window->devices.value(0)->serialNumber);
        runOnce();
        return kept;
    }

    // What B2 at address holds: its pre-trigger in samples and its offset, as the library reads them
    // back, and whether it was given the pre-trigger B2 was set to before it left.
    QStringList heldByB2(const QString& address)
    {
        const VEXADevice* board = window->findDevice(QStringLiteral("B2"));
        if (!board || board->connectionArgument != address)
            return {QStringLiteral("B2 is not connected at ") + address};
        const QString url = Ostrel2::deviceUrl(0, address);
        QStringList held{boardValue(board, QStringLiteral("/par/PreTriggerS")),
                         boardValue(board, QStringLiteral("/ch/0/par/DCOffset"))};
        if (writesTo(url, QStringLiteral("/par/PreTriggerT")).contains(kLeftPreTrigger))
            held << QStringLiteral("given the pre-trigger left");
        return held;
    }

    // What B2 at address holds after a load of path in a fresh window.
    QStringList heldByB2AfterAFreshLoad(const QString& path, const QString& address)
    {
        QStringList state;
        loadInFreshWindow(path, state);
        return heldByB2(address);
    }

    // Removes the last configurations kept by runs and offered at connections.
    void removeLastConfigurations()
    {
        for (const QFileInfo& kept :
             QDir(ConfigurationFormat::configFolder()).entryInfoList({QStringLiteral("OT2_*.oconf")}, QDir::Files))
            QFile::remove(kept.filePath());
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

    // A file the user names must be a regular file: a named pipe, opened as usual, would wait for a
    // writer before the window even shows; it is opened without waiting and refused as opened. The
    // menu and the command line both load through loadFile.
    void aNamedPipeIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("menu") << "menu";
        QTest::newRow("command line") << "command line";
    }

    void aNamedPipeIsRefusedWithoutWaiting()
    {
        QFETCH(QString, way);
        QVERIFY(connectBoard(QStringLiteral("10.0.0.9"), QStringLiteral("OTHER")));
        const QByteArray before = liveBytes();
        const ParameterMap maps = window->commonGlobal;
        const QString path = filePath(QStringLiteral("pipe.oconf"));
        NamedPipeGuard pipe(path);
        QVERIFY(pipe.isMade());
        const bool menu = way == QLatin1String("menu");
        // The menu first asks whether to save the configuration of the board connected.
        BoxClicker boxes(menu ? QStringList({"No", "OK"}) : QStringList({"OK"}));
        if (menu) {
            ScriptedFileChooser::installIn(*window).answers << path;
            window->load();
        } else {
            ProgramStart::openArgumentFile(*window, path);
        }
        QVERIFY(!pipe.end());
        QCOMPARE(boxes.titles.size(), menu ? 2 : 1);
        QCOMPARE(boxes.titles.last(), QStringLiteral("Error loading config file"));
        QCOMPARE(boxes.texts.last(), "The file " + path + " is not a valid Ostrel Config file: it is not a "
                                     "regular file but a named pipe");
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(window->commonGlobal, maps);
        QCOMPARE(liveBytes(), before);
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        QVERIFY(window->connectionTimer->isActive());
        QVERIFY(!window->configFileBusy);
    }

    // A saved two-board file saved again by an editor loads as the saved file does: the same boards,
    // the same values written to them and the same live configuration, which reads and takes later
    // writes without a problem.
    void aSavedFileEditedByAnEditorLoadsAsSaved_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::newRow("byte-order mark, LF") << "BOM";
        QTest::newRow("byte-order mark, CRLF") << "BOM CRLF";
        QTest::newRow("CRLF") << "CRLF";
        QTest::newRow("; comments") << "comments";
    }

    void aSavedFileEditedByAnEditorLoadsAsSaved()
    {
        QFETCH(QString, edits);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1"), true) != -1);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("B2"), true) != -1);
        setInManualController(window->devices[0], QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("40"));
        setInManualController(window->devices[1], QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("30"));
        window->setOutputSettings(QStringLiteral("/data/run"), QStringLiteral("Saved"), QStringLiteral("SINGLE"),
                                  QStringLiteral("YES"), QStringLiteral("BINARY"), QStringLiteral("NO"), 100, true);
        const QString saved = filePath(QStringLiteral("saved.oconf"));
        saveThroughSave(saved);
        const QString edited = filePath(QStringLiteral("edited.oconf"));
        writeFile(edited, editedVariant(apptest::readFile(saved), edits));

        QStringList asSaved;
        loadInFreshWindow(saved, asSaved);
        QStringList asEdited;
        loadInFreshWindow(edited, asEdited);
        QCOMPARE(asEdited, asSaved);
        // The boards' own values came last, after the common ones.
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://10.0.0.1"), QStringLiteral("/ch/0/par/DCOffset")),
                 QStringLiteral("40"));
        QVERIFY(asEdited.contains(QStringLiteral("live B2_CH0/par/DCOffset=30")));
        QCOMPARE(window->outputFolder, QStringLiteral("/data/run"));

        QVERIFY(!liveBytes().startsWith(kByteOrderMark));
        window->liveConfig->setValue(QStringLiteral("B1_CH1"), QStringLiteral("/par/DCOffset"), QStringLiteral("7"));
        QVERIFY(window->liveConfig->sync());
        QCOMPARE(window->liveConfig->path(), ConfigurationFormat::defaultLiveConfigPath());
        QVERIFY(liveBytes().contains("[B1_CH1]"));
        QVERIFY2(!logView(*window).contains(QLatin1String("malformed")), qPrintable(logView(*window)));
    }

    // The longest texts the program takes, saved through Save, come back in a fresh window: a folder
    // of 4096 bytes set in the output settings, a given name of 64 characters of three UTF-8 bytes
    // each, and the URL name of the longest connection argument.
    void theLongestFolderAndNamesTakenComeBack()
    {
        using namespace ConfigurationFormat;
        const QString name = QString(kMaxBoardNameLength, QChar(0x6F22));
        const QString argument = QString(kMaxConnectionArgumentLength, QLatin1Char('h'));
        const QString folder = QLatin1Char('/') + QString((kMaxFolderBytes - 1) / 3, QChar(0x6F22));
        QCOMPARE(folder.toUtf8().size(), kMaxFolderBytes);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), name, true) != -1);
        QVERIFY(window->openDevice(0, argument, QString(), true) != -1);
        setInManualController(window->devices[0], QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("41"));
        setInManualController(window->devices[1], QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("42"));
        {
            outputSettingsDialog dialog(window.get());
            dialog.show();
            dialog.findChild<QLineEdit*>(QStringLiteral("leFolder"))->setText(folder);
            BoxClicker boxes({"OK"});
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QCOMPARE(boxes.titles, QStringList());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        const QString path = filePath(QStringLiteral("limits.oconf"));
        saveThroughSave(path);

        QStringList state;
        loadInFreshWindow(path, state);
        QCOMPARE(window->devices.size(), 2);
        QCOMPARE(window->devices[0]->name, name);
        QCOMPARE(window->devices[1]->name, QStringLiteral("kel2://") + argument);
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://10.0.0.1"), QStringLiteral("/ch/0/par/DCOffset")),
                 QStringLiteral("41"));
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://") + argument, QStringLiteral("/ch/0/par/DCOffset")),
                 QStringLiteral("42"));
        QCOMPARE(window->outputFolder, folder);
        QCOMPARE(liveValue(QStringLiteral("OUTPUT/folder")), folder);
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), name);
    }

    // A configuration typed in UTF-8, with or without a mark, loads as typed: the board of a name in
    // characters of two, three or four UTF-8 bytes (up to 64 of them) is connected and given its
    // group's values, the folder and the values hold the characters typed; saved through Save, it
    // loads again to the same state. A file the program wrote before (escaped) and a Latin-1 file
    // load likewise.
    void textAsTypedComesBack_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("character");
        const QString fourBytes = QString::fromUtf8("\xF0\x9F\x98\x80");
        for (const char* encoding : {"UTF-8", "UTF-8 with mark"}) {
            const auto row = [encoding](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(encoding, what))) << encoding;
            };
            row("two bytes") << "Ger\u00e4t" << "\u00e4";
            row("German letters") << "Gr\u00f6\u00dfe" << "\u00df";
            row("micro sign") << "Zeit_\u00b5s" << "\u00b5";
            row("three bytes") << "Messplatz\u20ac" << "\u20ac";
            row("four bytes") << QStringLiteral("Det") + fourBytes << fourBytes;
            row("64 characters of three bytes") << QString(64, QChar(0x6F22)) << "\u6f22";
            row("64 characters of four bytes") << fourBytes.repeated(64) << fourBytes;
        }
        QTest::newRow("written by the program, two bytes") << "written by the program" << "Ger\u00e4t" << "\u00e4";
        QTest::newRow("written by the program, four bytes")
            << "written by the program" << QStringLiteral("Det") + fourBytes << fourBytes;
        QTest::newRow("Latin-1") << "Latin-1" << "Ger\u00e4t" << "\u00e4";
    }

    void textAsTypedComesBack()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, name);
        QFETCH(QString, character);
        const QString path = filePath(QStringLiteral("typed.oconf"));
        writeFile(path, encodedConfiguration(encoding, name, character, filePath(QStringLiteral("written.ini"))));

        QStringList asTyped;
        loadInFreshWindow(path, asTyped);
        const QString folder = QStringLiteral("/data/M") + character + QStringLiteral("ller");
        QCOMPARE(window->devices.size(), 1);
        QCOMPARE(window->devices[0]->name, name);
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://10.0.0.1"), QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("40"));
        QCOMPARE(window->outputFolder, folder);
        QCOMPARE(liveValue(QStringLiteral("OUTPUT/folder")), folder);
        QCOMPARE(liveValue(name + QStringLiteral("_GLOBAL_SETTINGS/par/Note")), character + QStringLiteral("1F"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), name);

        const QString saved = filePath(QStringLiteral("typed-saved.oconf"));
        saveThroughSave(saved);
        QStringList asSaved;
        loadInFreshWindow(saved, asSaved);
        // Save adds what the board holds under its own groups; everything else is as it was loaded.
        const QString boardGroups = QStringLiteral("live ") + name + QLatin1Char('_');
        for (const QString& entry : qAsConst(asTyped))
            QVERIFY2(asSaved.contains(entry), qPrintable(entry));
        for (const QString& entry : qAsConst(asSaved))
            QVERIFY2(asTyped.contains(entry) || entry.startsWith(boardGroups), qPrintable(entry));
    }

    // A name longer than 64 characters is refused whatever the width of its characters, and the
    // message counts characters.
    void aNameOverTheLimitIsRefusedInCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("65 characters of three bytes") << QString(65, QChar(0x6F22));
        QTest::newRow("65 characters of four bytes") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(65);
    }

    void aNameOverTheLimitIsRefusedInCharacters()
    {
        QFETCH(QString, name);
        const QString path = filePath(QStringLiteral("long-name.oconf"));
        writeFile(path, typedConfiguration(name, QStringLiteral("x")).toUtf8());
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList({"Error loading config file"}));
        QCOMPARE(boxes.texts.value(0), "The file " + path + " is not a valid Ostrel Config file: the device entry 0: "
                                       "A device name can be at most 64 characters long; this one has 65.");
        QVERIFY(window->devices.isEmpty());
    }

    // One rule for the file prefix, whichever way it comes: the output settings dialog, a settings
    // script step and a loaded configuration (written as the program writes one) take and refuse the
    // same prefixes for the same reason, the load naming OUTPUT/prefix. What cannot be seen is
    // shown by its code.
    void everyWayInJudgesAPrefixAlike_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason"); // empty: taken
        const QString outside = QStringLiteral(", which would place files outside the chosen folder.");
        const QString control = QStringLiteral(", which has no place in a file name.");
        const QString tooLong = QStringLiteral("The file prefix can be at most 128 bytes long (in UTF-8), so that the "
                                               "data file names stay within 255 bytes; this one has %1 bytes.");
        QTest::newRow("plain") << "Run_7" << "";
        QTest::newRow("single dots") << "run.a.b" << "";
        QTest::newRow("outside ASCII") << "Gr\u00f6\u00dfe" << "";
        QTest::newRow("128 bytes") << QString(128, QLatin1Char('p')) << "";
        QTest::newRow("128 bytes in 44 characters") << QString(42, QChar(0x20AC)) + QStringLiteral("pp") << "";
        QTest::newRow("129 bytes") << QString(129, QLatin1Char('p')) << tooLong.arg(129);
        QTest::newRow("230 bytes") << QString(230, QLatin1Char('p')) << tooLong.arg(230);
        QTest::newRow("slash") << "sub/Run" << "The file prefix \"sub/Run\" contains \"/\"" + outside;
        QTest::newRow("backslash") << "sub\\Run" << "The file prefix \"sub\\Run\" contains \"\\\"" + outside;
        // Without a separator a prefix names a file in the chosen folder, whatever dots it holds.
        QTest::newRow("dots at the start") << "..Run" << "";
        QTest::newRow("two dots inside") << "run..2" << "";
        QTest::newRow("dots and a slash") << "../Run" << "The file prefix \"../Run\" contains \"/\"" + outside;
        QTest::newRow("zero-width space and a slash")
            << "a\u200b/b" << "The file prefix \"a<U+200B>/b\" contains \"/\"" + outside;
        QTest::newRow("tab") << "Run\t1" << "The file prefix \"Run<U+0009>1\" holds the control character <U+0009>" + control;
        QTest::newRow("line end") << "Run\n" << "The file prefix \"Run<U+000A>\" holds the control character <U+000A>" + control;
        QTest::newRow("C1 control") << "Run\u0085" << "The file prefix \"Run<U+0085>\" holds the control character <U+0085>" + control;
        QTest::newRow("DEL") << "Run\x7f"
                             << "The file prefix \"Run<U+007F>\" holds the control character <U+007F>" + control;
        // A format character, or another character drawn as nothing (a line separator, a Hangul
        // filler, a variation selector), would give the data files names that read as others (a
        // false ending, "A<U+3164>B" read as "A B"). So would a broken character.
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << "Acq" + hiding.text() + "txt.exe"
                                       << "The file prefix \"Acq" + hiding.shown() + "txt.exe\" holds "
                                              + hiding.named() + control;
        QTest::newRow("unpaired surrogate")
            << QStringLiteral("Acq") + QChar(0xdc00) + QStringLiteral("txt")
            << "The file prefix \"Acq<U+DC00>txt\" holds a broken character (an unpaired UTF-16 surrogate)" + control;
    }

    void everyWayInJudgesAPrefixAlike()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, reason);
        const bool taken = reason.isEmpty();
        const QString kept = window->outputPrefix;
        {
            outputSettingsDialog dialog(window.get());
            dialog.show();
            dialog.findChild<QLineEdit*>(QStringLiteral("lePrefix"))->setText(prefix);
            BoxClicker boxes({"OK"});
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QCOMPARE(boxes.texts, taken ? QStringList() : QStringList{reason + " Please choose another prefix."});
            QCOMPARE(window->outputPrefix, taken ? prefix : kept);
        }

        window->outputPrefix = kept;
        QCOMPARE(window->executeSwOption(QStringLiteral("FILE_PREFIX_CHANGE"), prefix), taken);
        QCOMPARE(window->outputPrefix, taken ? prefix : kept);
        if (!taken)
            QVERIFY(QString::fromUtf8(apptest::readFile(apptest::logFilePath())).contains(reason));

        window->outputPrefix = kept;
        const QString path = filePath(QStringLiteral("prefix.oconf"));
        QFile::remove(path);
        {
            QSettings writer(path, QSettings::IniFormat);
            ConfigurationFormat::writeDeviceEntry(writer, 0, QStringLiteral("B1"), QStringLiteral("ETHERNET"),
                                                  QStringLiteral("10.0.0.1"));
            writer.setValue(QStringLiteral("OUTPUT/prefix"), prefix);
        }
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        if (taken) {
            QCOMPARE(boxes.titles, QStringList());
            QCOMPARE(window->outputPrefix, prefix);
            return;
        }
        QCOMPARE(boxes.texts, QStringList{"The file " + path + " is not a valid Ostrel Config file: the value of "
                                          "OUTPUT/prefix: " + reason});
        QCOMPARE(window->outputPrefix, kept);
        QVERIFY(window->devices.isEmpty());
    }

    // What the program writes itself passes its own check: the live configuration after boards with
    // names outside ASCII and a board named by its URL were connected, with a value set by hand and
    // output settings holding "\u00df" and "\u00b5".
    void theLiveConfigurationPassesTheCheck()
    {
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), QStringLiteral("Gr\u00f6\u00dfe"), true) != -1);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("Zeit_5\u00b5s"), true) != -1);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.3"), QString(), true) != -1);
        setInManualController(window->devices[0], QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("41"));
        {
            outputSettingsDialog dialog(window.get());
            dialog.show();
            dialog.findChild<QLineEdit*>(QStringLiteral("lePrefix"))->setText(QStringLiteral("Lauf_\u00df"));
            dialog.findChild<QLineEdit*>(QStringLiteral("leFolder"))->setText(QStringLiteral("/data/5\u00b5s"));
            BoxClicker boxes({"OK"});
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QCOMPARE(boxes.titles, QStringList());
        }
        QVERIFY(window->liveConfig->sync());
        ConfigurationFileCheck::Rules rules;
        rules.deviceUrl = &Ostrel2::deviceUrl;
        rules.nameProblem = &Ostrel2::givenNameProblem;
        rules.argumentProblem = &Ostrel2::connectionArgumentProblem;
        rules.prefixProblem = &OutputFileName::prefixProblem;
        const ConfigurationFileCheck::Result result =
            ConfigurationFileCheck::check(window->liveConfig->path(), rules, filePath(QStringLiteral("work")));
        QVERIFY2(result.accepted, qPrintable(result.reason));
        QCOMPARE(result.boards.size(), 3);
        QCOMPARE(result.boards[1].name, QStringLiteral("Zeit_5\u00b5s"));
    }

    // Text enters the live configuration by every way there is: the connection dialog's name, a board
    // named by its URL, a first-generation board named by the library's model name, the output
    // settings dialog's prefix and folder, each script step that stores a value (the output
    // settings, a board's and the common tab's parameter) and a value set in the manual controller.
    // Given a text holding a character that cannot be seen, a line end, markup, the INI file's own
    // syntax or dots and colons, each way takes or refuses it by its rule; whatever it took, the
    // configuration saved through Save loads again in a fresh window without a box, every board
    // connected by the same name, the output settings and the values as they were saved.
    void everyWayInLeavesAConfigurationThatLoads_data()
    {
        QTest::addColumn<QString>("c");
        for (const HidingCharacter& hiding : kHidingCharacters)
            QTest::newRow(hiding.name) << hiding.text();
        QTest::newRow("carriage return") << "\r";
        QTest::newRow("escape") << "\x1b";
        QTest::newRow("tab") << "\t";
        QTest::newRow("no-break space") << "\u00a0";
        QTest::newRow("letters outside ASCII") << "\u00f6\u00df";
        QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("markup") << "<b>&amp;";
        QTest::newRow("INI syntax") << "=;,#[]%\"";
        QTest::newRow("escapes") << "\\x41\\n%41";
        QTest::newRow("a typed form") << "@Variant(";
        QTest::newRow("colons") << "::";
        QTest::newRow("dots") << "..";
    }

    void everyWayInLeavesAConfigurationThatLoads()
    {
        QFETCH(QString, c);
        const QByteArray model = "XX" + c.toUtf8() + "320";
        defineFirstGenerationBoard(model);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1"), true) != -1);
        connectThroughTheDialog(QStringLiteral("10.0.0.2"), "Det" + c + "1");
        {
            BoxClicker boxes({"OK", "OK", "OK"});
            window->openDevice(0, "10.0.0.3" + c, QString(), true);
            window->openDevice(kFirstGenerationType, kFirstGenerationArgument, QString(), true);
        }
        setInOutputSettings("Acq" + c, "/data/M" + c + "ller");
        const QByteArray t = c.toUtf8();
        replayScript({"SW_OPTION SAVE_FOLDER_CHANGE /data/S" + t, "SW_OPTION FILE_PREFIX_CHANGE Run" + t,
                      "SW_OPTION FILE_TYPE_CHANGE MULTIPLE" + t, "SW_OPTION FILE_FORMAT_CHANGE BINARY" + t,
                      "SW_OPTION FILE_HEADER_ENABLE FALSE" + t, "SW_OPTION FILE_SYNC_UNIQUE TRUE" + t,
                      "HW_OPTION B1 SET /par/IOLevel " + t + "TTL", "HW_OPTION COMMON SET /par/VetoPolarity " + t + "ActiveLow"});
        setInManualController(window->devices.first(), QStringLiteral("/par/ClockSource"), c + "FPClkIn");

        const QStringList keys{"B1_GLOBAL_SETTINGS/par/IOLevel", "B1_GLOBAL_SETTINGS/par/ClockSource",
                               "COMMON_GLOBAL_SETTINGS/par/VetoPolarity"};
        const QString path = filePath(QStringLiteral("every-way.oconf"));
        saveThroughSave(path);
        // Save keeps what the boards hold, as they read it back (TTL for the IOLevel set as "\tTTL").
        const QStringList saved = broughtBack(keys);
        loadInFreshWindowOf(path, model);
        QCOMPARE(broughtBack(keys), saved);
    }

    // A first-generation board's own last configuration, kept when a run of that board alone starts,
    // is offered at the board's next connection and loads, whatever the library's model name holds.
    void aBoardsOwnLastConfigurationLoadsAtItsNextConnection_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::newRow("right-to-left override") << QByteArray("XX320\xE2\x80\xAEtxt.exe");
        QTest::newRow("Hangul filler") << QByteArray("XX\xE3\x85\xA4" "320");
        QTest::newRow("variation selector-16") << QByteArray("XX320\xEF\xB8\x8F");
        QTest::newRow("blank") << QByteArray("XX 320");
        QTest::newRow("dots") << QByteArray("XX..320");
        QTest::newRow("longer than a name") << QByteArray(80, 'm');
    }

    void aBoardsOwnLastConfigurationLoadsAtItsNextConnection()
    {
        QFETCH(QByteArray, model);
        const QString url = QStringLiteral("kel1://") + kFirstGenerationArgument;
        const QString kept = Ostrel2::lastDeviceConfigPath(QStringLiteral("42"));
        QFile::remove(kept);
        const auto removeKept = qScopeGuard([&kept] { QFile::remove(kept); });
        defineFirstGenerationBoard(model);
        QVERIFY(window->openDevice(kFirstGenerationType, kFirstGenerationArgument, QString(), true) != -1);
        const QString name = window->devices.first()->name;
        setInManualController(window->devices.first(), QStringLiteral("/par/PostTrg"), QStringLiteral("2000"));
        runOnce();
        QVERIFY(QFile::exists(kept));

        restart();
        defineFirstGenerationBoard(model);
        BoxClicker boxes({"Yes", "OK", "OK"});
        QVERIFY(window->openDevice(kFirstGenerationType, kFirstGenerationArgument, QString(), true) != -1);
        QCOMPARE(boxes.texts, QStringList{"Do you want to load the last used configuration for this device?\n"});
        QVERIFY2(logView(*window).contains(QStringLiteral("Loading the configuration file ") + kept + ": loaded"),
                 qPrintable(logView(*window)));
        QCOMPARE(window->devices.first()->name, name);
        QCOMPARE(lastWriteTo(url, QStringLiteral("/par/PostTrg")), QStringLiteral("2000"));
    }

    // A name the connection refuses is refused in a loaded configuration's DEVICES too, saying why: a
    // name of colons only, which leaves its data files no name, and a name or a connection argument
    // holding a character drawn as nothing that a value may hold. Nothing is connected.
    void aDevicesNameTheConnectionRefusesIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("reason");
        const QString colons = QStringLiteral("\" cannot be used: data file names leave the colons of a name out, and "
                                              "nothing else of this one would be left to tell its files apart.");
        QTest::newRow("a colon") << ":" << "10.0.0.1" << "The device name \":" + colons;
        QTest::newRow("two colons") << "::" << "10.0.0.1" << "The device name \"::" + colons;
        const QString unusable = QStringLiteral("1\" cannot be used: a name must not contain blanks, control or "
                                                "invisible characters, path separators or \"..\", since it names configuration "
                                                "groups, script lines and output files.");
        for (const HidingCharacter& hiding : kHidingCharacters) {
            if (!hiding.valueMayHoldIt)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a name").arg(hiding.name)))
                << "Det" + hiding.text() + "1" << "10.0.0.1" << "The device name \"Det" + hiding.shown() + unusable;
            QTest::newRow(qPrintable(QStringLiteral("%1 in the argument of a URL name").arg(hiding.name)))
                << "kel2://10.0.0" + hiding.text() + "1" << "10.0.0" + hiding.text() + "1"
                << "The connection parameter holds " + hiding.named() + ".";
        }
    }

    void aDevicesNameTheConnectionRefusesIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, argument);
        QFETCH(QString, reason);
        const QString path = filePath(QStringLiteral("refused-name.oconf"));
        QFile::remove(path);
        {
            QSettings writer(path, QSettings::IniFormat);
            ConfigurationFormat::writeDeviceEntry(writer, 0, name, QStringLiteral("ETHERNET"), argument);
        }
        BoxClicker boxes({"OK", "OK", "OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.texts, QStringList{"The file " + path + " is not a valid Ostrel Config file: the device entry 0: "
                                          + reason});
        QVERIFY(window->devices.isEmpty());
    }

    // Two boards never share a configuration group, whose name writes ":" and "/" as ".": a file
    // listing two names of one group (det:1 and det.1; the given name kel2.h and the URL name
    // kel2://h) is refused as a whole, naming both, before any board is connected; a listed name
    // of a connected board's groups is refused where its board would be connected, naming both. No
    // board is given the values of the other's group, and the live configuration stays as it was.
    void aFileWhoseBoardsWouldShareGroupsIsRefused_data()
    {
        QTest::addColumn<QString>("connectedName");  // with the address 10.0.0.1; empty: none
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("listedUrl");  // of the board listed last
        QTest::addColumn<QStringList>("texts");  // of the boxes, the file's path as <file>
        const QString sameGroups = QStringLiteral("both would keep their settings in the same configuration groups "
                                                  "(%1_...), since group names write \":\" and \"/\" as \".\"");
        const QString notValid = QStringLiteral("The file <file> is not a valid Ostrel Config file: ");
        QTest::newRow("det:1 and det.1 listed")
            << "" << deviceLines("det:1", "10.0.0.1") + deviceLines("det.1", "10.0.0.2", 1) << "kel2://10.0.0.2"
            << QStringList{notValid + "the device entries 0 (det:1) and 1 (det.1) cannot both be loaded: "
                           + sameGroups.arg("det.1")};
        QTest::newRow("kel2.h and kel2://h listed")
            << "" << deviceLines("kel2.h", "10.0.0.1") + deviceLines("kel2://h", "h", 1) << "kel2://h"
            << QStringList{notValid + "the device entries 0 (kel2.h) and 1 (kel2://h) cannot both be loaded: "
                           + sameGroups.arg("kel2.h")};
        const QString notPresent = QStringLiteral("Do you want to apply the file COMMON settings also to device %1, "
                                                  "which is not present in the loaded file?\n");
        QTest::newRow("det.1 listed, det:1 connected")
            << "det:1" << deviceLines("det.1", "10.0.0.2") << "kel2://10.0.0.2"
            << QStringList{"The device det.1 cannot be connected beside the connected device det:1: "
                               + sameGroups.arg("det.1") + ".",
                           "The device det.1 cannot be connected", notPresent.arg("det:1")};
        QTest::newRow("kel2://h listed, kel2.h connected")
            << "kel2.h" << deviceLines("kel2://h", "h") << "kel2://h"
            << QStringList{"The device kel2://h cannot be connected beside the connected device kel2.h: "
                               + sameGroups.arg("kel2.h") + ".",
                           "The device kel2://h cannot be connected", notPresent.arg("kel2.h")};
    }

    void aFileWhoseBoardsWouldShareGroupsIsRefused()
    {
        QFETCH(QString, connectedName);
        QFETCH(QByteArray, entries);
        QFETCH(QString, listedUrl);
        QFETCH(QStringList, texts);
        const QString connectedUrl = QStringLiteral("kel2://10.0.0.1");
        if (!connectedName.isEmpty()) {
            QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), connectedName, true) != -1);
            setInManualController(window->devices.first(), QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("41"));
        }
        QVERIFY(window->liveConfig->sync());
        const QByteArray live = liveBytes();
        const QString path = filePath(QStringLiteral("shared-groups.oconf"));
        writeFile(path, "[DEVICES]\n" + entries
                            + "[det.1_CH0]\npar\\DCOffset=42\n[kel2.h_CH0]\npar\\DCOffset=42\n");

        BoxClicker boxes({"OK", "OK", "No"});
        window->loadFile(path, true);
        QCOMPARE(boxes.texts, texts.replaceInStrings(QStringLiteral("<file>"), path));
        QCOMPARE(window->devices.size(), connectedName.isEmpty() ? 0 : 1);
        QCOMPARE(nodraSimOpenCount(listedUrl.toLocal8Bit().constData()), 0);
        QVERIFY(!writesTo(connectedUrl, QStringLiteral("/ch/0/par/DCOffset")).contains(QStringLiteral("42")));
        QVERIFY(window->liveConfig->sync());
        QCOMPARE(liveBytes(), live);
    }

    // Names whose groups differ only in letter case are two boards' names: the settings class keeps
    // groups in letter case. Each of two boards connected through the dialog keeps its own values
    // through Save and Load; of two names of one group the second is refused and the first keeps
    // its values.
    void twoBoardsKeepTheirOwnSettingsThroughSaveAndLoad_data()
    {
        QTest::addColumn<QString>("firstAddress");
        QTest::addColumn<QString>("firstName");  // empty: named by its URL
        QTest::addColumn<QString>("secondAddress");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<bool>("taken");
        QTest::newRow("det:1 and det.1") << "10.0.0.1" << "det:1" << "10.0.0.2" << "det.1" << false;
        QTest::newRow("kel2://h and kel2.h") << "h" << "" << "10.0.0.2" << "kel2.h" << false;
        QTest::newRow("det.1 and DET.1") << "10.0.0.1" << "det.1" << "10.0.0.2" << "DET.1" << true;
        QTest::newRow("det:1 and Det.1") << "10.0.0.1" << "det:1" << "10.0.0.2" << "Det.1" << true;
        QTest::newRow("kel2://h and kel2.H") << "h" << "" << "10.0.0.2" << "kel2.H" << true;
    }

    void twoBoardsKeepTheirOwnSettingsThroughSaveAndLoad()
    {
        QFETCH(QString, firstAddress);
        QFETCH(QString, firstName);
        QFETCH(QString, secondAddress);
        QFETCH(QString, secondName);
        QFETCH(bool, taken);
        QCOMPARE(connectThroughTheDialog(firstAddress, firstName), QStringList());
        const QStringList refusal = connectThroughTheDialog(secondAddress, secondName);
        QCOMPARE(refusal.size(), taken ? 0 : 1);
        QCOMPARE(window->devices.size(), taken ? 2 : 1);
        const QStringList lengths{"1000", "3004"};
        const QStringList offsets{"41", "42"};
        QStringList names;
        for (int i = 0; i < window->devices.size(); ++i) {
            setInManualController(window->devices[i], QStringLiteral("/par/RecordLengthS"), lengths[i]);
            setInManualController(window->devices[i], QStringLiteral("/ch/0/par/DCOffset"), offsets[i]);
            names << window->devices[i]->name;
        }
        if (!taken)
            QVERIFY2(refusal.first().contains(" " + names.first() + ": "), qPrintable(refusal.first()));
        const QString path = filePath(QStringLiteral("two-names.oconf"));
        saveThroughSave(path);

        restart();
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(window->devices.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            VEXADevice* board = window->devices[i];
            QCOMPARE(board->name, names[i]);
            const QString prefix = deviceGroupPrefix(board->name);
            QCOMPARE(liveValue(ConfigurationFormat::globalGroup(prefix) + "/par/RecordLengthS"), lengths[i]);
            QCOMPARE(liveValue(ConfigurationFormat::channelGroup(prefix, 0) + "/par/DCOffset"), offsets[i]);
            QCOMPARE(QString::number(std::llround(board->ReadRecordLengthSamples())), lengths[i]);
            QCOMPARE(lastWriteTo(Ostrel2::deviceUrl(0, board->connectionArgument), QStringLiteral("/ch/0/par/DCOffset")),
                     offsets[i]);
        }
    }

    // A file listing a connected board's name at another address describes another board: the load
    // goes on without it, the file is not taken over and the log names the entry; the connected
    // board keeps its own values, through Save and a load in a fresh window too.
    void aFileListingAConnectedBoardsNameElsewhereIsNotTakenOver_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("besideASecondEntry");
        QTest::newRow("det:1 alone") << "det:1" << false;
        QTest::newRow("kel2.h alone") << "kel2.h" << false;
        QTest::newRow("det:1 beside B2") << "det:1" << true;
    }

    void aFileListingAConnectedBoardsNameElsewhereIsNotTakenOver()
    {
        QFETCH(QString, name);
        QFETCH(bool, besideASecondEntry);
        QCOMPARE(connectThroughTheDialog(QStringLiteral("10.0.0.1"), name), QStringList());
        VEXADevice* connected = window->findDevice(name);
        QVERIFY(connected);
        setInManualController(connected, QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("7"));
        const QString offsetKey = ConfigurationFormat::channelGroup(deviceGroupPrefix(name), 0) + "/par/DCOffset";
        QCOMPARE(liveValue(offsetKey), QStringLiteral("7"));

        const int entry = besideASecondEntry ? 1 : 0;
        const QByteArray second = besideASecondEntry ? deviceLines("B2", "10.0.0.3") : QByteArray();
        const QString path = filePath(QStringLiteral("elsewhere.oconf"));
        writeFile(path, "[DEVICES]\n" + second + deviceLines(name, "10.0.0.2", entry) + "["
                            + ConfigurationFormat::channelGroup(deviceGroupPrefix(name), 0).toUtf8()
                            + "]\npar\\DCOffset=40\n[B2_CH0]\npar\\DCOffset=30\n[OUTPUT]\nprefix=Elsewhere\n");
        const QString connectedUrl = QStringLiteral("kel2://10.0.0.1");
        nodraSimClearCallRecord(connectedUrl.toUtf8().constData());
        {
            // The connected board is not the file's: the file's common settings are offered to it.
            BoxClicker boxes({"OK", "OK", "No"});
            window->loadFile(path, true);
            QCOMPARE(boxes.titles, QStringList({"Open Device", "Connection to device error", "Ostrel2"}));
            QCOMPARE(boxes.texts.value(0), QStringLiteral("A device with Name: ") + name + " is already connected\n");
            QCOMPARE(boxes.texts.value(1), QStringLiteral("The device ") + name + " cannot be connected");
        }
        QCOMPARE(window->devices.size(), besideASecondEntry ? 2 : 1);
        QVERIFY(!writesTo(connectedUrl, QStringLiteral("/ch/0/par/DCOffset")).contains(QStringLiteral("40")));
        QCOMPARE(liveValue(offsetKey), QStringLiteral("7"));
        QVERIFY(window->outputPrefix != QLatin1String("Elsewhere"));
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        const QString said = QStringLiteral("Loading the configuration file ") + path + ": not taken over, the device "
                             + name + " at kel2://10.0.0.2 (entry " + QString::number(entry)
                             + ") is not connected: the device " + name + " connected is at " + connectedUrl;
        QVERIFY2(logView(*window).contains(said), qPrintable(logView(*window)));

        const QString saved = filePath(QStringLiteral("kept.oconf"));
        saveThroughSave(saved);
        QStringList state;
        loadInFreshWindow(saved, state);
        VEXADevice* again = window->findDevice(name);
        QVERIFY(again);
        QCOMPARE(again->connectionArgument, QStringLiteral("10.0.0.1"));
        QCOMPARE(lastWriteTo(connectedUrl, QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("7"));
        QCOMPARE(boardValue(again, QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("7"));
        QCOMPARE(liveValue(offsetKey), QStringLiteral("7"));
    }

    // A refused file is named whole in the log. In its box a name too wide for the box is shortened
    // in its middle, the start of its folder and the end of the name kept, so that no word is wider
    // than the box; a right-to-left override in the name, which would turn the words after it
    // around, shows as its mark in both, and so does a surrogate without its other half, which
    // would leave the box no word to shorten.
    void aRefusedFileIsNamedInTheBoxAsItCanBeShown_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("shownName");  // empty: shortened
        QTest::newRow("240 characters") << QString(234, QLatin1Char('f')) + ".oconf" << "";
        QTest::newRow("240 characters, the first an unpaired surrogate")
            << QChar(0xd800) + QString(233, QLatin1Char('f')) + ".oconf" << "";
        const QString shortName = QString(20, QLatin1Char('f')) + ".oconf";
        QTest::newRow("short enough") << shortName << shortName;
        QTest::newRow("right-to-left override") << "Acq\u202Efnoc.oconf" << "Acq<U+202E>fnoc.oconf";
    }

    void aRefusedFileIsNamedInTheBoxAsItCanBeShown()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, shownName);
        const QString path = filePath(fileName);
        int widestWord = 0;
        int labelWidth = 0;
        int boxWidth = 0;
        int screenWidth = 0;
        BoxClicker boxes({"OK"}, [&](QMessageBox* box) {
            const QList<QLabel*> labels = box->findChildren<QLabel*>();
            const auto label = std::find_if(labels.cbegin(), labels.cend(),
                                            [box](const QLabel* each) { return each->text() == box->text(); });
            QVERIFY(label != labels.cend());
            for (const QString& word : box->text().split(QRegularExpression(QStringLiteral("\\s+"))))
                widestWord = std::max(widestWord, (*label)->fontMetrics().horizontalAdvance(word));
            labelWidth = (*label)->width();
            boxWidth = box->width();
            screenWidth = box->screen()->availableGeometry().width();
            takePicture(box, QStringLiteral("refused-file-name-") + QTest::currentDataTag());
        });
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList({"Error loading config file"}));
        QVERIFY2(widestWord <= labelWidth, qPrintable(QStringLiteral("%1 > %2").arg(widestWord).arg(labelWidth)));
        QVERIFY(boxWidth <= screenWidth);

        const QString shownPath = boxes.texts.value(0).section(QLatin1Char(' '), 2, 2);
        const QString folder = QFileInfo(path).path() + QLatin1Char('/');
        QVERIFY(boxes.texts.value(0).isValidUtf16());
        if (shownName.isEmpty()) {
            QVERIFY2(shownPath.contains(QChar(0x2026)), qPrintable(shownPath));
            QVERIFY(shownPath.size() < path.size());
            QVERIFY2(shownPath.startsWith(folder.left(5)), qPrintable(shownPath));
            QVERIFY2(shownPath.endsWith(QStringLiteral("ff.oconf")), qPrintable(shownPath));
            const QString logged = QString(path).replace(QChar(0xd800), QStringLiteral("<U+D800>"));
            QVERIFY(logView(*window).contains("Loading the configuration file " + logged + ": refused"));
            QCOMPARE(shownPath.contains(QStringLiteral("<U+D800>")), fileName.startsWith(QChar(0xd800)));
        } else {
            QCOMPARE(shownPath, folder + shownName);
            QVERIFY(logView(*window).contains("Loading the configuration file " + folder + shownName + ": refused"));
            QVERIFY(!logView(*window).contains(QChar(0x202E)));
        }
    }

    // What the program saves loads again as saved, also output settings that the settings class
    // writes with escapes: a prefix outside ASCII, one that begins with "@" (written after a second
    // "@") or looks like a typed form, texts with commas.
    void savedOutputSettingsComeBack_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("folder");
        QTest::newRow("as the dialog shows them first") << "" << "";
        QTest::newRow("outside ASCII") << "Gr\u00f6\u00dfe" << "/data/M\u00fcller";
        QTest::newRow("sharp s and micro sign") << "Lauf_\u00df" << "/data/5\u00b5s";
        QTest::newRow("like a typed form") << "@Variant(1 2)" << "@Rect(1 2 3 4)";
        QTest::newRow("like a list") << "a, @Size(1 2)" << "/data/a, b";
    }

    void savedOutputSettingsComeBack()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, folder);
        QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.1"), QStringLiteral("B1"), true) != -1);
        {
            outputSettingsDialog dialog(window.get());
            dialog.show();
            if (!prefix.isEmpty())
                dialog.findChild<QLineEdit*>(QStringLiteral("lePrefix"))->setText(prefix);
            if (!folder.isEmpty())
                dialog.findChild<QLineEdit*>(QStringLiteral("leFolder"))->setText(folder);
            BoxClicker boxes({"OK"});
            dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            QCOMPARE(boxes.titles, QStringList());
        }
        const QString savedPrefix = window->outputPrefix;
        const QString savedFolder = window->outputFolder;
        const QString path = filePath(QStringLiteral("output.oconf"));
        saveThroughSave(path);

        QStringList state;
        loadInFreshWindow(path, state);
        QCOMPARE(window->outputPrefix, savedPrefix);
        QCOMPARE(window->outputFolder, savedFolder);
        QCOMPARE(liveValue(QStringLiteral("OUTPUT/prefix")), savedPrefix);
    }

    // The text of a file is read from a working copy in the program's own folder: the temporary
    // folder does not matter.
    void aValidFileLoadsWhateverTheTemporaryFolder_data()
    {
        QTest::addColumn<bool>("regularFile");
        QTest::newRow("missing") << false;
        QTest::newRow("a regular file") << true;
    }

    void aValidFileLoadsWhateverTheTemporaryFolder()
    {
        QFETCH(bool, regularFile);
        const QString temporary = filePath(QStringLiteral("temporary"));
        QFile::remove(temporary);
        if (regularFile)
            writeFile(temporary, "x");
        const EnvironmentChange change("TMPDIR", QFile::encodeName(temporary));
        BoxClicker boxes({"OK"});
        window->loadFile(twoBoardFile(), true);
        QCOMPARE(boxes.titles, QStringList());
        QCOMPARE(window->devices.size(), 2);
        QCOMPARE(liveValue(QStringLiteral("B2_CH1/par/DCOffset")), QStringLiteral("30"));
        QVERIFY(!QFileInfo(temporary).isDir());
    }

    // Where the program cannot write its folder, the box says so and does not call the file invalid.
    void aProgramFolderThatCannotBeWrittenIsNamed()
    {
        const QString programFolder = ConfigurationFormat::configFolder();
        const QString aside = programFolder + QStringLiteral(".aside");
        const QString path = twoBoardFile();
        QVERIFY(QDir().rename(programFolder, aside));
        writeFile(programFolder, "not a folder");
        BoxClicker boxes({"OK"}, [](QMessageBox* box) { takePicture(box, QStringLiteral("load-program-folder")); });
        window->loadFile(path, true);
        QFile::remove(programFolder);
        QVERIFY(QDir().rename(aside, programFolder));
        QCOMPARE(boxes.titles, QStringList({"Error loading config file"}));
        QCOMPARE(boxes.texts.value(0), "The file " + path + " cannot be loaded: the program cannot write to its folder "
                                           + programFolder + " (something that is no folder is in its place)"
                                           + kWayOutOfNoFolder);
        QVERIFY(window->devices.isEmpty());
        QVERIFY(logView(*window).contains(QLatin1String("not loaded, the program cannot write to its folder")));
    }

    // Where the program cannot write its folder, the live configuration is kept in the temporary
    // folder, and the working copy of a loaded file beside it: a valid file loads all the same. Where
    // TMPDIR names no folder either, the live configuration is kept in memory and a load is refused,
    // saying what would let it go on; once the program can write its folder, the same window loads
    // the file.
    void aValidFileLoadsWhileTheProgramFolderCannotBeWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("temporaryFolder");
        QTest::newRow("read-only") << "read-only" << true;
        QTest::newRow("a file in its place") << "file" << true;
        QTest::newRow("read-only, TMPDIR naming no folder") << "read-only" << false;
        QTest::newRow("a file in its place, TMPDIR naming no folder") << "file" << false;
    }

    void aValidFileLoadsWhileTheProgramFolderCannotBeWritten()
    {
        QFETCH(QString, how);
        QFETCH(bool, temporaryFolder);
        const QString path = twoBoardFile();
        const QString programFolder = ConfigurationFormat::configFolder();
        window.reset();
        std::unique_ptr<EnvironmentChange> noTemporaryFolder;
        if (!temporaryFolder)
            noTemporaryFolder = std::make_unique<EnvironmentChange>(
                "TMPDIR", QFile::encodeName(filePath(QStringLiteral("no-such-folder"))));
        {
            const UnwritableFolder unwritable(programFolder, how);
            QVERIFY(unwritable.isMade());
            const QFileDevice::Permissions filesPermissions = QFile::permissions(files.path());
            QFile::setPermissions(files.path(), filesPermissions | UnwritableFolder::kReadableByAll);
            const auto restore = qScopeGuard([&] { QFile::setPermissions(files.path(), filesPermissions); });
            const OrdinaryFileAccess ordinary;
            {
                BoxClicker keptInMemory({"OK"});
                restart();
            }
            QCOMPARE(window->liveConfig->inMemoryOnly(), !temporaryFolder);
            QCOMPARE(window->liveConfig->path().startsWith(programFolder), !temporaryFolder);

            BoxClicker boxes({"OK"});
            window->loadFile(path, true);
            if (temporaryFolder) {
                QCOMPARE(boxes.titles, QStringList());
                QCOMPARE(window->devices.size(), 2);
                QCOMPARE(liveValue(QStringLiteral("B2_CH1/par/DCOffset")), QStringLiteral("30"));
                window.reset();
                return;
            }
            QCOMPARE(boxes.titles, QStringList({"Error loading config file"}));
            const QString text = boxes.texts.value(0);
            QVERIFY2(text.startsWith("The file " + path + " cannot be loaded: the program cannot write to its folder "
                                     + programFolder + " ("),
                     qPrintable(text));
            QVERIFY2(text.endsWith(")" + kWayOutOfNoFolder), qPrintable(text));
            QVERIFY(window->devices.isEmpty());
        }
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList());
        QCOMPARE(window->devices.size(), 2);
        window.reset();
    }

    void aBoardLostOnTheWayLeavesTheFileNotTakenOver_data()
    {
        QTest::addColumn<bool>("healthFailure");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("title");
        QTest::newRow("cannot connect") << false << QStringList({"OK"}) << "Connection to device error";
        QTest::newRow("health check") << true << QStringList({"Disconnect"}) << "";
    }

    void aBoardLostOnTheWayLeavesTheFileNotTakenOver()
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
        // The file itself was not taken over; the board it connected is listed, with the value it was given.
        QCOMPARE(liveValue(QStringLiteral("B1_CH0/par/DCOffset")), QStringLiteral("40"));
        QVERIFY(!liveGroups().contains(QStringLiteral("B2_CH1")));
        QVERIFY(!liveGroups().contains(QStringLiteral("OUTPUT")));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_0_NAME")), QStringLiteral("OTHER"));
        QCOMPARE(liveValue(QStringLiteral("DEVICES/DEV_1_NAME")), QStringLiteral("B1"));
        QVERIFY(!liveHolds(QStringLiteral("DEVICES/DEV_2_NAME")));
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

    // A board's remembered configuration saved under a name that another connected board bears now
    // gives its values to the board it is applied to, and leaves the other board's groups as they were.
    void aRememberedConfigurationLeavesTheGroupsOfABoardOfItsOldName()
    {
        VEXADevice* other = connectBoard(QStringLiteral("10.0.0.1"), QStringLiteral("X"));
        QVERIFY(other);
        setInManualController(other, QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("41"));
        QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
        const QString path = filePath(QStringLiteral("OT2_7.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("X", "10.0.0.7") + "[X_CH0]\npar\\DCOffset=42\n");
        BoxClicker boxes({"OK"});
        window->loadFile(path, false);
        QCOMPARE(boxes.titles, QStringList());
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://10.0.0.7"), QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("42"));
        QCOMPARE(lastWriteTo(QStringLiteral("kel2://10.0.0.1"), QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("41"));
        QCOMPARE(liveValue(QStringLiteral("B7_CH0/par/DCOffset")), QStringLiteral("42"));
        QCOMPARE(liveValue(QStringLiteral("X_CH0/par/DCOffset")), QStringLiteral("41"));
    }

    // A value set in one form and then in the other comes back as set last, on boards of both
    // generations (first-generation boards hold each quantity in one form only).
    void theLastValueSetComesBackAfterARestart_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("reading");  // "samples" or "ns" of the record length, or a path
        QTest::addColumn<QString>("expected");

        const int second = kSecondGenerationType;
        const int first = kFirstGenerationType;
        const QString g325 = kSecondGenerationArgument;
        const QString xx310 = kFirstGenerationArgument;
        QTest::newRow("G325 record length, dialog then manual controller")
            << second << g325 << QStringList{"dialog reclen 12.032", "manual /par/RecordLengthS 2000"} << "samples"
            << "2000";
        QTest::newRow("G325 record length, manual controller then dialog")
            << second << g325 << QStringList{"manual /par/RecordLengthS 2000", "dialog reclen 12.032"} << "samples"
            << "1504";
        QTest::newRow("G325 pre-trigger, manual controller then dialog")
            << second << g325 << QStringList{"manual /par/PreTriggerT 1600", "dialog pretrg 0.4"} << "/par/PreTriggerS"
            << "50";
        QTest::newRow("G325 pre-trigger, dialog then manual controller")
            << second << g325 << QStringList{"dialog pretrg 0.4", "manual /par/PreTriggerT 1600"} << "/par/PreTriggerS"
            << "200";
        // The manual controller writes the record length the board holds, latency pad included.
        QTest::newRow("XX310 record length, dialog then manual controller")
            << first << xx310 << QStringList{"dialog reclen 12.032", "manual /par/RecLen 16000"} << "/par/RecLen"
            << "16000";
        QTest::newRow("XX310 record length, manual controller then dialog")
            << first << xx310 << QStringList{"manual /par/RecLen 16000", "dialog reclen 12.032"} << "ns" << "12032";
        // The dialog's pre-trigger of 1.5 µs is the post-trigger 8000 - 1500 ns on the board.
        QTest::newRow("XX310 pre-trigger, dialog then manual controller")
            << first << xx310 << QStringList{"dialog pretrg 1.5", "manual /par/PostTrg 2000"} << "/par/PostTrg" << "2000";
        QTest::newRow("XX310 pre-trigger, manual controller then dialog")
            << first << xx310 << QStringList{"manual /par/PostTrg 2000", "dialog pretrg 1.5"} << "/par/PostTrg" << "6500";
    }

    void theLastValueSetComesBackAfterARestart()
    {
        QFETCH(int, type);
        QFETCH(QString, argument);
        QFETCH(QStringList, steps);
        QFETCH(QString, reading);
        QFETCH(QString, expected);
        QVERIFY(window->openDevice(type, argument, QStringLiteral("B"), true) != -1);
        window->xUnit = 0;
        setInTurn(window->devices.last(), steps);

        saveRestartAndLoad(filePath(QStringLiteral("roundtrip.oconf")));

        QCOMPARE(window->devices.size(), 1);
        VEXADevice* board = window->devices.last();
        if (reading == QLatin1String("samples"))
            QCOMPARE(QString::number(std::llround(board->ReadRecordLengthSamples())), expected);
        else if (reading == QLatin1String("ns"))
            QCOMPARE(QString::number(std::llround(board->ReadRecordLengthNs())), expected);
        else
            QCOMPARE(boardValue(board, reading), expected);
    }

    // A file that holds both forms of a parameter, in a board's group or in the common group, gives
    // the boards the time form, says so in the log and keeps only that form.
    void aFileHoldingBothFormsLoadsTheTimeForm_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("owner");
        QTest::newRow("board group") << "B_GLOBAL_SETTINGS" << "B";
        QTest::newRow("common group") << "COMMON_GLOBAL_SETTINGS" << "COMMON";
    }

    void aFileHoldingBothFormsLoadsTheTimeForm()
    {
        QFETCH(QString, group);
        QFETCH(QString, owner);
        const QString path = filePath(QStringLiteral("both.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B", kSecondGenerationArgument) + "[" + group.toUtf8()
                            + "]\npar\\RecordLengthS=2000\npar\\RecordLengthT=12032\n"
                              "par\\PreTriggerT=1600\npar\\PreTriggerS=100\n");
        BoxClicker boxes({"OK"});
        window->loadFile(path, true);
        QCOMPARE(boxes.titles, QStringList());
        QCOMPARE(window->devices.size(), 1);
        const QString url = QStringLiteral("kel2://") + kSecondGenerationArgument;
        QCOMPARE(boardValue(window->devices.last(), QStringLiteral("/par/PreTriggerT")), QStringLiteral("1600"));
        QCOMPARE(writesTo(url, QStringLiteral("/par/PreTriggerS")), QStringList());
        QCOMPARE(writesTo(url, QStringLiteral("/par/RecordLengthS")), QStringList());
        QVERIFY(!writesTo(url, QStringLiteral("/par/RecordLengthT")).isEmpty());
        const QString log = logView(*window);
        for (const char* parameter : {"RecordLength", "PreTrigger"}) {
            const QString samples = QStringLiteral("/par/%1S").arg(QLatin1String(parameter));
            const QString time = QStringLiteral("/par/%1T").arg(QLatin1String(parameter));
            const QString note = owner + QStringLiteral(": the configuration file holds both ") + samples
                                 + QStringLiteral(" and ") + time + QStringLiteral("; ") + time + QStringLiteral(" is used");
            QVERIFY2(log.contains(note), qPrintable(log));
            QVERIFY(!liveHolds(group + samples));
            QVERIFY(liveHolds(group + time));
        }
        if (owner == QLatin1String("COMMON")) {
            QVERIFY(!window->commonGlobal.contains(QStringLiteral("/par/RecordLengthS")));
            QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/RecordLengthT")), QStringLiteral("12032"));
        }
    }

    // The common tab writes the record length in samples: a time form loaded before goes from the
    // common group and the common maps, and the boards get the tab's value back after a restart.
    void aCommonTabWriteReplacesTheOtherFormAfterARestart()
    {
        const QString loaded = filePath(QStringLiteral("common.oconf"));
        writeFile(loaded, "[DEVICES]\n" + deviceLines("B1", "10.0.0.1") + deviceLines("B2", "10.0.0.2", 1)
                              + "[COMMON_GLOBAL_SETTINGS]\npar\\RecordLengthT=16000\n");
        {
            BoxClicker boxes({"OK"});
            window->loadFile(loaded, true);
            QCOMPARE(boxes.titles, QStringList());
        }
        QCOMPARE(window->devices.size(), 2);
        window->xUnit = 0;
        {
            CommonConfigPanel tab(window.get(), {window->devices[0]->handle, window->devices[1]->handle});
            tab.findChild<QDoubleSpinBox*>(QStringLiteral("dBox_reclen"))->setValue(8.0);
        }
        QCOMPARE(liveValue(QStringLiteral("COMMON_GLOBAL_SETTINGS/par/RecordLengthS")), QStringLiteral("1000"));
        QVERIFY(!liveHolds(QStringLiteral("COMMON_GLOBAL_SETTINGS/par/RecordLengthT")));
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/RecordLengthS")), QStringLiteral("1000"));
        QVERIFY(!window->commonGlobal.contains(QStringLiteral("/par/RecordLengthT")));

        saveRestartAndLoad(filePath(QStringLiteral("common-saved.oconf")));

        QCOMPARE(window->devices.size(), 2);
        for (VEXADevice* board : qAsConst(window->devices))
            QCOMPARE(std::llround(board->ReadRecordLengthSamples()), 1000LL);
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

    void aRememberedPathThatIsNoTextIsLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("to be loaded") << QByteArray("1");
        QTest::newRow("not to be loaded") << QByteArray("0");
    }

    // A path in the marker that cannot be read as text names no file the program could open: it is
    // said so, and the marker keeps the path and its flag for the user to mend.
    void aRememberedPathThatIsNoTextIsLeftAsItIs()
    {
        QFETCH(QByteArray, flag);
        const QString marker = QDir::homePath() + QStringLiteral("/.fOInfo");
        const QByteArray path = QFile::encodeName(twoBoardFile()).replace(".oconf", "\xFF.oconf");
        const QByteArray bytes = path + "\r\n" + flag + "\r\n";
        writeFile(marker, bytes);
        BoxClicker boxes({"OK"}, [](QMessageBox* box) { takePicture(box, QStringLiteral("default-path-no-text")); });
        window->loadStartupDefaultConfig();
        QCOMPARE(boxes.titles, QStringList({"Load default configuration"}));
        QVERIFY2(boxes.texts.value(0).startsWith(QStringLiteral("The default configuration remembered in ") + marker
                                                 + QStringLiteral(" cannot be used: its path cannot be read as text")),
                 qPrintable(boxes.texts.value(0)));
        QVERIFY2(boxes.texts.value(0).contains(QStringLiteral("two<0xFF>.oconf")), qPrintable(boxes.texts.value(0)));
        QCOMPARE(apptest::readFile(marker), bytes);
        QVERIFY(window->devices.isEmpty());
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        QVERIFY(!window->defaultConfigCheck->isChecked());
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
        window->offerLastDeviceConfig(serial, window->devices.last());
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
            window->offerLastDeviceConfig(QStringLiteral("77"), window->devices.last());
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

    void aSettingsFileTheConfigurationNamesMustBeARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << "missing" << "does not exist";
        for (const char* kind : {"named pipe", "folder", "device"})
            QTest::newRow(kind) << kind << QStringLiteral("is not a regular file but a ") + QLatin1String(kind);
    }

    // The settings file is opened before the question: what is not a regular file is said to be
    // so, not taken for a missing file, and nothing is asked.
    void aSettingsFileTheConfigurationNamesMustBeARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString script = filePath(QString(kind).replace(QLatin1Char(' '), QLatin1Char('-')) + ".osets");
        std::unique_ptr<NamedPipeGuard> pipe;
        if (kind != QLatin1String("missing"))
            QVERIFY(placeIrregularFile(kind, script, QStringLiteral("/dev/null"), pipe));
        const QString path = filePath(QStringLiteral("names-a-script.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B7", "10.0.0.7") + "[LOAD_SETTINGS_FILE]\nfirst=" + script.toUtf8()
                            + "\n");
        BoxClicker boxes({"OK", "No"});
        window->loadFile(path, true);
        if (pipe)
            QVERIFY2(!pipe->end(), "the load waited on the named pipe");
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Load settings file error")});
        QCOMPARE(boxes.texts.value(0), QStringLiteral("The settings file ") + script
                                           + QStringLiteral(" named in the configuration file ") + path
                                           + QLatin1Char(' ') + said + QLatin1Char('.'));
        QCOMPARE(window->devices.size(), 1);
        QVERIFY(window->connectionTimer->isActive());
    }

    void aDefaultConfigurationMarkerThatIsNoRegularFileIsPassedOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    // The marker is read only when it is a regular file; anything else in its place is passed
    // over, with a log line, and nothing is loaded.
    void aDefaultConfigurationMarkerThatIsNoRegularFileIsPassedOver()
    {
        QFETCH(QString, kind);
        const QString marker = QDir::homePath() + QStringLiteral("/.fOInfo");
        std::unique_ptr<NamedPipeGuard> pipe;
        QVERIFY(placeIrregularFile(kind, marker, QStringLiteral("/dev/zero"), pipe));
        const auto removeMarker = qScopeGuard([&marker] {
            QFile::remove(marker);
            QDir().rmdir(marker);
        });
        BoxClicker boxes({"OK"});
        window->loadStartupDefaultConfig();
        if (pipe)
            QVERIFY2(!pipe->end(), "the start waited on the named pipe");
        QCOMPARE(boxes.titles, QStringList());
        QVERIFY(window->devices.isEmpty());
        QVERIFY(window->defaultConfigPathEdit->text().isEmpty());
        const QString logged = QStringLiteral("The default configuration cannot be looked up in ") + marker
                               + QStringLiteral(": it is not a regular file but a ") + kind;
        QVERIFY2(logView(*window).contains(logged), qPrintable(logView(*window)));
    }

    void aRememberedConfigurationThatIsANamedPipeIsRefused_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("default at start-up") << "start-up";
        QTest::newRow("a board's last") << "offer";
    }

    // The default configuration and a board's last one are looked at when they are opened: a named
    // pipe in their place is refused as such, not waited on and not called missing.
    void aRememberedConfigurationThatIsANamedPipeIsRefused()
    {
        QFETCH(QString, way);
        const bool offer = way == QLatin1String("offer");
        QDir().mkpath(ConfigurationFormat::configFolder());
        const QString path = offer ? Ostrel2::lastDeviceConfigPath(QStringLiteral("77"))
                                   : filePath(QStringLiteral("default-pipe.oconf"));
        NamedPipeGuard pipe(path);
        QVERIFY(pipe.isMade());
        if (offer)
            QVERIFY(connectBoard(QStringLiteral("10.0.0.7"), QStringLiteral("B7")));
        BoxClicker boxes(offer ? QStringList({"Yes", "OK"}) : QStringList({"OK"}));
        if (offer) {
            window->offerLastDeviceConfig(QStringLiteral("77"), window->devices.last());
        } else {
            writeFile(QDir::homePath() + QStringLiteral("/.fOInfo"), (path + "\r\n1\r\n").toLocal8Bit());
            window->loadStartupDefaultConfig();
        }
        QVERIFY2(!pipe.end(), "the load waited on the named pipe");
        QCOMPARE(boxes.titles.last(), QStringLiteral("Error loading config file"));
        QVERIFY2(boxes.texts.last().contains(QLatin1String("it is not a regular file but a named pipe")),
                 qPrintable(boxes.texts.last()));
    }
    // ---- A board's values pass only to that board -------------------------------------------------

    // A file the program kept after B2 at one address was set and disconnected holds B2's groups,
    // though it does not list B2. Loaded beside B2 at another address (through Load, or as the
    // last configuration of another board), it leaves B2 its own values, or none: after Save and a
    // load in a fresh window B2 holds what it was set to, or the common values, never a value of
    // the other B2, whose pre-trigger in time would have pushed out its own in samples.
    void aKeptFileGivesTheValuesOfABoardThatLeftToNoBoardOfItsName_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QStringList>("own");  // manual controller steps on B2 at the other address
        QTest::addColumn<QStringList>("held");  // B2's pre-trigger in samples and offset at the end
        const QStringList own{"manual /par/PreTriggerS 50", "manual /ch/0/par/DCOffset 30"};
        QTest::newRow("saved, B2 set") << "Save" << own << QStringList{"50", "30"};
        QTest::newRow("saved, B2 not set") << "Save" << QStringList() << QStringList{"125", "50"};
        QTest::newRow("kept by a run, B2 set") << "run" << own << QStringList{"50", "30"};
        QTest::newRow("kept by a run, B2 not set") << "run" << QStringList() << QStringList{"125", "50"};
    }

    void aKeptFileGivesTheValuesOfABoardThatLeftToNoBoardOfItsName()
    {
        QFETCH(QString, writer);
        QFETCH(QStringList, own);
        QFETCH(QStringList, held);
        removeLastConfigurations();
        const auto removeKept = qScopeGuard([this] { removeLastConfigurations(); });
        setAndDisconnectB2At(QStringLiteral("10.0.0.1"));
        QCOMPARE(connectThroughTheDialog(QStringLiteral("10.0.0.5"), QStringLiteral("A")), QStringList());
        const QString kept = keepConfiguration(writer, filePath(QStringLiteral("left.oconf")));
        QVERIFY(apptest::readFile(kept).contains("B2_GLOBAL_SETTINGS"));
        QVERIFY(!apptest::readFile(kept).contains("=B2"));

        restart();
        QCOMPARE(connectThroughTheDialog(QStringLiteral("10.0.0.2"), QStringLiteral("B2")), QStringList());
        setInTurn(window->findDevice(QStringLiteral("B2")), own);
        if (writer == QLatin1String("Save")) {
            BoxClicker boxes({"No"});
            window->loadFile(kept, true);
            QCOMPARE(boxes.titles, QStringList({"Ostrel2"}));
        } else {
            QCOMPARE(connectThroughTheDialog(QStringLiteral("10.0.0.5"), QStringLiteral("A"), {"Yes"}),
                     QStringList({"Do you want to load the last used configuration for this device?\n"}));
        }
        QVERIFY2(logView(*window).contains(QStringLiteral("Loading the configuration file ") + kept + ": loaded"),
                 qPrintable(logView(*window)));
        QVERIFY(!liveHolds(QStringLiteral("B2_GLOBAL_SETTINGS/par/PreTriggerT")));
        const QString saved = filePath(QStringLiteral("after.oconf"));
        saveThroughSave(saved);

        QCOMPARE(heldByB2AfterAFreshLoad(saved, QStringLiteral("10.0.0.2")), held);
        QVERIFY(window->findDevice(QStringLiteral("A")));
        QVERIFY(!liveHolds(QStringLiteral("B2_GLOBAL_SETTINGS/par/PreTriggerT")));
    }

    // A board that connects through the dialog under the name of a board that left starts without
    // the values that board left, unless it is that board again, at the same address: in the live
    // configuration and in what Save and a run keep, loaded in a fresh window.
    void aBoardConnectingUnderTheNameOfABoardThatLeftStartsWithoutItsValues_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QStringList>("held");
        // The connection resets the board and gives it the common values; that is what it holds
        // when the configuration is kept, whether or not the values it left are kept for it.
        const QStringList common{"125", "50"};
        QTest::newRow("another address, saved") << "10.0.0.2" << "Save" << common;
        QTest::newRow("another address, kept by a run") << "10.0.0.2" << "run" << common;
        QTest::newRow("the same address, saved") << "10.0.0.1" << "Save" << common;
        QTest::newRow("the same address, kept by a run") << "10.0.0.1" << "run" << common;
    }

    void aBoardConnectingUnderTheNameOfABoardThatLeftStartsWithoutItsValues()
    {
        QFETCH(QString, address);
        QFETCH(QString, writer);
        QFETCH(QStringList, held);
        removeLastConfigurations();
        const auto removeKept = qScopeGuard([this] { removeLastConfigurations(); });
        setAndDisconnectB2At(QStringLiteral("10.0.0.1"));
        QCOMPARE(connectThroughTheDialog(address, QStringLiteral("B2")), QStringList());
        const bool same = address == QLatin1String("10.0.0.1");
        QCOMPARE(liveHolds(QStringLiteral("B2_GLOBAL_SETTINGS/par/PreTriggerT")), same);
        QCOMPARE(liveHolds(QStringLiteral("B2_CH0/par/DCOffset")), same);
        const QString said = QStringLiteral("The values kept in the configuration under the name B2 are not given to "
                                            "the device B2 at kel2://")
                             + address + ": they were set for B2 at kel2://10.0.0.1";
        QCOMPARE(logView(*window).contains(said), !same);

        const QString kept = keepConfiguration(writer, filePath(QStringLiteral("again.oconf")));
        if (writer == QLatin1String("Save")) {
            QCOMPARE(heldByB2AfterAFreshLoad(kept, address), held);
            return;
        }
        restart();
        QCOMPARE(connectThroughTheDialog(address, QStringLiteral("B2"), {"Yes"}),
                 QStringList({"Do you want to load the last used configuration for this device?\n"}));
        QCOMPARE(heldByB2(address), held);
    }

    // A board that a load connects under the name of a board that left starts without the values
    // that board left, unless it is that board again, also when the file is not taken over (another
    // of its boards does not answer): the live configuration does not give them to it.
    void aBoardALoadConnectsStartsWithoutTheValuesLeftUnderItsName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another address") << "10.0.0.2" << false;
        QTest::newRow("the same address") << "10.0.0.1" << true;
    }

    void aBoardALoadConnectsStartsWithoutTheValuesLeftUnderItsName()
    {
        QFETCH(QString, address);
        QFETCH(bool, kept);
        setAndDisconnectB2At(QStringLiteral("10.0.0.1"));
        QCOMPARE(nodraSimSetAnswering("kel2://10.0.0.9", 0), NODRA_OK);
        const QString path = filePath(QStringLiteral("beside.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B2", address) + deviceLines("OFF", "10.0.0.9", 1));
        {
            BoxClicker boxes({"OK", "OK"});
            window->loadFile(path, true);
            QCOMPARE(boxes.titles, QStringList({"Open Device", "Connection to device error"}));
        }
        QVERIFY(window->findDevice(QStringLiteral("B2")));
        QVERIFY2(logView(*window).contains(QStringLiteral("Loading the configuration file ") + path + ": not taken over"),
                 qPrintable(logView(*window)));
        QCOMPARE(liveHolds(QStringLiteral("B2_GLOBAL_SETTINGS/par/PreTriggerT")), kept);
        QCOMPARE(liveHolds(QStringLiteral("B2_CH0/par/DCOffset")), kept);
    }

    // ---- A remembered configuration goes to the board it was offered for, or to none ---------------

    // The question about B2's last configuration stays up while B2 is lost (it stops answering, or
    // reports an over-temperature) or another board connects. Answered Yes, the configuration goes
    // to B2 when B2 is still connected, else to no board, and the log says why; a board connected
    // before B2 or after it is never given it.
    void aRememberedConfigurationGoesOnlyToTheBoardItWasOfferedFor_data()
    {
        QTest::addColumn<QString>("fault");  // of B2 while the question is up: "", "silent", "hot"
        QTest::addColumn<bool>("anotherConnects");
        QTest::addColumn<QStringList>("faultBoxes");
        QTest::newRow("B2 stops answering")
            << "silent" << false << QStringList({"Communication lost with device B2"});
        QTest::newRow("B2 over-temperature") << "hot" << false << QStringList({"Overtemperature fail detected!"});
        QTest::newRow("B2 stops answering, C connects")
            << "silent" << true << QStringList({"Communication lost with device B2"});
        QTest::newRow("C connects") << "" << true << QStringList();
    }

    void aRememberedConfigurationGoesOnlyToTheBoardItWasOfferedFor()
    {
        QFETCH(QString, fault);
        QFETCH(bool, anotherConnects);
        QFETCH(QStringList, faultBoxes);
        const QString b1 = QStringLiteral("kel2://10.0.0.1");
        const QString b2 = QStringLiteral("kel2://10.0.0.2");
        const QString c = QStringLiteral("kel2://10.0.0.3");
        removeLastConfigurations();
        const auto removeKept = qScopeGuard([this] { removeLastConfigurations(); });
        QCOMPARE(nodraSimDefineBoard(b2.toUtf8().constData(), "Serial=77"), NODRA_OK);
        QDir().mkpath(ConfigurationFormat::configFolder());
        const QString path = Ostrel2::lastDeviceConfigPath(QStringLiteral("77"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B2", "10.0.0.2") + "[B2_CH3]\npar\\DCOffset=33\n");
        QCOMPARE(connectThroughTheDialog(QStringLiteral("10.0.0.1"), QStringLiteral("B1")), QStringList());

        QStringList seenWhileAsked;
        const auto meanwhile = [&](QMessageBox* box) {
            if (!box->text().startsWith(QLatin1String("Do you want to load the last used configuration")))
                return;
            if (anotherConnects)
                QVERIFY(window->openDevice(0, QStringLiteral("10.0.0.3"), QStringLiteral("C"), false) != -1);
            if (fault.isEmpty())
                return;
            if (fault == QLatin1String("silent"))
                QCOMPARE(nodraSimSetAnswering(b2.toUtf8().constData(), 0), NODRA_OK);
            else
                QCOMPARE(nodraSimSetErrorFlags(b2.toUtf8().constData(), 1u << 11), NODRA_OK);
            BoxClicker health({"OK", "OK"});
            window->CheckConnections();
            seenWhileAsked = health.texts;
        };
        {
            BoxClicker boxes({"Yes", "OK"}, meanwhile);
            window->openDevice(0, QStringLiteral("10.0.0.2"), QStringLiteral("B2"), true);
            QCOMPARE(boxes.texts.value(0), QStringLiteral("Do you want to load the last used configuration for this device?\n"));
        }
        QCOMPARE(seenWhileAsked.size(), faultBoxes.size());
        for (int i = 0; i < faultBoxes.size(); ++i)
            QVERIFY2(seenWhileAsked[i].contains(faultBoxes[i]), qPrintable(seenWhileAsked[i]));

        const bool stays = fault.isEmpty();
        QCOMPARE(bool(window->findDevice(QStringLiteral("B2"))), stays);
        QCOMPARE(callRecord(b2).contains(QLatin1String("SET /ch/3/par/DCOffset 33")), stays);
        QCOMPARE(liveValue(QStringLiteral("B2_CH3/par/DCOffset")), stays ? QStringLiteral("33") : QString());
        for (const QString& other : {b1, c})
            QVERIFY2(!callRecord(other).contains(QLatin1String("DCOffset 33")), qPrintable(other));
        // B1 and C keep for themselves what they hold, never B2's value.
        for (const QString& board : {QStringLiteral("B1"), QStringLiteral("C")}) {
            const QString key = board + QStringLiteral("_CH3/par/DCOffset");
            QVERIFY2(liveValue(key) != QLatin1String("33"), qPrintable(key));
        }
        const QString log = logView(*window);
        const QString loading = QStringLiteral("Loading the configuration file ") + path + QStringLiteral(": ");
        QCOMPARE(log.contains(loading + QStringLiteral("loaded")), stays);
        QCOMPARE(log.contains(loading + QStringLiteral("not loaded, the device B2 at ") + b2
                              + QStringLiteral(" is no longer connected")),
                 !stays);
    }

    // ---- A load that is not taken over leaves what the boards hold ------------------------------

private:
    // A file listing B1 and OFF (at kel2://10.0.0.8), with common and own values for both.
    QString fileListingB1AndOff()
    {
        const QString path = filePath(QStringLiteral("one-off.oconf"));
        writeFile(path, "[DEVICES]\n" + deviceLines("B1", "10.0.0.1") + deviceLines("OFF", "10.0.0.8", 1)
                            + "[COMMON_CH1]\nch\\1\\par\\DCOffset=22\n"
                              "[B1_CH0]\npar\\DCOffset=40\n"
                              "[B1_GLOBAL_SETTINGS]\npar\\IOLevel=TTL\npar\\RecordLengthS=3004\n"
                              "[OFF_CH0]\npar\\DCOffset=33\n"
                              "[OUTPUT]\nprefix=Loaded\n");
        return path;
    }

    // What the named boards hold of the values the load-and-save round trip follows, read from the
    // boards themselves.
    QStringList heldByBoards(const QStringList& names)
    {
        QStringList held;
        for (const QString& name : names) {
            const VEXADevice* board = window->findDevice(name);
            if (!board) {
                held << name + QStringLiteral(" not connected");
                continue;
            }
            for (const QString& path : {QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("/ch/1/par/DCOffset"),
                                        QStringLiteral("/par/IOLevel"), QStringLiteral("/par/RecordLengthS")})
                held << name + QLatin1Char(' ') + path + QLatin1Char('=') + boardValue(board, path);
        }
        return held;
    }

    // The file kept of the live configuration: by Save, or as a board's last configuration when a
    // run of that board alone starts.
    QString keepLiveConfiguration(const QString& keptBy)
    {
        if (keptBy == QLatin1String("Save")) {
            const QString saved = filePath(QStringLiteral("held.oconf"));
            saveThroughSave(saved);
            return saved;
        }
        const QString kept = Ostrel2::lastDeviceConfigPath(window->devices.first()->serialNumber);
        QFile::remove(kept);
        runOnce();
        return kept;
    }

private slots:

    // A load that is not taken over (a board of the file does not answer) keeps the live
    // configuration's earlier contents, but lists the board it connected and keeps every value it
    // gave a board: the file's own values, the common values given to a board it found connected,
    // and those a Yes to the offer gave another board; a board answered No keeps what it held, the
    // file taken over or not. The file kept of it loads in a fresh window and gives each board what
    // it held.
    void aLoadNotTakenOverKeepsWhatTheBoardsHold_data()
    {
        QTest::addColumn<QString>("connected");  // connected through the dialog before, "name@address", or ""
        QTest::addColumn<QStringList>("setByHand");  // on that board, "path=value"
        QTest::addColumn<bool>("offAnswers");
        QTest::addColumn<QString>("answer");     // to the offer of the file's common settings, or ""
        QTest::addColumn<QString>("keptBy");
        QTest::addColumn<QByteArrayList>("replayedAfter");  // a settings script replayed after the load
        QTest::addColumn<QStringList>("expected");
        const QByteArrayList none;
        const QStringList b1{"B1 /ch/0/par/DCOffset=40", "B1 /ch/1/par/DCOffset=22", "B1 /par/IOLevel=TTL"};
        const QStringList bothChannels{"/ch/0/par/DCOffset=6", "/ch/1/par/DCOffset=5"};
        const QStringList channel0{"/ch/0/par/DCOffset=6"};
        QTest::newRow("nothing connected, Save") << "" << QStringList() << false << "" << "Save" << none << b1;
        QTest::newRow("nothing connected, a run's last configuration")
            << "" << QStringList() << false << "" << "run" << none << b1;
        QTest::newRow("C connected, Yes")
            << "C@10.0.0.3" << bothChannels << false << "Yes" << "Save" << none
            << b1 + QStringList{"C /ch/0/par/DCOffset=6", "C /ch/1/par/DCOffset=22", "C /par/IOLevel=NIM"};
        QTest::newRow("C connected, Yes, then a common value for every board")
            << "C@10.0.0.3" << channel0 << false << "Yes" << "Save"
            << QByteArrayList{"HW_OPTION COMMON SET /ch/1/par/DCOffset 33"}
            << QStringList{"B1 /ch/1/par/DCOffset=33", "C /ch/0/par/DCOffset=6", "C /ch/1/par/DCOffset=33"};
        QTest::newRow("C connected, No")
            << "C@10.0.0.3" << bothChannels << false << "No" << "Save" << none
            << b1 + QStringList{"C /ch/0/par/DCOffset=6", "C /ch/1/par/DCOffset=5", "C /par/IOLevel=NIM"};
        QTest::newRow("C connected, No, its channel 1 as connected")
            << "C@10.0.0.3" << channel0 << false << "No" << "Save" << none
            << b1 + QStringList{"C /ch/0/par/DCOffset=6", "C /ch/1/par/DCOffset=50"};
        QTest::newRow("C connected, No, the file taken over")
            << "C@10.0.0.3" << channel0 << true << "No" << "Save" << none
            << b1 + QStringList{"OFF /ch/0/par/DCOffset=33", "C /ch/0/par/DCOffset=6", "C /ch/1/par/DCOffset=50"};
        QTest::newRow("B1 connected already") << "B1@10.0.0.1" << bothChannels << false << "" << "Save" << none << b1;
    }

    void aLoadNotTakenOverKeepsWhatTheBoardsHold()
    {
        QFETCH(QString, connected);
        QFETCH(QStringList, setByHand);
        QFETCH(bool, offAnswers);
        QFETCH(QString, answer);
        QFETCH(QString, keptBy);
        QFETCH(QByteArrayList, replayedAfter);
        QFETCH(QStringList, expected);
        QStringList names{"B1", "OFF"};
        if (!connected.isEmpty()) {
            const QStringList nameAndAddress = connected.split(QLatin1Char('@'));
            QCOMPARE(connectThroughTheDialog(nameAndAddress[1], nameAndAddress[0]), QStringList());
            VEXADevice* board = window->findDevice(nameAndAddress[0]);
            QVERIFY(board);
            for (const QString& value : setByHand)
                setInManualController(board, value.section(QLatin1Char('='), 0, 0), value.section(QLatin1Char('='), 1));
            if (!names.contains(board->name))
                names.prepend(board->name);
        }
        if (!offAnswers)
            QCOMPARE(nodraSimSetAnswering("kel2://10.0.0.8", 0), NODRA_OK);
        const QString path = fileListingB1AndOff();
        {
            const QStringList refusals = offAnswers ? QStringList() : QStringList({"OK", "OK"});
            BoxClicker boxes(refusals + (answer.isEmpty() ? QStringList() : QStringList(answer)));
            window->loadFile(path, true);
            QCOMPARE(boxes.titles.contains(QStringLiteral("Connection to device error")), !offAnswers);
        }
        const QString said = QStringLiteral("Loading the configuration file ") + path
                             + (offAnswers ? QStringLiteral(": loaded")
                                           : ": not taken over, the device OFF at kel2://10.0.0.8 (entry 1) is not "
                                             "connected");
        QVERIFY2(logView(*window).contains(said), qPrintable(logView(*window)));
        QCOMPARE(window->outputPrefix == QLatin1String("Loaded"), offAnswers);
        if (!replayedAfter.isEmpty())
            replayScript(replayedAfter);
        const QStringList held = heldByBoards(names);
        for (const QString& value : expected)
            QVERIFY2(held.contains(value), qPrintable(value + " not in " + held.join(", ")));

        const QString kept = keepLiveConfiguration(keptBy);
        // A board's last configuration left behind would be offered at that board's next connection.
        const auto removeKept = qScopeGuard([&] {
            if (keptBy != QLatin1String("Save"))
                QFile::remove(kept);
        });
        QStringList state;
        loadInFreshWindow(kept, state);
        QVERIFY2(logView(*window).contains(QStringLiteral("Loading the configuration file ") + kept + ": loaded"),
                 qPrintable(logView(*window)));
        QCOMPARE(heldByBoards(names), held);
    }
};

OSTREL2_TEST_CLASS(ConfigFilesTest)
#include "ConfigFilesTest.moc"
