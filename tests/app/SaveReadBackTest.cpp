// What Save writes is what the boards hold. Boards of both generations on the stand-in library go
// through sequences of the program's own operations, through the real window, its dialogs, its
// loader and Save: connections through the connection dialog and again at the same address,
// disconnections, values set in the manual controller and in a board's dialog, common changes on
// the setup dialog's COMMON tab and by script lines, Reset, Reboot, loads taken over and loads
// not taken over (a board of the file does not answer), the question about a file's common
// settings answered Yes and No, a board's remembered configuration kept by a run and offered at
// its connection. Then every value each board holds for the paths the saved file carries for it is
// read through the device library; after a restart beside the same boards at power-on and a load
// of the saved file, which must be taken over without a box, every board holds those values
// again. Table rows give the sequences that went wrong, seeded random sequences others. Besides: a
// board that stops answering before Save is named in the Save box; a common value a board refuses
// is not saved, so that the saved file loads and connects every board; a remembered configuration
// listing several boards gives the board it is offered to its own entry, or nothing.
#include "AppTestSupport.h"
#include "ConfigSteps.h"
#include "Pictures.h"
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
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRandomGenerator>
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

namespace {

constexpr int kSecondGeneration = 2;
constexpr int kFirstGeneration = 1;

// A board of the bench: its name, generation, connection argument and the stand-in's definition.
// First-generation boards are reached on a USB link, whose number the connection dialog is given.
struct BenchBoard
{
    QString name;
    int generation;
    QString argument;
    int link;
    QByteArray definition;

