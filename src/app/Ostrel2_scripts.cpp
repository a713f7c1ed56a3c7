// Ostrel2: settings scripts. The recorder switch opens and closes the script being recorded; replay
// reads a script line by line and applies each step through the program's ordinary operations, so
// replayed steps are logged, stored and recorded like the user's own. A replayed run starts after a
// pause, and replay waits behind a progress dialog for as long as the run was recorded; every wait
// runs the event loop, so the plot keeps drawing. The run's scheduled stop stops the board its step
// named, whichever board is shown when it is due, and a start that cannot be made fails its line.
// A record length of a board step is written with the board's latency pad, as the control panel
// writes it, so that the board gets the length it held when the step was recorded. A step a common
// tab recorded (under "COMMON" or "COMMON1") goes, as the tab's write did, to every connected board
// of its generation.
//
// A replay runs to its end before another replay, a configuration load, the recorder switch or
// closing the window is taken: their commands are disabled and the slots refuse meanwhile. The
// replay reads only what the file held when it began, so replaying the script being recorded ends.
// A script is opened once, without waiting, and replayed only when the opened file is a regular
// file that holds no UTF-16 or UTF-32 text; else the box says what it is or why it cannot be read. Its
// bytes read as UTF-8 or Latin-1 as a configuration's do; a line of a script marked as UTF-8 that is
// none is a failed line. A step's argument is taken as its line holds it: a number, TRUE/FALSE, a
// start mode or a board named (ScriptTarget) is one word, blanks around it aside, or its line fails;
// a trace's channel is one its board has; a folder, prefix or name is taken as written and judged as
// the window judges it. Every failed line is logged with its number and why it failed,
// a refused program step as a "sw command error", and the box at the end lists the first of them
// (ScriptFailureReport).
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "PlainText.h"
#include "ScriptFailureReport.h"
#include "acquisition/OutputFileName.h"
#include "config/BoardValueWrite.h"
#include "config/CommonSettingFanout.h"
#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"
#include "config/RegularFile.h"
#include "config/ScriptStep.h"
#include "config/ScriptTarget.h"
#include "config/fnv1a64.h"
#include "device/NodraCall.h"
#include "device/VEXAKel2Device.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"
#include "setup/SystemSettings.h"

#include <QAction>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <optional>

using ScriptTarget::withoutBlanksAround;

