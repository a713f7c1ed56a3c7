// Logging, storing and recording of board parameter writes and commands.
#include "ParameterChangeService.h"

#include "ConfigurationFormat.h"
#include "LiveConfiguration.h"
#include "ParameterForms.h"
#include "SettingsJournal.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kCommandOperation = QStringLiteral("CMD");

// The path forms of one scope (channel or group): a single number, a range a..b, and the part
// of the path after a single number.
struct PathForms
{
    QRegularExpression single;
    QRegularExpression range;
    QRegularExpression tail;
};

PathForms makeForms(const QString& word)
{
    const auto options = QRegularExpression::CaseInsensitiveOption;
    return {QRegularExpression(QStringLiteral("/%1/(\\d{1,2})/.*").arg(word), options),
            QRegularExpression(QStringLiteral("/%1/(\\d{1,2})\\.\\.(\\d{1,2})/.*").arg(word), options),
            QRegularExpression(QStringLiteral("/%1/\\d{1,2}(/.*)").arg(word), options)};
}

const PathForms& channelForms()
{
    static const PathForms forms = makeForms(QStringLiteral("CH"));
    return forms;
}

const PathForms& groupForms()
{
    static const PathForms forms = makeForms(QStringLiteral("GROUP"));
    return forms;
}

const PathForms& amplifierForms()
{
    static const PathForms forms = makeForms(QStringLiteral("VGA"));
    return forms;
}

QStringList parseIndexes(const PathForms& forms, const QString& path)
{
    const QRegularExpressionMatch single = forms.single.match(path);
    if (single.hasMatch())
        return {single.captured(1)};
    const QRegularExpressionMatch range = forms.range.match(path);
    if (range.hasMatch())
        return {range.captured(1), range.captured(2)};
    return {};
}

bool isCommonTag(const QString& deviceName)
{
    return deviceName == ConfigurationFormat::kCommonPrefix || deviceName == ConfigurationFormat::kCommon1Prefix;
}

} // namespace

QString deviceGroupPrefix(const QString& deviceName)
{
    QString prefix = deviceName;
    prefix.replace(QStringLiteral("://"), QStringLiteral("."));
    prefix.replace(QLatin1Char(':'), QLatin1Char('.'));
    prefix.replace(QLatin1Char('/'), QLatin1Char('.'));
    return prefix;
}

QStringList parseChannelIndexes(const QString& path)
{
    return parseIndexes(channelForms(), path);
}

QStringList parseGroupIndexes(const QString& path)
{
    return parseIndexes(groupForms(), path);
}

// Where the values of one scope go: its path forms and its group name for a number.
struct ParameterChangeService::Scope
{
    const PathForms& forms;
    QString (*groupName)(const QString& prefix, const QString& number);
};

// One channel or group a path names, with the path for that number alone.
struct ParameterChangeService::NumberedPath
{
    QString number;
    QString path;
};

ParameterChangeService::ParameterChangeService(LiveConfiguration& liveConfig, LogSink log, RecorderLookup recorder)
    : liveConfig(liveConfig), log(std::move(log)), recorder(std::move(recorder))
{
}

void ParameterChangeService::recordParameterChange(const QString& operation, const QString& deviceName,
                                                   const QString& path, const QString& logValue,
                                                   const QString& value, int result)
{
    if (operation == kCommandOperation) {
        if (log)
            log(operation, path, logValue, deviceName, result);
        return;
    }
    if (const std::optional<Scope> scope = scopeOf(deviceName, path)) {
        recordIndexed(*scope, operation, deviceName, path, logValue, value, result);
        return;
    }
    recordBoardWide(operation, deviceName, path, logValue, value, result);
}

void ParameterChangeService::storeParameterValue(const QString& deviceName, const QString& path, const QString& value)
{
    if (const std::optional<Scope> scope = scopeOf(deviceName, path))
        storeIndexed(*scope, deviceName, numberedPaths(*scope, path), value);
    else
        storeBoardWide(deviceName, path, value);
}

bool ParameterChangeService::holdsValue(const QString& deviceName, const QString& path) const
{
    const QString prefix = deviceGroupPrefix(deviceName);
    if (const std::optional<Scope> scope = scopeOf(deviceName, path)) {
        const QVector<NumberedPath> paths = numberedPaths(*scope, path);
        return !paths.isEmpty() && std::all_of(paths.cbegin(), paths.cend(), [&](const NumberedPath& numbered) {
            return liveConfig.holdsParameter(scope->groupName(prefix, numbered.number),
                                             keyIn(*scope, deviceName, numbered.path));
        });
    }
    return liveConfig.holdsParameter(ConfigurationFormat::globalGroup(prefix), path);
}