    int typeCode() const { return generation == kSecondGeneration ? 0 : 100; }
    QString typeText() const
    {
        return generation == kSecondGeneration ? QStringLiteral("ETHERNET") : QStringLiteral("USB1");
    }
    QString url() const { return Ostrel2::deviceUrl(typeCode(), argument); }
};

const QVector<BenchBoard>& bench()
{
    static const QVector<BenchBoard> boards{
        {"G310", kSecondGeneration, "sim-g310", -1, "Family=G310;Serial=2310"},
        {"G325", kSecondGeneration, "sim-g325", -1, "Family=G325;Serial=2325"},
        {"G320", kSecondGeneration, "10.0.0.3", -1, "Family=G320;Serial=2320"},
        {"XX310", kFirstGeneration, "nodra/usb?link_num=1", 1, "Family=XX310;Serial=1310"},
        {"XX320", kFirstGeneration, "nodra/usb?link_num=0", 0, "Family=XX320;Serial=1320"},
    };
    return boards;
}

// The board listed in a file beside the others that does not answer: the load is not taken over.
const BenchBoard kSilent{"OFF", kSecondGeneration, "10.0.0.8", -1, "Family=G320;Serial=2999"};

const BenchBoard& benchBoard(const QString& name)
{
    for (const BenchBoard& board : bench()) {
        if (board.name == name)
            return board;
    }
    return kSilent;
}

QByteArray deviceLines(const BenchBoard& board, int n)
{
    return QStringLiteral("DEV_%1_NAME=%2\nDEV_%1_TYPE=%3\nDEV_%1_ARG=%4\n")
        .arg(n)
        .arg(board.name, board.typeText(), board.argument)
        .toUtf8();
}

// Files made by hand, loaded by "load @<name>": a file without common groups that lists G310, and
// files listing two boards of a generation with a common value no board has.
QByteArray handMadeFile(const QString& name)
{
    const QByteArray second = "[DEVICES]\n" + deviceLines(benchBoard(QStringLiteral("G310")), 0)
                              + deviceLines(benchBoard(QStringLiteral("G325")), 1);
    const QByteArray first = "[DEVICES]\n" + deviceLines(benchBoard(QStringLiteral("XX310")), 0)
                             + deviceLines(benchBoard(QStringLiteral("XX320")), 1);
    if (name == QLatin1String("g310-without-common"))
        return "[DEVICES]\n" + deviceLines(benchBoard(QStringLiteral("G310")), 0) + "[G310_CH0]\npar\\DCOffset=40\n";
    if (name == QLatin1String("refused-common"))
        return second + "[COMMON_GLOBAL_SETTINGS]\npar\\VetoWidth=104\npar\\NoSuchParam=1\n";
    if (name == QLatin1String("refused-common-channel"))
        return second + "[COMMON_CH0]\nch\\0\\par\\DCOffset=30\nch\\0\\par\\NoSuchParam=1\n";
    if (name == QLatin1String("refused-common1"))
        return first + "[COMMON1_GLOBAL_SETTINGS]\npar\\PostTrg=3200\npar\\NoSuchParam=1\n";
    return QByteArray();
}

// Values set by hand in the manual controller, by board family: path and the values it is given.
struct HandValue
{
    QString path;
    QStringList values;
};

QVector<HandValue> handValuesOf(const QString& board)
{
    if (benchBoard(board).generation == kSecondGeneration)
        return {{"/par/VetoWidth", {"208", "400"}},
                {"/ch/0/par/DCOffset", {"77", "30"}},
                {"/ch/1/par/TriggerThr", {"1200"}},
                {"/par/TestPulseWidth", {"2000", "3000"}}};
    if (board == QLatin1String("XX320"))
        return {{"/par/PostTrg", {"2000", "3200"}},
                {"/group/0/par/Gr_DCOffset", {"40"}},
                {"/group/1/par/Gr_Threshold", {"1000"}}};
    return {{"/par/PostTrg", {"2000", "3200"}}, {"/ch/0/par/Ch_DCOffset", {"40"}}, {"/ch/1/par/Ch_Threshold", {"9830"}}};
}

// Script lines that set a value for every board of a generation.
const QStringList kCommonLines{"HW_OPTION COMMON SET /par/VetoWidth 104", "HW_OPTION COMMON SET /ch/1/par/DCOffset 33",
                               "HW_OPTION COMMON SET /par/TestPulseWidth 3000"};
const QStringList kCommon1Lines{"HW_OPTION COMMON1 SET /par/PostTrg 3200", "HW_OPTION COMMON1 SET /par/Start_Delay 7"};

// Changes on the setup dialog's COMMON tab by generation: the field and the value it is given.
const QStringList kTabChanges{"dBox_VETO_width 0.208", "dBox_VETO_width 0.4", "dSBox_bsl_level 30", "dSBox_bsl_level 60",
                              "dBox_thr 1000", "dBox_pretrg 1", "dBox_reclen 4.096"};
const QStringList kTab1Changes{"dSBox_bsl_level 42", "dSBox_bsl_level 60", "dBox_thr 1000", "dBox_pretrg 1",
                               "dBox_reclen 32"};

// Values set in a board's dialog, in µs, each on a step of the board's boxes.
QStringList dialogChangesOf(const QString& board)
{
    if (benchBoard(board).generation == kSecondGeneration)
        return {"reclen 4.096", "reclen 12.032", "pretrg 0.4", "pretrg 1.6"};
    if (board == QLatin1String("XX320"))
        return {"reclen 14", "reclen 32", "pretrg 1", "pretrg 2"};
    return {"reclen 8", "reclen 12", "pretrg 1", "pretrg 2"};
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

// ---- Random sequences --------------------------------------------------------------------------

// What a sequence has made so far, as far as the steps that may follow depend on it.
struct SequenceState
{
    QStringList boards;                 // of the bench, those the sequence uses
    QStringList connected;              // in the order the boards were connected
    QMap<QString, QStringList> kept;    // files saved, with the boards they list
    QStringList remembered;             // boards whose last configuration a run kept
};

template <typename T>
const T& pick(QRandomGenerator& random, const QVector<T>& items)
{
    return items[random.bounded(items.size())];
}

QString pickText(QRandomGenerator& random, const QStringList& items)
{
    return items[random.bounded(items.size())];
}

// The setup dialog has a COMMON tab for two or more boards, all of one generation.
bool hasCommonTab(const SequenceState& state)
{
    QStringList generations;
    for (const QString& name : state.connected)
        generations << QString::number(benchBoard(name).generation);
    generations.removeDuplicates();
    return state.connected.size() > 1 && generations.size() == 1;
}

QString connectStep(QRandomGenerator& random, SequenceState& state)
{
    QStringList free;
    for (const QString& name : qAsConst(state.boards)) {
        if (!state.connected.contains(name))
            free << name;
    }
    if (free.isEmpty())
        return QString();
    const QString name = pickText(random, free);
    state.connected << name;
    QString step = QStringLiteral("connect ") + name;
    if (state.remembered.contains(name))
        step += random.bounded(2) ? QStringLiteral(" Yes") : QStringLiteral(" No");
    return step;
}

QString loadStep(QRandomGenerator& random, SequenceState& state)
{
    if (state.kept.isEmpty())
        return QString();
    const QString file = pickText(random, state.kept.keys());
    const bool silent = random.bounded(3) == 0;
    const QStringList listed = state.kept.value(file);
    QString step = QStringLiteral("load ") + file + (silent ? QStringLiteral("+off") : QString());
    for (const QString& name : qAsConst(state.connected)) {
        if (!listed.contains(name))
            step += random.bounded(2) ? QStringLiteral(" Yes") : QStringLiteral(" No");
    }
    for (const QString& name : listed) {
        if (!state.connected.contains(name))
            state.connected << name;
    }
    return step;
}

// The kinds of random steps, with how often each is drawn where it can be taken.
enum class StepKind { Connect, Disconnect, Set, Dialog, Tab, Script, Reset, Reboot, Keep, Load, Run, Restart };

const QVector<QPair<StepKind, int>> kStepWeights{
    {StepKind::Connect, 18}, {StepKind::Disconnect, 6}, {StepKind::Set, 14}, {StepKind::Dialog, 5},
    {StepKind::Tab, 10},     {StepKind::Script, 10},    {StepKind::Reset, 6}, {StepKind::Reboot, 3},
    {StepKind::Keep, 10},    {StepKind::Load, 16},      {StepKind::Run, 5},   {StepKind::Restart, 2}};

StepKind drawKind(QRandomGenerator& random)
{
    int total = 0;
    for (const auto& kind : kStepWeights)
        total += kind.second;
    int drawn = random.bounded(total);
    for (const auto& kind : kStepWeights) {
        drawn -= kind.second;
        if (drawn < 0)
            return kind.first;
    }
    return StepKind::Connect;
}

// One step of the kind drawn, or an empty text where the sequence cannot take it now.
QString stepOfKind(StepKind kind, QRandomGenerator& random, SequenceState& state)
{
    if (kind == StepKind::Connect)
        return connectStep(random, state);
    if (kind == StepKind::Load)
        return loadStep(random, state);
    if (kind == StepKind::Restart) {
        state.connected.clear();
        return QStringLiteral("restart");
    }
    if (state.connected.isEmpty())
        return QString();
    const QString board = pickText(random, state.connected);
    const int generation = benchBoard(board).generation;
    switch (kind) {
    case StepKind::Disconnect:
        state.connected.removeAll(board);
        return QStringLiteral("disconnect ") + board;
    case StepKind::Set: {
        const QVector<HandValue> values = handValuesOf(board);
        const HandValue& value = pick(random, values);
        return QStringLiteral("set %1 %2 %3").arg(board, value.path, pickText(random, value.values));
    }
    case StepKind::Dialog:
        return QStringLiteral("dialog ") + board + QLatin1Char(' ') + pickText(random, dialogChangesOf(board));
    case StepKind::Tab:
        if (!hasCommonTab(state))
            return QString();
        return QStringLiteral("tab ") + pickText(random, generation == kSecondGeneration ? kTabChanges : kTab1Changes);
    case StepKind::Script:
        return QStringLiteral("script ")
               + pickText(random, generation == kSecondGeneration ? kCommonLines : kCommon1Lines);
    case StepKind::Reset:
        return QStringLiteral("reset ") + (random.bounded(2) ? board : QStringLiteral("ALL"));
    case StepKind::Reboot:
        if (generation != kSecondGeneration)
            return QString();
        state.connected.removeAll(board);
        return QStringLiteral("reboot ") + board;
    case StepKind::Keep: {
        const QString file = QStringLiteral("K") + QString::number(state.kept.size() + 1);
        state.kept.insert(file, state.connected);
        return QStringLiteral("keep ") + file;
    }
    case StepKind::Run:
        if (state.connected.size() != 1)
            return QString();
        state.remembered << board;
        return QStringLiteral("run");
    default:
        return QString();
    }
}

// A sequence of steps drawn from seed; each is one the program allows at that point, and a board
// is connected at its end, so that Save can be chosen. By seed, the sequence uses the boards of
// both generations, or of one (where the setup dialog has its COMMON tab).
QStringList randomSteps(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    SequenceState state;
    const int onlyGeneration = seed % 3;  // 0: both
    for (const BenchBoard& board : bench()) {
        if (onlyGeneration == 0 || board.generation == onlyGeneration)
            state.boards << board.name;
    }
    QStringList steps;
    while (steps.size() < count || state.connected.isEmpty()) {
        const QString step = stepOfKind(steps.size() < count ? drawKind(random) : StepKind::Connect, random, state);
        if (!step.isEmpty())
            steps << step;
    }
    return steps;
}

} // namespace

class SaveReadBackTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    std::unique_ptr<Ostrel2> window;
    QHash<int, QStringList> builtInPaths;  // by generation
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
        for (const BenchBoard& each : bench())
            QCOMPARE(nodraSimDefineBoard(each.url().toUtf8().constData(), each.definition.constData()), NODRA_OK);
        QCOMPARE(nodraSimDefineBoard(kSilent.url().toUtf8().constData(), kSilent.definition.constData()), NODRA_OK);
        QCOMPARE(nodraSimSetAnswering(kSilent.url().toUtf8().constData(), 0), NODRA_OK);
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        window->healthSettleMs = 0;
        window->healthStepMs = 0;
        window->startSettleMs = 0;
        window->statusSettleMs = 0;
        window->disconnectSettleMs = 0;
    }

    static void removeLastConfigurations()
    {
        for (const QFileInfo& kept :
             QDir(ConfigurationFormat::configFolder()).entryInfoList({QStringLiteral("OT2_*.oconf")}, QDir::Files))
            QFile::remove(kept.filePath());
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

    // What went wrong in a step, or an empty text. The steps:
    //   connect <board> [answer to the offer of its last configuration]
    //   disconnect <board>            set <board> <path> <value> (manual controller)
    //   dialog <board> <box> <µs>     tab <field> <value> (setup dialog, COMMON tab)
    //   script <line>                 reset <board or ALL>           reboot <board>
    //   keep <file> (Save)            load <file>[+off] [answers to the question about its common settings]
    //   run (with one board)          restart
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
            return setInBoardDialog(words[1], words[2], words[3].toDouble());
        if (verb == QLatin1String("tab"))
            return changeOnCommonTab(words[1], words[2].toDouble());
        if (verb == QLatin1String("script"))
            return replay(words.mid(1).join(QLatin1Char(' ')));
        if (verb == QLatin1String("reset"))
            return reset(words[1]);
        if (verb == QLatin1String("reboot"))
            return reboot(words[1]);
        if (verb == QLatin1String("keep"))
            configsteps::saveThroughSave(*window, keptPath(words[1]));
        else if (verb == QLatin1String("load"))
            return load(words[1], words.mid(2));
        else if (verb == QLatin1String("run"))
            configsteps::runOnce(*window);
        else if (verb == QLatin1String("restart"))
            restart();
        else
            return QStringLiteral("no such step");
        return QString();
    }

    static QString notConnected(const QString& name) { return name + QStringLiteral(" is not connected"); }

    // Through the connection dialog; the offer of the board's last configuration is answered as
    // given, and must come when an answer is given.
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

    // In the unit the window shows: µs, or samples of the board (a first-generation board connected
    // first shows samples).
    QString setInBoardDialog(const QString& name, const QString& box, double microseconds)
    {
        VEXADevice* each = board(name);
        if (!each)
            return notConnected(name);
        const bool inSamples = window->xUnit == 1;
        const double shown = inSamples ? std::round(microseconds * 1e-6 / each->samplePeriod) : microseconds;
        configsteps::setInBoardDialog(*window, each, box, shown);
        return QString();
    }

    // On the setup dialog's COMMON tab, which it shows for two or more boards of one generation.
    QString changeOnCommonTab(const QString& field, double value)
    {
        bool changed = false;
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
                if (auto* box = tabs->widget(i)->findChild<QDoubleSpinBox*>(field)) {
                    box->setValue(value);
                    changed = true;
                }
            }
            setup->reject();
        });
        poll.start(5);
        StepUser user;
        window->configureSetup();
        return changed ? QString() : QStringLiteral("the setup dialog shows no COMMON tab with ") + field;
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
            writeFile(kept, handMadeFile(base.mid(1)));
        QString path = kept;
        if (silent) {
            path = keptPath(name);
            writeFile(path, apptest::readFile(kept).replace("[DEVICES]\n", "[DEVICES]\n" + deviceLines(kSilent, 99)));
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

    // What each connected board holds for the paths the saved file carries for it, and for the
    // paths every board of its generation is given at its connection: a file that carries none of
    // them leaves the board what a load gives it.
    HeldValues heldAt(const QString& saved)
    {
        QSettings file(saved, QSettings::IniFormat);
        HeldValues held;
        for (const VEXADevice* each : qAsConst(window->devices)) {
            const int generation = benchBoard(each->name).generation;
            QStringList paths = pathsCarriedFor(file, each->name, generation) + builtInPaths.value(generation);
            paths.removeDuplicates();
            held.insert(each->name, heldFor(each, paths));
        }
        return held;
    }

    // Restarts beside the bench at power-on and loads saved, connecting its boards: it must be taken
    // over without a box, and every board must hold what it held at Save.
    void loadInAFreshWindowAndCompare(const QString& saved, const HeldValues& held)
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
                             + QStringLiteral(" (%1 paths differ)").arg(differences.size())));
    }

    // Saves through Save, which writes nothing to the boards, notes what the boards hold and loads
    // the saved file in a fresh window.
    void saveAndCompareAfterAFreshLoad()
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
        loadInAFreshWindowAndCompare(saved, heldAt(saved));
    }

    QString rememberedPath(const QString& name) const
    {
        const QString serial = QString::fromLatin1(benchBoard(name).definition).section(QStringLiteral("Serial="), 1);
        return Ostrel2::lastDeviceConfigPath(serial);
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

        for (quint32 seed = 1; seed <= 16; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << randomSteps(seed, 12);
    }

    void everyBoardHoldsAfterALoadOfTheSavedFileWhatItHeldAtSave()
    {
        QFETCH(QStringList, steps);
        runSteps(steps);
        if (!QTest::currentTestFailed())
            saveAndCompareAfterAFreshLoad();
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

    // A file taken over whose common value the connected boards refuse (a parameter their firmware
    // lacks): what is saved afterwards loads beside the same boards, connects every one of them
    // and is taken over.
    void aCommonValueTheBoardsRefuseLeavesAFileThatLoads_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("refused");  // the path the boards refused
        const QStringList second{"connect G310", "connect G325"};
        QTest::newRow("COMMON board-wide") << second + QStringList{"load @refused-common"} << "/par/NoSuchParam";
        QTest::newRow("COMMON channel") << second + QStringList{"load @refused-common-channel"} << "/ch/0/par/NoSuchParam";
        QTest::newRow("COMMON1 board-wide") << QStringList{"connect XX310", "connect XX320", "load @refused-common1"}
                                           << "/par/NoSuchParam";
    }

    void aCommonValueTheBoardsRefuseLeavesAFileThatLoads()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, refused);
        runSteps(steps);
        if (QTest::currentTestFailed())
            return;
        const QString refusal = QStringLiteral("SET ") + refused + QStringLiteral(" 1 [failed");
        for (const VEXADevice* each : qAsConst(window->devices))
            QVERIFY2(callRecord(benchBoard(each->name).url()).contains(refusal), qPrintable(each->name));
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
            bytes += deviceLines(benchBoard(name), n);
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
};

OSTREL2_TEST_CLASS(SaveReadBackTest)
#include "SaveReadBackTest.moc"
