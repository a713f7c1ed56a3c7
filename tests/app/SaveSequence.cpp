// What the Save read-back sequences are made of: the bench, the files made by hand and the random
// sequences of steps.
#include "SaveSequence.h"

#include "app/Ostrel2.h"

#include <QMap>
#include <QRandomGenerator>

namespace savesequence {

int BenchBoard::typeCode() const
{
    return generation == kSecondGeneration ? 0 : 100;
}

QString BenchBoard::typeText() const
{
    return generation == kSecondGeneration ? QStringLiteral("ETHERNET") : QStringLiteral("USB1");
}

QString BenchBoard::url() const
{
    return Ostrel2::deviceUrl(typeCode(), argument);
}

QString BenchBoard::serial() const
{
    return QString::fromLatin1(definition).section(QStringLiteral("Serial="), 1);
}

const QVector<BenchBoard>& bench()
{
    static const QVector<BenchBoard> boards{
        {"G310", kSecondGeneration, "sim-g310", -1, "Family=G310;Serial=2310"},
        {"G325", kSecondGeneration, "sim-g325", -1, "Family=G325;Serial=2325"},
        {"G320", kSecondGeneration, "10.0.0.3", -1, "Family=G320;Serial=2320"},
        {"XX310", kFirstGeneration, "nodra/usb?link_num=1", 1, "Family=XX310;Serial=1310"},
        {"XX320", kFirstGeneration, "nodra/usb?link_num=0", 0, "Family=XX320;Serial=1320"},
        {"XX304", kFirstGeneration, "nodra/usb?link_num=2", 2, "Family=XX304;Serial=1304"},
    };
    return boards;
}

const BenchBoard& silentBoard()
{
    static const BenchBoard silent{"OFF", kSecondGeneration, "10.0.0.8", -1, "Family=G320;Serial=2999"};
    return silent;
}

const BenchBoard& benchBoard(const QString& name)
{
    for (const BenchBoard& board : bench()) {
        if (board.name == name)
            return board;
    }
    return silentBoard();
}

QByteArray deviceLines(const BenchBoard& board, int n)
{
    return QStringLiteral("DEV_%1_NAME=%2\nDEV_%1_TYPE=%3\nDEV_%1_ARG=%4\n")
        .arg(n)
        .arg(board.name, board.typeText(), board.argument)
        .toUtf8();
}

namespace {

QByteArray devicesOf(const QStringList& names)
{
    QByteArray lines = "[DEVICES]\n";
    for (int n = 0; n < names.size(); ++n)
        lines += deviceLines(benchBoard(names[n]), n);
    return lines;
}

} // namespace

QByteArray handMadeFile(const QString& name)
{
    const QByteArray second = devicesOf({"G310", "G325"});
    const QByteArray first = devicesOf({"XX310", "XX320"});
    if (name == QLatin1String("g310-without-common"))
        return devicesOf({"G310"}) + "[G310_CH0]\npar\\DCOffset=40\n";
    if (name == QLatin1String("refused-common"))
        return second + "[COMMON_GLOBAL_SETTINGS]\npar\\VetoWidth=104\npar\\NoSuchParam=1\n";
    if (name == QLatin1String("refused-common-channel"))
        return second + "[COMMON_CH0]\nch\\0\\par\\DCOffset=30\nch\\0\\par\\NoSuchParam=1\n";
    if (name == QLatin1String("refused-common1"))
        return first + "[COMMON1_GLOBAL_SETTINGS]\npar\\PostTrg=3200\npar\\NoSuchParam=1\n";
    if (name == QLatin1String("two-spellings-board"))
        return devicesOf({"G310"}) + "[G310_GLOBAL_SETTINGS]\npar\\TrgOutMode=SIN\npar\\TRGOUTMode=Run\n";
    if (name == QLatin1String("two-spellings-common"))
        return second + "[COMMON_GLOBAL_SETTINGS]\npar\\vetowidth=208\npar\\VetoWidth=312\n";
    if (name == QLatin1String("two-spellings-first"))
        return devicesOf({"XX310"}) + "[XX310_GLOBAL_SETTINGS]\npar\\start_delay=9\npar\\Start_Delay=7\n";
    if (name == QLatin1String("refused-common-value"))
        return second + "[COMMON_GLOBAL_SETTINGS]\npar\\VetoWidth=104\npar\\TrgOutMode=NoSuchMode\n";
    if (name == QLatin1String("refused-common1-range"))
        return devicesOf({"XX310", "XX304"})
               + "[COMMON1_CH0]\nch\\0\\par\\Ch_DCOffset=42\nch\\0\\par\\Ch_InDyn=INDYN_0_5_VPP\n";
    return QByteArray();
}

QStringList commonValuesOfOthersFile(int generation)
{
    if (generation == kSecondGeneration)
        return {"/par/RunDelay 64", "/par/VetoWidth 808"};
    return {"/par/Start_Delay 64", "/par/PostTrg 808"};
}

QString entryValueOfOthersFile(int generation)
{
    return generation == kSecondGeneration ? QStringLiteral("/par/TestPulseWidth 4000")
                                           : QStringLiteral("/par/Start_Delay 11");
}

namespace {

// A value "/par/X v" as the line of a board-wide group: "par\X=v".
QByteArray boardWideLine(const QString& value)
{
    return value.section(QLatin1Char(' '), 0, 0).mid(1).replace(QLatin1Char('/'), QLatin1Char('\\')).toUtf8() + '='
           + value.section(QLatin1Char(' '), 1).toUtf8() + '\n';
}

} // namespace

QByteArray rememberedFileListingOthers(const QString& board)
{
    const int generation = benchBoard(board).generation;
    QStringList others;
    for (const BenchBoard& each : bench()) {
        if (each.generation == generation && each.name != board && others.size() < 2)
            others << each.name;
    }
    QByteArray groups = generation == kSecondGeneration ? "[COMMON_GLOBAL_SETTINGS]\n" : "[COMMON1_GLOBAL_SETTINGS]\n";
    for (const QString& value : commonValuesOfOthersFile(generation))
        groups += boardWideLine(value);
    for (const QString& other : qAsConst(others))
        groups += QStringLiteral("[%1_GLOBAL_SETTINGS]\n").arg(other).toUtf8()
                  + boardWideLine(entryValueOfOthersFile(generation));
    return devicesOf(others) + groups;
}

// ---- Random sequences --------------------------------------------------------------------------

namespace {

// What a sequence has made so far, as far as the steps that may follow depend on it.
struct SequenceState
{
    QStringList boards;               // of the bench, those the sequence uses
    QStringList connected;            // in the order the boards were connected
    QMap<QString, QStringList> kept;  // files saved, with the boards they list
    QStringList remembered;           // boards with a remembered configuration
};

// A change offered where one of the boards of needsOneOf is connected (any board when empty), none
// of refusedBy, and only boards of onlyOf: the tab disables a field whose parameter a board lacks.
// Changes offered with few boards weigh more, so that they come up as often as the others.
struct OfferedChange
{
    QString change;
    QStringList needsOneOf;
    QStringList refusedBy;
    QStringList onlyOf;  // every board connected is of these (any when empty)
    int weight;          // how often it is drawn against the others offered
};

OfferedChange offeredAlways(const char* change)
{
    return {QLatin1String(change), {}, {}, {}, 1};
}

template <typename T>
const T& pick(QRandomGenerator& random, const QVector<T>& items)
{
    return items[random.bounded(items.size())];
}

QString pickText(QRandomGenerator& random, const QStringList& items)
{
    return items[random.bounded(items.size())];
}

bool isOffered(const OfferedChange& change, const QStringList& connected)
{
    const auto anyConnected = [&connected](const QStringList& names) {
        for (const QString& name : names) {
            if (connected.contains(name))
                return true;
        }
        return false;
    };
    const auto onlyOf = [&connected](const QStringList& names) {
        for (const QString& name : connected) {
            if (!names.contains(name))
                return false;
        }
        return true;
    };
    return (change.needsOneOf.isEmpty() || anyConnected(change.needsOneOf)) && !anyConnected(change.refusedBy)
           && (change.onlyOf.isEmpty() || onlyOf(change.onlyOf));
}

QString pickOffered(QRandomGenerator& random, const QVector<OfferedChange>& changes, const QStringList& connected)
{
    QStringList offered;
    for (const OfferedChange& change : changes) {
        for (int n = 0; n < change.weight && isOffered(change, connected); ++n)
            offered << change.change;
    }
    return offered.isEmpty() ? QString() : pickText(random, offered);
}

// Values set by hand in the manual controller, by board: path and the values it is given. Some
// paths are spelt otherwise than the node; the node takes any letter case.
struct HandValue
{
    QString path;
    QStringList values;
};

QVector<HandValue> handValuesOf(const QString& board)
{
    if (benchBoard(board).generation == kSecondGeneration)
        return {{"/par/VetoWidth", {"208", "400"}},
                {"/par/vetowidth", {"312"}},
                {"/ch/0/par/DCOffset", {"77", "30"}},
                {"/ch/1/par/TriggerThr", {"1200"}},
                {"/par/TestPulseWidth", {"2000", "3000"}},
                {"/par/TRGOUTMode", {"Run", "SIN"}},
                {"/par/trgoutmode", {"TrgIn"}},
                {"/par/PreTriggerS", {"200"}},
                {"/par/pretriggert", {"2400"}},
                {"/par/RunDelay", {"64"}},
                {"/par/ClockSource", {"FPClkIn"}},
                {"/par/VolatileClockOutDelay", {"1234"}}};
    QVector<HandValue> values{{"/par/PostTrg", {"2000", "3200"}},
                              {"/par/posttrg", {"2400"}},
                              {"/par/RecLen", {"12000"}},
                              {"/par/reclen", {"9600"}},
                              {"/par/Start_Delay", {"7"}},
                              {"/par/start_delay", {"9"}}};
    if (board == QLatin1String("XX320"))
        return values
               + QVector<HandValue>{{"/group/0/par/Gr_DCOffset", {"40"}}, {"/group/1/par/Gr_Threshold", {"1000"}}};
    values += {{"/ch/0/par/Ch_DCOffset", {"40"}}, {"/ch/1/par/Ch_Threshold", {"9830"}},
               {"/ch/0/par/Ch_Out_Propagate", {"TRUE"}}};
    if (board == QLatin1String("XX304"))
        values += {{"/par/Decimation_Factor", {"DECIM_FACTOR_2"}}, {"/ch/0/par/Ch_InDyn", {"INDYN_2_0_VPP"}}};
    else
        values += {{"/ch/0/par/Ch_InDyn", {"INDYN_0_5_VPP"}}};
    return values;
}

// Changes in a board's dialog: time boxes in µs, each on a step of the board's boxes; other
// fields in the unit they show.
QStringList dialogChangesOf(const QString& board)
{
    if (benchBoard(board).generation == kSecondGeneration) {
        QStringList changes{"reclen 4.096", "reclen 12.032", "pretrg 0.512", "pretrg 1.6", "cBox_trgout1 SIN",
                            "cBox_trgout1 RUN", "VETO_width 0.208", "dSBox_bsl_level 30", "dBox_thr 100",
                            "sBox_v_clk_delay 1234"};
        if (board == QLatin1String("G310"))
            changes << "dBox_gain 12";
        if (board == QLatin1String("G325"))
            changes << "dBox_gain 21.5" << "cBox_decim 4";
        if (board == QLatin1String("G320"))
            changes << "cBox_decim 2" << "cBox_decim 4";
        return changes;
    }
    QStringList changes{"cBox_trgout1 RUN", "cBox_TRGOUT OUT_PROPAGATION_SYNCIN", "dSBox_bsl_level 42", "dBox_thr 100"};
    if (board == QLatin1String("XX320"))
        return changes + QStringList{"reclen 14", "reclen 32", "pretrg 1", "pretrg 2", "cBox_decim DECIM_FACTOR_4"};
    changes << "reclen 8" << "reclen 12" << "pretrg 1" << "pretrg 2";
    if (board == QLatin1String("XX304"))
        return changes + QStringList{"cBox_gain INDYN_2_0_VPP", "cBox_decim DECIM_FACTOR_2"};
    return changes + QStringList{"cBox_gain INDYN_0_5_VPP"};
}

// Two steps on one parameter of a board: a dialog's or the manual controller's, then the manual
// controller's in the node's own spelling or in another letter case. "B" stands for the board.
QStringList respelledPairsOf(const QString& board)
{
    if (benchBoard(board).generation == kSecondGeneration)
        return {"dialog B cBox_trgout1 SIN|set B /par/TRGOUTMode Run",
                "set B /par/vetowidth 208|set B /par/VetoWidth 312",
                "set B /par/VetoWidth 208|set B /par/vetowidth 312",
                "set B /par/pretriggert 2400|set B /par/PreTriggerS 200",
                "dialog B pretrg 0.512|set B /par/pretriggers 200",
                "dialog B reclen 4.096|set B /par/recordlengtht 8192"};
    return {"set B /par/reclen 9600|set B /par/RecLen 12000", "dialog B reclen 8|set B /par/reclen 12000",
            "set B /par/posttrg 2400|set B /par/PostTrg 3200",
            "dialog B cBox_TRGOUT OUT_PROPAGATION_RUN|set B /par/OUT_Selection OUT_PROPAGATION_SYNCIN"};
}

// Changes on the setup dialog's COMMON tab by generation: the field and the value it is given.
const QVector<OfferedChange>& tabChangesOf(int generation)
{
    static const QVector<OfferedChange> second{
        offeredAlways("dBox_VETO_width 0.208"),
        offeredAlways("dBox_VETO_width 0.4"),
        offeredAlways("dSBox_bsl_level 30"),
        offeredAlways("dSBox_bsl_level 60"),
        offeredAlways("dBox_thr 1000"),
        offeredAlways("dBox_pretrg 1"),
        offeredAlways("dBox_reclen 4.096"),
        // The amplifiers' gain; with a G310 the box sets the channels' gain, which the others lack.
        {"dBox_gain 22", {"G325"}, {"G310"}, {}, 6},
        {"cBox_decim 4", {}, {}, {"G325", "G320"}, 6},
        offeredAlways("cBox_clk_source FPClkIn"),
        offeredAlways("cBox_clk_source Internal"),
        offeredAlways("sBox_v_clk_delay 1234"),
        offeredAlways("cBox_trgout1 RUN"),
        offeredAlways("cBox_trg_mode SELF_TRIGGER"),
        offeredAlways("lWidget_Trg_Src ITLA"),
        offeredAlways("lWidget_Trg_Src TrgIn"),
    };
    static const QVector<OfferedChange> first{
        offeredAlways("dSBox_bsl_level 42"),
        offeredAlways("dSBox_bsl_level 60"),
        offeredAlways("dBox_thr 1000"),
        offeredAlways("dBox_pretrg 1"),
        offeredAlways("dBox_reclen 32"),
        offeredAlways("cBox_clk_source External"),
        offeredAlways("cBox_clk_source Internal"),
        {"cBox_decim DECIM_FACTOR_4", {"XX320"}, {}, {"XX320", "XX304"}, 6},
        offeredAlways("cBox_trgout1 RUN"),
        offeredAlways("cBox_trg_mode SELF_TRIGGER"),
        offeredAlways("lWidget_Trg_Src ITL"),
        offeredAlways("lWidget_Trg_Src TrgIn"),
        offeredAlways("lWidget_Trg_Src SwCmd"),
    };
    return generation == kSecondGeneration ? second : first;
}

// Script lines that set a value for every board of a generation that has the parameter: board-wide,
// channel, group and amplifier paths.
const QStringList& commonLinesOf(int generation)
{
    static const QStringList second{"HW_OPTION COMMON SET /par/VetoWidth 104",
                                    "HW_OPTION COMMON SET /ch/1/par/DCOffset 33",
                                    "HW_OPTION COMMON SET /par/TestPulseWidth 3000",
                                    "HW_OPTION COMMON SET /vga/1/par/VgaGain 21.5",
                                    "HW_OPTION COMMON SET /ch/0/par/ChGain 6",
                                    "HW_OPTION COMMON SET /par/VolatileClockOutDelay 1234",
                                    "HW_OPTION COMMON SET /par/ClockSource FPClkIn",
                                    "HW_OPTION COMMON SET /par/DecimationFactor 4",
                                    "HW_OPTION COMMON SET /par/TRGOUTMode SIN",
                                    "HW_OPTION COMMON SET /par/RunDelay 64"};
    static const QStringList first{"HW_OPTION COMMON1 SET /par/PostTrg 3200",
                                   "HW_OPTION COMMON1 SET /par/Start_Delay 7",
                                   "HW_OPTION COMMON1 SET /par/Decimation_Factor DECIM_FACTOR_8",
                                   "HW_OPTION COMMON1 SET /ch/1/par/Ch_DCOffset 42",
                                   "HW_OPTION COMMON1 SET /ch/0/par/Ch_Out_Propagate TRUE",
                                   "HW_OPTION COMMON1 SET /group/1/par/Gr_Threshold 1000",
                                   "HW_OPTION COMMON1 SET /group/0/par/Gr_DCOffset 45"};
    return generation == kSecondGeneration ? second : first;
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

QStringList boardsNotConnected(const SequenceState& state)
{
    QStringList free;
    for (const QString& name : qAsConst(state.boards)) {
        if (!state.connected.contains(name))
            free << name;
    }
    return free;
}

QString connectStep(QRandomGenerator& random, SequenceState& state)
{
    const QStringList free = boardsNotConnected(state);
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

// A board of the sequence that is not connected is given a remembered configuration of other boards.
QString foreignStep(QRandomGenerator& random, SequenceState& state)
{
    const QStringList free = boardsNotConnected(state);
    if (free.isEmpty())
        return QString();
    const QString name = pickText(random, free);
    if (!state.remembered.contains(name))
        state.remembered << name;
    return QStringLiteral("foreign ") + name;
}

// The kinds of random steps, with how often each is drawn where it can be taken.
enum class StepKind {
    Connect, Disconnect, Set, Respell, Dialog, Tab, Script, Reset, Reboot, Keep, Load, Foreign, Run, Restart
};

const QVector<QPair<StepKind, int>> kStepWeights{
    {StepKind::Connect, 16}, {StepKind::Disconnect, 5}, {StepKind::Set, 10},  {StepKind::Respell, 6},
    {StepKind::Dialog, 10},  {StepKind::Tab, 18},       {StepKind::Script, 12}, {StepKind::Reset, 6},
    {StepKind::Reboot, 3},   {StepKind::Keep, 10},      {StepKind::Load, 14}, {StepKind::Foreign, 4},
    {StepKind::Run, 4},      {StepKind::Restart, 2}};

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

QStringList boardStepsOfKind(StepKind kind, QRandomGenerator& random, SequenceState& state)
{
    const QString board = pickText(random, state.connected);
    const int generation = benchBoard(board).generation;
    switch (kind) {
    case StepKind::Disconnect:
        state.connected.removeAll(board);
        return {QStringLiteral("disconnect ") + board};
    case StepKind::Set: {
        const QVector<HandValue> values = handValuesOf(board);
        const HandValue& value = pick(random, values);
        return {QStringLiteral("set %1 %2 %3").arg(board, value.path, pickText(random, value.values))};
    }
    case StepKind::Respell:
        return pickText(random, respelledPairsOf(board))
            .replace(QLatin1String(" B "), QLatin1Char(' ') + board + QLatin1Char(' '))
            .split(QLatin1Char('|'));
    case StepKind::Dialog:
        return {QStringLiteral("dialog ") + board + QLatin1Char(' ') + pickText(random, dialogChangesOf(board))};
    case StepKind::Tab: {
        if (!hasCommonTab(state))
            return {};
        const QString change = pickOffered(random, tabChangesOf(generation), state.connected);
        return change.isEmpty() ? QStringList() : QStringList{QStringLiteral("tab ") + change};
    }
    case StepKind::Script:
        return {QStringLiteral("script ") + pickText(random, commonLinesOf(generation))};
    case StepKind::Reset:
        return {QStringLiteral("reset ") + (random.bounded(2) ? board : QStringLiteral("ALL"))};
    case StepKind::Reboot:
        if (generation != kSecondGeneration)
            return {};
        state.connected.removeAll(board);
        return {QStringLiteral("reboot ") + board};
    case StepKind::Run:
        if (state.connected.size() != 1)
            return {};
        if (!state.remembered.contains(board))
            state.remembered << board;
        return {QStringLiteral("run")};
    default:
        return {};
    }
}

// The steps of the kind drawn (one, or two for a parameter set again in another spelling), or none
// where the sequence cannot take it now.
QStringList stepsOfKind(StepKind kind, QRandomGenerator& random, SequenceState& state)
{
    switch (kind) {
    case StepKind::Connect:
        return QStringList{connectStep(random, state)};
    case StepKind::Load:
        return QStringList{loadStep(random, state)};
    case StepKind::Foreign:
        return QStringList{foreignStep(random, state)};
    case StepKind::Restart:
        state.connected.clear();
        return {QStringLiteral("restart")};
    case StepKind::Keep: {
        if (state.connected.isEmpty())
            return {};
        const QString file = QStringLiteral("K") + QString::number(state.kept.size() + 1);
        state.kept.insert(file, state.connected);
        return {QStringLiteral("keep ") + file};
    }
    default:
        return state.connected.isEmpty() ? QStringList() : boardStepsOfKind(kind, random, state);
    }
}

// The boards a sequence uses, by seed: those of both generations, of one (where the setup dialog
// has its COMMON tab), or the boards of one generation that have amplifiers or a decimation, on
// whose COMMON tab those fields are offered.
QStringList boardsOfSequence(quint32 seed)
{
    switch (seed % 6) {
    case 1:
        return {"XX310", "XX320", "XX304"};
    case 2:
        return {"G310", "G325", "G320"};
    case 3:
        return {"G325", "G320"};
    case 4:
        return {"XX320", "XX304"};
    default: {
        QStringList all;
        for (const BenchBoard& board : bench())
            all << board.name;
        return all;
    }
    }
}

} // namespace

QStringList randomSteps(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    SequenceState state;
    state.boards = boardsOfSequence(seed);
    QStringList steps;
    while (steps.size() < count || state.connected.isEmpty()) {
        const StepKind kind = steps.size() < count ? drawKind(random) : StepKind::Connect;
        for (const QString& step : stepsOfKind(kind, random, state)) {
            if (!step.isEmpty())
                steps << step;
        }
    }
    return steps;
}

} // namespace savesequence
