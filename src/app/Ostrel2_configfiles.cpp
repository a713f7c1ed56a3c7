// Ostrel2: configuration files. Loading one (the whole file checked first, its boards connected,
// their values written back, the file taken over as the live configuration, its settings scripts
// run after a question), saving the live configuration, the default configuration loaded at
// start-up and the last configuration of a board offered when it connects.
#include "Ostrel2.h"

#include "PlainText.h"
#include "acquisition/OutputFileName.h"
#include "app/logPanel.h"
#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFileCheck.h"
#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/ParameterChangeService.h"
#include "config/ParameterForms.h"
#include "config/RegularFile.h"
#include "device/NodraCall.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXANodraException.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>

namespace {

const QString kConfigFilter = QStringLiteral("Ostrel2 conf file (*.oconf);;All Files (*)");
const QString kLoadErrorTitle = QStringLiteral("Error loading config file");
const QString kScriptErrorTitle = QStringLiteral("Load settings file error");
const QString kSaveTitle = QStringLiteral("Save operation");

const QString kDefaultConfigTitle = QStringLiteral("Load default configuration");
constexpr int kShownPathCharacters = 200;

QString markerPath()
{
    return QDir::homePath() + QStringLiteral("/.fOInfo");
}

// The marker's path line in the system's encoding, which the marker is written in; readable is
// false when its bytes are no text in that encoding.
QString markerPathText(const QByteArray& line, bool& readable)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForLocale()->toUnicode(line.constData(), line.size(), &state);
    readable = state.invalidChars == 0 && state.remainingChars == 0;
    return text.trimmed();
}

QString unreadableMarkerPathText(const QByteArray& line)
{
    return QStringLiteral("The default configuration remembered in ") + QDir::toNativeSeparators(markerPath())
           + QStringLiteral(" cannot be used: its path cannot be read as text (it is not ")
           + QString::fromLatin1(QTextCodec::codecForLocale()->name()) + QStringLiteral("): ")
           + ConfigurationEncoding::visibleExcerpt(line.trimmed(), true, kShownPathCharacters)
           + QStringLiteral("\nThe file is left as it is.");
}

void processEventsOnce()
{
    QCoreApplication::processEvents();
}

// The values the common groups of a board generation hold, by path, as a load reads them.
ParameterMap commonValues(QSettings& settings, const QString& prefix)
{
    ParameterMap values;
    for (const QString& group : ConfigurationFormat::commonGroups(prefix)) {
        const ParameterMap map = ConfigurationFormat::readMap(settings, group);
        for (auto value = map.cbegin(); value != map.cend(); ++value)
            values.insert(value.key(), value.value());
    }
    return values;
}

bool serialAllowsFile(const QString& serial)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return allowed.match(serial).hasMatch();
}

} // namespace

// The board's own file of last configuration, or an empty text when its serial cannot name one.
QString Ostrel2::lastDeviceConfigPath(const QString& serial)
{
    if (!serialAllowsFile(serial))
        return QString();
    return ConfigurationFormat::configFolder() + QStringLiteral("/OT2_") + serial + QStringLiteral(".oconf");
}

// ---- Holding the window while a configuration file is in use -----------------------------------

// While a configuration is loaded, the health check rests and connecting, disconnecting, loading and
// saving wait; every end of the load, early ones included, undoes this and says why it ended.
class Ostrel2::ConfigFileHold
{
public:
    ConfigFileHold(Ostrel2& window, const QString& fileName) : window(window), fileName(fileName)
    {
        window.configFileBusy = true;
        window.connectionTimer->stop();
        for (QAction* action : lockedActions()) {
            enabled.append(action->isEnabled());
            action->setEnabled(false);
        }
    }

