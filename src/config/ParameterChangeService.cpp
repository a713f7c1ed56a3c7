// Logging, storing and recording of board parameter writes and commands.
#include "ParameterChangeService.h"

#include "ConfigurationFormat.h"
#include "LiveConfiguration.h"
#include "ParameterForms.h"
#include "SettingsJournal.h"

#include <QRegularExpression>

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
    QStringList indexes;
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
    const QStringList channels = parseChannelIndexes(path);
    if (!channels.isEmpty()) {
        recordIndexed({channelForms(), &ConfigurationFormat::channelGroup, channels}, operation, deviceName, path,
                      logValue, value, result);
        return;
    }
    const QStringList groups = parseGroupIndexes(path);
    if (!groups.isEmpty()) {
        recordIndexed({groupForms(), &ConfigurationFormat::groupGroup, groups}, operation, deviceName, path,
                      logValue, value, result);
        return;
    }
    recordBoardWide(operation, deviceName, path, logValue, value, result);
}

void ParameterChangeService::recordIndexed(const Scope& scope, const QString& operation, const QString& deviceName,
                                           const QString& path, const QString& logValue, const QString& value,
                                           int result)
{
    const QString prefix = deviceGroupPrefix(deviceName);
    const bool common = isCommonTag(deviceName);
    // Per-board groups take the path after the number; the common groups keep whole paths.
    auto keyOf = [&](const QString& concretePath) {
        if (common)
            return concretePath;
        const QRegularExpressionMatch tail = scope.forms.tail.match(concretePath);
        return tail.hasMatch() ? tail.captured(1) : concretePath;
    };

    if (scope.indexes.size() == 1) {
        if (result == 0)
            liveConfig.setValue(scope.groupName(prefix, scope.indexes.at(0)), keyOf(path), value);
        recordScriptLine(operation, deviceName, path, value);
        if (log)
            log(operation, path, logValue, deviceName, result);
        return;
    }

    const int first = scope.indexes.at(0).toInt();
    const int last = scope.indexes.at(1).toInt();
    if (first > last)
        return;
    // One script line replays the whole range, so a range write is recorded once.
    recordScriptLine(operation, deviceName, path, value);
    const QString rangeText = scope.indexes.at(0) + QStringLiteral("..") + scope.indexes.at(1);
    QVector<LiveConfiguration::Entry> stored;
    QStringList expandedPaths;
    for (int n = first; n <= last; ++n) {
        const QString number = QString::number(n);
        const QString expandedPath = QString(path).replace(rangeText, number);
        stored.append({scope.groupName(prefix, number), keyOf(expandedPath), value});
        expandedPaths.append(expandedPath);
    }
    if (result == 0)
        liveConfig.setValues(stored);
    if (log) {
        for (const QString& expandedPath : expandedPaths)
            log(operation, expandedPath, logValue, deviceName, result);
    }
}

void ParameterChangeService::recordBoardWide(const QString& operation, const QString& deviceName,
                                             const QString& path, const QString& logValue, const QString& value,
                                             int result)
{
    // A parameter held in two forms keeps only the form written last.
    if (result == 0)
        liveConfig.setValueReplacing(ConfigurationFormat::globalGroup(deviceGroupPrefix(deviceName)), path, value,
                                     ParameterForms::replacedBy(path));
    recordScriptLine(operation, deviceName, path, value);
    if (log)
        log(operation, path, logValue, deviceName, result);
}

void ParameterChangeService::recordScriptLine(const QString& operation, const QString& deviceName,
                                              const QString& path, const QString& value)
{
    if (!recorder)
        return;
    if (SettingsJournal* journal = recorder())
        journal->WriteHwOption(operation, deviceName, path, value);
}
