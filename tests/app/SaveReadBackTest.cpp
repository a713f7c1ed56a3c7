// What Save writes is what the boards hold. Boards of both generations on the stand-in library go
// through sequences of the program's own operations, through the real window, its dialogs, its
// loader and Save: connections through the connection dialog and again at the same address,
// disconnections, values set in the manual controller (in the spelling of the program's dialogs,
// of the board's nodes and in other letter cases), fields changed in a board's dialog and on the
// setup dialog's COMMON tabs of both generations, common values set by script lines on board-wide,
// channel, group and amplifier paths, Reset, Reboot, loads taken over and loads not taken over (a
// board of the file does not answer), the question about a file's common settings answered Yes
// and No, a board's remembered configuration kept by a run and offered at its connection, and one
// that lists other boards only. Then every read-write parameter of each board that the saved file
// carries for it (its own groups, its generation's common groups and the built-in common values,
// letter case ignored, a parameter's forms in samples and in time as one) is read through the
// device library, the whole node tree walked; after a restart beside the same boards at power-on
// and a load of the saved file, which must be taken over without a box, every board holds those
// values again. Table rows give the sequences that went wrong, with the values the boards must
// hold; seeded random sequences others (OSTREL2_SAVE_SEQUENCE_SEEDS="<first>-<last>" picks a range
// of them, "none" none). Besides: a board that stops answering before Save is named in the Save box;
// a common value a board refuses, as a path or as a value, is not saved, so that the saved file
// loads and connects every board; a remembered configuration listing several boards gives the
// board it is offered to its own entry, or nothing, and one without its entry changes no board.
#include "AppTestSupport.h"
#include "ConfigSteps.h"
#include "Pictures.h"
#include "SaveSequence.h"
#include "ScriptedFileChooser.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "device/VEXADevice.h"
#include "setup/SystemSettings.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

using configsteps::boardValue;
using configsteps::callRecord;
using configsteps::logView;
using configsteps::writeFile;
using savesequence::benchBoard;
using savesequence::BenchBoard;
using savesequence::kFirstGeneration;
using savesequence::kSecondGeneration;

namespace {

constexpr int kSequenceSteps = 15;
constexpr quint32 kSeedCount = 200;

// The seeds of the random sequences run: all of them, or the range the environment names.
QVector<quint32> chosenSeeds()
{
    const QString range = qEnvironmentVariable("OSTREL2_SAVE_SEQUENCE_SEEDS");
    if (range == QLatin1String("none"))
        return {};
    quint32 first = 1;
    quint32 last = kSeedCount;
    if (!range.isEmpty()) {
        first = range.section(QLatin1Char('-'), 0, 0).toUInt();
        last = range.section(QLatin1Char('-'), 1, 1).toUInt();
    }
    QVector<quint32> seeds;
    for (quint32 seed = qMax(1u, first); seed <= qMin(last, kSeedCount); ++seed)
        seeds << seed;
    return seeds;
}

// Answers the boxes of a step as its user: the question to apply a file's common settings to a
// board and the offer of a board's last configuration by the answers given for them in turn (the
// box's default button when none is left), a reset's question by Yes, the shut-down box by
// "Reboot and disconnect", the question to save before a load by No and every other box by OK.
// Notes the title and text of every box.
class StepUser : public QObject
{
public:
    StepUser(QStringList commonAnswers = {}, QStringList offerAnswers = {})
        : commonAnswers(std::move(commonAnswers)), offerAnswers(std::move(offerAnswers))
    {
        connect(&poll, &QTimer::timeout, this, &StepUser::check);
        poll.start(5);
    }

    QStringList commonAnswers;
    QStringList offerAnswers;
    QStringList titles;
    QStringList texts;
    int unansweredQuestions = 0;  // questions for which no answer was left

private:
    void check()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last)
            return;
        last = box;
        titles << box->windowTitle();
        texts << box->text();
        if (box->windowTitle() == QLatin1String("Save operation"))
            takePicture(box, QStringLiteral("save-box-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        click(box, answerTo(box->text()));
    }

    QString answerTo(const QString& text)
    {
        if (text.startsWith(QLatin1String("Do you want to apply the file COMMON settings")))
            return takeAnswer(commonAnswers);
        if (text.startsWith(QLatin1String("Do you want to load the last used configuration")))
            return takeAnswer(offerAnswers);
        if (text.startsWith(QLatin1String(" Do you want to reset")))
            return QStringLiteral("Yes");
        if (text.contains(QLatin1String("a Reboot is required")))
            return QStringLiteral("Reboot and disconnect");
        if (text.startsWith(QLatin1String("Do you want to save the current configuration")))
            return QStringLiteral("No");
        return QStringLiteral("OK");
    }

    QString takeAnswer(QStringList& answers)
    {
        if (!answers.isEmpty())
            return answers.takeFirst();
        ++unansweredQuestions;
        return QString();
    }

    static void click(QMessageBox* box, const QString& wanted)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == wanted) {
                button->click();
                return;
            }
        }
        if (QAbstractButton* fallback = box->defaultButton())
            fallback->click();
        else
            box->reject();
    }

    QPointer<QMessageBox> last;
    QTimer poll;
};

// What the boards hold: by board name, the value of each path, as the library reads it.
using HeldValues = QMap<QString, QMap<QString, QString>>;

// A parameter as a file and a board may spell it: in lower case, the time form of a parameter
// held in samples and in time as its samples form.
QString parameterKey(const QString& path)
{
    QString key = path.toLower();
    for (const char* timeForm : {"/par/recordlengtht", "/par/pretriggert"}) {
        if (key == QLatin1String(timeForm)) {
            key.chop(1);
            key += QLatin1Char('s');
        }
    }
    return key;
}