    ~ConfigFileHold()
    {
        const QList<QAction*> actions = lockedActions();
        for (int i = 0; i < actions.size(); ++i)
            actions[i]->setEnabled(enabled[i]);
        // Boards may have come or gone meanwhile: saving follows the boards connected now.
        window.setCommandsEnabled(window.saveActions(), window.hasConnectedBoard() && !window.runCommandsLocked);
        window.configFileBusy = false;
        window.restartConnectionCheck();
        window.logMessage(QStringLiteral("Loading the configuration file ") + fileName + QStringLiteral(": ") + endReason,
                          endReason == kCompleted);
    }

    void end(const QString& reason) { endReason = reason; }
    static const QString kCompleted;

    // Health check stays paused, whoever restarted it while the event loop ran.
    void keepHealthCheckPaused() { window.connectionTimer->stop(); }

private:
    QList<QAction*> lockedActions() const
    {
        return QList<QAction*>{window.connectAction, window.connectMenuAction, window.disconnectAction,
                               window.loadConfigAction, window.loadConfigMenuAction}
               + window.saveActions();
    }

    Ostrel2& window;
    QString fileName;
    QString endReason = QStringLiteral("ended");
    QList<bool> enabled;
};

const QString Ostrel2::ConfigFileHold::kCompleted = QStringLiteral("loaded");

// ---- Loading ------------------------------------------------------------------------------------