namespace {

const QString kScriptFilter = QStringLiteral("Ostrel2 settings file (*.osets)");
const QString kTrue = QStringLiteral("TRUE");
const QString kAll = QStringLiteral("ALL");
constexpr int kConnectionCheckRestartMs = 3000;
// A scripted stop is due this long after the recorded duration.
constexpr int kScriptedStopMarginMs = 300;
// A refused argument is quoted up to this many characters.
constexpr int kShownArgumentCharacters = 60;

// A decimal integer of a script in ASCII digits, blanks around it aside, or nothing; a number too
// large for 64 bits reads as the nearest 64-bit value, so that a range check rejects it.
std::optional<qint64> scriptInteger(const QString& argument)
{
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    const QString text = withoutBlanksAround(argument);
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    return text.startsWith(QLatin1Char('-')) ? LLONG_MIN : LLONG_MAX;
}

std::optional<int> integerIn(const QString& text, qint64 lowest, qint64 highest)
{
    const std::optional<qint64> value = scriptInteger(text);
    if (!value || *value < lowest || *value > highest)
        return std::nullopt;
    return static_cast<int>(*value);
}

// A decimal number of a script in ASCII digits, with a fraction and an exponent allowed, blanks
// around it aside, or nothing. QString::toDouble alone would also take other white space, "inf"
// and "nan".
std::optional<double> scriptDecimal(const QString& argument)
{
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    const QString text = withoutBlanksAround(argument);
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// TRUE or FALSE, blanks around it aside, or nothing.
std::optional<bool> scriptTruth(const QString& argument)
{
    const QString word = withoutBlanksAround(argument);
    if (word == kTrue)
        return true;
    if (word == QLatin1String("FALSE"))
        return false;
    return std::nullopt;
}

// An argument as a refusal names it: quoted, cut short, every character that cannot be seen marked.
QString quoted(const QString& argument)
{
    return QLatin1Char('"') + ConfigurationEncoding::visibleExcerpt(argument, kShownArgumentCharacters)
           + QLatin1Char('"');
}

// The plot trace number of TRACE_ENABLE_<t> and TRACE_CHANGE_<t>: the third "_"-separated field.
std::optional<int> traceNumber(const QString& command)
{
    const QStringList parts = command.split(QLatin1Char('_'));
    if (parts.size() < 3 || parts.at(2).isEmpty())
        return std::nullopt;
    return integerIn(parts.at(2), 0, Ostrel2::kPlotTraces - 1);
}

QString generationText(int generation)
{
    return generation == ConfigurationFormat::kFirstGeneration ? QStringLiteral("first-generation")
                                                               : QStringLiteral("second-generation");
}

// A text with its ASCII letters in upper case and every other character as it is: the word of a
// choice is ASCII, and no other letter may turn into one ("\u017Fingle" is no "SINGLE").
QString asciiUpperCase(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper;
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Runs apply with the value of a TRUE or FALSE argument; the refusal of any other argument.
QString applyScriptTruth(const QString& argument, const std::function<void(bool)>& apply)
{
    const std::optional<bool> truth = scriptTruth(argument);
    if (!truth)
        return quoted(argument) + QStringLiteral(" is neither TRUE nor FALSE");
    apply(*truth);
    return QString();
}

// A common tab passes over the boards that lack a path's parameter: VGA gains, channel gains,
// decimation, channel groups, channels beyond the board's count.
bool hasParameter(const VEXADevice& board, const QString& path)
{
    quint64 node = 0;
    return NodraCall::nodeHandle(board.handle, path, node) == NODRA_OK;
}

// Channels whose path names them as "/ch/<n>/" (a range or /ch/10/ does not name channel 1).
QList<int> channelsNamedIn(const QString& path, int channelCount)
{
    QList<int> channels;
    for (int ch = 0; ch < channelCount; ++ch) {
        if (path.contains(QStringLiteral("/ch/%1/").arg(ch)))
            channels << ch;
    }
    return channels;
}

// A program step refused, by the reader or the executor, as the error box and the log name it; empty
// for a step that ran.
QString swCommandError(const QString& command, const QString& refusal)
{
    return refusal.isEmpty() ? QString() : QStringLiteral("sw command error: ") + command + QStringLiteral(": ") + refusal;
}

// What follows "File <name>" in the box of a script that is not replayed, for a reason of
// RegularFile::openForReading.
QString unreplayableScriptText(const QString& reason)
{
    switch (RegularFile::refusalOf(reason)) {
    case RegularFile::Refusal::Missing:
        return QStringLiteral(" not found");
    case RegularFile::Refusal::NotRegular:
        return QLatin1Char(' ') + RegularFile::asPredicate(reason);
    case RegularFile::Refusal::None:
    case RegularFile::Refusal::SecondNames:
    case RegularFile::Refusal::CannotOpen:
        break;
    }
    return QStringLiteral(" cannot be read: ") + reason;
}

} // namespace

// ---- Recording switch -----------------------------------------------------------------------------

void Ostrel2::saveAsSettings()
{
    if (scriptReplaying) {
        recordSettingsAction->setChecked(scriptRecording);
        logMessage(QStringLiteral("Recording cannot be switched while a settings file is replayed"), false);
        return;
    }
    if (recordSettingsAction->isChecked())
        startScriptRecording();
    else
        stopScriptRecording();
}

void Ostrel2::startScriptRecording()
{
    const QString chosen = fileChooser->saveFileName(this, QStringLiteral("Save settings file"), kScriptFilter);
    if (chosen.isEmpty()) {
        // Nothing is recorded, and the switch does not say otherwise.
        recordSettingsAction->setChecked(false);
        return;
    }
    const QString name = SettingsJournal::withScriptExtension(chosen);
    auto journal = std::make_unique<SettingsJournal>(name, [this](const QString& problem) { logMessage(problem, false); });
    if (!journal->isOpen()) {
        recordSettingsAction->setChecked(false);
        PlainText::box(QMessageBox::Critical, this, QStringLiteral("Save settings"),
                       QStringLiteral("The settings file ") + name + QStringLiteral(" cannot be created (")
                           + journal->errorString() + QStringLiteral("): nothing will be recorded."));
        return;
    }
    scriptRecorder = std::move(journal);
    scriptRecording = true;
    PlainText::box(QMessageBox::Information, this, QStringLiteral("Save settings"),
                   QStringLiteral("The settings applied from now on will be saved to ") + name,
                   QMessageBox::Ok);
}

void Ostrel2::stopScriptRecording()
{
    scriptRecorder.reset();
    scriptRecording = false;
    QMessageBox::information(this, QStringLiteral("Save settings"), QStringLiteral("Save settings disabled."),
                             QMessageBox::Ok);
}

// ---- Replay -------------------------------------------------------------------------------------------

void Ostrel2::openSettings()
{
    if (refuseWhileReplaying())
        return;
    const QString name = fileChooser->openFileName(this, QStringLiteral("Open settings file"), kScriptFilter);
    if (!name.isEmpty())
        openSettingsFile(name);
}

bool Ostrel2::refuseWhileReplaying()
{
    if (!scriptReplaying)
        return false;
    logMessage(QStringLiteral("A settings file is being replayed: wait for its end"), false);
    return true;
}

// Opened without waiting, so that a named pipe in the file's place is refused instead of waited on.
void Ostrel2::openSettingsFile(QString filename)
{
    if (refuseWhileReplaying())
        return;
    QFile file;
    const QString problem = RegularFile::openForReading(filename, file);
    if (!problem.isEmpty()) {
        refuseScript(filename, unreplayableScriptText(problem));
        return;
    }
    replaySettingsFrom(filename, file);
}

void Ostrel2::refuseScript(const QString& filename, const QString& why)
{
    PlainText::box(QMessageBox::Critical, this, QStringLiteral("Error"),
                   QStringLiteral("File ") + filename + why + QStringLiteral(".\n Settings could not be loaded."));
}

void Ostrel2::replaySettingsFrom(const QString& filename, QFile& file)
{
    // Lines that the replayed steps append to the file (it may be the one being recorded) are not read.
    const qint64 end = file.size();
    // A script in another encoding of Unicode is refused whole, as a configuration is: every line
    // of it would fail.
    const QString otherEncoding = otherUnicodeEncoding(file, end);
    if (!otherEncoding.isEmpty()) {
        refuseScript(filename, QStringLiteral(" is ") + otherEncoding + QStringLiteral(" text; settings files are UTF-8"));
        return;
    }

    setScriptReplaying(true);
    scriptStopWaitMs = 0.0;
    connectionTimer->stop();
    ScriptFailureReport failures(filename, *logPane);
    const ScriptEncoding encoding = readScriptEncoding(file, end);
    ScriptStep step;
    for (int line = 0; readScriptStep(file, end, line, encoding, step); ++line) {
        if (const QString problem = replayStep(step); !problem.isEmpty())
            failures.add(QStringLiteral("line %1 ").arg(line) + problem);
        if (scriptStopWaitMs != 0.0)
            waitForScriptedRun();
    }
    file.close();
    failures.showBox(this);
    finishReplay();
    setScriptReplaying(false);
}

QString Ostrel2::replayStep(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Program:
        return swCommandError(step.command, runSwOption(step.command, step.argument));
    case ScriptStep::Kind::RefusedProgram:
        return swCommandError(step.command, step.problem);
    case ScriptStep::Kind::Board: {
        const bool common = CommonSettingFanout::generationOfTag(step.device) >= 0;
        const QString problem = common ? replayCommonStep(step) : replayBoardStep(step);
        return problem.isEmpty() ? QString() : step.device + QStringLiteral(": ") + problem;
    }
    case ScriptStep::Kind::WrongFormat:
    case ScriptStep::Kind::NotUtf8:
    case ScriptStep::Kind::HiddenCharacter:
        return step.problem;
    case ScriptStep::Kind::Nothing:
        break;
    }
    return QString();
}

QList<QAction*> Ostrel2::replayLockedActions() const
{
    return {loadConfigAction, loadConfigMenuAction, loadSettingsAction, loadSettingsMenuAction, recordSettingsAction};
}

// The commands come back as they were before the replay, or as the end of a run still in
// progress leaves them.
void Ostrel2::setScriptReplaying(bool replaying)
{
    scriptReplaying = replaying;
    if (replaying) {
        commandsBeforeReplay.clear();
        for (QAction* action : replayLockedActions())
            commandsBeforeReplay.append({action, action->isEnabled()});
        keepReplayCommandsLocked();
        return;
    }
    for (const auto& [action, enabled] : qAsConst(commandsBeforeReplay))
        action->setEnabled(enabled && !runCommandsLocked);
    commandsBeforeReplay.clear();
}

void Ostrel2::keepReplayCommandsLocked()
{
    if (!scriptReplaying)
        return;
    for (QAction* action : replayLockedActions())
        action->setEnabled(false);
}

// Boards are found again by name at every line: a step may have removed one. A value the live
// configuration could not keep reaches no board: what it holds is returned for the error box.
QString Ostrel2::replayBoardStep(const ScriptStep& step)
{
    if (step.operation != QLatin1String("SET"))
        return QString();
    const QList<VEXADevice*> boards = devices;
    for (VEXADevice* board : boards) {
        if (board->name != step.device || board->offline || !board->connected)
            continue;
        if (const QString unstorable = unstorableWriteProblem(step.path, step.value); !unstorable.isEmpty())
            return unstorable;
        const TypedWrite write = writeBoardStepValue(*board, step.path, step.value);
        recordParameterChange(QStringLiteral("SET"), board->name, step.path, write.held.logValue, write.held.value,
                              write.result);
        refreshAfterScriptedWrite(board, step.path);
    }
    return QString();
}

// A board step's value written to the board, handed on as the board holds it. A record length goes
// to it as the control panel and a load write one, with the board's latency pad, which the board
// then counts as its pad; the live configuration and a script recorded meanwhile keep it without the
// pad, as the control panel's own write is kept, and the log line says what the board holds.
TypedWrite Ostrel2::writeBoardStepValue(VEXADevice& board, const QString& path, const QString& value)
{
    if (!VEXADevice::IsRecordLengthPath(path)) {
        const int result = NodraCall::setValue(board.handle, path, value);
        return {result, heldAfterWrite(board.handle, path, value, result)};
    }
    const VEXADevice::PaddedLength padded = board.PaddedRecordLength(path, value);
    const int result = NodraCall::setValue(board.handle, path, padded.value);
    if (result != NODRA_OK)
        return {result, {value, value}};
    board.recordLengthPad = padded.padSamples;
    const HeldValue held = heldAfterWrite(board.handle, path, padded.value, result);
    return {result, {keptRecordLength(board, path, held.value), held.logValue}};
}

// The value goes to the boards of the step's generation that have the parameter, in list order,
// up to the first that refuses it; the maps keep it, as the first board holds it, when every board
// took it. The step is handed on once, under its tag, as the tab hands on its write. A step that
// reaches no board, or whose value the live configuration could not keep, is not handed on: what
// it names is returned for the error box.
QString Ostrel2::replayCommonStep(const ScriptStep& step)
{
    if (step.operation != QLatin1String("SET"))
        return QString();
    const int generation = CommonSettingFanout::generationOfTag(step.device);
    QList<VEXADevice*> connected;
    for (VEXADevice* board : qAsConst(devices)) {
        if (board->deviceKind == generation && !board->offline && board->connected)
            connected << board;
    }
    if (connected.isEmpty())
        return QStringLiteral("no ") + generationText(generation) + QStringLiteral(" board connected");
    QList<VEXADevice*> boards;
    std::copy_if(connected.cbegin(), connected.cend(), std::back_inserter(boards),
                 [&](const VEXADevice* board) { return hasParameter(*board, step.path); });
    if (boards.isEmpty())
        return QStringLiteral("no connected board has ") + step.path;
    if (const QString unstorable = unstorableWriteProblem(step.path, step.value); !unstorable.isEmpty())
        return unstorable;
    int result = NODRA_OK;
    std::optional<HeldValue> held;
    for (VEXADevice* board : qAsConst(boards)) {
        result = NodraCall::setValue(board->handle, step.path, step.value);
        if (result != NODRA_OK)
            break;
        if (!held)
            held = heldAfterWrite(board->handle, step.path, step.value, result);
        refreshAfterScriptedWrite(board, step.path);
    }
    const HeldValue handedOn = held.value_or(HeldValue{step.value, step.value});
    if (result == NODRA_OK) {
        if (generation == ConfigurationFormat::kFirstGeneration)
            CommonSettingFanout::storeCommonValue(step.path, handedOn.value, common1Global, common1Channels,
                                                  common1Groups);
        else
            CommonSettingFanout::storeCommonValue(step.path, handedOn.value, commonGlobal, commonChannels, commonVga);
    }
    recordParameterChange(QStringLiteral("SET"), step.device, step.path, handedOn.logValue, handedOn.value, result);
    return QString();
}

// The plot scales a board's traces by its offsets and gains: a step that wrote either reads them
// anew. A record length written behind the board's binding is read into it again.
void Ostrel2::refreshAfterScriptedWrite(VEXADevice* board, const QString& path)
{
    try {
        if (VEXADevice::IsRecordLengthPath(path))
            board->ReadRecordLengthNs();
        if (path.contains(QLatin1String("DCOffset"), Qt::CaseInsensitive))
            refreshScriptedOffsets(board, path);
        if (path.contains(QLatin1String("VgaGain"), Qt::CaseInsensitive))
            refreshScriptedGains(board, path);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
}

void Ostrel2::refreshScriptedOffsets(VEXADevice* board, const QString& path)
{
    for (int ch : channelsNamedIn(path, board->channelCount))
        board->GetDCOffset(ch);
    QVector<double> voltsPerCount;
    for (int ch = 0; ch < board->channelCount; ++ch)
        voltsPerCount << board->GetADCToVolts(ch);
    plotPane->setDeviceScaling(board->name, board->adcBits, voltsPerCount, board->dcOffsets);
}

void Ostrel2::refreshScriptedGains(VEXADevice* board, const QString& path)
{
    const auto* second = dynamic_cast<const VEXAKel2Device*>(board);
    if (!second || !second->HasVgaGroups())
        return;
    const int perVga = qMax(1, board->channelsPerVga);
    for (int ch = 0; ch < board->channelCount; ++ch) {
        if (path.contains(QStringLiteral("/vga/%1/").arg(ch / perVga)))
            board->GetGain(ch);
    }
    plotPane->setDeviceGains(board->name, board->gains);
}

// Holds replay for the recorded run's duration while the run goes on and its scheduled stop comes.
void Ostrel2::waitForScriptedRun()
{
    const int duration = static_cast<int>(scriptStopWaitMs);
    QProgressDialog progress(QStringLiteral("Acquisition running according to the loaded script file..."),
                             QStringLiteral("Abort"), 0, duration, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    for (int t = 0; duration > t; t += scriptStepWaitMs) {
        progress.setValue(t);
        if (progress.wasCanceled())
            break;
        // The dialog keeps the user from the window; Abort and the window's timers are served.
        QEventLoop loop;
        QTimer::singleShot(scriptStepWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    waitWithoutUserInput(scriptSettleWaitMs);
    plotPane->refresh();
    progress.setValue(duration);
    scriptStopWaitMs = 0.0;
    progress.close();
}

void Ostrel2::finishReplay()
{
    if (activeDevice) {
        VEXADevice* board = activeDevice;
        refreshFromActiveDevice(board);
        QVector<double> voltsPerCount;
        for (int ch = 0; ch < board->channelCount; ++ch)
            voltsPerCount << board->GetADCToVolts(ch);
        plotPane->setDeviceScaling(board->name, board->adcBits, voltsPerCount, board->dcOffsets);
        plotPane->setDeviceGains(board->name, board->gains);
    }
    if (globalStartMode.contains(QLatin1String("ASYNC")))
        CheckStartModes();
    else
        AssignChainIndexes();
    restartConnectionCheck();
}

// ---- Command executor ---------------------------------------------------------------------------------

bool Ostrel2::executeSwOption(const QString& command, const QString& argument)
{
    const QString refusal = runSwOption(command, argument);
    if (!refusal.isEmpty())
        logMessage(command + QStringLiteral(": ") + refusal, false);
    return refusal.isEmpty();
}

QString Ostrel2::runSwOption(const QString& command, const QString& argument)
{
    if (const QString problem = ScriptTarget::targetProblem(command, argument); !problem.isEmpty())
        return problem;
    const QString traceRefusal = QStringLiteral("its plot trace number is none of 0 to %1").arg(kPlotTraces - 1);
    if (command.contains(QLatin1String("TRACE_ENABLE"))) {
        const std::optional<int> trace = traceNumber(command);
        if (!trace)
            return traceRefusal;
        return applyScriptTruth(argument, [&](bool on) { plotPane->setTraceEnabled(*trace, on); });
    }
    if (command.contains(QLatin1String("TRACE_CHANGE"))) {
        const std::optional<int> trace = traceNumber(command);
        const std::optional<ScriptTarget::TargetAndNumber> source = ScriptTarget::targetAndNumber(argument);
        if (!source)
            return quoted(argument) + QStringLiteral(" is not a board and a channel");
        if (!trace)
            return traceRefusal;
        return setTraceSourceFromScript(*trace, source->target, source->number);
    }
    switch (fnv1a64(command.toUtf8())) {
    case fnv1a64("LOG_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) {
            showDockFromScript(logToggleAction, shown, &Ostrel2::logToggle);
        });
    case fnv1a64("MANUAL_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) {
            showDockFromScript(manualToggleAction, shown, &Ostrel2::manualToggle);
        });
    case fnv1a64("STATS_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) {
            showDockFromScript(statsToggleAction, shown, &Ostrel2::statsToggle);
        });
    case fnv1a64("DEVMANAGER_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) {
            showDockFromScript(deviceManagerToggleAction, shown, &Ostrel2::browseToggle);
        });
    case fnv1a64("TOOLS_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) { plotPane->setToolsShown(shown); });
    case fnv1a64("PALETTE_SHOW"):
        return applyScriptTruth(argument, [this](bool shown) { plotPane->setPaletteShown(shown); });
    case fnv1a64("PLOT_FREEZE"):
        return applyScriptTruth(argument, [this](bool frozen) { plotPane->setFreeze(frozen); });
    case fnv1a64("NWAVES_SET"):
        return applyScriptInteger(argument, plotPane->nAverageSpin->minimum(), plotPane->nAverageSpin->maximum(),
                                  [this](int n) { plotPane->setNWaves(n); });
    case fnv1a64("PLOTTYPE_CHANGE"):
        return applyScriptInteger(argument, 0, 2, [this](int type) { plotPane->setPlotType(type); });
    case fnv1a64("XUNIT_CHANGE"):
        return applyScriptInteger(argument, 0, 1, [this](int unit) { controlPane->selectXUnit(unit); });
    case fnv1a64("YUNIT_CHANGE"):
        return applyScriptInteger(argument, 0, 1, [this](int unit) { controlPane->selectYUnit(unit); });
    case fnv1a64("ACTIVE_DEV_CHANGE"):
        controlPane->selectDevice(withoutBlanksAround(argument));
        return QString();
    case fnv1a64("TRIGGER_MODE_CHANGE"): {
        // The mode goes to the control panel's target, whichever target the step names.
        const std::optional<ScriptTarget::TargetAndNumber> mode = ScriptTarget::targetAndNumber(argument);
        if (!mode)
            return quoted(argument) + QStringLiteral(" is not a target and a trigger mode");
        return applyScriptInteger(mode->number, 0, 1, [this](int m) { controlPane->selectTriggerMode(m); });
    }
    case fnv1a64("SEND_SW_TRIGGER"):
        SingleSWTrg();
        return QString();
    case fnv1a64("GLOBAL_START_MODE_CHANGE"): {
        const QString mode = withoutBlanksAround(argument);
        if (!SystemSettings::isStartModeName(mode))
            return QStringLiteral("The start mode ") + quoted(argument)
                   + QStringLiteral(" is neither SW_ASYNC nor a chain's mode after SW_ or HW_");
        setGlobalStartMode(mode);
        return QString();
    }
    case fnv1a64("GLOBAL_TRIGGER_MODE_CHANGE"):
        recordSwOption(command, argument);
        return QString();
    case fnv1a64("FULLY_MATCHING_EVENTS_ONLY"):
        return applyScriptTruth(argument, [this](bool only) { setFullyMatchingEventsOnly(only); });
    case fnv1a64("DATA_SAVE_ENABLE"):
        return setSaveDataFromScript(argument);
    case fnv1a64("SAVE_FOLDER_CHANGE"): {
        const QString problem = ConfigurationFormat::outputFolderProblem(argument);
        if (problem.isEmpty())
            setOutputFromScript(QStringLiteral("folder"), argument, outputFolder);
        return problem;
    }
    case fnv1a64("FILE_PREFIX_CHANGE"): {
        const QString problem = OutputFileName::prefixProblem(argument);
        if (problem.isEmpty())
            setOutputFromScript(QStringLiteral("prefix"), argument, outputPrefix);
        return problem;
    }
    case fnv1a64("FILE_TYPE_CHANGE"):
        return setOutputChoiceFromScript(QStringLiteral("ftype"), QStringLiteral("file type"), argument,
                                         {QStringLiteral("SINGLE"), QStringLiteral("MULTIPLE")}, outputFileType);
    case fnv1a64("FILE_FORMAT_CHANGE"):
        return setOutputChoiceFromScript(QStringLiteral("format"), QStringLiteral("file format"), argument,
                                         {QStringLiteral("ASCII"), QStringLiteral("BINARY")}, outputFormat);
    case fnv1a64("FILE_HEADER_ENABLE"):
        return applyScriptTruth(argument, [this](bool header) {
            setOutputFromScript(QStringLiteral("header"), yesNo(header), outputHeader);
        });
    case fnv1a64("FILE_SYNC_UNIQUE"):
        return applyScriptTruth(argument, [this](bool sync) {
            setOutputFromScript(QStringLiteral("sync"), yesNo(sync), outputSync);
        });
    case fnv1a64("FILE_MAX_NEVTS"):
        return applyScriptInteger(argument, 0, INT_MAX, [this](int events) {
            QMutexLocker lock(&outputMutex);
            outputEventsPerFile = events;
        });
    case fnv1a64("START_ACQ"): {
        waitWithoutUserInput(scriptStartWaitMs);
        // A start that cannot be made fails the line, said in the replay's box: a box of its own
        // would hold the replay.
        const std::optional<StartRefusal> refusal = startRun();
        return refusal ? refusal->sentence() : QString();
    }
    case fnv1a64("STOP_ACQ"):
        return scheduleScriptedStop(argument);
    case fnv1a64("MATCHING_WINDOW_CHANGE"): {
        const std::optional<double> window = scriptDecimal(argument);
        if (!window || *window < 0.0)
            return quoted(argument) + QStringLiteral(" is no number of nanoseconds from 0 up");
        matchingWindowNs = *window;
        return QString();
    }
    default:
        // Words this version does not know are passed over.
        return QString();
    }
}

QString Ostrel2::applyScriptInteger(const QString& argument, int lowest, int highest,
                                    const std::function<void(int)>& apply)
{
    const std::optional<int> value = integerIn(argument, lowest, highest);
    if (!value)
        return quoted(argument) + QStringLiteral(" is no whole number from %1 to %2").arg(lowest).arg(highest);
    apply(*value);
    return QString();
}

// A trace shows a channel its board has. A board that is not here is passed over, as a board step
// for it is; its channel must still be a number.
QString Ostrel2::setTraceSourceFromScript(int trace, const QString& target, const QString& channelText)
{
    const VEXADevice* board = findDevice(target);
    if (!board)
        return applyScriptInteger(channelText, INT_MIN, INT_MAX, [](int) {});
    const int lastChannel = board->channelCount - 1;
    const std::optional<int> channel = integerIn(channelText, 0, lastChannel);
    if (!channel)
        return quoted(channelText) + QStringLiteral(" is no channel of ") + board->name
               + QStringLiteral(", whose channels are 0 to %1").arg(lastChannel);
    // The palette's own box would hold the replay and leave the line counted as run.
    if (const QString taken = plotPane->traceChannelRefusal(trace, board->name, *channel); !taken.isEmpty())
        return taken;
    plotPane->setTraceChannel(trace, board->name, *channel);
    return QString();
}

// Save Data holds while a run is in progress (one whose wait was aborted, say): a step that would
// switch it then fails its line, and one that asks for what it is changes nothing.
QString Ostrel2::setSaveDataFromScript(const QString& argument)
{
    const std::optional<bool> save = scriptTruth(argument);
    if (!save)
        return quoted(argument) + QStringLiteral(" is neither TRUE nor FALSE");
    if (saveDataHolding) {
        if (*save == (saveDataEnabled == 1))
            return QString();
        return QStringLiteral("Save Data cannot be switched while a run or replay is in progress");
    }
    saveDataAction->setChecked(*save);
    saveOutput();
    return QString();
}

void Ostrel2::showDockFromScript(QAction* toggle, bool shown, void (Ostrel2::*toggled)())
{
    toggle->setChecked(shown);
    (this->*toggled)();
}

void Ostrel2::setOutputFromScript(const QString& key, const QString& value, QString& member)
{
    liveConfig->setValue(ConfigurationFormat::kOutputGroup, key, value);
    setCommandsEnabled({saveConfigAction, saveConfigAsAction, saveConfigMenuAction, saveConfigAsMenuAction}, true);
    configChanged = true;
    QMutexLocker lock(&outputMutex);
    member = value;
}

// A choice of the output settings takes one of the two words the output settings dialog stores, in
// any letter case of ASCII and with blanks around it aside, and keeps it in upper case; any other
// argument is refused, and nothing is stored.
QString Ostrel2::setOutputChoiceFromScript(const QString& key, const QString& what, const QString& argument,
                                           const QStringList& words, QString& member)
{
    const QString word = asciiUpperCase(withoutBlanksAround(argument));
    if (!words.contains(word))
        return QStringLiteral("The ") + what + QStringLiteral(" ") + quoted(argument)
               + QStringLiteral(" of a settings file step is neither ") + words.join(QStringLiteral(" nor "));
    setOutputFromScript(key, word, member);
    return QString();
}

// The stop is due after the recorded duration and a margin, and stops only the run that is in
// progress now: once that run has ended, a later run is not cut short by it. It stops the board the
// step names (every board for "ALL"), whichever board the control panel shows when it is due, also
// when Abort ended the wait and later steps selected another board; a step naming a board that is
// not here stops nothing and fails its line.
QString Ostrel2::scheduleScriptedStop(const QString& argument)
{
    const std::optional<ScriptTarget::TargetAndNumber> stop = ScriptTarget::targetAndNumber(argument);
    if (!stop)
        return quoted(argument) + QStringLiteral(" is not a target and a duration in ms");
    const QString target = stop->target;
    if (target != kAll && !findDevice(target))
        return QStringLiteral("no board named ") + quoted(target) + QStringLiteral(" is connected");
    return applyScriptInteger(stop->number, 0, INT_MAX - kScriptedStopMarginMs, [this, target](int duration) {
        scriptStopWaitMs = duration;
        const int run = runNumber;
        QTimer::singleShot(duration + kScriptedStopMarginMs, this, [this, run, target] {
            if (run == runNumber)
                stopScriptedRun(target);
        });
    });
}

// A board with no part in the run in progress has nothing of it to stop, and one no longer here
// nothing at all: the stop leaves the run of the other boards and the run controls as they are.
void Ostrel2::stopScriptedRun(const QString& target)
{
    if (target == kAll) {
        if (runInProgress() || anyBoardArmed())
            stopRun(target, nullptr);
        return;
    }
    VEXADevice* board = findDevice(target);
    if (board && boardInRun(board))
        stopRun(target, board);
}
