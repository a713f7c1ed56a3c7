// Ostrel2: giving a board what a configuration gives it, at its connection, a reset, a reboot and a
// load: the common maps in memory of its generation and, for a load, the values of its own groups,
// in one go and once a parameter (LoadedValues). And the board's own spelling of a parameter,
// which the program records and which a group holding a parameter twice gives the board.
#include "Ostrel2.h"

#include "app/logPanel.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "config/CommonSettingFanout.h"
#include "device/NodraCall.h"

#include <QRegularExpression>

LoadedValues::CommonMaps Ostrel2::commonMapsInMemory(const VEXADevice& board) const
{
    if (board.deviceKind == ConfigurationFormat::kFirstGeneration)
        return {common1Global, common1Channels, common1Groups};
    return {commonGlobal, commonChannels, commonVga};
}

void Ostrel2::giveConfiguration(VEXADevice* board, const BoardLoad* load, GivenWrites* written)
{
    const VEXADevice::PathValues own = load && load->configuration
                                           ? LoadedValues::ownValuesOf(*load->configuration, load->prefix, *board)
                                           : VEXADevice::PathValues();
    const LoadedValues::Given given = LoadedValues::givenTo(*board, commonMapsInMemory(*board), own, spellingOf(*board));
    keepUsedSpellingsInMemory(*board, given.leftOut);
    if (load && load->notesLogged) {
        const QString commonOwner = board->deviceKind == ConfigurationFormat::kFirstGeneration
                                        ? ConfigurationFormat::kCommon1Prefix
                                        : ConfigurationFormat::kCommonPrefix;
        for (const LoadedValues::LeftOut& leftOut : given.leftOut) {
            const QString note = LoadedValues::leftOutNote(leftOut.own ? board->name : commonOwner, leftOut);
            if (!load->notesLogged->contains(note)) {
                load->notesLogged->append(note);
                logMessage(note, true);
            }
        }
    }
    const QString name = board->name;
    board->ApplyConfiguration(given.values, [&](const VEXADevice::ConfigValue& value, const QString& text,
                                                VEXA_Nodra_ErrorCode result) {
        // A board's own values are logged as the settings they are; of the common ones, those refused.
        if (value.mayFail || result != NODRA_OK)
            logPane->addLog(QStringLiteral("SET"), value.path, text, name, result);
        if (written && result == NODRA_OK)
            (value.mayFail ? written->own : written->common).append({value.path, value.value});
    });
}

// The common maps in memory keep the spelling of a parameter that a board was given, so that they
// are written into the live configuration, and shown on the common tab, once a parameter.
void Ostrel2::keepUsedSpellingsInMemory(const VEXADevice& board, const QVector<LoadedValues::LeftOut>& leftOut)
{
    const bool first = board.deviceKind == ConfigurationFormat::kFirstGeneration;
    ParameterMap& global = first ? common1Global : commonGlobal;
    QVector<ParameterMap>& channels = first ? common1Channels : commonChannels;
    QVector<ParameterMap>& groups = first ? common1Groups : commonVga;
    for (const LoadedValues::LeftOut& spelling : leftOut) {
        if (spelling.own)
            continue;
        global.remove(spelling.unused);
        for (ParameterMap& map : channels)
            map.remove(spelling.unused);
        for (ParameterMap& map : groups)
            map.remove(spelling.unused);
    }
}

LoadedValues::Spelling Ostrel2::spellingOf(const VEXADevice& board)
{
    return [this, &board](const QString& path) { return nodeSpelling(board, path); };
}

QString Ostrel2::nodeSpelling(const VEXADevice& board, const QString& path)
{
    if (board.offline || board.handle == 0)
        return QString();
    QHash<QString, QString>& known = nodeSpellings[board.handle];
    const QString key = path.toLower();
    const auto found = known.constFind(key);
    if (found != known.cend())
        return *found;
    quint64 node = 0;
    QString spelled;
    if (NodraCall::nodeHandle(board.handle, path, node) != NODRA_OK || NodraCall::nodePath(node, spelled) != NODRA_OK)
        spelled.clear();
    known.insert(key, spelled);
    return spelled;
}

// A range of channels or groups (/ch/0..7/) is spelled as its first one is; a path the board has no
// node of, or a tag no connected board answers for, stays as written.
QString Ostrel2::recordedSpelling(const QString& deviceName, const QString& path)
{
    static const QRegularExpression range(QStringLiteral("/(\\d{1,2})\\.\\.(\\d{1,2})/"));
    const QRegularExpressionMatch ranged = range.match(path);
    const QString single = ranged.hasMatch() ? QString(path).replace(ranged.capturedStart(), ranged.capturedLength(),
                                                                     QLatin1Char('/') + ranged.captured(1) + QLatin1Char('/'))
                                             : path;
    const int generation = CommonSettingFanout::generationOfTag(deviceName);
    for (const VEXADevice* board : qAsConst(devices)) {
        const bool speaksFor = generation < 0 ? board->name == deviceName : board->deviceKind == generation;
        if (!speaksFor || board->offline)
            continue;
        QString spelled = nodeSpelling(*board, single);
        if (spelled.isEmpty() || spelled.compare(single, Qt::CaseInsensitive) != 0)
            continue;
        if (ranged.hasMatch())
            spelled.replace(ranged.capturedStart(), ranged.captured(1).size() + 2, ranged.captured(0));
        return spelled;
    }
    return path;
}

// The spelling of the board a group of values is given to: a connected board of the generation for
// the common groups, the board of the group's prefix for its own groups, whose numbered groups keep
// their keys after /ch/<n> or /group/<n>.
LoadedValues::Spelling Ostrel2::spellingForGroup(const QString& group)
{
    const int generation = group.startsWith(ConfigurationFormat::kCommon1Prefix + QLatin1Char('_'))
                               ? ConfigurationFormat::kFirstGeneration
                           : group.startsWith(ConfigurationFormat::kCommonPrefix + QLatin1Char('_'))
                               ? ConfigurationFormat::kSecondGeneration
                               : -1;
    for (const VEXADevice* board : qAsConst(devices)) {
        if (board->offline)
            continue;
        if (generation >= 0) {
            if (board->deviceKind == generation)
                return spellingOf(*board);
            continue;
        }
        const QString prefix = deviceGroupPrefix(board->name);
        if (!group.startsWith(prefix + QLatin1Char('_')))
            continue;
        const QString tail = group.mid(prefix.size());
        if (tail == QLatin1String("_GLOBAL_SETTINGS"))
            return spellingOf(*board);
        static const QRegularExpression numbered(QStringLiteral("^_(CH|GROUP)(\\d{1,2})$"));
        const QRegularExpressionMatch match = numbered.match(tail);
        if (!match.hasMatch())
            continue;
        const QString head = QLatin1Char('/') + match.captured(1).toLower() + QLatin1Char('/') + match.captured(2);
        return [this, board, head](const QString& path) {
            const QString spelled = nodeSpelling(*board, head + path);
            return spelled.isEmpty() ? spelled : spelled.mid(head.size());
        };
    }
    return {};
}

void Ostrel2::keepUsedSpellings()
{
    liveConfig->withSettings([this](QSettings& live) {
        LoadedValues::keepUsedSpellings(live, [this](const QString& group) { return spellingForGroup(group); });
    });
    liveConfig->sync();
}