void Ostrel2::load()
{
    if (configFileBusy)
        return;
    connectionTimer->stop();
    if (configChanged) {
        const auto answer = QMessageBox::question(this, QStringLiteral("Test"),
                                                  QStringLiteral("Do you want to save the current configuration?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            saveConfigFile();
    }
    const QString file = fileChooser->openFileName(this, QStringLiteral("Open config file"), kConfigFilter);
    if (file.isEmpty()) {
        restartConnectionCheck();
        return;
    }
    loadFile(file, true);
}

void Ostrel2::loadFile(QString filename, bool check_connect)
{
    if (check_connect) {
        loadConfiguration(filename, nullptr);
        return;
    }
    // Without connecting boards the file goes to the board connected last.
    const BoardIdentity last = devices.isEmpty() ? BoardIdentity() : identityOf(*devices.last());
    loadConfiguration(filename, &last);
}

// With a target, the file is applied to that board alone and no board is connected.
void Ostrel2::loadConfiguration(const QString& filename, const BoardIdentity* target)
{
    const bool check_connect = !target;
    if (configFileBusy) {
        logMessage(QStringLiteral("The configuration file ") + filename
                       + QStringLiteral(" is not loaded: another configuration is being loaded"),
                   false);
        return;
    }
    ConfigFileHold hold(*this, filename);
    if (target && !connectedBoard(*target)) {
        hold.end(QStringLiteral("not loaded, ") + notConnectedReason(*target));
        return;
    }

    ConfigurationFileCheck::Rules rules;
    rules.deviceUrl = &Ostrel2::deviceUrl;
    rules.nameProblem = &Ostrel2::givenNameProblem;
    rules.argumentProblem = &Ostrel2::connectionArgumentProblem;
    rules.prefixProblem = &OutputFileName::prefixProblem;
    const ConfigurationFileCheck::Result checked = ConfigurationFileCheck::check(filename, rules, liveConfig->folder());
    if (!checked.accepted) {
        // Without a working copy the file was not judged: the fault is the program's folder.
        const bool judged = !checked.workingCopyFailed;
        hold.end((judged ? QStringLiteral("refused, ") : QStringLiteral("not loaded, ")) + checked.reason);
        PlainText::box(QMessageBox::Critical, this, kLoadErrorTitle,
                       QStringLiteral("The file ") + filename
                           + (judged ? QStringLiteral(" is not a valid Ostrel Config file: ")
                                     : QStringLiteral(" cannot be loaded: "))
                           + checked.reason);
        return;
    }
    // The text as checked and as the live configuration takes it over, whatever became of the file since.
    QSettings& file = checked.text->settings();
    QVector<ConfigurationFileCheck::BoardEntry> entries = checked.boards;
    if (target) {
        // A board's remembered configuration gives it its own entry, and no other board's; one that
        // gives it nothing changes nothing.
        const ConfigurationFileCheck::BoardEntry* own = entryOfBoard(entries, *target);
        if (!own) {
            hold.end(QStringLiteral("not loaded, ") + noEntryOfBoardReason(entries, *target));
            return;
        }
        entries = {*own};
    }
    const QVector<ParameterMap> commonBefore = liveCommonValues();
    const auto mapsBefore =
        std::make_tuple(commonGlobal, commonChannels, commonVga, common1Global, common1Channels, common1Groups);
    loadCommonMaps(file);

    QStringList handled;
    QStringList given;  // the boards given the file's common values
    QStringList notesLogged;
    for (const ConfigurationFileCheck::BoardEntry& entry : qAsConst(entries)) {
        QString boardName;
        const BoardLoad load{&file, deviceGroupPrefix(entry.name), &notesLogged};
        const QString reason = takeBoardOfEntry(entry, target, load, handled, boardName);
        if (!boardName.isEmpty())
            given << boardName;
        if (!reason.isEmpty()) {
            // A load that gave no board anything leaves the maps as they were.
            if (given.isEmpty())
                std::tie(commonGlobal, commonChannels, commonVga, common1Global, common1Channels, common1Groups) =
                    mapsBefore;
            keepCommonValuesOfBoardsNotGiven(given, commonBefore);
            hold.end(reason);
            return;
        }
        processEventsOnce();
        hold.keepHealthCheckPaused();
    }
    if (check_connect)
        given += offerCommonSettings(handled, notesLogged);

    if (check_connect) {
        for (const ConfigurationFileCheck::BoardEntry& entry : qAsConst(entries)) {
            if (const QString missing = boardMissingFor(entry); !missing.isEmpty()) {
                keepCommonValuesOfBoardsNotGiven(given, commonBefore);
                hold.end(QStringLiteral("not taken over, ") + missing);
                return;
            }
        }
    }
    if (devices.isEmpty()) {
        hold.end(QStringLiteral("not taken over, no device is connected"));
        return;
    }
    if (target && !connectedBoard(*target)) {
        hold.end(QStringLiteral("not taken over, ") + notConnectedReason(*target));
        return;
    }
    QString problem;
    if (!takeOverConfiguration(checked.text->bytes(), entries, target, problem)) {
        hold.end(QStringLiteral("not taken over, ") + problem);
        PlainText::box(QMessageBox::Critical, this, kLoadErrorTitle, QStringLiteral("The file ") + filename
                                                  + QStringLiteral(" could not become the live configuration: ")
                                                  + problem);
        return;
    }
    keepUsedSpellings();
    keepCommonValuesOfBoardsNotGiven(given, commonBefore);
    processEventsOnce();
    hold.keepHealthCheckPaused();
    runConfigurationScripts(file, filename);
    processEventsOnce();
    hold.keepHealthCheckPaused();

    if (VEXADevice* board = activeDevice) {
        refreshFromActiveDevice(board);
        refreshDevicePlotScaling(board);
    }
    if (globalStartMode.contains(QLatin1String("ASYNC")))
        CheckStartModes();
    else
        AssignChainIndexes();
    defaultConfigPathEdit->setText(filename);
    hold.end(ConfigFileHold::kCompleted);
}

void Ostrel2::loadCommonMaps(QSettings& file)
{
    LoadedValues::CommonMaps second = LoadedValues::commonMapsOf(file, ConfigurationFormat::kSecondGeneration);
    LoadedValues::CommonMaps first = LoadedValues::commonMapsOf(file, ConfigurationFormat::kFirstGeneration);
    commonGlobal = std::move(second.global);
    commonChannels = std::move(second.channels);
    commonVga = std::move(second.groups);
    common1Global = std::move(first.global);
    common1Channels = std::move(first.channels);
    common1Groups = std::move(first.groups);
    processEventsOnce();
}

// Finds or connects the board of a DEVICES entry; its name goes into boardName. Returns why the
// load must end, or an empty text.
QString Ostrel2::takeBoardOfEntry(const ConfigurationFileCheck::BoardEntry& entry, const BoardIdentity* target,
                                  const BoardLoad& load, QStringList& handled, QString& boardName)
{
    if (target) {
        VEXADevice* board = connectedBoard(*target);
        if (!board)
            return QStringLiteral("ended, ") + notConnectedReason(*target);
        handled.clear();
        for (const VEXADevice* connected : qAsConst(devices))
            handled << connected->name;
        boardName = board->name;
        giveConfigurationLogged(board, load);
        return QString();
    }
    const QString name = entryBoardName(entry);
    if (VEXADevice* board = boardOfEntry(entry)) {
        boardName = name;
        handled << name;
        giveConfigurationLogged(board, load);
        return QString();
    }
    GivenWrites written;
    if (openDevice(entry.typeCode, entry.argument, entry.namedByUrl ? QString() : entry.name, false, &load, &written)
        == -1) {
        PlainText::box(QMessageBox::Critical, this, QStringLiteral("Connection to device error"),
                       QStringLiteral("The device ") + name + QStringLiteral(" cannot be connected"));
        return QString();
    }
    VEXADevice* added = devices.last();
    const QString addedName = added->name;
    boardName = addedName;
    // Listed in DEVICES as a connection from the dialog is, whether the file is taken over or not.
    rewriteDeviceEntries();
    checkNewDeviceConnection();
    connectionTimer->stop();
    added = findDevice(addedName);
    if (!added || added->errorState || boardFailed(added))
        return QStringLiteral("ended, the device ") + addedName + QStringLiteral(" failed its health check");
    keepValuesGiven(addedName, liveCommonIndex(*added), written);
    handled << addedName;
    processEventsOnce();
    return QString();
}

// The entry of a board in a file kept for it: the entry of its name and address; else, in a file
// that lists one board, that entry, the board of the serial number the file is kept under (reached
// another way since). Null when the file lists several boards and none of them is this one.
const ConfigurationFileCheck::BoardEntry* Ostrel2::entryOfBoard(const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                                                                const BoardIdentity& board) const
{
    for (const ConfigurationFileCheck::BoardEntry& entry : entries) {
        if (entryBoardName(entry) == board.name && deviceUrl(entry.typeCode, entry.argument) == board.url)
            return &entry;
    }
    return entries.size() == 1 ? &entries.first() : nullptr;
}

QString Ostrel2::noEntryOfBoardReason(const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                                     const BoardIdentity& board)
{
    QStringList listed;
    for (const ConfigurationFileCheck::BoardEntry& entry : entries)
        listed << entryBoardName(entry) + QStringLiteral(" at ") + deviceUrl(entry.typeCode, entry.argument);
    return QStringLiteral("it lists the devices ") + listed.join(QStringLiteral(", "))
           + QStringLiteral(", none of which is the device ") + board.name + QStringLiteral(" at ") + board.url;
}

// The name an entry's board bears: the entry's own, or the board's URL where the entry names it so.
QString Ostrel2::entryBoardName(const ConfigurationFileCheck::BoardEntry& entry)
{
    return entry.namedByUrl ? deviceUrl(entry.typeCode, entry.argument) : entry.name;
}

QString Ostrel2::boardUrl(const VEXADevice& board)
{
    return deviceUrl(ConfigurationFormat::connectionTypeCode(board.connectionType), board.connectionArgument);
}

// The connected board an entry describes: of the entry's name, reached at the entry's URL. A board
// of that name elsewhere is another board, whose values the file does not hold.
VEXADevice* Ostrel2::boardOfEntry(const ConfigurationFileCheck::BoardEntry& entry) const
{
    return connectedBoard({entryBoardName(entry), deviceUrl(entry.typeCode, entry.argument)});
}

QString Ostrel2::notConnectedReason(const BoardIdentity& identity)
{
    if (identity.name.isEmpty())
        return QStringLiteral("no device is connected to apply it to");
    return QStringLiteral("the device ") + identity.name + QStringLiteral(" at ") + identity.url
           + QStringLiteral(" is no longer connected");
}

// Why an entry keeps the file from becoming the live configuration: its board is not connected,
// or a board of its name is, at another URL. Empty when the entry's board is connected.
QString Ostrel2::boardMissingFor(const ConfigurationFileCheck::BoardEntry& entry) const
{
    if (boardOfEntry(entry))
        return QString();
    const QString name = entryBoardName(entry);
    QString text = QStringLiteral("the device ") + name + QStringLiteral(" at ") + deviceUrl(entry.typeCode, entry.argument)
                   + QStringLiteral(" (entry ") + QString::number(entry.number) + QStringLiteral(") is not connected");
    if (const VEXADevice* other = findDevice(name))
        text += QStringLiteral(": the device ") + name + QStringLiteral(" connected is at ") + boardUrl(*other);
    return text;
}

// A device-library error while the configuration is given is logged; the load goes on. What the
// board was given, up to the error, is kept for it.
void Ostrel2::giveConfigurationLogged(VEXADevice* board, const BoardLoad& load)
{
    GivenWrites written;
    try {
        giveConfiguration(board, &load, &written);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    keepValuesGiven(board->name, liveCommonIndex(*board), written);
    processEventsOnce();
}

// What a load wrote is kept under the board's groups where the live configuration would give it
// otherwise: its own values, and the common ones that the common groups do not hold as written or
// whose parameter its own groups hold. The rest the common groups describe, so that a value set
// later for every board is not hidden behind a copy of the board's own.
void Ostrel2::keepValuesGiven(const QString& boardName, int generation, const GivenWrites& writes)
{
    const ParameterMap common = liveCommonValues().value(generation);
    VEXADevice::WrittenValues kept = writes.own;
    for (const auto& value : writes.common) {
        const bool byCommon = common.contains(value.first) && common.value(value.first) == value.second;
        if (!byCommon || parameterChanges->holdsValue(boardName, value.first))
            kept.append(value);
    }
    keepBoardValues(boardName, kept);
}

// Values a board holds after a load are kept under the board's groups, as a value set by hand is,
// so that a load that is not taken over still leaves a live configuration that gives the boards
// what they hold. A settings script being recorded takes none of them: a load, taken over or not,
// is no step of a script.
void Ostrel2::keepBoardValues(const QString& boardName, const VEXADevice::WrittenValues& values)
{
    // Synchronising waits while the settings are lent: the file is written once for all of them.
    liveConfig->withSettings([&](QSettings&) {
        for (const auto& value : values)
            parameterChanges->storeParameterValue(boardName, value.first, value.second);
    });
}

// Returns the boards given the file's common settings.
QStringList Ostrel2::offerCommonSettings(const QStringList& handled, QStringList& notesLogged)
{
    QStringList others;
    QStringList given;
    for (const VEXADevice* board : qAsConst(devices)) {
        if (!board->offline && !handled.contains(board->name))
            others << board->name;
    }
    for (const QString& name : qAsConst(others)) {
        const auto answer = PlainText::box(
            QMessageBox::Question, this, QStringLiteral("Ostrel2"),
            QStringLiteral("Do you want to apply the file COMMON settings also to device ") + name
                + QStringLiteral(", which is not present in the loaded file?\n"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        connectionTimer->stop();
        VEXADevice* board = findDevice(name);
        if (answer == QMessageBox::Yes && board) {
            giveConfigurationLogged(board, BoardLoad{nullptr, QString(), &notesLogged});
            given << name;
        }
    }
    return given;
}

int Ostrel2::liveCommonIndex(const VEXADevice& board)
{
    return board.deviceKind == ConfigurationFormat::kFirstGeneration ? 1 : 0;
}

// The common values the live configuration gives the boards of each generation (index: first
// generation or not), by path.
QVector<ParameterMap> Ostrel2::liveCommonValues()
{
    return liveConfig->withSettings([](QSettings& live) {
        return QVector<ParameterMap>{commonValues(live, ConfigurationFormat::kCommonPrefix),
                                     commonValues(live, ConfigurationFormat::kCommon1Prefix)};
    });
}

// A connected board the load gave none of the file's common values holds what it held: where the
// live configuration's common groups now give its generation another value, or none, the value they
// gave before is kept for the board, unless it has its own, which it is given after the common ones.
void Ostrel2::keepCommonValuesOfBoardsNotGiven(const QStringList& given, const QVector<ParameterMap>& before)
{
    const QVector<ParameterMap> now = liveCommonValues();
    for (const VEXADevice* board : qAsConst(devices)) {
        if (board->offline || given.contains(board->name))
            continue;
        const int generation = liveCommonIndex(*board);
        VEXADevice::WrittenValues held;
        for (auto value = before[generation].cbegin(); value != before[generation].cend(); ++value) {
            const bool changed =
                !now[generation].contains(value.key()) || now[generation].value(value.key()) != value.value();
            if (changed && !parameterChanges->holdsValue(board->name, value.key()))
                held.append({value.key(), value.value()});
        }
        keepBoardValues(board->name, held);
    }
}

// The file becomes the live configuration with the board groups of the boards it was applied to;
// the groups of connected boards it does not name are kept whole, groups it holds for names of no
// board it was applied to are left out (they would pass to a later board of such a name), a
// board's remembered groups take the name of the board they were applied to, and DEVICES lists the
// connected boards.
bool Ostrel2::takeOverConfiguration(const QByteArray& loaded, const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                                    const BoardIdentity* target, QString& problem)
{
    // A remembered configuration replaces the groups of the board it was applied to only: a connected
    // board that bears the name the configuration was saved under keeps its own.
    QStringList appliedPrefixes;
    for (const ConfigurationFileCheck::BoardEntry& entry : entries)
        appliedPrefixes << deviceGroupPrefix(entry.name);
    const QStringList replacedPrefixes = target ? QStringList{deviceGroupPrefix(target->name)} : appliedPrefixes;
    const QVector<LiveConfiguration::Entry> kept = liveConfig->withSettings([&](QSettings& live) {
        QVector<LiveConfiguration::Entry> boardValues;
        for (const VEXADevice* board : qAsConst(devices)) {
            const QString prefix = deviceGroupPrefix(board->name);
            if (!board->offline && !replacedPrefixes.contains(prefix))
                boardValues += ConfigurationTakeOver::boardGroupEntries(live, prefix);
        }
        return boardValues;
    });

    if (!liveConfig->replaceContents(loaded, &problem))
        return false;
    liveConfig->withSettings([&](QSettings& taken) {
        ConfigurationTakeOver::removeBoardGroupsExcept(taken, appliedPrefixes);
        if (target && !entries.isEmpty())
            ConfigurationTakeOver::renameBoardGroups(taken, appliedPrefixes.first(), replacedPrefixes.first());
        for (const LiveConfiguration::Entry& entry : qAsConst(kept))
            taken.setValue(entry.group + QLatin1Char('/') + entry.key, entry.value);
    });
    rewriteDeviceEntries();
    takeOutputSettings();
    return true;
}

// A loaded OUTPUT group becomes the output settings.
void Ostrel2::takeOutputSettings()
{
    using LoadedValues = QHash<QString, QString>;
    const LoadedValues loaded = liveConfig->withSettings([](QSettings& live) {
        LoadedValues values;
        live.beginGroup(ConfigurationFormat::kOutputGroup);
        for (const QString& key : live.childKeys())
            values.insert(key, ConfigurationFormat::valueText(live.value(key)));
        live.endGroup();
        return values;
    });
    if (loaded.isEmpty())
        return;
    QString folder, prefix, fileType, header, format, sync;
    int eventsPerFile = 0;
    getOutputSettings(folder, prefix, fileType, header, format, sync, eventsPerFile);
    folder = loaded.value(QStringLiteral("folder"), folder);
    prefix = loaded.value(QStringLiteral("prefix"), prefix);
    fileType = loaded.value(QStringLiteral("ftype"), fileType);
    header = loaded.value(QStringLiteral("header"), header);
    format = loaded.value(QStringLiteral("format"), format);
    sync = loaded.value(QStringLiteral("sync"), sync);
    eventsPerFile = loaded.value(QStringLiteral("nevts"), QString::number(eventsPerFile)).toInt();
    setOutputSettings(folder, prefix, fileType, header, format, sync, eventsPerFile, false);
}

// Each settings script the file names runs only after the user agreed to it.
void Ostrel2::runConfigurationScripts(QSettings& file, const QString& filename)
{
    const QString group = ConfigurationFormat::kLoadSettingsFileGroup;
    if (!file.childGroups().contains(group))
        return;
    file.beginGroup(group);
    const QStringList keys = file.childKeys();
    QStringList values;
    for (const QString& key : keys)
        values << ConfigurationFormat::valueText(file.value(key));
    file.endGroup();
    for (const QString& value : qAsConst(values)) {
        if (!value.endsWith(QLatin1String(".osets"))) {
            QMessageBox::critical(this, kScriptErrorTitle,
                                  QStringLiteral("Invalid settings file specified in the configuration file, only .osets "
                                                 "files are allowed"));
            continue;
        }
        const QString script = QFileInfo(filename).absoluteDir().absoluteFilePath(value);
        // Opened before the question, without waiting, and replayed as opened.
        QFile scriptFile;
        const QString problem = RegularFile::openForReading(script, scriptFile);
        if (!problem.isEmpty()) {
            PlainText::box(QMessageBox::Critical, this, kScriptErrorTitle,
                           QStringLiteral("The settings file ") + script
                               + QStringLiteral(" named in the configuration file ") + filename
                               + QLatin1Char(' ') + RegularFile::asPredicate(problem) + QLatin1Char('.'));
            continue;
        }
        const auto answer = PlainText::box(
            QMessageBox::Question, this, QStringLiteral("Run settings file"),
            QStringLiteral("The configuration file ") + filename + QStringLiteral(" asks to run the settings file\n")
                + script + QStringLiteral("\nwhich writes settings to the devices. Run it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        connectionTimer->stop();
        if (answer != QMessageBox::Yes)
            logMessage(QStringLiteral("The settings file ") + script + QStringLiteral(" was not run"), false);
        else if (!refuseWhileReplaying())
            replaySettingsFrom(script, scriptFile);
        connectionTimer->stop();
    }
}

// ---- Saving ------------------------------------------------------------------------------------

void Ostrel2::save()
{
    saveConfigFile();
}

void Ostrel2::saveAs()
{
    saveConfigFile();
}

void Ostrel2::saveConfigFile()
{
    if (configFileBusy)
        return;
    const QString chosen = fileChooser->saveFileName(this, QStringLiteral("Save config file"), kConfigFilter);
    if (chosen.isEmpty())
        return;
    saveConfigurationTo(chosen);
}

bool Ostrel2::saveConfigurationTo(const QString& chosen)
{
    const QString target = ConfigurationFormat::withConfigExtension(chosen);
    QString error;
    const QFileInfo targetInfo(target);
    QStringList notRead;
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == QFileInfo(liveConfig->path()).canonicalFilePath()) {
        error = QStringLiteral("it is the live configuration file itself");
    } else {
        liveConfig->copyTo(target, &error, [&] { notRead = recordWhatBoardsHold(devices); });
    }
    if (!error.isEmpty()) {
        PlainText::box(QMessageBox::Critical, this, kSaveTitle,
                       QStringLiteral("The configuration could not be saved to ") + target + QStringLiteral(": ")
                           + error + (notRead.isEmpty() ? QString() : QLatin1Char('\n') + notRead.join(QLatin1Char('\n'))));
        return false;
    }
    const QString saved = QStringLiteral("Config File Saved with success.");
    if (notRead.isEmpty())
        QMessageBox::information(this, kSaveTitle, saved);
    else
        PlainText::box(QMessageBox::Warning, this, kSaveTitle, saved + QLatin1Char('\n') + notRead.join(QLatin1Char('\n')));
    configChanged = false;
    return true;
}

// ---- Default configuration and a board's last configuration --------------------------------------

// The configuration itself is looked at when loadFile opens it: what is in its place is refused
// there, with the reason; only a missing one is "not found".
void Ostrel2::loadStartupDefaultConfig()
{
    QFile marker;
    const QString problem = RegularFile::openForReading(markerPath(), marker, QIODevice::ReadOnly | QIODevice::Text);
    if (!problem.isEmpty()) {
        if (RegularFile::refusalOf(problem) != RegularFile::Refusal::Missing)
            logMessage(QStringLiteral("The default configuration cannot be looked up in ") + markerPath()
                           + QStringLiteral(": ") + problem,
                       false);
        return;
    }
    const QByteArray pathLine = marker.readLine();
    const int flag = QString::fromLocal8Bit(marker.readLine()).trimmed().toInt();
    marker.close();
    bool readable = true;
    const QString path = markerPathText(pathLine, readable);
    // Rewriting the marker would lose the path and the flag the user set.
    if (!readable) {
        PlainText::box(QMessageBox::Critical, this, kDefaultConfigTitle, unreadableMarkerPathText(pathLine));
        return;
    }
    if (flag != 0 && !path.isEmpty() && QFileInfo::exists(path)) {
        defaultConfigPathEdit->setText(path);
        loadFile(path, true);
        updatingWidgets = true;
        defaultConfigCheck->setChecked(true);
        updatingWidgets = false;
        return;
    }
    if (flag != 0)
        QMessageBox::critical(this, kDefaultConfigTitle, QStringLiteral("Default configuration file not found"));
    defaultConfigPathEdit->setText(path);
    DefaultLoadEnable(false);
}

void Ostrel2::DefaultLoadEnable(bool enable)
{
    const QString path = defaultConfigPathEdit->text();
    if (path.isEmpty()) {
        updatingWidgets = true;
        defaultConfigCheck->setChecked(false);
        updatingWidgets = false;
        return;
    }
    const QByteArray text = path.toLocal8Bit() + "\r\n" + QByteArray::number(enable ? 1 : 0) + "\r\n";
    const QString problem = RegularFile::writeOwnFile(markerPath(), text);
    if (!problem.isEmpty())
        PlainText::box(QMessageBox::Critical, this, kDefaultConfigTitle,
                       QStringLiteral("The default configuration could not be remembered in ") + markerPath()
                           + QStringLiteral(": ") + problem);
}

void Ostrel2::saveLastDeviceConfiguration(VEXADevice* board)
{
    const QString path = lastDeviceConfigPath(board->serialNumber);
    if (path.isEmpty()) {
        logMessage(QStringLiteral("The last configuration of ") + board->name
                       + QStringLiteral(" is not kept: its serial number cannot name a file"),
                   false);
        return;
    }
    QDir().mkpath(QFileInfo(path).path());
    // The copy replaces the earlier file only once it is complete; it takes what this board holds,
    // and what the live configuration last recorded for any other.
    QString error;
    if (!liveConfig->copyTo(path, &error, [this, board] { recordWhatBoardsHold({board}); }))
        logMessage(QStringLiteral("Cannot save the last configuration of ") + board->name + QStringLiteral(": ") + error,
                   false);
}

void Ostrel2::offerLastDeviceConfig(QString serial, const VEXADevice* board)
{
    const QString path = lastDeviceConfigPath(serial);
    // What is in the file's place is refused, with the reason, when loadFile opens it.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // The board may be lost, and others connect, while the question is up: the answer is about
    // the board it was asked for, or none.
    const BoardIdentity offeredFor = identityOf(*board);
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Ostrel2"), QStringLiteral("Do you want to load the last used configuration for this device?\n"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        loadConfiguration(path, &offeredFor);
}