// The paths a saved file carries for a board: the keys of its own groups and of its generation's
// common groups.
QStringList pathsCarriedFor(QSettings& saved, const QString& boardName, int generation)
{
    const QString prefix = deviceGroupPrefix(boardName);
    const QRegularExpression commonGroup(generation == kSecondGeneration
                                             ? QStringLiteral("^COMMON_(GLOBAL_SETTINGS|CH\\d+|VGA\\d+)$")
                                             : QStringLiteral("^COMMON1_(GLOBAL_SETTINGS|CH\\d+|GROUP\\d+)$"));
    const QRegularExpression ownGroup(
        QStringLiteral("^%1_(?:GLOBAL_SETTINGS|(CH|GROUP)(\\d+))$").arg(QRegularExpression::escape(prefix)));
    QStringList paths;
    for (const QString& group : saved.childGroups()) {
        QString head;  // "/ch/<n>" or "/group/<n>" before the keys of a board's numbered group
        const QRegularExpressionMatch own = ownGroup.match(group);
        if (own.hasMatch() && !own.captured(1).isEmpty())
            head = QLatin1Char('/') + own.captured(1).toLower() + QLatin1Char('/') + own.captured(2);
        else if (!own.hasMatch() && !commonGroup.match(group).hasMatch())
            continue;
        saved.beginGroup(group);
        for (const QString& key : saved.allKeys()) {
            if (!key.startsWith(QLatin1Char('#')))
                paths << head + QLatin1Char('/') + key;
        }
        saved.endGroup();
    }
    paths.removeDuplicates();
    return paths;
}

// The paths of the common maps that every board of a generation is given when it connects, as a
// fresh window holds them.
QStringList builtInCommonPaths(const Ostrel2& fresh, int generation)
{
    QStringList paths;
    const bool second = generation == kSecondGeneration;
    paths += (second ? fresh.commonGlobal : fresh.common1Global).keys();
    for (const ParameterMap& map : second ? fresh.commonChannels : fresh.common1Channels)
        paths += map.keys();
    for (const ParameterMap& map : second ? fresh.commonVga : fresh.common1Groups)
        paths += map.keys();
    return paths;
}

// The value the board holds for each path it has.
QMap<QString, QString> heldFor(const VEXADevice* board, const QStringList& paths)
{
    QMap<QString, QString> held;
    for (const QString& path : paths) {
        char text[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(board->handle, path.toLocal8Bit().constData(), text) == NODRA_OK)
            held.insert(path, QString::fromLocal8Bit(text));
    }
    return held;
}

} // namespace

class SaveReadBackTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    std::unique_ptr<Ostrel2> window;
    QHash<int, QStringList> builtInPaths;  // by generation
    QSet<QString> foreignRemembered;       // boards whose remembered configuration lists other boards only
    int testNumber = 0;    // each test's files have names of their own: the settings class caches files by name
    QString label;         // names the row in failure messages
    QStringList stepsRun;

    QString filePath(const QString& name) const
    {
        return files.filePath(QString::number(testNumber) + QLatin1Char('-') + name);
    }

    VEXADevice* board(const QString& name) const { return window->findDevice(name); }

    QString context() const
    {
        return label + QStringLiteral(", after the steps\n    ") + stepsRun.join(QStringLiteral("\n    "));
    }

    // A fresh main window on the bench's boards as they are at power-on, as after a restart.
    void restart()
    {
        window.reset();
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        for (const BenchBoard& each : savesequence::bench())
            QCOMPARE(nodraSimDefineBoard(each.url().toUtf8().constData(), each.definition.constData()), NODRA_OK);
        const BenchBoard& silent = savesequence::silentBoard();
        QCOMPARE(nodraSimDefineBoard(silent.url().toUtf8().constData(), silent.definition.constData()), NODRA_OK);
        QCOMPARE(nodraSimSetAnswering(silent.url().toUtf8().constData(), 0), NODRA_OK);
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->healthSettleMs = 0;
        window->healthStepMs = 0;
        window->startSettleMs = 0;
        window->statusSettleMs = 0;
        window->disconnectSettleMs = 0;
    }

    void removeLastConfigurations()
    {
        for (const QFileInfo& kept :
             QDir(ConfigurationFormat::configFolder()).entryInfoList({QStringLiteral("OT2_*.oconf")}, QDir::Files))
            QFile::remove(kept.filePath());
        foreignRemembered.clear();
    }

    QString rememberedPath(const QString& name) const
    {
        return Ostrel2::lastDeviceConfigPath(benchBoard(name).serial());
    }

    // ---- Steps ---------------------------------------------------------------------------------

    // Runs the steps in turn; the first that goes wrong fails the test, named with the steps run.
    void runSteps(const QStringList& steps)
    {
        for (const QString& step : steps) {
            stepsRun << step;
            const QString problem = runStep(step.split(QLatin1Char(' ')));
            if (!problem.isEmpty())
                QFAIL(qPrintable(context() + QLatin1Char('\n') + problem));
            if (QTest::currentTestFailed()) {
                qInfo().noquote() << context();
                return;
            }
        }
    }

    // What went wrong in a step, or an empty text; the steps are those of SaveSequence.h.
    QString runStep(const QStringList& words)
    {
        const QString& verb = words[0];
        if (verb == QLatin1String("connect"))
            return connectBoard(words[1], words.mid(2));
        if (verb == QLatin1String("disconnect"))
            return disconnectBoard(words[1]);
        if (verb == QLatin1String("set"))
            return setByHand(words[1], words[2], words[3]);
        if (verb == QLatin1String("dialog"))
            return changeInBoardDialog(words[1], words[2], words[3]);
        if (verb == QLatin1String("tab"))
            return changeOnCommonTab(words[1], words.value(2));
        if (verb == QLatin1String("script"))
            return replay(words.mid(1).join(QLatin1Char(' ')));
        if (verb == QLatin1String("reset"))
            return reset(words[1]);
        if (verb == QLatin1String("reboot"))
            return reboot(words[1]);
        if (verb == QLatin1String("foreign"))
            rememberOthers(words[1]);
        else if (verb == QLatin1String("keep"))
            configsteps::saveThroughSave(*window, keptPath(words[1]));
        else if (verb == QLatin1String("load"))
            return load(words[1], words.mid(2));
        else if (verb == QLatin1String("run"))
            runAndRemember();
        else if (verb == QLatin1String("restart"))
            restart();
        else
            return QStringLiteral("no such step");
        return QString();
    }

    static QString notConnected(const QString& name) { return name + QStringLiteral(" is not connected"); }

    // Through the connection dialog; the offer of the board's last configuration is answered as
    // given, and must come when an answer is given. A remembered configuration of other boards
    // taken is not loaded, and the log says so.
    QString connectBoard(const QString& name, const QStringList& offerAnswers)
    {
        const BenchBoard& each = benchBoard(name);
        StepUser user({}, offerAnswers);
        if (each.generation == kSecondGeneration)
            configsteps::connectThroughTheDialog(*window, each.argument, each.name, {});
        else
            configsteps::connectFirstGenerationThroughTheDialog(*window, each.link, each.name, {});
        if (!board(name))
            return notConnected(name) + QStringLiteral("; boxes: ") + user.texts.join(QLatin1Char('|'));
        if (!user.offerAnswers.isEmpty() || user.unansweredQuestions > 0)
            return QStringLiteral("the offer of its last configuration came otherwise; boxes: ")
                   + user.texts.join(QLatin1Char('|'));
        const QString notLoaded =
            QStringLiteral("Loading the configuration file ") + rememberedPath(name) + QStringLiteral(": not loaded,");
        if (offerAnswers.value(0) == QLatin1String("Yes") && foreignRemembered.contains(name)
            && !logView(*window).contains(notLoaded))
            return QStringLiteral("the log does not say ") + notLoaded;
        return QString();
    }

    void select(const QString& name) { window->controlPane->selectDevice(name); }

    QString disconnectBoard(const QString& name)
    {
        if (!board(name))
            return notConnected(name);
        select(name);
        StepUser user;
        window->disconnectAction->trigger();
        return board(name) ? name + QStringLiteral(" is still connected") : QString();
    }

    QString setByHand(const QString& name, const QString& path, const QString& value)
    {
        VEXADevice* each = board(name);
        if (!each)
            return notConnected(name);
        configsteps::setInManualController(*window, each, path, value);
        return QString();
    }

    // A time in µs as the window shows it: in µs, or in samples of the given period (a
    // first-generation board connected first makes the window show samples).
    QString shownTime(const QString& microseconds, double samplePeriod) const
    {
        if (window->xUnit != 1)
            return microseconds;
        return QString::number(std::round(microseconds.toDouble() * 1e-6 / samplePeriod));
    }

    // The time boxes "reclen", "pretrg" and "VETO_width" are given µs; any other field is named by
    // its object name and given the value it shows.
    QString changeInBoardDialog(const QString& name, const QString& field, const QString& value)
    {
        VEXADevice* each = board(name);
        if (!each)
            return notConnected(name);
        StepUser user;
        if (!QStringList{"reclen", "pretrg", "VETO_width"}.contains(field))
            return configsteps::changeInBoardDialog(*window, each, field, value);
        return configsteps::changeInBoardDialog(*window, each, QStringLiteral("dBox_") + field,
                                                shownTime(value, each->samplePeriod));
    }

    // On the setup dialog's COMMON tab, which it shows for two or more boards of one generation; its
    // time boxes are given µs, in samples of the board shown in the window where it shows samples.
    QString changeOnCommonTab(const QString& field, const QString& given)
    {
        const bool timeBox = QStringList{"dBox_reclen", "dBox_pretrg", "dBox_VETO_width"}.contains(field);
        const QString value = timeBox ? shownTime(given, window->activeSamplePeriod) : given;
        QString problem = QStringLiteral("the setup dialog shows no COMMON tab");
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* setup = qobject_cast<SystemSettings*>(QApplication::activeModalWidget());
            if (!setup)
                return;
            poll.stop();
            auto* tabs = setup->findChild<QTabWidget*>(QStringLiteral("tabWidget_Boards"));
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) != QLatin1String("COMMON"))
                    continue;
                tabs->setCurrentIndex(i);
                problem = configsteps::changeField(*tabs->widget(i), field, value);
            }
            setup->reject();
        });
        poll.start(5);
        StepUser user;
        window->configureSetup();
        return problem;
    }

    QString replay(const QString& line)
    {
        StepUser user;
        configsteps::replayScript(*window, filePath(QStringLiteral("step.osets")), {line.toUtf8()});
        return QString();
    }

    QString reset(const QString& target)
    {
        select(target);
        StepUser user;
        window->resetButton->click();
        if (user.texts.value(1) != QLatin1String("Reset executed successfully."))
            return QStringLiteral("the reset did not succeed; boxes: ") + user.texts.join(QLatin1Char('|'));
        return QString();
    }

    // A second-generation board reports an ADC shut-down: rebooted and taken out, as the box offers.
    QString reboot(const QString& name)
    {
        if (!board(name))
            return notConnected(name);
        constexpr quint32 kAdcShutDown = 0x10000;
        nodraSimSetErrorFlags(benchBoard(name).url().toUtf8().constData(), kAdcShutDown);
        StepUser user;
        window->CheckConnections();
        if (board(name))
            return name + QStringLiteral(" is still connected; boxes: ") + user.texts.join(QLatin1Char('|'));
        return QString();
    }

    // The board's remembered configuration lists two other boards of its generation only.
    void rememberOthers(const QString& name)
    {
        QDir().mkpath(ConfigurationFormat::configFolder());
        writeFile(rememberedPath(name), savesequence::rememberedFileListingOthers(name));
        foreignRemembered << name;
    }

    // A run keeps the last configuration of the first board connected.
    void runAndRemember()
    {
        configsteps::runOnce(*window);
        if (!window->devices.isEmpty())
            foreignRemembered.remove(window->devices.first()->name);
    }

    QString keptPath(const QString& name) const { return filePath(name + QStringLiteral(".oconf")); }

    // Loads a kept file, or "@<name>" a file made by hand, through Load, the question about its
    // common settings answered as given; "<file>+off" is the file with the silent board added to its
    // DEVICES, which keeps the load from being taken over.
    QString load(const QString& name, const QStringList& commonAnswers)
    {
        const bool silent = name.endsWith(QLatin1String("+off"));
        const QString base = silent ? name.chopped(4) : name;
        const QString kept = keptPath(base);
        if (base.startsWith(QLatin1Char('@')))
            writeFile(kept, savesequence::handMadeFile(base.mid(1)));
        QString path = kept;
        if (silent) {
            path = keptPath(name);
            const QByteArray silentEntry = savesequence::deviceLines(savesequence::silentBoard(), 99);
            writeFile(path, apptest::readFile(kept).replace("[DEVICES]\n", "[DEVICES]\n" + silentEntry));
        }
        ScriptedFileChooser::installIn(*window).answers << path;
        StepUser user(commonAnswers);
        window->load();
        const QString said = QStringLiteral("Loading the configuration file ") + path
                             + (silent ? QStringLiteral(": not taken over") : QStringLiteral(": loaded"));
        if (!logView(*window).contains(said))
            return QStringLiteral("the log does not say ") + said + QStringLiteral("; boxes: ")
                   + user.texts.join(QLatin1Char('|'));
        if (!user.commonAnswers.isEmpty() || user.unansweredQuestions > 0)
            return QStringLiteral("the questions about the file's common settings came otherwise; boxes: ")
                   + user.texts.join(QLatin1Char('|'));
        return QString();
    }

    // ---- Save, restart, load and read back -----------------------------------------------------

    // The read-write parameters of a board that a saved file carries for it, by the board's own
    // paths: those of its own groups, of its generation's common groups and of the built-in common
    // values every board is given at its connection (a file that carries none of them leaves the
    // board what a load gives it).
    QStringList parametersCarriedFor(QSettings& saved, const VEXADevice& each)
    {
        const int generation = benchBoard(each.name).generation;
        QSet<QString> carried;
        for (const QString& path : pathsCarriedFor(saved, each.name, generation) + builtInPaths.value(generation))
            carried << parameterKey(path);
        QStringList parameters;
        for (const QString& path : configsteps::readWriteParameters(each.handle)) {
            if (carried.contains(parameterKey(path)))
                parameters << path;
        }
        return parameters;
    }

    // What each connected board holds for the parameters the saved file carries for it.
    HeldValues heldAt(const QString& saved)
    {
        QSettings file(saved, QSettings::IniFormat);
        HeldValues held;
        for (const VEXADevice* each : qAsConst(window->devices))
            held.insert(each->name, heldFor(each, parametersCarriedFor(file, *each)));
        return held;
    }

    // Restarts beside the bench at power-on and loads saved, connecting its boards: it must be taken
    // over without a box, every board must hold the values expected ("<board> <path> <value>") and
    // what it held at Save.
    void loadInAFreshWindowAndCompare(const QString& saved, const HeldValues& held, const QStringList& expected = {})
    {
        restart();
        {
            StepUser user;
            window->loadFile(saved, true);
            QVERIFY2(user.texts.isEmpty(), qPrintable(context() + QStringLiteral("\nthe saved file loaded with boxes: ")
                                                      + user.texts.join(QLatin1Char('|'))));
        }
        const QString said = QStringLiteral("Loading the configuration file ") + saved + QStringLiteral(": loaded");
        QVERIFY2(logView(*window).contains(said),
                 qPrintable(context() + QStringLiteral("\nthe saved file was not taken over")));
        verifyHeld(expected, QStringLiteral("after the load"));
        if (QTest::currentTestFailed())
            return;
        QStringList differences;
        for (auto boardHeld = held.cbegin(); boardHeld != held.cend(); ++boardHeld) {
            const VEXADevice* again = board(boardHeld.key());
            QVERIFY2(again, qPrintable(context() + QLatin1Char('\n') + boardHeld.key()
                                       + QStringLiteral(" is not connected by the saved file")));
            const QMap<QString, QString> now = heldFor(again, boardHeld.value().keys());
            for (auto value = boardHeld.value().cbegin(); value != boardHeld.value().cend(); ++value) {
                if (now.value(value.key()) != value.value())
                    differences << QStringLiteral("%1 %2: held %3 at Save, %4 after the load")
                                       .arg(boardHeld.key(), value.key(), value.value(),
                                            now.value(value.key(), QStringLiteral("nothing")));
            }
        }
        if (!differences.isEmpty())
            QFAIL(qPrintable(context() + QLatin1Char('\n') + differences.first()
                             + QStringLiteral(" (%1 parameters differ)").arg(differences.size())));
    }

    // Saves through Save, which writes nothing to the boards, notes what the boards hold and loads
    // the saved file in a fresh window.
    void saveAndCompareAfterAFreshLoad(const QStringList& expected = {})
    {
        stepsRun << QStringLiteral("Save");
        QStringList urls;
        for (const VEXADevice* each : qAsConst(window->devices))
            urls << benchBoard(each->name).url();
        for (const QString& url : qAsConst(urls))
            nodraSimClearCallRecord(url.toUtf8().constData());
        const QString saved = filePath(QStringLiteral("saved.oconf"));
        configsteps::saveThroughSave(*window, saved);
        for (const QString& url : qAsConst(urls))
            QVERIFY2(callRecord(url).isEmpty(), qPrintable(context() + QStringLiteral("\nSave wrote to ") + url
                                                           + QLatin1Char('\n') + callRecord(url)));
        if (QTest::currentTestFailed())
            return;
        loadInAFreshWindowAndCompare(saved, heldAt(saved), expected);
    }

    void runStepsSaveAndCompare(const QStringList& steps)
    {
        runSteps(steps);
        if (!QTest::currentTestFailed())
            saveAndCompareAfterAFreshLoad();
    }

    // Where a value given as "<board> <path> <value>" is not what the board holds, what it holds.
    QString notHeld(const QString& expected) const
    {
        const QStringList words = expected.split(QLatin1Char(' '));
        const VEXADevice* each = board(words[0]);
        if (!each)
            return notConnected(words[0]);
        const QString value = boardValue(each, words[1]);
        if (value == words[2])
            return QString();
        return QStringLiteral("%1 holds %2 for %3, not %4").arg(words[0], value, words[1], words[2]);
    }

    void verifyHeld(const QStringList& expected, const QString& when)
    {
        for (const QString& value : expected) {
            const QString problem = notHeld(value);
            QVERIFY2(problem.isEmpty(),
                     qPrintable(context() + QLatin1Char('\n') + when + QStringLiteral(": ") + problem));
        }
    }