// The channel scope when the path names a channel or a channel range, else the group scope when it
// names a group or a group range; for the second generation's common tag, the amplifier scope when
// it names an amplifier, whose common values have groups of their own. Nothing for a board-wide path.
std::optional<ParameterChangeService::Scope> ParameterChangeService::scopeOf(const QString& deviceName,
                                                                             const QString& path)
{
    if (!parseChannelIndexes(path).isEmpty())
        return Scope{channelForms(), &ConfigurationFormat::channelGroup};
    if (!parseGroupIndexes(path).isEmpty())
        return Scope{groupForms(), &ConfigurationFormat::groupGroup};
    if (deviceName == ConfigurationFormat::kCommonPrefix && !parseIndexes(amplifierForms(), path).isEmpty())
        return Scope{amplifierForms(), &ConfigurationFormat::vgaGroup};
    return std::nullopt;
}

// A single number as written ("07" stays "07") with the path itself; a range a..b as each number
// from a to b with the range text replaced by it, none when a > b.
QVector<ParameterChangeService::NumberedPath> ParameterChangeService::numberedPaths(const Scope& scope,
                                                                                   const QString& path)
{
    const QStringList indexes = parseIndexes(scope.forms, path);
    if (indexes.size() == 1)
        return {{indexes.at(0), path}};
    const QString rangeText = indexes.at(0) + QStringLiteral("..") + indexes.at(1);
    QVector<NumberedPath> paths;
    for (int n = indexes.at(0).toInt(); n <= indexes.at(1).toInt(); ++n) {
        const QString number = QString::number(n);
        paths.append({number, QString(path).replace(rangeText, number)});
    }
    return paths;
}

void ParameterChangeService::recordIndexed(const Scope& scope, const QString& operation, const QString& deviceName,
                                           const QString& path, const QString& logValue, const QString& value,
                                           int result)
{
    const QVector<NumberedPath> paths = numberedPaths(scope, path);
    if (paths.isEmpty())
        return;
    if (result == 0)
        storeIndexed(scope, deviceName, paths, value);
    // One script line replays the whole range, so a range write is recorded once.
    recordScriptLine(operation, deviceName, path, value);
    if (log) {
        for (const NumberedPath& numbered : paths)
            log(operation, numbered.path, logValue, deviceName, result);
    }
}

// Per-board groups take the path after the number; the common groups keep whole paths.
QString ParameterChangeService::keyIn(const Scope& scope, const QString& deviceName, const QString& concretePath)
{
    if (isCommonTag(deviceName))
        return concretePath;
    const QRegularExpressionMatch tail = scope.forms.tail.match(concretePath);
    return tail.hasMatch() ? tail.captured(1) : concretePath;
}

void ParameterChangeService::storeIndexed(const Scope& scope, const QString& deviceName,
                                          const QVector<NumberedPath>& paths, const QString& value)
{
    const QString prefix = deviceGroupPrefix(deviceName);
    QVector<LiveConfiguration::Entry> stored;
    for (const NumberedPath& numbered : paths)
        stored.append({scope.groupName(prefix, numbered.number), keyIn(scope, deviceName, numbered.path), value});
    liveConfig.setParameterValues(stored);
}

void ParameterChangeService::recordBoardWide(const QString& operation, const QString& deviceName,
                                             const QString& path, const QString& logValue, const QString& value,
                                             int result)
{
    if (result == 0)
        storeBoardWide(deviceName, path, value);
    recordScriptLine(operation, deviceName, path, value);
    if (log)
        log(operation, path, logValue, deviceName, result);
}

// A parameter keeps only the spelling written last.
void ParameterChangeService::storeBoardWide(const QString& deviceName, const QString& path, const QString& value)
{
    liveConfig.setParameterValues({{ConfigurationFormat::globalGroup(deviceGroupPrefix(deviceName)), path, value}});
}

void ParameterChangeService::recordScriptLine(const QString& operation, const QString& deviceName,
                                              const QString& path, const QString& value)
{
    if (!recorder)
        return;
    if (SettingsJournal* journal = recorder())
        journal->WriteHwOption(operation, deviceName, path, value);
}
