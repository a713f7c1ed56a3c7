// Settings scripts on the main window: the recording switch, the executor's argument checks (the
// file type and format steps taking only the output settings' words), board steps whose value no
// configuration could keep, the error box of a replay and the log line of each failed line, a box
// that fits the screen however many lines fail and shows entries quoting a long text whole, line
// ends, runs of blanks and step words hiding a character that cannot be seen or a space other than
// the blank, numbers and TRUE/FALSE that are their word or fail their line, a board a step names
// that is not one word, which fails its line and changes nothing, a script in UTF-16, a
// recorded sequence on two simulated boards replayed on a fresh window, a folder and prefixes with
// blanks recorded through the output settings dialog and replayed on a fresh window, a record length
// recorded on a board of either generation replayed beside fresh boards, the scripted run's wait
// and stop, Abort, a stop that stops the board its step names, a start or a Save Data switch that
// fails its line while a run goes on, replaying the script being recorded, board steps for boards
// that are not there, a script that is no regular file or cannot be read, the output folder's and
// the file prefix's limits, a script's bytes read as UTF-8 or Latin-1 whatever the system's
// encoding, and the steps of the COMMON tabs, which reach every board of their generation, or are
// errors where no board has them. Pictures of the progress dialog and the error box are saved when OSTREL2_SHOTS_DIR
// names a folder (run on a display server, e.g. under xvfb-run).
#include "BoxClicker.h"
#include "ConfigSteps.h"
#include "HidingCharacters.h"
#include "NamedPipeGuard.h"
#include "OrdinaryFileAccess.h"
#include "Pictures.h"
#include "RunFixture.h"
#include "ScriptedFileChooser.h"
#include "SimCallRecord.h"
#include "TestRunner.h"
#include "acquisition/outputSettingsDialog.h"
#include "app/VEXADockWidget.h"
#include "app/logPanel.h"
#include "config/ConfigurationEncoding.h"
#include "config/ScriptStep.h"
#include "device/NodraCall.h"
#include "setup/CommonConfigPanel.h"
#include "setup/CommonConfigPanel1.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using runtest::RunFixture;

namespace {


// Watches the progress dialog of a scripted run: its texts, values and when it went.
class ProgressWatch : public QObject
{
public:
    explicit ProgressWatch(Ostrel2& window, std::function<void(QProgressDialog*)> onShown = {})
        : window(window), onShown(std::move(onShown))
    {
        connect(&poll, &QTimer::timeout, this, [this] { check(); });
        poll.start(10);
    }
    QList<int> values;
    QString label;
    QString cancelText;
    Qt::WindowModality modality = Qt::NonModal;

private:
    void check()
    {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (!dialog || dialog == seen)
            return;
        seen = dialog;
        label = dialog->labelText();
        modality = dialog->windowModality();
        if (auto* button = dialog->findChild<QPushButton*>())
            cancelText = button->text();
        auto* bar = dialog->findChild<QProgressBar*>();
        values << bar->value();
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { values << v; });
        if (onShown)
            onShown(dialog);
    }
    Ostrel2& window;
    std::function<void(QProgressDialog*)> onShown;
    QPointer<QProgressDialog> seen;
    QTimer poll;
};

QString shotsFolder()
{
    return qEnvironmentVariable("OSTREL2_SHOTS_DIR");
}

void shootScreen(const QString& name)
{
    if (!shotsFolder().isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(shotsFolder() + QLatin1Char('/') + name);
}

// What the executor's steps can change, as one text.
QString stateOf(Ostrel2& window)
{
    QStringList state;
    state << QString::number(window.plotPane->plotType) << QString::number(window.xUnit)
          << QString::number(window.yUnit.load()) << QString::number(window.plotPane->nAverageSpin->value())
          << QString::number(window.matchingWindowNs) << QString::number(window.scriptStopWaitMs)
          << window.outputPrefix << QString::number(window.outputEventsPerFile)
          << window.controlPane->currentDevice();
    for (VEXADevice* board : qAsConst(window.devices))
        state << QString::number(board->triggerMode);
    for (int t = 0; t < Ostrel2::kPlotTraces; ++t)
        state << QString::number(window.plotPane->traceEnabled.value(t)) << window.plotPane->traceDevice.value(t)
              << QString::number(window.plotPane->traceChannel.value(t));
    return state.join(QLatin1Char('|'));
}

// A plot trace's board and channel, "B1 0".
QString traceSource(Ostrel2& window, int trace)
{
    return window.plotPane->traceDevice.value(trace) + QLatin1Char(' ')
           + QString::number(window.plotPane->traceChannel.value(trace));
}

// What the board's library holds under path.
QString heldBy(const VEXADevice* board, const QString& path)
{
    QString value;
    NodraCall::getValue(board->handle, path, value);
    return value;
}

// The path of the board's node that path names, as the library spells it.
QString nodePathOf(const VEXADevice* board, const QString& path)
{
    quint64 node = 0;
    QString spelled;
    if (NodraCall::nodeHandle(board->handle, path, node) != NODRA_OK || NodraCall::nodePath(node, spelled) != NODRA_OK)
        return QString();
    return spelled;
}

// The value the common maps of the generation keep for path, in whichever map holds it, in any
// letter case (a map keeps a value under the spelling it has of the parameter).
QString keptInCommonMaps(Ostrel2& window, int generation, const QString& path)
{
    const bool first = generation == 1;
    QVector<ParameterMap> maps{first ? window.common1Global : window.commonGlobal};
    maps += first ? window.common1Channels : window.commonChannels;
    maps += first ? window.common1Groups : window.commonVga;
    for (const ParameterMap& map : qAsConst(maps)) {
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            if (entry.key().compare(path, Qt::CaseInsensitive) == 0)
                return entry.value();
        }
    }
    return QString();
}

} // namespace

class ScriptReplayTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RunFixture> fixture;
    std::unique_ptr<QTemporaryDir> folder;
    QStringList boxTexts;

    Ostrel2& window() { return *fixture->window; }

    QString writeScript(const QString& name, const QByteArray& lines)
    {
        const QString path = folder->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(lines);
        return path;
    }

    void shortenWaits(Ostrel2& w)
    {
        w.resetSettleMs = 0;
        w.startSettleMs = 0;
        w.rawHeaderNoticeMs = 0;
        w.statusSettleMs = 0;
        w.scriptStartWaitMs = 0;
    }

    // Switches recording on through the recorder action and its file dialog.
    void recordTo(Ostrel2& w, const QString& path)
    {
        ScriptedFileChooser::installIn(w).answers << path;
        BoxClicker boxes({"OK"});
        w.recordSettingsAction->trigger();
        QVERIFY(w.scriptRecording);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("The settings applied from now on will be saved to ") + path});
    }

    // B2, of 16 channels, beside B1, which is the control panel's target and the source of trace 0;
    // the output prefix and file type set for the steps around a line.
    void selectB1BesideB2()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("B2"), false, QStringLiteral("Channels=16")));
        Ostrel2& w = window();
        fixture->selectTarget(QStringLiteral("B1"));
        QCOMPARE(w.controlPane->currentDevice(), QStringLiteral("B1"));
        QCOMPARE(traceSource(w, 0), QStringLiteral("B1 0"));
        w.outputPrefix = QStringLiteral("Before");
        w.outputFileType = QStringLiteral("SINGLE");
        fixture->clearRecords();
    }

    // Replays the program step of line as line 1 of boards.osets, between two steps that must run,
    // and keeps the error box (saved as a picture when OSTREL2_SHOTS_DIR is set).
    void replayBetweenTwoSteps(const QByteArray& line)
    {
        const QString path = writeScript(QStringLiteral("boards.osets"), "SW_OPTION FILE_TYPE_CHANGE MULTIPLE\r\n"
                                                                         "SW_OPTION " + line + "\r\n"
                                                                         "SW_OPTION FILE_PREFIX_CHANGE After\r\n");
        BoxClicker boxes({"OK"}, [](QMessageBox* box) {
            if (shotsFolder().isEmpty())
                return;
            QVERIFY(QTest::qWaitForWindowExposed(box));
            QTest::qWait(100);
            shootScreen(QStringLiteral("script-target-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        });
        window().openSettingsFile(path);
        boxTexts = boxes.texts;
        QCOMPARE(window().outputFileType, QStringLiteral("MULTIPLE"));
        QCOMPARE(window().outputPrefix, QStringLiteral("After"));
    }

    // The replay's box and log name line 1 with problem, and nothing else; neither says a word when
    // problem is empty.
    void checkFailedLine(const QString& problem)
    {
        if (problem.isEmpty()) {
            QCOMPARE(boxTexts, QStringList());
            QCOMPARE(fixture->logLines().filter(QStringLiteral("Settings file boards.osets")), QStringList());
            return;
        }
        const QString entry = QStringLiteral("line 1 ") + problem;
        QCOMPARE(boxTexts, QStringList{"Errors found while loading settings from file: " + entry + "\n"});
        const QStringList logged = fixture->logLines().filter(QStringLiteral("Settings file boards.osets"));
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().section(QStringLiteral(" s] "), 1), "Settings file boards.osets, " + entry);
    }

    void stopRecordingOf(Ostrel2& w)
    {
        BoxClicker boxes({"OK"});
        w.recordSettingsAction->trigger();
        QVERIFY(!w.scriptRecording);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Save settings disabled.")});
    }

private slots:
    void init()
    {
        fixture = std::make_unique<RunFixture>();
        folder = std::make_unique<QTemporaryDir>();
        window().scriptStartWaitMs = 0;
        QVERIFY(fixture->connectBoard(QStringLiteral("B1"), false));
    }

    void cleanup()
    {
        fixture.reset();
        folder.reset();
    }

    // Two boards of each generation: B1 and B2 of the second (B2 with VGA groups), B3 and B4 of
    // the first (B4 of the grouped family).
    void connectTwoBoardsPerGeneration()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("B2"), false, QStringLiteral("Family=G325;Channels=8;Vgas=4")));
        QVERIFY(fixture->connectBoard(QStringLiteral("B3"), true));
        QVERIFY(fixture->connectBoard(QStringLiteral("B4"), true, QStringLiteral("Family=XX320")));
    }

    void recordingSwitch()
    {
        Ostrel2& w = window();
        // A cancelled file dialog leaves the switch off.
        {
            ScriptedFileChooser& files = ScriptedFileChooser::installIn(w);
            w.recordSettingsAction->trigger();
            QCOMPARE(files.captions, QStringList{QStringLiteral("Save settings file")});
            QCOMPARE(files.filters, QStringList{QStringLiteral("Ostrel2 settings file (*.osets)")});
        }
        QVERIFY(!w.recordSettingsAction->isChecked());
        QVERIFY(!w.scriptRecording);
        // A file that cannot be created: a critical box, and recording stays off.
        {
            ScriptedFileChooser::installIn(w).answers << QStringLiteral("/proc/run1.osets");
            BoxClicker boxes({"OK"});
            w.recordSettingsAction->trigger();
            QCOMPARE(boxes.titles, QStringList{QStringLiteral("Save settings")});
            QVERIFY(boxes.texts.value(0).contains(QStringLiteral("cannot be created")));
        }
        QVERIFY(!w.recordSettingsAction->isChecked());
        QVERIFY(!w.scriptRecording);
        // The extension is added; steps are recorded until the switch goes off.
        const QString path = folder->filePath(QStringLiteral("run1"));
        recordTo(w, path + QStringLiteral(".osets"));
        w.logToggleAction->trigger();
        stopRecordingOf(w);
        w.logToggleAction->trigger();
        QCOMPARE(apptest::readFile(path + QStringLiteral(".osets")), QByteArray("SW_OPTION LOG_SHOW FALSE\r\n"));
    }

    void executorChecksArguments_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("accepted");
        const QList<std::tuple<const char*, const char*, bool>> rows{
            {"TRACE_ENABLE", "TRUE", false},
            {"TRACE_ENABLE_", "TRUE", false},
            {"TRACE_ENABLE_8", "TRUE", false},
            {"TRACE_ENABLE_-1", "TRUE", false},
            {"TRACE_ENABLE_99999999999999999999", "TRUE", false},
            {"TRACE_ENABLE_x", "TRUE", false},
            {"TRACE_CHANGE_9", "B1 0", false},
            {"TRACE_CHANGE_1", "B1", false},
            {"TRACE_CHANGE_1", "NOBOARD 3", true},
            {"TRACE_CHANGE_1", "B1 999", false},
            {"TRACE_CHANGE_1", "B1 -1", false},
            {"TRACE_CHANGE_1", " B1  1 ", true},
            {"PLOTTYPE_CHANGE", "3", false},
            {"PLOTTYPE_CHANGE", "-1", false},
            {"PLOTTYPE_CHANGE", "4294967296", false},
            {"PLOTTYPE_CHANGE", "abc", false},
            {"XUNIT_CHANGE", "2", false},
            {"YUNIT_CHANGE", "-1", false},
            {"NWAVES_SET", "0", false},
            {"NWAVES_SET", "11", false},
            {"NWAVES_SET", "5", true},
            {"TRIGGER_MODE_CHANGE", "ALL", false},
            {"TRIGGER_MODE_CHANGE", "ALL 2", false},
            {"TRIGGER_MODE_CHANGE", "ALL -1", false},
            {"TRIGGER_MODE_CHANGE", "NOBOARD 1", true},
            {"STOP_ACQ", "5000", false},
            {"STOP_ACQ", "ALL -1", false},
            {"STOP_ACQ", "ALL 2147483647", false},
            {"MATCHING_WINDOW_CHANGE", "-1", false},
            {"MATCHING_WINDOW_CHANGE", "nan", false},
            {"MATCHING_WINDOW_CHANGE", "inf", false},
            {"MATCHING_WINDOW_CHANGE", "abc", false},
            {"MATCHING_WINDOW_CHANGE", "12.5", true},
            {"FILE_PREFIX_CHANGE", "../up", false},
            {"FILE_PREFIX_CHANGE", "a/b", false},
            {"FILE_PREFIX_CHANGE", "a\\b", false},
            {"FILE_PREFIX_CHANGE", "..", true},
            {"FILE_PREFIX_CHANGE", "run..2", true},
            {"FILE_PREFIX_CHANGE", "Run1", true},
            {"FILE_MAX_NEVTS", "-1", false},
            {"FILE_MAX_NEVTS", "100", true},
            {"ACTIVE_DEV_CHANGE", "NOBOARD", true},
            {"LOG_SHOW", "maybe", false},
            {"GLOBAL_START_MODE_CHANGE", "SW_NO_SUCH_MODE", false},
            {"GLOBAL_START_MODE_CHANGE", "HW_CHAIN_SIN-GPIO", true},
            {"GLOBAL_TRIGGER_MODE_CHANGE", "X", true},
            // A board a step names is one word, called directly as through replay.
            {"SEND_SW_TRIGGER", "", false},
            {"ACTIVE_DEV_CHANGE", "B1 2", false},
            {"TRACE_CHANGE_1", "B1 1 2", false},
            {"TRIGGER_MODE_CHANGE", "ALL 1 0", false},
            {"STOP_ACQ", "ALL 100 1500", false},
            {"DATA_SAVE_ENABLE", "FALSE", true},
            {"NO_SUCH_WORD", "1", true},
        };
        for (const auto& [command, argument, accepted] : rows)
            QTest::addRow("%s %s", command, argument) << QString(command) << QString(argument) << accepted;
    }

    void executorChecksArguments()
    {
        QFETCH(QString, command);
        QFETCH(QString, argument);
        QFETCH(bool, accepted);
        Ostrel2& w = window();
        const QString before = stateOf(w);
        QCOMPARE(w.executeSwOption(command, argument), accepted);
        if (!accepted)
            QCOMPARE(stateOf(w), before);
    }

    // The folder and prefix steps refuse a value over their limit (UTF-8 bytes), saying the limit in
    // the log, and leave the output settings as they were; a value at the limit is taken. The
    // folder's line is read whole, as the recorder writes the longest one; the prefix must leave room
    // for the rest of a data file name. The script is valid UTF-8, so read as UTF-8.
    void aStepOverItsLimitIsRefused_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("limit");
        const QString folderLimit =
            QStringLiteral("The output folder can be at most 4096 bytes long (in UTF-8); this one has 4097 bytes.");
        const QString prefixLimit = QStringLiteral("The file prefix can be at most 128 bytes long (in UTF-8), so that "
                                                   "the data file names stay within 255 bytes; this one has 129 bytes.");
        const QString euro(QChar(0x20AC)); // three bytes in UTF-8
        QTest::newRow("folder of 4096 bytes") << "SAVE_FOLDER_CHANGE" << QLatin1Char('/') + QString(4095, 'x') << true
                                              << folderLimit;
        QTest::newRow("folder of 4097 bytes") << "SAVE_FOLDER_CHANGE" << QLatin1Char('/') + QString(4096, 'x') << false
                                              << folderLimit;
        QTest::newRow("prefix of 128 one-byte characters") << "FILE_PREFIX_CHANGE" << QString(128, 'p') << true
                                                           << prefixLimit;
        QTest::newRow("prefix of 129 one-byte characters") << "FILE_PREFIX_CHANGE" << QString(129, 'p') << false
                                                           << prefixLimit;
        QTest::newRow("prefix of 128 bytes in 44 characters")
            << "FILE_PREFIX_CHANGE" << euro.repeated(42) + QStringLiteral("pp") << true << prefixLimit;
        QTest::newRow("prefix of 129 bytes in 43 characters")
            << "FILE_PREFIX_CHANGE" << euro.repeated(43) << false << prefixLimit;
    }

    void aStepOverItsLimitIsRefused()
    {
        QFETCH(QString, step);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, limit);
        Ostrel2& w = window();
        const bool isFolder = step == QLatin1String("SAVE_FOLDER_CHANGE");
        QString& setting = isFolder ? w.outputFolder : w.outputPrefix;
        const QString before = setting;
        fixture->clearRecords();
        const QString script = writeScript(QStringLiteral("limit.osets"),
                                           "SW_OPTION " + step.toLatin1() + ' ' + value.toUtf8() + "\r\n");
        {
            BoxClicker boxes({"OK"});
            w.openSettingsFile(script);
            QCOMPARE(boxes.texts, accepted ? QStringList()
                                           : QStringList{"Errors found while loading settings from file: line 0 sw "
                                                         "command error: "
                                                         + step + ": " + limit + "\n"});
        }
        QCOMPARE(setting, accepted ? value : before);
        const QString key = isFolder ? QStringLiteral("folder") : QStringLiteral("prefix");
        QCOMPARE(w.readConfigValue(QStringLiteral("OUTPUT"), key), accepted ? value : QString());
        QCOMPARE(fixture->logLines().join('\n').contains(limit), !accepted);
    }

    // A script's bytes read as a configuration's do, whatever the system's encoding: UTF-8 when they
    // begin with the UTF-8 byte-order mark or are valid UTF-8 throughout, else Latin-1, every byte a
    // character; no byte is taken as a replacement character. In a script that begins with the mark a
    // line holding a byte that is no UTF-8 is refused, named in the error box, and does nothing.
    void scriptBytesReadAsAConfigurationsDo_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("prefix"); // empty: the prefix is left as it was
        QTest::addColumn<QString>("errors");
        const QByteArray step("SW_OPTION FILE_PREFIX_CHANGE ");
        const QByteArray mark("\xEF\xBB\xBF");
        const QByteArray utf8Prefix("Acq\xC3\xA9txt");
        const QString notUtf8 = QStringLiteral("Errors found while loading settings from file: line %1 holds the byte "
                                               "0x%2, which is not UTF-8 text, although the file begins with the "
                                               "UTF-8 byte-order mark\n");
        QTest::newRow("valid UTF-8") << QByteArray(step + utf8Prefix + "\r\n") << "Acq\u00e9txt" << QString();
        QTest::newRow("a Latin-1 letter in a prefix") << QByteArray(step + "Acq\xE9txt\r\n") << "Acq\u00e9txt"
                                                      << QString();
        QTest::newRow("a Latin-1 script with a comment")
            << QByteArray("# r\xE9sum\xE9 of the run\r\n" + step + "Acq\xE9txt\r\n") << "Acq\u00e9txt" << QString();
        // One byte that is no UTF-8 anywhere makes the whole script Latin-1, as it makes a configuration.
        QTest::newRow("a byte no UTF-8 in a command word")
            << QByteArray(step + utf8Prefix + "\r\nSW_OPTION LOG_SH\xD6W FALSE\r\n") << "Acq\u00c3\u00a9txt" << QString();
        QTest::newRow("UTF-8 with the byte-order mark") << QByteArray(mark + step + utf8Prefix + "\r\n") << "Acq\u00e9txt"
                                                        << QString();
        QTest::newRow("marked, a byte no UTF-8 in a command word")
            << QByteArray(mark + step + utf8Prefix + "\r\nSW_OPTION LOG_SH\xD6W FALSE\r\n") << "Acq\u00e9txt"
            << notUtf8.arg(1).arg("D6");
        QTest::newRow("marked, a byte no UTF-8 in a comment")
            << QByteArray(mark + "# r\xE9sum\xE9\r\n" + step + utf8Prefix + "\r\n") << "Acq\u00e9txt"
            << notUtf8.arg(0).arg("E9");
        QTest::newRow("marked, a byte no UTF-8 in a prefix") << QByteArray(mark + step + "Acq\xE9txt\r\n") << QString()
                                                             << notUtf8.arg(0).arg("E9");
    }

    void scriptBytesReadAsAConfigurationsDo()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, prefix);
        QFETCH(QString, errors);
        const QString path = writeScript(QStringLiteral("bytes.osets"), script);
        QTextCodec* const systemCodec = QTextCodec::codecForLocale();
        const auto restoreCodec = qScopeGuard([systemCodec] { QTextCodec::setCodecForLocale(systemCodec); });
        for (const char* system : {"UTF-8", "ISO-8859-15"}) {
            QTextCodec::setCodecForLocale(QTextCodec::codecForName(system));
            Ostrel2& w = window();
            const QString before = QStringLiteral("Before");
            w.outputPrefix = before;
            w.liveConfig->setValue(QStringLiteral("OUTPUT"), QStringLiteral("prefix"), before);
            BoxClicker boxes({"OK"});
            w.openSettingsFile(path);
            QCOMPARE(boxes.texts, errors.isEmpty() ? QStringList() : QStringList{errors});
            const QString taken = prefix.isEmpty() ? before : prefix;
            QCOMPARE(w.outputPrefix, taken);
            QCOMPARE(w.readConfigValue(QStringLiteral("OUTPUT"), QStringLiteral("prefix")), taken);
            QVERIFY(w.logToggleAction->isChecked());
        }
    }

    // What the recorder writes reads back as it was, whatever the system's encoding.
    void aRecordedPrefixReadsBack_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::newRow("UTF-8") << QByteArray("UTF-8");
        QTest::newRow("Latin-9") << QByteArray("ISO-8859-15");
        QTest::newRow("KOI8-R") << QByteArray("KOI8-R");
    }

    void aRecordedPrefixReadsBack()
    {
        QFETCH(QByteArray, system);
        QTextCodec* const systemCodec = QTextCodec::codecForLocale();
        const auto restoreCodec = qScopeGuard([systemCodec] { QTextCodec::setCodecForLocale(systemCodec); });
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(system));
        Ostrel2& w = window();
        const QString prefix = QStringLiteral("Acq\u00e9\u20ac\u0436\U0001F600");
        const QString path = folder->filePath(QStringLiteral("prefix.osets"));
        recordTo(w, path);
        fixture->clearRecords();
        w.setOutputSettings(folder->path(), prefix, QStringLiteral("SINGLE"), QStringLiteral("NO"),
                            QStringLiteral("BINARY"), QStringLiteral("NO"), 0, true);
        stopRecordingOf(w);
        QVERIFY2(fixture->logLines().filter(QStringLiteral("will not replay unchanged")).isEmpty(),
                 qPrintable(fixture->logLines().join('\n')));
        QVERIFY(apptest::readFile(path).contains("SW_OPTION FILE_PREFIX_CHANGE " + prefix.toUtf8() + "\r\n"));
        w.setOutputSettings(folder->path(), QStringLiteral("Other"), QStringLiteral("SINGLE"), QStringLiteral("NO"),
                            QStringLiteral("BINARY"), QStringLiteral("NO"), 0, true);
        BoxClicker boxes({"OK"});
        w.openSettingsFile(path);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(w.outputPrefix, prefix);
    }

    // The file type and format steps take the words the output settings dialog stores, in any letter
    // case of ASCII, and keep them in upper case; any other argument (another word, a letter that
    // turns into an ASCII capital, a character that cannot be seen) is a failed line, logged, and
    // nothing is stored: a configuration saved afterwards loads again.
    void anOutputChoiceTakesOnlyTheDialogsWords_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("stored"); // empty: refused
        const QString type = QStringLiteral("FILE_TYPE_CHANGE");
        const QString format = QStringLiteral("FILE_FORMAT_CHANGE");
        QTest::newRow("SINGLE") << type << "SINGLE" << "SINGLE";
        QTest::newRow("MULTIPLE") << type << "MULTIPLE" << "MULTIPLE";
        QTest::newRow("multiple") << type << "multiple" << "MULTIPLE";
        QTest::newRow("Single") << type << "Single" << "SINGLE";
        QTest::newRow("ASCII") << format << "ASCII" << "ASCII";
        QTest::newRow("binary") << format << "binary" << "BINARY";
        QTest::newRow("another type") << type << "SINGLES" << "";
        QTest::newRow("another format") << format << "HEX" << "";
        QTest::newRow("two words") << type << "SINGLE MULTIPLE" << "";
        QTest::newRow("long s") << type << "\u017Fingle" << "";
        QTest::newRow("dotless i") << format << "asc\u0131\u0131" << "";
        QTest::newRow("a no-break space") << format << "ASCII\u00a0" << "";
        for (const HidingCharacter& hiding : kHidingCharacters) {
            QTest::newRow(qPrintable(QStringLiteral("type, %1").arg(hiding.name))) << type << "SINGLE" + hiding.text() << "";
            QTest::newRow(qPrintable(QStringLiteral("format, %1").arg(hiding.name)))
                << format << "BINARY" + hiding.text() << "";
        }
    }

    void anOutputChoiceTakesOnlyTheDialogsWords()
    {
        QFETCH(QString, step);
        QFETCH(QString, argument);
        QFETCH(QString, stored);
        Ostrel2& w = window();
        const bool isType = step == QLatin1String("FILE_TYPE_CHANGE");
        QString& setting = isType ? w.outputFileType : w.outputFormat;
        const QString before = setting;
        fixture->clearRecords();
        const QString refusal = QStringLiteral("The file %1 \"%2\" of a settings file step is neither %3")
                                    .arg(isType ? "type" : "format", ConfigurationEncoding::visibleExcerpt(argument, 60),
                                         isType ? "SINGLE nor MULTIPLE" : "ASCII nor BINARY");
        const QString script =
            writeScript(QStringLiteral("choice.osets"), "SW_OPTION " + step.toLatin1() + ' ' + argument.toUtf8() + "\r\n");
        {
            BoxClicker boxes({"OK"});
            w.openSettingsFile(script);
            QCOMPARE(boxes.texts, stored.isEmpty() ? QStringList{"Errors found while loading settings from file: line 0 "
                                                                 "sw command error: "
                                                                 + step + ": " + refusal + "\n"}
                                                   : QStringList());
        }
        const QString key = isType ? QStringLiteral("ftype") : QStringLiteral("format");
        QCOMPARE(w.readConfigValue(QStringLiteral("OUTPUT"), key), stored);
        QCOMPARE(setting, stored.isEmpty() ? before : stored);
        QCOMPARE(fixture->logLines()
                     .filter("Settings file choice.osets, line 0 sw command error: " + step + ": " + refusal)
                     .size(),
                 stored.isEmpty() ? 1 : 0);
    }

    // A board step, or a common tab's, whose value holds a control or format character reaches no
    // board and stores nothing, since no configuration could keep it (a board takes "\rTTL" for
    // "TTL"): a failed line names it. A tab, which a value may hold, and a character drawn as
    // nothing that is no control or format character are written as they are.
    void aBoardStepWithAValueNoConfigurationKeepsIsRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // empty: written
        QTest::addColumn<QString>("stored");  // what the board took and the live configuration keeps; empty: as before
        const QString unkept = QStringLiteral(", which a configuration file cannot keep");
        for (const char* device : {"B1", "COMMON"}) {
            const auto row = [device](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(device, what))) << device;
            };
            // A carriage return ends a line, as in a configuration: a vertical tab stands for it.
            row("vertical tab") << "\vTTL" << "the value \"<U+000B>TTL\" holds the control character <U+000B>" + unkept
                                << "";
            row("escape") << "TTL\x1b" << "the value \"TTL<U+001B>\" holds the control character <U+001B>" + unkept
                          << "";
            row("tab") << "\tTTL" << "" << "\tTTL";
            row("plain") << "TTL" << "" << "TTL";
            // The board refuses a level it does not know: nothing is stored either.
            for (const HidingCharacter& hiding : kHidingCharacters)
                row(hiding.name) << hiding.text() + "TTL"
                                 << (hiding.valueMayHoldIt ? QString()
                                                           : "the value \"" + hiding.shown() + "TTL\" holds " + hiding.named()
                                                                 + unkept)
                                 << "";
        }
    }

    void aBoardStepWithAValueNoConfigurationKeepsIsRefused()
    {
        QFETCH(QString, device);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        Ostrel2& w = window();
        const QString group = device == QLatin1String("B1") ? QStringLiteral("B1_GLOBAL_SETTINGS")
                                                            : QStringLiteral("COMMON_GLOBAL_SETTINGS");
        const QString before = w.readConfigValue(group, QStringLiteral("/par/IOLevel"));
        const QString kept = stored.isEmpty() ? before : stored;
        fixture->clearRecords();
        const QString script = writeScript(QStringLiteral("value.osets"), "HW_OPTION " + device.toLatin1()
                                                                              + " SET /par/IOLevel " + value.toUtf8()
                                                                              + "\r\n");
        BoxClicker boxes({"OK"});
        w.openSettingsFile(script);
        const QStringList writes = fixture->callRecord(QStringLiteral("B1")).filter(QStringLiteral("SET /par/IOLevel"));
        QCOMPARE(w.readConfigValue(group, QStringLiteral("/par/IOLevel")), kept);
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(writes.size(), 1);
            return;
        }
        QCOMPARE(boxes.texts, QStringList{"Errors found while loading settings from file: line 0 " + device + ": "
                                          + refusal + "\n"});
        QVERIFY(writes.isEmpty());
    }

    void errorBoxListsEveryBadLine()
    {
        const QString path = writeScript(QStringLiteral("bad.osets"),
                                          "SW_OPTION LOG_SHOW\r\n"
                                          "SW_OPTION LOG_SHOW TRUE\r\n"
                                          "SW_OPTION PLOTTYPE_CHANGE 7\r\n"
                                          "HW_OPTION B1 SET /ch/0/par/DCOffset\r\n"
                                          "\r\n"
                                          "SW_OPTION STOP_ACQ 5000\r\n"
                                          "SW_OPTION FILE_PREFIX_CHANGE ../elsewhere\r\n"
                                          "HW_OPTION B1 SET /par/X 1 2\r\n"
                                          "SW_OPTION " + QByteArray(kMaxScriptLineBytes + 1000, 'A') + " 1\r\n");
        Ostrel2& w = window();
        w.show();
        fixture->clearRecords();
        BoxClicker boxes({"OK"}, [](QMessageBox*) { shootScreen(QStringLiteral("script-error-box.png")); });
        w.openSettingsFile(path);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
        const QStringList failed{
            "line 0 wrong format",
            "line 2 sw command error: PLOTTYPE_CHANGE: \"7\" is no whole number from 0 to 2",
            "line 3 wrong format",
            "line 5 sw command error: STOP_ACQ: \"5000\" is not a target and a duration in ms",
            "line 6 sw command error: FILE_PREFIX_CHANGE: The file prefix \"../elsewhere\" contains \"/\", which would "
            "place files outside the chosen folder.",
            "line 7 wrong format",
            "line 8 wrong format",
        };
        QCOMPARE(boxes.texts.value(0), "Errors found while loading settings from file: " + failed.join('\n') + '\n');
        // Each failed line has one log line that names it and says why; no other line tells of them.
        QStringList logged;
        for (const QString& line : fixture->logLines()) {
            if (line.contains(QStringLiteral("Settings file")) || line.contains(QStringLiteral("elsewhere")))
                logged << line.section(QStringLiteral(" s] "), 1);
        }
        QStringList expected;
        for (const QString& entry : failed)
            expected << "Settings file bad.osets, " + entry;
        QCOMPARE(logged, expected);
        // The good line ran; the scripted stop was not scheduled.
        QVERIFY(w.logDock->isVisible());
        QCOMPARE(w.scriptStopWaitMs, 0.0);
        QVERIFY(w.connectionTimer->isActive());

        BoxClicker missing({"OK"});
        w.openSettingsFile(folder->filePath(QStringLiteral("none.osets")));
        QCOMPARE(missing.texts.value(0), QStringLiteral("File ") + folder->filePath(QStringLiteral("none.osets"))
                                            + QStringLiteral(" not found.\n Settings could not be loaded."));
    }

    void manyFailedLinesAreSaidInABoxThatFits_data()
    {
        QTest::addColumn<int>("failedLines");
        QTest::newRow("50 failed lines") << 50;
        QTest::newRow("20,000 failed lines") << 20000;
    }

    // However many lines fail, the box lists the first of them, as many as keep it and its OK button
    // within the screen (of the test platform, smaller than 1280x800), and counts the rest, and it
    // comes within seconds: no text of the script's length is laid out. Every failed line has its
    // log line; the log view shows the first of them and names the log file for the rest.
    void manyFailedLinesAreSaidInABoxThatFits()
    {
        QFETCH(int, failedLines);
        const QByteArray lines[] = {"SW_OPTION FILE_TYPE_CHANGE SINGLES\r\n", "SW_OPTION PLOTTYPE_CHANGE 7\r\n"};
        const QString entries[] = {
            "sw command error: FILE_TYPE_CHANGE: The file type \"SINGLES\" of a settings file step is neither SINGLE "
            "nor MULTIPLE",
            "sw command error: PLOTTYPE_CHANGE: \"7\" is no whole number from 0 to 2"};
        QByteArray script;
        for (int i = 0; i < failedLines; ++i)
            script += lines[i % 2];
        const QString path = writeScript(QStringLiteral("many.osets"), script);
        Ostrel2& w = window();
        w.show();
        fixture->clearRecords();
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        QRect box;
        QRect okButton;
        QRect screen;
        BoxClicker boxes({"OK"}, [&](QMessageBox* shown) {
            shownAfter = clock.elapsed();
            box = shown->frameGeometry();
            const QAbstractButton* ok = shown->button(QMessageBox::Ok);
            okButton = QRect(ok->mapTo(shown, QPoint(0, 0)), ok->size());
            screen = shown->screen()->availableGeometry();
            takePicture(shown, QStringLiteral("script-failed-lines-%1").arg(failedLines));
        });
        clock.start();
        w.openSettingsFile(path);
        QVERIFY2(shownAfter >= 0 && shownAfter < 30000, qPrintable(QString::number(shownAfter)));
        // The box with its frame, as the window system places it.
        for (const QSize room : {screen.size(), QSize(1280, 800)}) {
            QVERIFY2(box.width() <= room.width() && box.height() <= room.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        }
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(okButton));

        const QStringList boxLines = boxes.texts.value(0).split('\n', Qt::SkipEmptyParts);
        const int listed = boxLines.size() - 1;
        QVERIFY2(listed >= 3, qPrintable(boxes.texts.value(0)));
        for (int i = 0; i < listed; ++i) {
            const QString entry = QStringLiteral("line %1 ").arg(i) + entries[i % 2];
            QCOMPARE(boxLines.at(i), i == 0 ? "Errors found while loading settings from file: " + entry : entry);
        }
        QCOMPARE(boxLines.last(), QStringLiteral("\u2026and %1 more failed lines; the log lists them all")
                                      .arg(failedLines - listed));

        const QStringList logged = fixture->logLines().filter(QStringLiteral("Settings file many.osets, line "));
        QCOMPARE(logged.size(), failedLines);
        for (int i : {0, 1, failedLines - 1})
            QVERIFY2(logged.at(i).endsWith(QStringLiteral("Settings file many.osets, line %1 ").arg(i) + entries[i % 2]),
                     qPrintable(logged.at(i)));
        const QString view = w.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
        QCOMPARE(view.count(QStringLiteral("Settings file many.osets, line ")), qMin(failedLines, 1000));
        QCOMPARE(view.contains(QStringLiteral("the failed lines after the first 1000 are written to the log file")),
                 failedLines > 1000);
    }

    void longQuotedTextsAreShortenedWithinTheBox_data()
    {
        QTest::addColumn<int>("failedLines");
        QTest::newRow("one failed line") << 1;
        QTest::newRow("20,000 failed lines") << 20000;
    }

    // A failed line that quotes a long text without a blank (a 250-character prefix refused for its
    // slash, quoted whole) lists that text shortened in its middle: every listed entry keeps its line
    // number and its reason, and the box, as Qt lays it out, shows all of its text: no run is wider
    // than a line of the label, the label is as tall as its text and lies within the box, and the box
    // within the screen (of the test platform) and within 1280x800.
    void longQuotedTextsAreShortenedWithinTheBox()
    {
        QFETCH(int, failedLines);
        const QString prefix = QString(150, QLatin1Char('a')) + QLatin1Char('/') + QString(99, QLatin1Char('z'));
        const QString reason = QStringLiteral("contains \"/\", which would place files outside the chosen folder.");
        const QByteArray line = "SW_OPTION FILE_PREFIX_CHANGE " + prefix.toLatin1() + "\r\n";
        const QString path = writeScript(QStringLiteral("long.osets"), line.repeated(failedLines));
        Ostrel2& w = window();
        w.outputPrefix = QStringLiteral("Before");
        w.show();
        QRect box;
        QRect screen;
        QRect label;
        int lineWidth = 0;
        qreal widestRun = 0;
        int textHeight = 0;
        BoxClicker boxes({"OK"}, [&](QMessageBox* shown) {
            box = shown->frameGeometry();
            screen = shown->screen()->availableGeometry();
            const auto* textLabel = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            label = QRect(textLabel->mapTo(shown, QPoint(0, 0)), textLabel->size());
            lineWidth = textLabel->contentsRect().width();
            const QFontMetricsF metrics(textLabel->font());
            for (const QString& run : textLabel->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                widestRun = qMax(widestRun, metrics.horizontalAdvance(run));
            textHeight = textLabel->heightForWidth(textLabel->width());
            takePicture(shown, QStringLiteral("script-long-quoted-text-%1").arg(failedLines));
        });
        w.openSettingsFile(path);
        QCOMPARE(w.outputPrefix, QStringLiteral("Before"));

        QVERIFY2(!box.isEmpty(), "no box");
        for (const QRect& room : {screen, QRect(screen.topLeft(), QSize(1280, 800))})
            QVERIFY2(room.contains(box), qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QVERIFY2(QRect(QPoint(0, 0), box.size()).contains(label),
                 qPrintable(QStringLiteral("label %1 wide in a box %2 wide").arg(label.width()).arg(box.width())));
        QVERIFY2(widestRun <= lineWidth,
                 qPrintable(QStringLiteral("a run %1 wide on lines %2 wide").arg(widestRun).arg(lineWidth)));
        QVERIFY2(textHeight <= label.height(),
                 qPrintable(QStringLiteral("text %1 high in a label %2 high").arg(textHeight).arg(label.height())));

        QStringList boxLines = boxes.texts.value(0).split('\n', Qt::SkipEmptyParts);
        const QString heading = QStringLiteral("Errors found while loading settings from file: ");
        QVERIFY(boxLines.value(0).startsWith(heading));
        boxLines.first().remove(0, heading.size());
        const int listed = failedLines == 1 ? 1 : boxLines.size() - 1;
        QVERIFY2(listed >= 3 || failedLines == 1, qPrintable(boxes.texts.value(0)));
        for (int i = 0; i < listed; ++i) {
            const QString& entry = boxLines.at(i);
            QVERIFY2(entry.startsWith(QStringLiteral("line %1 ").arg(i)) && entry.endsWith(reason), qPrintable(entry));
            QVERIFY2(entry.contains(QStringLiteral("\"aaaa")) && entry.contains(QStringLiteral("zzzz\" ")),
                     qPrintable(entry));
            QVERIFY2(!entry.contains(prefix) && entry.contains(QChar(0x2026)), qPrintable(entry));
        }
        if (failedLines > 1) {
            QCOMPARE(boxLines.last(), QStringLiteral("\u2026and %1 more failed lines; the log lists them all")
                                          .arg(failedLines - listed));
        }
        QCOMPARE(fixture->logLines().filter(prefix).size(), failedLines);
    }

    void noStepIsSkippedInSilence_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error"); // the box's, empty for none
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("fileType");
        const QByteArray type("SW_OPTION FILE_TYPE_CHANGE MULTIPLE");
        const QByteArray prefix("SW_OPTION FILE_PREFIX_CHANGE After");
        const QString failed = QStringLiteral("Errors found while loading settings from file: ");
        QTest::newRow("lines ended by CR alone") << QByteArray(type + "\r" + prefix + "\r") << "" << "After" << "MULTIPLE";
        QTest::newRow("lines ended by LF CR") << QByteArray(type + "\n\r" + prefix + "\n\r") << "" << "After"
                                              << "MULTIPLE";
        QTest::newRow("a doubled blank") << QByteArray("SW_OPTION  FILE_TYPE_CHANGE  MULTIPLE\r\n" + prefix + "\r\n")
                                         << "" << "After" << "MULTIPLE";
        QTest::newRow("a second byte-order mark")
            << QByteArray("\xef\xbb\xbf" + type + "\r\n\xef\xbb\xbf" + prefix + "\r\n")
            << failed + "line 1 holds the control character <U+FEFF> in its first field \"<U+FEFF>SW_OPTION\"\n"
            << "Before" << "MULTIPLE";
        QTest::newRow("an invisible first character")
            << QByteArray(type + "\r\n\xe2\x81\xa0" + prefix + "\r\n")
            << failed + "line 1 holds the control character <U+2060> in its first field \"<U+2060>SW_OPTION\"\n"
            << "Before" << "MULTIPLE";
        QTest::newRow("a Hangul filler after the word")
            << QByteArray(type + "\r\nSW_OPTION\xe3\x85\xa4 FILE_PREFIX_CHANGE After\r\n")
            << failed + "line 1 holds the invisible character <U+3164> in its first field \"SW_OPTION<U+3164>\"\n"
            << "Before" << "MULTIPLE";
        QTest::newRow("a first field that goes on after a step word, a no-break space after it")
            << QByteArray(type + "\r\nSW_OPTIONAL\xc2\xa0notes\r\n" + prefix + "\r\n") << "" << "After" << "MULTIPLE";
        // What is no step stays nothing.
        QTest::newRow("a comment, an empty line, an absent board, another word")
            << QByteArray("# set up \xe2\x80\x8d\r\n\r\nHW_OPTION NOBOARD SET /par/X 1\r\nSW_OPTIONS LOG_SHOW FALSE\r\n" + type
                          + "\r\n" + prefix + "\r\n")
            << "" << "After" << "MULTIPLE";
        QByteArray utf16;
        for (const QChar c : QString::fromLatin1(type + "\r\n" + prefix + "\r\n"))
            utf16 += QByteArray(1, char(c.unicode())) + '\0';
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe" + utf16)
                                << "File %1 is UTF-16 text; settings files are UTF-8.\n Settings could not be loaded."
                                << "Before" << "SINGLE";
        QTest::newRow("UTF-16 without a mark") << utf16
                                               << "File %1 is UTF-16 text; settings files are UTF-8.\n Settings could "
                                                  "not be loaded."
                                               << "Before" << "SINGLE";
    }

    // Lines end where a configuration's do and split at runs of blanks; a step word that is one but
    // for a character that cannot be seen is a failed line naming it, and a script in UTF-16 is
    // refused whole; what is no step stays nothing.
    void noStepIsSkippedInSilence()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        QFETCH(QString, prefix);
        QFETCH(QString, fileType);
        Ostrel2& w = window();
        w.outputPrefix = QStringLiteral("Before");
        w.outputFileType = QStringLiteral("SINGLE");
        const QString path = writeScript(QStringLiteral("steps.osets"), script);
        BoxClicker boxes({"OK"});
        w.openSettingsFile(path);
        QCOMPARE(boxes.texts, error.isEmpty() ? QStringList() : QStringList{QString(error).replace("%1", path)});
        QCOMPARE(w.outputPrefix, prefix);
        QCOMPARE(w.outputFileType, fileType);
        QVERIFY(!w.scriptReplaying);
        QVERIFY(w.connectionTimer->isActive());
    }

    // Chosen through the menu's Load, anything but a regular file is refused from the file opened
    // without waiting, in the box of a missing file: the call returns at once and nothing changes.
    void scriptThatIsNoRegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "named pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("device") << "device";
    }

    void scriptThatIsNoRegularFileIsRefused()
    {
        QFETCH(QString, kind);
        std::unique_ptr<NamedPipeGuard> pipe;
        const QString path =
            makeIrregularFile(kind, folder->filePath(QStringLiteral("steps.osets")), QStringLiteral("/dev/null"), pipe);
        QVERIFY(!path.isEmpty());
        Ostrel2& w = window();
        const QString before = stateOf(w);
        ScriptedFileChooser::installIn(w).answers << path;
        BoxClicker boxes({"OK"});
        w.loadSettingsAction->trigger();
        if (pipe)
            QVERIFY2(!pipe->end(), "the script's replay waited on the named pipe");
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
        QCOMPARE(boxes.texts.value(0), QStringLiteral("File ") + path + QStringLiteral(" is not a regular file but a ")
                                           + kind + QStringLiteral(".\n Settings could not be loaded."));
        QCOMPARE(stateOf(w), before);
        QVERIFY(!w.scriptReplaying);
        QVERIFY(w.connectionTimer->isActive());
        QVERIFY(w.loadSettingsAction->isEnabled());
    }

    // A script that cannot be read is not replayed as an empty one: the box says why.
    void aScriptThatCannotBeReadSaysWhy()
    {
        const QString path = writeScript(QStringLiteral("locked.osets"), "SW_OPTION LOG_SHOW FALSE\r\n");
        QVERIFY(QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        Ostrel2& w = window();
        QVERIFY(w.logToggleAction->isChecked());
        BoxClicker boxes({"OK"}, [](QMessageBox* box) { takePicture(box, QStringLiteral("script-cannot-be-read")); });
        {
            OrdinaryFileAccess ordinary;
            w.openSettingsFile(path);
        }
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
        QCOMPARE(boxes.texts.value(0), QStringLiteral("File ") + path
                                           + QStringLiteral(" cannot be read: the file cannot be opened: Permission "
                                                            "denied.\n Settings could not be loaded."));
        QVERIFY(w.logToggleAction->isChecked());
        QVERIFY(!w.scriptReplaying);
        QVERIFY(w.connectionTimer->isActive());
    }

    void boardStepsForAbsentBoardsAreSkipped()
    {
        const QString path = writeScript(QStringLiteral("absent.osets"),
                                         "HW_OPTION NOBOARD SET /ch/0/par/DCOffset 10\r\n"
                                         "HW_OPTION B1 GET /ch/0/par/DCOffset 10\r\n"
                                         "HW_OPTION B1 CMD /cmd/ArmAcquisition x\r\n");
        fixture->clearRecords();
        BoxClicker boxes({"OK"});
        window().openSettingsFile(path);
        QTest::qWait(50);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(fixture->callRecord(QStringLiteral("B1")).filter(QStringLiteral("SET ")).isEmpty());
        QVERIFY(fixture->callRecord(QStringLiteral("B1")).filter(QStringLiteral("CMD ")).isEmpty());
    }

    void commonStepReachesItsGeneration_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("holding");  // the boards that take the value
        QTest::addColumn<QString>("group");        // where the live configuration keeps it
        QTest::addColumn<QString>("held");         // what the boards hold afterwards
        QTest::newRow("second-generation channel")
            << "COMMON" << "/ch/2/par/DCOffset" << "30" << QStringList{"B1", "B2"} << "COMMON_CH2" << "";
        QTest::newRow("second-generation threshold beyond the board's limit")
            << "COMMON" << "/ch/0/par/TriggerThr" << "99999999" << QStringList{"B1", "B2"} << "COMMON_CH0"
            << "16383";
        QTest::newRow("second-generation board-wide")
            << "COMMON" << "/par/TRGOUTMode" << "Run" << QStringList{"B1", "B2"} << "COMMON_GLOBAL_SETTINGS" << "";
        QTest::newRow("second-generation board-wide, recorded in the board's spelling")
            << "COMMON" << "/par/TrgOutMode" << "Run" << QStringList{"B1", "B2"} << "COMMON_GLOBAL_SETTINGS" << "";
        QTest::newRow("VGA gain, one board has VGA groups")
            << "COMMON" << "/vga/1/par/VgaGain" << "6" << QStringList{"B2"} << "COMMON_VGA1" << "";
        QTest::newRow("first-generation channel")
            << "COMMON1" << "/ch/3/par/Ch_Trg_Global_Gen" << "TRUE" << QStringList{"B3", "B4"} << "COMMON1_CH3" << "";
        QTest::newRow("first-generation board-wide")
            << "COMMON1" << "/par/Self_Trigger_Edge" << "FALL" << QStringList{"B3", "B4"}
            << "COMMON1_GLOBAL_SETTINGS" << "";
        QTest::newRow("channel setting kept in groups on the grouped family")
            << "COMMON1" << "/ch/3/par/Ch_DCOffset" << "42" << QStringList{"B3"} << "COMMON1_CH3" << "";
        QTest::newRow("group, one board has groups")
            << "COMMON1" << "/group/0/par/Gr_DCOffset" << "42" << QStringList{"B4"} << "COMMON1_GROUP0" << "";
    }

    // A step recorded under a common tab's tag goes to every board of its generation that has the
    // parameter, is kept in the live configuration and the common maps, and is recorded once.
    void commonStepReachesItsGeneration()
    {
        QFETCH(QString, tag);
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(QStringList, holding);
        QFETCH(QString, group);
        QFETCH(QString, held);
        if (held.isEmpty())
            held = value;
        connectTwoBoardsPerGeneration();
        Ostrel2& w = window();
        const QStringList names{"B1", "B2", "B3", "B4"};
        for (const QString& name : holding)
            QVERIFY(heldBy(fixture->board(name), path) != value);
        const QByteArray line =
            "HW_OPTION " + tag.toLatin1() + " SET " + path.toLatin1() + ' ' + value.toLatin1() + "\r\n";
        const QString script = writeScript(QStringLiteral("common.osets"), line);
        const QString recorded = folder->filePath(QStringLiteral("again.osets"));
        recordTo(w, recorded);
        fixture->clearRecords();

        {
            BoxClicker boxes({"OK"});
            w.openSettingsFile(script);
            QTest::qWait(50);
            QVERIFY(boxes.texts.isEmpty());
        }
        stopRecordingOf(w);

        for (const QString& name : names) {
            const QStringList writes =
                fixture->callRecord(name).filter(QStringLiteral("SET ") + path + QLatin1Char(' '), Qt::CaseInsensitive);
            if (holding.contains(name)) {
                QCOMPARE(heldBy(fixture->board(name), path), held);
                QCOMPARE(writes.size(), 1);
            } else {
                QVERIFY2(writes.isEmpty(), qPrintable(name));
            }
        }
        // Kept and recorded in the spelling of the boards' own node.
        const QString spelled = nodePathOf(fixture->board(holding.first()), path);
        QCOMPARE(w.liveConfig->value(group, spelled), held);
        QCOMPARE(keptInCommonMaps(w, tag == QLatin1String("COMMON1") ? 1 : 0, path), held);
        QCOMPARE(apptest::readFile(recorded), QByteArray(line)
                                                  .replace(value.toLatin1(), held.toLatin1())
                                                  .replace(path.toLatin1(), spelled.toLatin1()));
    }

    void commonStepWithoutItsGenerationIsAnError_data()
    {
        QTest::addColumn<bool>("secondGenerationPresent");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("runBoard");  // the board the other line reaches
        QTest::addColumn<QString>("runPath");
        QTest::addColumn<QString>("runValue");
        QTest::newRow("no second-generation board")
            << false << "line 0 COMMON: no second-generation board connected\n"
            << "B3" << "/ch/0/par/Ch_DCOffset" << "40";
        QTest::newRow("no first-generation board")
            << true << "line 1 COMMON1: no first-generation board connected\n"
            << "B1" << "/ch/0/par/DCOffset" << "30";
    }

    // A common step with no board of its generation connected is in the error box and changes
    // nothing; the step of the generation that is there runs.
    void commonStepWithoutItsGenerationIsAnError()
    {
        QFETCH(bool, secondGenerationPresent);
        QFETCH(QString, error);
        QFETCH(QString, runBoard);
        QFETCH(QString, runPath);
        QFETCH(QString, runValue);
        Ostrel2& w = window();
        if (!secondGenerationPresent) {
            QVERIFY(fixture->connectBoard(QStringLiteral("B3"), true));
            fixture->selectTarget(QStringLiteral("B1"));
            w.disconnectDevice();
            QVERIFY(!w.findDevice(QStringLiteral("B1")));
        }
        const QString path = writeScript(QStringLiteral("absent.osets"),
                                         "HW_OPTION COMMON SET /ch/0/par/DCOffset 30\r\n"
                                         "HW_OPTION COMMON1 SET /ch/0/par/Ch_DCOffset 40\r\n"
                                         "HW_OPTION COMMON GET /ch/0/par/DCOffset 30\r\n"
                                         "HW_OPTION COMMON1 GET /ch/0/par/Ch_DCOffset 40\r\n");
        const QString absentTag = secondGenerationPresent ? QStringLiteral("COMMON1") : QStringLiteral("COMMON");
        const QString absentPath = secondGenerationPresent ? QStringLiteral("/ch/0/par/Ch_DCOffset")
                                                           : QStringLiteral("/ch/0/par/DCOffset");
        const int absentGeneration = secondGenerationPresent ? 1 : 0;
        const QString keptBefore = keptInCommonMaps(w, absentGeneration, absentPath);
        const QString storedBefore = w.liveConfig->value(absentTag + QStringLiteral("_CH0"), absentPath);
        BoxClicker boxes({"OK"});
        w.openSettingsFile(path);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
        QCOMPARE(boxes.texts.value(0), QStringLiteral("Errors found while loading settings from file: ") + error);
        QCOMPARE(w.liveConfig->value(absentTag + QStringLiteral("_CH0"), absentPath), storedBefore);
        QCOMPARE(keptInCommonMaps(w, absentGeneration, absentPath), keptBefore);
        QCOMPARE(heldBy(fixture->board(runBoard), runPath), runValue);
    }

    void commonStepNoBoardHasIsAnError_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("group");  // where the live configuration would keep it
        QTest::newRow("second-generation channel beyond every board")
            << "COMMON" << "/ch/70/par/TriggerThr" << "COMMON_CH70";
        QTest::newRow("first-generation channel beyond every board")
            << "COMMON1" << "/ch/70/par/Ch_DCOffset" << "COMMON1_CH70";
        QTest::newRow("board-wide parameter no board has")
            << "COMMON" << "/par/NoSuchSetting" << "COMMON_GLOBAL_SETTINGS";
    }

    // A common step that no connected board of its generation has writes nothing, is listed in the
    // error box, and is neither kept, logged nor recorded as done; the step before it still runs.
    void commonStepNoBoardHasIsAnError()
    {
        QFETCH(QString, tag);
        QFETCH(QString, path);
        QFETCH(QString, group);
        connectTwoBoardsPerGeneration();
        Ostrel2& w = window();
        const QString script = writeScript(QStringLiteral("beyond.osets"),
                                           "HW_OPTION COMMON SET /ch/1/par/DCOffset 35\r\n"
                                           "HW_OPTION " + tag.toLatin1() + " SET " + path.toLatin1() + " 100\r\n");
        const QString recorded = folder->filePath(QStringLiteral("again.osets"));
        recordTo(w, recorded);
        fixture->clearRecords();
        {
            BoxClicker boxes({"OK"});
            w.openSettingsFile(script);
            QCOMPARE(boxes.titles, QStringList{QStringLiteral("Error")});
            QCOMPARE(boxes.texts.value(0), QStringLiteral("Errors found while loading settings from file: line 1 ") + tag
                                               + QStringLiteral(": no connected board has ") + path + QLatin1Char('\n'));
        }
        stopRecordingOf(w);
        for (const QString& name : QStringList{"B1", "B2", "B3", "B4"})
            QVERIFY2(fixture->callRecord(name).filter(QStringLiteral("SET ") + path).isEmpty(), qPrintable(name));
        QVERIFY(w.liveConfig->value(group, path).isEmpty());
        QVERIFY(keptInCommonMaps(w, tag == QLatin1String("COMMON1") ? 1 : 0, path).isEmpty());
        // The failed line's log line alone names the path.
        QCOMPARE(fixture->logLines().filter(path).size(), 1);
        QVERIFY(fixture->logLines().filter(path).value(0).contains(
            "Settings file beyond.osets, line 1 " + tag + ": no connected board has " + path));
        QCOMPARE(apptest::readFile(recorded), QByteArray("HW_OPTION COMMON SET /ch/1/par/DCOffset 35\r\n"));
        QCOMPARE(heldBy(fixture->board(QStringLiteral("B2")), QStringLiteral("/ch/1/par/DCOffset")), QStringLiteral("35"));
    }

    // Changes made in both COMMON tabs, recorded and replayed on a fresh window with the same
    // boards, leave every board as the recorded session left it.
    void commonTabSessionReplaysOnFreshWindow()
    {
        connectTwoBoardsPerGeneration();
        const QStringList names{"B1", "B2", "B3", "B4"};
        QHash<QString, QString> urls;
        for (const QString& name : names)
            urls.insert(name, fixture->url(name));
        Ostrel2* w = fixture->window.get();
        const QString path = folder->filePath(QStringLiteral("common-tabs.osets"));
        recordTo(*w, path);
        {
            CommonConfigPanel second(w, {fixture->board(QStringLiteral("B1"))->handle,
                                         fixture->board(QStringLiteral("B2"))->handle});
            CommonConfigPanel1 first(w, {fixture->board(QStringLiteral("B3")), fixture->board(QStringLiteral("B4"))});
            for (QDialog* tab : {static_cast<QDialog*>(&second), static_cast<QDialog*>(&first)}) {
                auto* baseline = tab->findChild<QDoubleSpinBox*>(QStringLiteral("dSBox_bsl_level"));
                baseline->setValue(tab == &second ? 30.0 : 42.0);
                auto* edge = tab->findChild<QComboBox*>(QStringLiteral("cBox_polarity"));
                edge->setCurrentIndex(edge->currentIndex() == 0 ? 1 : 0);
            }
        }
        stopRecordingOf(*w);
        const QStringList paths{"/ch/0/par/DCOffset", "/ch/0/par/SelfTriggerEdge", "/ch/0/par/Ch_DCOffset",
                                "/group/0/par/Gr_DCOffset", "/par/Self_Trigger_Edge"};
        const auto boardState = [&](Ostrel2& window) {
            QStringList state;
            for (const QString& name : names) {
                for (const QString& p : paths)
                    state << name + QLatin1Char(' ') + p + QLatin1Char('=') + heldBy(window.findDevice(name), p);
            }
            return state;
        };
        const QStringList recordedState = boardState(*w);
        const QString script = QString::fromLocal8Bit(apptest::readFile(path));
        QVERIFY(script.contains(QStringLiteral("HW_OPTION COMMON SET /ch/0/par/DCOffset 30\r\n")));
        QVERIFY(script.contains(QStringLiteral("HW_OPTION COMMON1 SET /ch/0/par/Ch_DCOffset 42\r\n")));

        fixture->window.reset();
        fixture->window = std::make_unique<Ostrel2>();
        w = fixture->window.get();
        shortenWaits(*w);
        for (const QString& name : names) {
            const bool firstGeneration = urls[name].startsWith(QLatin1String("kel1://"));
            const int code = firstGeneration ? 100 : 0;
            const QString argument = urls[name].mid(urls[name].indexOf(QLatin1String("://")) + 3);
            QVERIFY(w->openDevice(code, argument, name, true) != -1);
        }
        QVERIFY(boardState(*w) != recordedState);
        BoxClicker boxes({"OK"});
        w->openSettingsFile(path);
        QTest::qWait(50);
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(boardState(*w), recordedState);
        QCOMPARE(w->commonChannels[0].value(QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("30"));
        QCOMPARE(w->common1Channels[0].value(QStringLiteral("/ch/0/par/Ch_DCOffset")), QStringLiteral("42"));
    }

    // STOP_ACQ ALL 900: the dialog counts 0, 300, 600 and ends at 900; the stop is due 1200 ms after
    // the line and comes while replay settles; meanwhile nothing re-enters the replay.
    void scriptedRunWaitsAndStops()
    {
        Ostrel2& w = window();
        w.show();
        const QString path = writeScript(QStringLiteral("run.osets"),
                                         "SW_OPTION START_ACQ ALL\r\nSW_OPTION STOP_ACQ ALL 900\r\n");
        QElapsedTimer clock;
        qint64 stoppedAt = -1;
        QTimer watchRun;
        connect(&watchRun, &QTimer::timeout, this, [&] {
            if (stoppedAt < 0 && clock.isValid() && !w.runInProgress())
                stoppedAt = clock.elapsed();
        });
        bool lockedMeanwhile = false;
        bool closeRefused = false;
        ProgressWatch watch(w, [&](QProgressDialog*) {
            clock.start();
            watchRun.start(5);
            lockedMeanwhile = !w.loadSettingsAction->isEnabled() && !w.recordSettingsAction->isEnabled()
                              && !w.loadConfigAction->isEnabled();
            closeRefused = !w.close();
            // A second replay is refused.
            w.openSettingsFile(path);
            QTest::qWait(200);
            shootScreen(QStringLiteral("script-progress.png"));
        });
        w.openSettingsFile(path);
        const qint64 returnedAt = clock.elapsed();
        QCOMPARE(watch.label, QStringLiteral("Acquisition running according to the loaded script file..."));
        QCOMPARE(watch.cancelText, QStringLiteral("Abort"));
        QCOMPARE(watch.modality, Qt::WindowModal);
        QCOMPARE(watch.values, (QList<int>{0, 300, 600, 900}));
        QVERIFY(lockedMeanwhile);
        QVERIFY(closeRefused);
        QVERIFY2(stoppedAt >= 1100 && stoppedAt <= returnedAt, qPrintable(QString::number(stoppedAt)));
        QCOMPARE(w.scriptStopWaitMs, 0.0);
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(w.loadSettingsAction->isEnabled());
        QVERIFY(w.recordSettingsAction->isEnabled());
        QVERIFY(w.isVisible());
    }

    // Abort ends the wait only; a run started afterwards is not cut short by the earlier STOP_ACQ.
    void abortedWaitLeavesLaterRunAlone()
    {
        Ostrel2& w = window();
        w.scriptStartWaitMs = 200;
        const QString path = writeScript(QStringLiteral("abort.osets"),
                                         "SW_OPTION START_ACQ ALL\r\n"
                                         "SW_OPTION STOP_ACQ ALL 1500\r\n"
                                         "SW_OPTION START_ACQ ALL\r\n");
        QElapsedTimer clock;
        ProgressWatch watch(w, [&](QProgressDialog* dialog) {
            clock.start();
            dialog->cancel();
            // The user stops the first run.
            QTimer::singleShot(0, &w, &Ostrel2::stopAcquisition);
        });
        w.openSettingsFile(path);
        QVERIFY(clock.isValid());
        QVERIFY(w.runInProgress());
        const int firstRun = w.runNumber - 1;
        QVERIFY(firstRun >= 1);
        // The first STOP_ACQ was due 1800 ms after its line.
        QTest::qWait(int(qMax<qint64>(0, 2300 - clock.elapsed())));
        QVERIFY(w.runInProgress());
        w.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    // Abort ends a replayed run's wait and replay goes on while the run does. Each STOP_ACQ stops
    // the run of the board its line names when it is due, whichever board the control panel shows
    // then (a board with no part in the run in progress has nothing to stop); a START_ACQ that cannot
    // start fails its line, with why in the box and the log; in the end no board acquires.
    void abortedRunWaitStopsTheBoardItsStepNames_data()
    {
        QTest::addColumn<QByteArray>("script");
        // What the user does at each wait: "abort", "abort and stop" (Stop then, on the board shown)
        // or "wait".
        QTest::addColumn<QStringList>("atWaits");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("failed");
        QTest::newRow("the next start meets the run in progress")
            << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B1\r\n"
                          "SW_OPTION START_ACQ B1\r\n"
                          "SW_OPTION STOP_ACQ B1 1500\r\n"
                          "SW_OPTION ACTIVE_DEV_CHANGE B2\r\n"
                          "SW_OPTION START_ACQ B2\r\n"
                          "SW_OPTION STOP_ACQ B2 300\r\n")
            << QStringList{"abort", "wait"} << QStringList{"B1 SwStartAcquisition", "B1 SwStopAcquisition"}
            << QStringList{"line 4 sw command error: START_ACQ: A run is in progress: it must be stopped before a "
                           "new one starts. The run was not started."};
        QTest::newRow("a stop due while another board is shown")
            << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B1\r\n"
                          "SW_OPTION START_ACQ B1\r\n"
                          "SW_OPTION STOP_ACQ B1 1500\r\n"
                          "SW_OPTION ACTIVE_DEV_CHANGE B2\r\n"
                          "SW_OPTION START_ACQ B2\r\n"
                          "SW_OPTION STOP_ACQ B2 600\r\n"
                          "SW_OPTION ACTIVE_DEV_CHANGE B1\r\n")
            << QStringList{"abort and stop", "abort"}
            << QStringList{"B1 SwStartAcquisition", "B1 SwStopAcquisition", "B2 SwStartAcquisition",
                           "B2 SwStopAcquisition"}
            << QStringList{};
        QTest::newRow("Save Data switched while the run goes on")
            << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B1\r\n"
                          "SW_OPTION START_ACQ B1\r\n"
                          "SW_OPTION STOP_ACQ B1 1200\r\n"
                          "SW_OPTION DATA_SAVE_ENABLE TRUE\r\n"
                          "SW_OPTION DATA_SAVE_ENABLE FALSE\r\n")
            << QStringList{"abort"} << QStringList{"B1 SwStartAcquisition", "B1 SwStopAcquisition"}
            << QStringList{"line 3 sw command error: DATA_SAVE_ENABLE: Save Data cannot be switched while a run or "
                           "replay is in progress"};
        QTest::newRow("a stop of a board that is not here")
            << QByteArray("SW_OPTION ACTIVE_DEV_CHANGE B2\r\n"
                          "SW_OPTION START_ACQ B2\r\n"
                          "SW_OPTION STOP_ACQ B9 300\r\n"
                          "SW_OPTION STOP_ACQ B2 300\r\n")
            << QStringList{"wait"} << QStringList{"B2 SwStartAcquisition", "B2 SwStopAcquisition"}
            << QStringList{"line 2 sw command error: STOP_ACQ: no board named \"B9\" is connected"};
    }

    void abortedRunWaitStopsTheBoardItsStepNames()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, atWaits);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, failed);
        QVERIFY(fixture->connectBoard(QStringLiteral("B2"), true));
        Ostrel2& w = window();
        fixture->selectTarget(QStringLiteral("ALL"));
        fixture->clearRecords();
        QStringList actions = atWaits;
        ProgressWatch watch(w, [&](QProgressDialog* dialog) {
            const QString action = actions.isEmpty() ? QStringLiteral("wait") : actions.takeFirst();
            if (action.startsWith(QLatin1String("abort")))
                dialog->cancel();
            if (action == QLatin1String("abort and stop"))
                QTimer::singleShot(0, &w, &Ostrel2::stopAcquisition);
        });
        BoxClicker boxes({"OK"});
        w.openSettingsFile(writeScript(QStringLiteral("abort.osets"), script));
        QVERIFY(actions.isEmpty());
        // The run still going ends by the stop its step named, within 2 s of its line; the stops due
        // after that find nothing of theirs to stop and send no command.
        QVERIFY(fixture->waitForRunEnd(5000));
        QTest::qWait(1500);
        for (const QString& name : {QStringLiteral("B1"), QStringLiteral("B2")})
            QCOMPARE(name + QLatin1Char(' ') + fixture->board(name)->GetAcquisitionStatus(), name + " Ready");
        QCOMPARE(fixture->loggedCommands().filter(QRegularExpression(QStringLiteral("Sw(Start|Stop)Acquisition$"))),
                 commands);
        QVERIFY(fixture->runControlsStopped());
        QStringList logged;
        for (const QString& line : fixture->logLines().filter(QStringLiteral("Settings file abort.osets")))
            logged << line.section(QStringLiteral(" s] Settings file abort.osets, "), 1);
        QCOMPARE(logged, failed);
        if (failed.isEmpty())
            QCOMPARE(boxes.texts, QStringList());
        else
            QCOMPARE(boxes.texts, QStringList{"Errors found while loading settings from file: " + failed.join('\n')
                                              + '\n'});
    }

    // A record length set while recording, on a board of either generation and through the control
    // panel, the board's dialog or the manual controller, replays on a fresh window over boards at
    // power-on to the length the board held: its record-length node holds what it held then, and the
    // window counts the same record length.
    void aRecordedRecordLengthReplaysToTheLengthHeld_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<QString>("setIn");
        QTest::addColumn<QString>("path");
        // Samples in the control panel, microseconds in the board's dialog, the node's unit in the
        // manual controller.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("held");
        // G310: 2 ns a sample, a latency of 4 samples, lengths in steps of 4 samples. XX310: 4 ns a
        // sample, a latency of 4 samples, lengths in steps of 2 samples.
        QTest::newRow("G310, control panel") << false << "control panel" << "/par/RecordLengthS" << "1500" << "1504";
        QTest::newRow("XX310, control panel") << true << "control panel" << "/par/RecLen" << "1000" << "4016";
        QTest::newRow("G310, board dialog") << false << "board dialog" << "/par/RecordLengthT" << "3" << "3008";
        QTest::newRow("XX310, board dialog") << true << "board dialog" << "/par/RecLen" << "4" << "4016";
        QTest::newRow("G310, samples by hand") << false << "manual controller" << "/par/RecordLengthS" << "1500"
                                               << "1500";
        QTest::newRow("G310, time by hand") << false << "manual controller" << "/par/RecordLengthT" << "3000"
                                            << "3000";
        QTest::newRow("XX310, by hand") << true << "manual controller" << "/par/RecLen" << "4000" << "4000";
    }

    void aRecordedRecordLengthReplaysToTheLengthHeld()
    {
        QFETCH(bool, firstGeneration);
        QFETCH(QString, setIn);
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(QString, held);
        QVERIFY(fixture->connectBoard(QStringLiteral("B2"), true));
        const QString name = firstGeneration ? QStringLiteral("B2") : QStringLiteral("B1");
        Ostrel2* w = fixture->window.get();
        const QString script = folder->filePath(QStringLiteral("length.osets"));
        recordTo(*w, script);
        VEXADevice* board = fixture->board(name);
        if (setIn == QLatin1String("control panel")) {
            fixture->selectTarget(name);
            w->controlPane->selectXUnit(1);
            w->controlPane->findChild<QDoubleSpinBox*>(QStringLiteral("dBox_reclen"))->setValue(value.toDouble());
        } else if (setIn == QLatin1String("board dialog")) {
            configsteps::setInBoardDialog(*w, board, QStringLiteral("reclen"), value.toDouble());
        } else {
            configsteps::setInManualController(*w, board, path, value);
        }
        stopRecordingOf(*w);
        QCOMPARE(heldBy(board, path), held);
        const double counted = board->ReadRecordLengthSamples();

        fixture->window.reset();
        fixture->window = std::make_unique<Ostrel2>();
        w = fixture->window.get();
        shortenWaits(*w);
        QVERIFY(fixture->connectBoard(QStringLiteral("B1"), false));
        QVERIFY(fixture->connectBoard(QStringLiteral("B2"), true));
        board = fixture->board(name);
        QVERIFY(heldBy(board, path) != held);
        BoxClicker boxes({"OK"});
        w->openSettingsFile(script);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(heldBy(board, path), held);
        QCOMPARE(board->ReadRecordLengthSamples(), counted);
    }

    // The replayed steps append to the file being recorded; replay reads what it held at the start.
    void replayingTheRecordedFileEnds()
    {
        Ostrel2& w = window();
        const QString path = folder->filePath(QStringLiteral("self.osets"));
        recordTo(w, path);
        w.logToggleAction->trigger();
        w.logToggleAction->trigger();
        const QByteArray recorded = apptest::readFile(path);
        QCOMPARE(recorded, QByteArray("SW_OPTION LOG_SHOW FALSE\r\nSW_OPTION LOG_SHOW TRUE\r\n"));
        w.openSettingsFile(path);
        QCOMPARE(apptest::readFile(path), recorded + recorded);
        QVERIFY(w.scriptRecording);
        stopRecordingOf(w);
    }

    // A sequence recorded on two boards and replayed on a fresh window gives the same state and
    // the same board writes.
    void recordedSequenceReplaysOnFreshWindow()
    {
        VEXADevice* second = fixture->connectBoard(QStringLiteral("B2"), false, QStringLiteral("Family=G325;Channels=8;Vgas=4"));
        QVERIFY(second);
        const QString url1 = fixture->url(QStringLiteral("B1"));
        const QString url2 = fixture->url(QStringLiteral("B2"));
        Ostrel2* w = fixture->window.get();
        w->controlPane->selectDevice(QStringLiteral("ALL"));
        const QString path = folder->filePath(QStringLiteral("trip.osets"));
        fixture->clearRecords();
        recordTo(*w, path);

        w->statsToggleAction->trigger();
        w->plotPane->setPlotType(1);
        w->plotPane->setPlotType(0);
        w->controlPane->selectXUnit(1);
        w->controlPane->selectYUnit(1);
        w->plotPane->setTraceChannel(1, QStringLiteral("B2"), 2);
        // The control panel shows Normal mode for the self trigger, also after the replay's refresh.
        w->applyTriggerSource(QStringLiteral("SwTrg|ITLA"));
        w->controlPane->selectTriggerMode(1);
        w->setOutputSettings(folder->path(), QStringLiteral("Trip"), QStringLiteral("MULTIPLE"), QStringLiteral("NO"),
                             QStringLiteral("BINARY"), QStringLiteral("NO"), 50, true);
        w->DCOffsetChanged(QStringLiteral("B2"), 2, 30.0, true);
        const int result = NodraCall::setValue(second->handle, QStringLiteral("/vga/1/par/VgaGain"), QStringLiteral("6"));
        w->recordParameterChange(QStringLiteral("SET"), QStringLiteral("B2"), QStringLiteral("/vga/1/par/VgaGain"),
                                 QStringLiteral("6"), QStringLiteral("6"), result);
        w->startAcquisition();
        QTest::qWait(1000);
        w->stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        stopRecordingOf(*w);
        const QStringList writes1 = simCallRecord(url1).filter(QStringLiteral("SET "));
        const QStringList writes2 = simCallRecord(url2).filter(QStringLiteral("SET "));
        const QString recordedState = stateOf(*w);
        const QStringList script = QString::fromLocal8Bit(apptest::readFile(path)).split(QStringLiteral("\r\n"));
        QVERIFY(script.contains(QStringLiteral("HW_OPTION B2 SET /vga/1/par/VgaGain 6")));
        QVERIFY(!script.filter(QRegularExpression(QStringLiteral("^SW_OPTION STOP_ACQ ALL 1\\d\\d\\d$"))).isEmpty());

        // A fresh window on the same boards, back at their defaults.
        fixture->window.reset();
        fixture->window = std::make_unique<Ostrel2>();
        w = fixture->window.get();
        shortenWaits(*w);
        for (const auto& [name, url] : {std::pair{QStringLiteral("B1"), url1}, std::pair{QStringLiteral("B2"), url2}}) {
            QVERIFY(w->openDevice(0, url.mid(int(qstrlen("kel2://"))), name, true) != -1);
            w->devices.last()->triggerMode = 1;
        }
        w->controlPane->selectDevice(QStringLiteral("ALL"));
        QVERIFY(simCallRecord(url2).filter(QStringLiteral("VgaGain 6")).size() < 2);
        nodraSimClearCallRecord(url1.toLocal8Bit().constData());
        nodraSimClearCallRecord(url2.toLocal8Bit().constData());
        w->openSettingsFile(path);
        QVERIFY(fixture->waitForRunEnd());

        QCOMPARE(stateOf(*w), recordedState);
        QVERIFY(w->statsToggleAction->isChecked() && !w->statsDock->isHidden());
        QCOMPARE(w->outputPrefix, QStringLiteral("Trip"));
        QCOMPARE(w->outputFileType, QStringLiteral("MULTIPLE"));
        QCOMPARE(w->outputFormat, QStringLiteral("BINARY"));
        QCOMPARE(w->outputHeader, QStringLiteral("NO"));
        QCOMPARE(simCallRecord(url1).filter(QStringLiteral("SET ")), writes1);
        QCOMPARE(simCallRecord(url2).filter(QStringLiteral("SET ")), writes2);
        // The written board's plot scaling follows: trace 1 shows B2's channel 2.
        QCOMPARE(w->plotPane->traceOffset.value(1), w->findDevice(QStringLiteral("B2"))->dcOffsets.value(2));
        QCOMPARE(w->plotPane->traceGain.value(1), w->findDevice(QStringLiteral("B2"))->gains.value(2));
    }

    void aFolderAndPrefixWithBlanksReplayAsRecorded_data()
    {
        QTest::addColumn<QString>("subfolder"); // of the test's folder; empty for the folder itself
        QTest::addColumn<QString>("prefix");
        QTest::newRow("doubled blanks") << "x  y" << "a  b";
        QTest::newRow("a leading blank") << "" << " lead";
        QTest::newRow("a trailing blank") << "" << "trail ";
        QTest::newRow("a folder ending in a blank") << "end " << "Run";
    }

    // A folder and a prefix taken by the output settings dialog while recording, blanks and all, are
    // recorded without a warning and come back as they were when the script is replayed on a fresh
    // window: data goes to the same folder under the same name.
    void aFolderAndPrefixWithBlanksReplayAsRecorded()
    {
        QFETCH(QString, subfolder);
        QFETCH(QString, prefix);
        const QString outputFolder = subfolder.isEmpty() ? folder->path() : folder->filePath(subfolder);
        Ostrel2* w = fixture->window.get();
        const QString path = folder->filePath(QStringLiteral("blanks.osets"));
        recordTo(*w, path);
        fixture->clearRecords();
        bool driven = false;
        QTimer::singleShot(0, w, [&] {
            auto* dialog = qobject_cast<outputSettingsDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            dialog->findChild<QLineEdit*>(QStringLiteral("leFolder"))->setText(outputFolder);
            dialog->findChild<QLineEdit*>(QStringLiteral("lePrefix"))->setText(prefix);
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        w->openOutputSettings();
        QVERIFY(driven);
        stopRecordingOf(*w);
        QCOMPARE(w->outputFolder, outputFolder);
        QCOMPARE(w->outputPrefix, prefix);
        QVERIFY2(fixture->logLines().filter(QStringLiteral("will not replay unchanged")).isEmpty(),
                 qPrintable(fixture->logLines().join('\n')));

        fixture->window.reset();
        fixture->window = std::make_unique<Ostrel2>();
        w = fixture->window.get();
        shortenWaits(*w);
        w->setOutputSettings(QDir::homePath(), QStringLiteral("Other"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                             QStringLiteral("ASCII"), QStringLiteral("NO"), 0, true);
        BoxClicker boxes({"OK"});
        w->openSettingsFile(path);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(w->outputFolder, outputFolder);
        QCOMPARE(w->outputPrefix, prefix);
        QCOMPARE(w->readConfigValue(QStringLiteral("OUTPUT"), QStringLiteral("folder")), outputFolder);
        QCOMPARE(w->readConfigValue(QStringLiteral("OUTPUT"), QStringLiteral("prefix")), prefix);
    }

    void aSpaceThatJoinsTheStepWordFailsItsLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("problem");
        const QByteArray step("FILE_PREFIX_CHANGE After");
        using Space = std::tuple<const char*, QByteArray, QString>;
        for (const auto& [name, bytes, mark] : {Space{"a no-break space", "\xc2\xa0", "<U+00A0>"},
                                                Space{"an ideographic space", "\xe3\x80\x80", "<U+3000>"}}) {
            const QString named = "holds the space character " + mark + " in its first field \"";
            QTest::addRow("%s after the step word", name)
                << QByteArray("SW_OPTION" + bytes + step) << named + "SW_OPTION" + mark + "FILE_PREFIX_CHANGE\"";
            QTest::addRow("%s before the step word", name)
                << QByteArray(bytes + "SW_OPTION " + step) << named + mark + "SW_OPTION\"";
        }
    }

    // A no-break or ideographic space, which the reader does not split at, before or after the step
    // word makes no other first field of the line: the line fails, named with its number and the
    // character in the box and the log, and the lines around it run.
    void aSpaceThatJoinsTheStepWordFailsItsLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, problem);
        Ostrel2& w = window();
        w.outputPrefix = QStringLiteral("Before");
        w.outputFileType = QStringLiteral("SINGLE");
        fixture->clearRecords();
        const QString path = writeScript(QStringLiteral("spaces.osets"), "SW_OPTION FILE_TYPE_CHANGE MULTIPLE\r\n"
                                                                               + line
                                                                               + "\r\nSW_OPTION LOG_SHOW FALSE\r\n");
        BoxClicker boxes({"OK"});
        w.openSettingsFile(path);
        QCOMPARE(boxes.texts, QStringList{"Errors found while loading settings from file: line 1 " + problem + "\n"});
        QCOMPARE(fixture->logLines().filter(QStringLiteral("Settings file spaces.osets, line 1 ") + problem).size(), 1);
        QCOMPARE(w.outputPrefix, QStringLiteral("Before"));
        QCOMPARE(w.outputFileType, QStringLiteral("MULTIPLE"));
        QVERIFY(!w.logToggleAction->isChecked());
    }

    void aBoardNamedInAStepIsTheWordBetweenItsBlanks_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("selected"); // the control panel's target after the line
        QTest::addColumn<QString>("trace");    // trace 0's board and channel after the line
        QTest::addColumn<QString>("problem");  // what follows "line 1 "; empty when the line ran
        const QString before = QStringLiteral("B1 0");
        QTest::newRow("the active board, a blank after") << QByteArray("ACTIVE_DEV_CHANGE B2 ") << "B2" << before << "";
        QTest::newRow("the active board, two blanks before") << QByteArray("ACTIVE_DEV_CHANGE  B2") << "B2" << before
                                                             << "";
        QTest::newRow("ALL, a blank after") << QByteArray("ACTIVE_DEV_CHANGE ALL ") << "ALL" << before << "";
        QTest::newRow("a trace's board, two blanks after") << QByteArray("TRACE_CHANGE_0 B2  3") << "B1" << "B2 3" << "";
        QTest::newRow("a trace's board, blanks all around") << QByteArray("TRACE_CHANGE_0  B2 15 ") << "B1" << "B2 15"
                                                            << "";
        // A board that is not here is passed over in silence, as a board step for it is.
        QTest::newRow("an active board not here") << QByteArray("ACTIVE_DEV_CHANGE B9 ") << "B1" << before << "";
        QTest::newRow("a trace's board not here") << QByteArray("TRACE_CHANGE_0 B9  99") << "B1" << before << "";
        // A character that cannot be seen or a space other than the blank makes another word: named.
        QTest::newRow("the active board, a no-break space after")
            << QByteArray("ACTIVE_DEV_CHANGE B2\xc2\xa0") << "B1" << before
            << "holds the space character <U+00A0> in its target \"B2<U+00A0>\"";
        QTest::newRow("the active board, a zero-width space after")
            << QByteArray("ACTIVE_DEV_CHANGE B2\xe2\x80\x8b") << "B1" << before
            << "holds the control character <U+200B> in its target \"B2<U+200B>\"";
        QTest::newRow("a trace's board, a no-break space after")
            << QByteArray("TRACE_CHANGE_0 B2\xc2\xa0 3") << "B1" << before
            << "holds the space character <U+00A0> in its target \"B2<U+00A0>\"";
        QTest::newRow("a run's stop, a zero-width space in its target")
            << QByteArray("STOP_ACQ B\xe2\x80\x8b" "2 300") << "B1" << before
            << "holds the control character <U+200B> in its target \"B<U+200B>2\"";
        // A channel the board lacks (a script recorded with a board of more channels) is named.
        const QString channels = QStringLiteral(" is no channel of B2, whose channels are 0 to 15");
        QTest::newRow("a channel beyond the board's") << QByteArray("TRACE_CHANGE_0 B2 99") << "B1" << before
                                                      << "sw command error: TRACE_CHANGE_0: \"99\"" + channels;
        QTest::newRow("the board's channel count") << QByteArray("TRACE_CHANGE_0 B2 16") << "B1" << before
                                                   << "sw command error: TRACE_CHANGE_0: \"16\"" + channels;
        QTest::newRow("a channel below 0") << QByteArray("TRACE_CHANGE_0 B2 -1") << "B1" << before
                                           << "sw command error: TRACE_CHANGE_0: \"-1\"" + channels;
        // The channel another trace shows fails the line, where the palette would hold the replay
        // with a box of its own.
        QTest::newRow("a channel trace 1 shows") << QByteArray("TRACE_CHANGE_0 B1 1") << "B1" << before
                                                 << "sw command error: TRACE_CHANGE_0: B1 CH 1 already selected for plot.";
    }

    // A board's name holds no blank: a board a step names is the word between its blanks, whatever
    // blanks an editor left around it. A character that cannot be seen or a space other than the
    // blank in it, or a channel the board does not have, fails the line, named with its number in the
    // box and the log, and the lines around it run; a board that is not here stays nothing.
    void aBoardNamedInAStepIsTheWordBetweenItsBlanks()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, selected);
        QFETCH(QString, trace);
        QFETCH(QString, problem);
        Ostrel2& w = window();
        selectB1BesideB2();
        ProgressWatch watch(w);
        replayBetweenTwoSteps(line);
        QCOMPARE(w.controlPane->currentDevice(), selected);
        QCOMPARE(traceSource(w, 0), trace);
        checkFailedLine(problem);
        if (!problem.isEmpty())
            QVERIFY(watch.values.isEmpty());
    }

    void aBoardAStepNamesIsOneWord_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("setting"); // the setting the step changes when it runs
        QTest::addColumn<QString>("value");   // that setting after the line
        QTest::addColumn<QString>("problem"); // what follows "line 1 "; empty when the line ran
        const QString oneWord = QStringLiteral("\" holds a blank: a board's name is one word");
        const QString noBoard = QStringLiteral(": its target is blanks alone: no board named");
        const QString refused = QStringLiteral("sw command error: ");
        QTest::newRow("a trace's board and two numbers")
            << QByteArray("TRACE_CHANGE_0 B2 3 4") << "trace 0" << "B1 0"
            << refused + "TRACE_CHANGE_0: its target \"B2 3" + oneWord;
        QTest::newRow("a trace's board of one word") << QByteArray("TRACE_CHANGE_0 B2 3") << "trace 0" << "B2 3" << "";
        // The mode goes to the selected board, whichever board the step names.
        QTest::newRow("a trigger mode's target and two numbers")
            << QByteArray("TRIGGER_MODE_CHANGE B2 1 0") << "trigger modes" << "1 1"
            << refused + "TRIGGER_MODE_CHANGE: its target \"B2 1" + oneWord;
        QTest::newRow("a trigger mode's target of one word") << QByteArray("TRIGGER_MODE_CHANGE B2 0")
                                                             << "trigger modes" << "0 1" << "";
        QTest::newRow("a run's stop, its target and two numbers")
            << QByteArray("STOP_ACQ B2 100 1500") << "scripted wait" << "none"
            << refused + "STOP_ACQ: its target \"B2 100" + oneWord;
        QTest::newRow("a run's stop, a target of one word") << QByteArray("STOP_ACQ B2 100") << "scripted wait"
                                                            << "100" << "";
        QTest::newRow("a run's start, two blanks") << QByteArray("START_ACQ  ") << "runs" << "0"
                                                   << refused + "START_ACQ" + noBoard;
        QTest::newRow("a run's start, three blanks") << QByteArray("START_ACQ   ") << "runs" << "0"
                                                     << refused + "START_ACQ" + noBoard;
        QTest::newRow("a run's start, two words") << QByteArray("START_ACQ B2 B1") << "runs" << "0"
                                                  << refused + "START_ACQ: its target \"B2 B1" + oneWord;
        QTest::newRow("a run's start, one blank") << QByteArray("START_ACQ ") << "runs" << "0" << "wrong format";
        QTest::newRow("a run's start, one word") << QByteArray("START_ACQ  B2 ") << "runs" << "1" << "";
        QTest::newRow("a software trigger, two blanks") << QByteArray("SEND_SW_TRIGGER  ") << "software triggers"
                                                        << "0 0" << refused + "SEND_SW_TRIGGER" + noBoard;
        QTest::newRow("a software trigger, one word") << QByteArray("SEND_SW_TRIGGER B2") << "software triggers"
                                                      << "1 0" << "";
        QTest::newRow("the active board, two words") << QByteArray("ACTIVE_DEV_CHANGE B2 3") << "selected" << "B1"
                                                     << refused + "ACTIVE_DEV_CHANGE: its target \"B2 3" + oneWord;
        QTest::newRow("the active board, two blanks") << QByteArray("ACTIVE_DEV_CHANGE  ") << "selected" << "B1"
                                                      << refused + "ACTIVE_DEV_CHANGE" + noBoard;
        QTest::newRow("the active board, one word") << QByteArray("ACTIVE_DEV_CHANGE B2") << "selected" << "B2" << "";
    }

    // A board a step names is one word: a target that holds a blank once the blanks around it are
    // set aside, or that is empty then, fails its line with the step's name and why, in the box and
    // the log, and the step changes nothing; the lines around it run. A target of one word runs its
    // step, on the selected board where the step acts on the control panel's target.
    void aBoardAStepNamesIsOneWord()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        Ostrel2& w = window();
        selectB1BesideB2();
        ProgressWatch watch(w);
        const int runsBefore = w.runNumber;
        const auto settings = [&] {
            QStringList triggers;
            QStringList modes;
            for (const QString& board : {QStringLiteral("B1"), QStringLiteral("B2")}) {
                triggers << QString::number(fixture->boardCommands(board).count(QStringLiteral("CMD /cmd/SendSWTrigger")));
                modes << QString::number(fixture->board(board)->triggerMode);
            }
            return QMap<QString, QString>{
                {"trace 0", traceSource(w, 0)},
                {"trigger modes", modes.join(' ')},
                {"scripted wait", watch.values.isEmpty() ? QStringLiteral("none") : QString::number(watch.values.last())},
                {"runs", QString::number(w.runNumber - runsBefore)},
                {"software triggers", triggers.join(' ')},
                {"selected", w.controlPane->currentDevice()},
            };
        };
        const auto shown = [](const QMap<QString, QString>& named) {
            QStringList lines;
            for (auto each = named.cbegin(); each != named.cend(); ++each)
                lines << each.key() + QStringLiteral(": ") + each.value();
            return lines;
        };
        QMap<QString, QString> expected = settings();
        QVERIFY(expected.contains(setting));
        expected[setting] = value;
        replayBetweenTwoSteps(line);
        const QMap<QString, QString> after = settings();
        if (w.runInProgress()) {
            w.stopAcquisition();
            QVERIFY(fixture->waitForRunEnd());
        }
        QCOMPARE(shown(after), shown(expected));
        checkFailedLine(problem);
    }

    void aNumberOrTruthIsItsWordOrItsLineFails_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");   // the setting's value after the line
        QTest::addColumn<QString>("refusal"); // what follows "line 0 sw command error: "; empty when it ran
        const QString wholeNumber = QStringLiteral(" is no whole number from 0 to 2");
        const QString truth = QStringLiteral(" is neither TRUE nor FALSE");
        const QString duration = QStringLiteral(" is no whole number from 0 to %1").arg(INT_MAX - 300);
        const QString window = QStringLiteral(" is no number of nanoseconds from 0 up");
        QTest::newRow("plot type, a tab") << QByteArray("PLOTTYPE_CHANGE 2\t") << "plot type" << "0"
                                          << "PLOTTYPE_CHANGE: \"2<U+0009>\"" + wholeNumber;
        QTest::newRow("plot type, a zero-width space") << QByteArray("PLOTTYPE_CHANGE 2\xe2\x80\x8b") << "plot type"
                                                       << "0" << "PLOTTYPE_CHANGE: \"2<U+200B>\"" + wholeNumber;
        QTest::newRow("plot type, two blanks") << QByteArray("PLOTTYPE_CHANGE 2  ") << "plot type" << "2" << "";
        QTest::newRow("plot type, Arabic-Indic two") << QByteArray("PLOTTYPE_CHANGE \xd9\xa2") << "plot type" << "0"
                                                     << "PLOTTYPE_CHANGE: \"\u0662\"" + wholeNumber;
        QTest::newRow("merged file, a tab") << QByteArray("FILE_SYNC_UNIQUE TRUE\t") << "merged file" << "NO"
                                            << "FILE_SYNC_UNIQUE: \"TRUE<U+0009>\"" + truth;
        QTest::newRow("merged file, a zero-width space") << QByteArray("FILE_SYNC_UNIQUE TRUE\xe2\x80\x8b")
                                                         << "merged file" << "NO"
                                                         << "FILE_SYNC_UNIQUE: \"TRUE<U+200B>\"" + truth;
        QTest::newRow("merged file, two blanks") << QByteArray("FILE_SYNC_UNIQUE TRUE  ") << "merged file" << "YES"
                                                 << "";
        QTest::newRow("merged file, lower case") << QByteArray("FILE_SYNC_UNIQUE true") << "merged file" << "NO"
                                                 << "FILE_SYNC_UNIQUE: \"true\"" + truth;
        QTest::newRow("log, a no-break space") << QByteArray("LOG_SHOW TRUE\xc2\xa0") << "log shown" << "TRUE"
                                               << "LOG_SHOW: \"TRUE<U+00A0>\"" + truth;
        QTest::newRow("log, two blanks") << QByteArray("LOG_SHOW FALSE  ") << "log shown" << "FALSE" << "";
        QTest::newRow("scripted run, a tab") << QByteArray("STOP_ACQ ALL 300\t") << "scripted wait" << "none"
                                             << "STOP_ACQ: \"300<U+0009>\"" + duration;
        QTest::newRow("scripted run, a zero-width space")
            << QByteArray("STOP_ACQ ALL 300\xe2\x80\x8b") << "scripted wait" << "none"
            << "STOP_ACQ: \"300<U+200B>\"" + duration;
        QTest::newRow("scripted run, two blanks") << QByteArray("STOP_ACQ ALL 300  ") << "scripted wait" << "300" << "";
        QTest::newRow("matching window, a zero-width space") << QByteArray("MATCHING_WINDOW_CHANGE 250\xe2\x80\x8b")
                                                             << "matching window" << "100"
                                                             << "MATCHING_WINDOW_CHANGE: \"250<U+200B>\"" + window;
        QTest::newRow("matching window, not a number") << QByteArray("MATCHING_WINDOW_CHANGE nan") << "matching window"
                                                       << "100" << "MATCHING_WINDOW_CHANGE: \"nan\"" + window;
        QTest::newRow("matching window, a fraction and two blanks") << QByteArray("MATCHING_WINDOW_CHANGE 12.5  ")
                                                                    << "matching window" << "12.5" << "";
        QTest::newRow("start mode unknown") << QByteArray("GLOBAL_START_MODE_CHANGE SW_CHAIN") << "start mode"
                                            << "SW_ASYNC"
                                            << "GLOBAL_START_MODE_CHANGE: The start mode \"SW_CHAIN\" is neither "
                                               "SW_ASYNC nor a chain's mode after SW_ or HW_";
        QTest::newRow("start mode of a chain") << QByteArray("GLOBAL_START_MODE_CHANGE HW_CHAIN_SIN-GPIO")
                                               << "start mode" << "HW_CHAIN_SIN-GPIO" << "";
        QTest::newRow("start mode, blanks around it") << QByteArray("GLOBAL_START_MODE_CHANGE  HW_CHAIN_SIN-GPIO ")
                                                      << "start mode" << "HW_CHAIN_SIN-GPIO" << "";
        QTest::newRow("start mode, a blank after SW_ASYNC") << QByteArray("GLOBAL_START_MODE_CHANGE SW_ASYNC ")
                                                            << "start mode" << "SW_ASYNC" << "";
        QTest::newRow("start mode, a no-break space") << QByteArray("GLOBAL_START_MODE_CHANGE HW_CHAIN_SIN-GPIO\xc2\xa0")
                                                      << "start mode" << "SW_ASYNC"
                                                      << "GLOBAL_START_MODE_CHANGE: The start mode "
                                                         "\"HW_CHAIN_SIN-GPIO<U+00A0>\" is neither SW_ASYNC nor a "
                                                         "chain's mode after SW_ or HW_";
    }

    // A number or TRUE/FALSE argument, blanks around it aside, is that word; any other character
    // fails the line with its number and the reason, the character marked, in the box and the log,
    // and the setting stays as it was instead of turning into 0 or FALSE. A start mode is one of the
    // program's names.
    void aNumberOrTruthIsItsWordOrItsLineFails()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        Ostrel2& w = window();
        w.plotPane->setPlotType(0);
        w.outputSync = QStringLiteral("NO");
        w.matchingWindowNs = 100;
        QVERIFY(w.logToggleAction->isChecked());
        QCOMPARE(w.globalStartMode, QStringLiteral("SW_ASYNC"));
        fixture->clearRecords();
        ProgressWatch watch(w);
        const QString path = writeScript(QStringLiteral("words.osets"), "SW_OPTION " + line + "\r\n");
        BoxClicker boxes({"OK"});
        w.openSettingsFile(path);
        const QHash<QString, QString> settings{
            {"plot type", QString::number(w.plotPane->plotType)},
            {"merged file", w.outputSync},
            {"log shown", Ostrel2::scriptBool(w.logToggleAction->isChecked())},
            {"scripted wait", watch.values.isEmpty() ? QStringLiteral("none") : QString::number(watch.values.last())},
            {"matching window", QString::number(w.matchingWindowNs)},
            {"start mode", w.globalStartMode},
        };
        QCOMPARE(settings.value(setting), value);
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.texts, QStringList());
            return;
        }
        const QString entry = "line 0 sw command error: " + refusal;
        QCOMPARE(boxes.texts, QStringList{"Errors found while loading settings from file: " + entry + "\n"});
        QCOMPARE(fixture->logLines().filter("Settings file words.osets, " + entry).size(), 1);
    }
};

OSTREL2_TEST_CLASS(ScriptReplayTest)

#include "ScriptReplayTest.moc"