private slots:
    void initTestCase()
    {
        apptest::useTemporaryHome();
        QVERIFY(files.isValid());
        const Ostrel2 fresh;
        for (const int generation : {kSecondGeneration, kFirstGeneration})
            builtInPaths.insert(generation, builtInCommonPaths(fresh, generation));
    }

    void init()
    {
        QFile::remove(QDir::homePath() + QStringLiteral("/.fOInfo"));
        removeLastConfigurations();
        ++testNumber;
        stepsRun.clear();
        label = QString::fromUtf8(QTest::currentDataTag());
        restart();
    }

    void cleanup()
    {
        window.reset();
        nodraSimResetRegistry();
        removeLastConfigurations();
    }

    void everyBoardHoldsAfterALoadOfTheSavedFileWhatItHeldAtSave_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Controls: values recorded as the boards took them, and a load of every board's file.
        QTest::newRow("values set by hand on boards of both generations")
            << QStringList{"connect G310", "connect G325", "connect XX310", "connect XX320", "set G310 /par/VetoWidth 208",
                           "set G325 /ch/0/par/DCOffset 77", "dialog G325 reclen 4.096", "set XX310 /par/PostTrg 2000",
                           "set XX320 /group/0/par/Gr_DCOffset 40", "dialog XX310 pretrg 2", "dialog XX320 reclen 14"};
        QTest::newRow("a common change without a load")
            << QStringList{"connect G310", "connect G325", "tab dBox_VETO_width 0.208",
                           "script HW_OPTION COMMON SET /ch/1/par/DCOffset 33"};
        QTest::newRow("a load of a file listing every board connected")
            << QStringList{"connect G310", "connect XX310", "set G310 /par/VetoWidth 208", "set XX310 /par/PostTrg 2000",
                           "keep K1", "restart", "load K1"};
        QTest::newRow("fields of the dialogs of both generations")
            << QStringList{"connect G325", "connect G320", "connect XX310", "connect XX304",
                           "dialog G325 dBox_gain 21.5", "dialog G320 cBox_decim 4", "dialog G325 dSBox_bsl_level 30",
                           "dialog XX310 cBox_gain INDYN_0_5_VPP", "dialog XX304 cBox_decim DECIM_FACTOR_2",
                           "dialog XX304 cBox_TRGOUT OUT_PROPAGATION_SYNCIN", "dialog G320 VETO_width 0.208",
                           "dialog G325 dBox_thr 100", "dialog XX310 dBox_thr 100", "dialog G320 sBox_v_clk_delay 1234",
                           "dialog XX304 cBox_trgout1 RUN"};

        // A common change after a load of a file whose common value differs from the live one.
        const QStringList secondLoaded{"connect G310", "script HW_OPTION COMMON SET /par/VetoWidth 104", "keep K1",
                                       "script HW_OPTION COMMON SET /par/VetoWidth 0", "connect G325"};
        QTest::newRow("common tab after a load taken over, No")
            << secondLoaded + QStringList{"load K1 No", "tab dBox_VETO_width 0.4"};
        QTest::newRow("common tab after a load taken over, Yes")
            << secondLoaded + QStringList{"load K1 Yes", "tab dBox_VETO_width 0.4"};
        QTest::newRow("COMMON script line after a load taken over, No")
            << secondLoaded + QStringList{"load K1 No", "script HW_OPTION COMMON SET /par/VetoWidth 400"};
        QTest::newRow("COMMON script line after a load taken over, Yes")
            << secondLoaded + QStringList{"load K1 Yes", "script HW_OPTION COMMON SET /par/VetoWidth 400"};
        QTest::newRow("common tab after a load not taken over, No")
            << secondLoaded + QStringList{"load K1+off No", "tab dBox_VETO_width 0.4"};
        const QStringList firstLoaded{"connect XX310", "script HW_OPTION COMMON1 SET /par/PostTrg 3200", "keep K1",
                                      "script HW_OPTION COMMON1 SET /par/PostTrg 2000", "connect XX320"};
        QTest::newRow("COMMON1 script line after a load taken over, No")
            << firstLoaded + QStringList{"load K1 No", "script HW_OPTION COMMON1 SET /par/PostTrg 5000"};
        QTest::newRow("first-generation common tab after a load taken over, Yes")
            << firstLoaded + QStringList{"load K1 Yes", "tab dBox_pretrg 1"};
        QTest::newRow("COMMON1 script line after a load not taken over, No")
            << firstLoaded + QStringList{"load K1+off No", "script HW_OPTION COMMON1 SET /par/PostTrg 5000"};

        // A common value the live configuration did not hold yet.
        const QStringList pulseKept{"connect G310", "script HW_OPTION COMMON SET /par/TestPulseWidth 2000", "keep K1",
                                    "restart"};
        QTest::newRow("a common value new to the live configuration, a board answered No")
            << pulseKept + QStringList{"connect G310", "connect G325", "load K1 No"};
        QTest::newRow("a common value new to the live configuration, a board connected before a remembered one")
            << QStringList{"connect G325", "script HW_OPTION COMMON SET /par/TestPulseWidth 2000", "run", "restart",
                           "connect G310", "connect G325 Yes"};

        // After a load not taken over, the file's common values reach boards that declined them.
        const QStringList declined{"connect G310", "script HW_OPTION COMMON SET /par/VetoWidth 104", "keep K1",
                                   "script HW_OPTION COMMON SET /par/VetoWidth 0", "connect G325", "load K1+off No"};
        QTest::newRow("after a load not taken over, the next board connected") << declined + QStringList{"connect G320"};
        QTest::newRow("after a load not taken over, a Reset") << declined + QStringList{"reset G325"};

        // Files without full common groups.
        QTest::newRow("a file saved with second-generation boards only, a first-generation board answered Yes")
            << QStringList{"connect G310", "keep K1", "connect XX310", "load K1 Yes"};
        QTest::newRow("a file without common groups, a board the load connected")
            << QStringList{"connect G325", "load @g310-without-common+off No"};

        // The same board again, and a reset.
        QTest::newRow("the same board connected again at its address")
            << QStringList{"connect G310", "connect G325", "set G325 /par/VetoWidth 208", "set G325 /ch/0/par/DCOffset 77",
                           "disconnect G325", "connect G325"};
        QTest::newRow("the same board connected again after a Reboot")
            << QStringList{"connect G310", "connect G325", "set G325 /par/VetoWidth 208", "reboot G325", "connect G325"};
        QTest::newRow("Reset after a value set by hand")
            << QStringList{"connect G310", "set G310 /par/VetoWidth 400", "reset G310"};
    }

    void everyBoardHoldsAfterALoadOfTheSavedFileWhatItHeldAtSave()
    {
        QFETCH(QStringList, steps);
        runStepsSaveAndCompare(steps);
    }

    // Sequences in which what a load of the saved file gives a board is not what the program took
    // it to give, with values the boards hold before Save, which they must hold again after the
    // load ("<board> <path> <value>").
    void theSavedFileGivesEachBoardTheValuesItHeld_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("held");

        // One parameter under two spellings in one group.
        QTest::newRow("TRGOUT in the board dialog, then /par/TRGOUTMode by hand")
            << QStringList{"connect G310", "dialog G310 cBox_trgout1 SIN", "set G310 /par/TRGOUTMode Run"}
            << QStringList{"G310 /par/TRGOUTMode Run"};
        QTest::newRow("/par/vetowidth, then /par/VetoWidth by hand")
            << QStringList{"connect G310", "set G310 /par/vetowidth 208", "set G310 /par/VetoWidth 312"}
            << QStringList{"G310 /par/VetoWidth 312"};
        QTest::newRow("/par/reclen, then /par/RecLen by hand")
            << QStringList{"connect XX310", "set XX310 /par/reclen 9600", "set XX310 /par/RecLen 12000"}
            << QStringList{"XX310 /par/RecLen 12000"};
        QTest::newRow("/par/pretriggert, then /par/PreTriggerS by hand")
            << QStringList{"connect G325", "set G325 /par/pretriggert 2400", "set G325 /par/PreTriggerS 200"}
            << QStringList{"G325 /par/PreTriggerS 200"};
        QTest::newRow("TRGOUT on the COMMON tab, then /par/TRGOUTMode by a COMMON script line")
            << QStringList{"connect G310", "connect G325", "tab cBox_trgout1 RUN",
                           "script HW_OPTION COMMON SET /par/TRGOUTMode SIN"}
            << QStringList{"G310 /par/TRGOUTMode SIN", "G325 /par/TRGOUTMode SIN"};

        // A common value a connected board refuses as a value.
        QTest::newRow("an input range in COMMON1_CH0 that an XX310 takes and an XX304 refuses")
            << QStringList{"connect XX310", "script HW_OPTION COMMON1 SET /ch/0/par/Ch_InDyn INDYN_0_5_VPP", "keep K1",
                           "restart", "connect XX304", "connect XX310", "load K1 No"}
            << QStringList{"XX310 /ch/0/par/Ch_InDyn INDYN_0_5_VPP", "XX304 /ch/0/par/Ch_InDyn INDYN_10_0_VPP"};
        QTest::newRow("ITL ticked on the first-generation COMMON tab with its maps empty")
            << QStringList{"connect G310", "keep K1", "restart", "connect XX310", "connect XX320", "load K1 No No",
                           "disconnect G310", "tab lWidget_Trg_Src ITL"}
            << QStringList{};

        // A common amplifier gain, which boards without amplifiers lack.
        QTest::newRow("an amplifier gain on the COMMON tab, a G325 beside a G320")
            << QStringList{"connect G325", "connect G320", "tab dBox_gain 22"}
            << QStringList{"G325 /vga/0/par/VgaGain 22"};
        QTest::newRow("an amplifier gain by a COMMON script line, a G325 beside a G320")
            << QStringList{"connect G325", "connect G320", "script HW_OPTION COMMON SET /vga/1/par/VgaGain 21.5"}
            << QStringList{"G325 /vga/1/par/VgaGain 21.5"};

        // Common values the maps in memory do not hold, while the live common groups do.
        QTest::newRow("a clock source on the COMMON tab, then a Reset of one board")
            << QStringList{"connect G310", "connect G325", "tab cBox_clk_source FPClkIn", "reset G310"}
            << QStringList{"G310 /par/ClockSource Internal", "G325 /par/ClockSource FPClkIn"};
        QTest::newRow("a load not taken over after a load a board answered No")
            << QStringList{"connect XX310", "keep K1", "script HW_OPTION COMMON1 SET /ch/0/par/Ch_Out_Propagate TRUE",
                           "keep K2", "restart", "connect XX304", "load K2 No", "load K1+off No"}
            << QStringList{"XX304 /ch/0/par/Ch_Out_Propagate FALSE", "XX310 /ch/0/par/Ch_Out_Propagate TRUE"};

        // Common values a load never gives a board.
        QTest::newRow("a decimation by a COMMON1 script line, an XX304")
            << QStringList{"connect XX304", "script HW_OPTION COMMON1 SET /par/Decimation_Factor DECIM_FACTOR_8"}
            << QStringList{"XX304 /par/Decimation_Factor DECIM_FACTOR_8"};
        QTest::newRow("a clock-out delay on the COMMON tab")
            << QStringList{"connect G310", "connect G325", "tab sBox_v_clk_delay 1234"}
            << QStringList{"G310 /par/VolatileClockOutDelay 1234", "G325 /par/VolatileClockOutDelay 1234"};
        QTest::newRow("a clock-out delay by a COMMON script line")
            << QStringList{"connect G320", "script HW_OPTION COMMON SET /par/VolatileClockOutDelay 1234"}
            << QStringList{"G320 /par/VolatileClockOutDelay 1234"};
    }

    void theSavedFileGivesEachBoardTheValuesItHeld()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, held);
        runSteps(steps);
        if (QTest::currentTestFailed())
            return;
        verifyHeld(held, QStringLiteral("before Save"));
        if (!QTest::currentTestFailed())
            saveAndCompareAfterAFreshLoad(held);
    }

    // Seeded random sequences of the program's operations.
    void randomSequencesLeaveEveryBoardWhatItHeld_data()
    {
        QTest::addColumn<QStringList>("steps");
        const QVector<quint32> seeds = chosenSeeds();
        for (const quint32 seed : seeds) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed)))
                << savesequence::randomSteps(seed, kSequenceSteps);
        }
        if (seeds.isEmpty())
            QTest::newRow("no seed chosen") << QStringList();
    }

    void randomSequencesLeaveEveryBoardWhatItHeld()
    {
        QFETCH(QStringList, steps);
        if (steps.isEmpty())
            QSKIP("OSTREL2_SAVE_SEQUENCE_SEEDS chooses no seed");
        runStepsSaveAndCompare(steps);
    }

    // A file that holds one parameter under two spellings in a group gives the board the value of
    // the board's own spelling, whatever the order of the keys, and the log names the other as left
    // out; Save keeps the value the board took.
    void aParameterUnderTwoSpellingsGivesTheBoardItsOwnSpelling_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a board's group") << "two-spellings-board" << QStringList{"G310 /par/TRGOUTMode Run"}
                                         << "G310: the configuration file holds both /par/TrgOutMode and "
                                            "/par/TRGOUTMode; /par/TRGOUTMode is used";
        QTest::newRow("a COMMON group") << "two-spellings-common"
                                        << QStringList{"G310 /par/VetoWidth 312", "G325 /par/VetoWidth 312"}
                                        << "COMMON: the configuration file holds both /par/vetowidth and "
                                           "/par/VetoWidth; /par/VetoWidth is used";
        QTest::newRow("a first-generation board's group")
            << "two-spellings-first" << QStringList{"XX310 /par/Start_Delay 7"}
            << "XX310: the configuration file holds both /par/start_delay and /par/Start_Delay; /par/Start_Delay is used";
    }

    void aParameterUnderTwoSpellingsGivesTheBoardItsOwnSpelling()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, held);
        QFETCH(QString, logged);
        runSteps({QStringLiteral("load @") + file});
        if (QTest::currentTestFailed())
            return;
        verifyHeld(held, QStringLiteral("after the load"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(logView(*window).contains(logged), qPrintable(logView(*window)));
        saveAndCompareAfterAFreshLoad(held);
    }

    // A board that stops answering just before Save: the file is written all the same, the box and
    // the log name the board, and the boards that answered get back what they held.
    void aBoardThatStopsAnsweringBeforeSaveIsNamedInTheSaveBox_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("silent");
        QTest::newRow("a second-generation board beside another")
            << QStringList{"connect G310", "connect G325", "set G325 /par/VetoWidth 208", "set G310 /ch/0/par/DCOffset 77"}
            << "G325";
        QTest::newRow("a first-generation board beside a second-generation one")
            << QStringList{"connect G310", "connect XX310", "set XX310 /par/PostTrg 2000"} << "XX310";
    }

    void aBoardThatStopsAnsweringBeforeSaveIsNamedInTheSaveBox()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, silent);
        runSteps(steps);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(nodraSimSetAnswering(benchBoard(silent).url().toUtf8().constData(), 0), NODRA_OK);
        const QString saved = filePath(QStringLiteral("saved.oconf"));
        ScriptedFileChooser::installIn(*window).answers << saved;
        StepUser user;
        window->save();
        QCOMPARE(user.titles.count(QStringLiteral("Save operation")), 1);
        const QString saveBox = user.texts.value(user.titles.indexOf(QStringLiteral("Save operation")));
        const QStringList lines = saveBox.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Config File Saved with success."));
        const QString notRead = QStringLiteral("The device ") + silent + QStringLiteral(" could not be read");
        const QStringList named = lines.filter(QRegularExpression(QStringLiteral("^The device .* could not be read")));
        QVERIFY2(named.size() == 1 && named.first().startsWith(notRead), qPrintable(saveBox));
        QVERIFY2(logView(*window).contains(notRead), qPrintable(logView(*window)));
        QVERIFY(QFileInfo(saved).isFile());
        loadInAFreshWindowAndCompare(saved, heldAt(saved));
    }

    // A file taken over whose common value connected boards refuse (a parameter their firmware
    // lacks, or a value it does not take): what is saved afterwards loads beside the same boards,
    // connects every one of them and is taken over.
    void aCommonValueTheBoardsRefuseLeavesAFileThatLoads_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("refused");        // the path and value refused
        QTest::addColumn<QStringList>("refusing");   // the boards that refused it
        const QStringList second{"connect G310", "connect G325"};
        QTest::newRow("COMMON board-wide") << second + QStringList{"load @refused-common"} << "/par/NoSuchParam 1"
                                           << QStringList{"G310", "G325"};
        QTest::newRow("COMMON channel") << second + QStringList{"load @refused-common-channel"}
                                        << "/ch/0/par/NoSuchParam 1" << QStringList{"G310", "G325"};
        QTest::newRow("COMMON1 board-wide") << QStringList{"connect XX310", "connect XX320", "load @refused-common1"}
                                           << "/par/NoSuchParam 1" << QStringList{"XX310", "XX320"};
        QTest::newRow("COMMON board-wide value")
            << second + QStringList{"load @refused-common-value"} << "/par/TrgOutMode NoSuchMode"
            << QStringList{"G310", "G325"};
        QTest::newRow("COMMON1 channel value one board refuses")
            << QStringList{"connect XX310", "connect XX304", "load @refused-common1-range"}
            << "/ch/0/par/Ch_InDyn INDYN_0_5_VPP" << QStringList{"XX304"};
    }

    void aCommonValueTheBoardsRefuseLeavesAFileThatLoads()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, refused);
        QFETCH(QStringList, refusing);
        runSteps(steps);
        if (QTest::currentTestFailed())
            return;
        const QString refusal = QStringLiteral("SET ") + refused + QStringLiteral(" [failed");
        for (const QString& name : refusing)
            QVERIFY2(callRecord(benchBoard(name).url()).contains(refusal, Qt::CaseInsensitive), qPrintable(name));
        saveAndCompareAfterAFreshLoad();
    }

    // A board's remembered configuration that lists other boards too, offered at its connection and
    // answered Yes, gives the board the values of its own entry (its name and address), or nothing
    // when no entry is that board, and the log says why. The board of another entry, connected
    // before, keeps its own.
    void aRememberedConfigurationGivesTheBoardItsOwnEntry_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("held");  // G325's veto width and channel-0 offset
        QTest::addColumn<bool>("loaded");
        QTest::newRow("another board listed first") << QStringList{"G310", "G325"} << QStringList{"208", "33"} << true;
        QTest::newRow("its own entry listed first") << QStringList{"G325", "G310"} << QStringList{"208", "33"} << true;
        QTest::newRow("no entry of that board") << QStringList{"G310", "G320"} << QStringList{"0", "50"} << false;
    }

    void aRememberedConfigurationGivesTheBoardItsOwnEntry()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, held);
        QFETCH(bool, loaded);
        const QHash<QString, QStringList> values{
            {"G310", {"104", "11"}}, {"G320", {"400", "22"}}, {"G325", {"208", "33"}}};
        QByteArray bytes = "[DEVICES]\n";
        QByteArray groups;
        for (int n = 0; n < entries.size(); ++n) {
            const QString& name = entries[n];
            bytes += savesequence::deviceLines(benchBoard(name), n);
            groups += QStringLiteral("[%1_GLOBAL_SETTINGS]\npar\\VetoWidth=%2\n[%1_CH0]\npar\\DCOffset=%3\n")
                          .arg(name, values[name][0], values[name][1])
                          .toUtf8();
        }
        QDir().mkpath(ConfigurationFormat::configFolder());
        const QString remembered = rememberedPath(QStringLiteral("G325"));
        writeFile(remembered, bytes + groups);
        runSteps({"connect G310", "connect G325 Yes"});
        if (QTest::currentTestFailed())
            return;
        const VEXADevice* offered = board(QStringLiteral("G325"));
        QCOMPARE((QStringList{boardValue(offered, QStringLiteral("/par/VetoWidth")),
                              boardValue(offered, QStringLiteral("/ch/0/par/DCOffset"))}),
                 held);
        const VEXADevice* other = board(QStringLiteral("G310"));
        QCOMPARE((QStringList{boardValue(other, QStringLiteral("/par/VetoWidth")),
                              boardValue(other, QStringLiteral("/ch/0/par/DCOffset"))}),
                 (QStringList{"0", "50"}));
        const QString said = QStringLiteral("Loading the configuration file ") + remembered
                             + (loaded ? QStringLiteral(": loaded") : QStringLiteral(": not loaded,"));
        QVERIFY2(logView(*window).contains(said), qPrintable(logView(*window)));
    }

    // A remembered configuration that lists other boards only, offered and answered Yes, is not
    // loaded and changes nothing: neither another board reset afterwards nor a board connected
    // afterwards is given its common values or the values of its entries, and a Save gives every
    // board back what it held.
    void aRememberedConfigurationWithoutTheBoardChangesNoBoard_data()
    {
        QTest::addColumn<QString>("offered");  // the board of the remembered configuration
        QTest::addColumn<QString>("reset");    // a board connected before it, then reset
        QTest::addColumn<QString>("later");    // a board connected after it
        QTest::newRow("second generation") << "G325" << "G310" << "G320";
        QTest::newRow("first generation") << "XX304" << "XX310" << "XX320";
    }

    void aRememberedConfigurationWithoutTheBoardChangesNoBoard()
    {
        QFETCH(QString, offered);
        QFETCH(QString, reset);
        QFETCH(QString, later);
        runSteps({"foreign " + offered, "connect " + reset, "connect " + offered + " Yes", "reset " + reset,
                  "connect " + later});
        if (QTest::currentTestFailed())
            return;
        const QString said = QStringLiteral("Loading the configuration file ") + rememberedPath(offered)
                             + QStringLiteral(": not loaded,");
        QVERIFY2(logView(*window).contains(said), qPrintable(logView(*window)));
        const int generation = benchBoard(offered).generation;
        const QStringList fileValues = savesequence::commonValuesOfOthersFile(generation)
                                       + QStringList{savesequence::entryValueOfOthersFile(generation)};
        for (const QString& name : {offered, reset, later}) {
            for (const QString& value : qAsConst(fileValues)) {
                const QString path = value.section(QLatin1Char(' '), 0, 0);
                QVERIFY2(boardValue(board(name), path) != value.section(QLatin1Char(' '), 1),
                         qPrintable(name + QStringLiteral(" holds ") + value
                                    + QStringLiteral(" of the configuration remembered for ") + offered));
            }
        }
        saveAndCompareAfterAFreshLoad();
    }
};

OSTREL2_TEST_CLASS(SaveReadBackTest)
#include "SaveReadBackTest.moc"
