// Ostrel2: what the boards hold, taken into the live configuration before it is copied out (Save,
// a board's last configuration at a run's start), so that a load of the copy gives every board what
// it held. Each board is read through the device library for every path the configuration carries
// for it: those a load of it gives the board (LoadedValues), those under its own groups, and those
// of its generation's common maps, in memory, in the live configuration and built in, whatever the
// map rules skip. A common value that a board is given and refuses, as a path or as a value by the
// parameter's attributes (judged where the board is read), is taken out of the common groups. Then every value a load would
// not give the board as it holds it is kept under the board's own groups, as a change made by hand
// is kept. Nothing of this reaches a script being recorded. The paths are chosen, and what was read
// is kept, on the GUI thread; the boards are read at once, off it (Ostrel2_savereads.cpp).
#include "Ostrel2.h"

#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/DefaultParameters.h"
#include "config/LiveConfiguration.h"
#include "config/ParameterChangeService.h"
#include "config/ParameterForms.h"

#include <QHash>
#include <QSet>
#include <QSettings>

namespace {

QString commonPrefixOf(const VEXADevice& board)
{
    return board.deviceKind == ConfigurationFormat::kFirstGeneration ? ConfigurationFormat::kCommon1Prefix
                                                                       : ConfigurationFormat::kCommonPrefix;
}

// A generation's built-in common maps, made once.
const LoadedValues::CommonMaps& builtInMapsOf(int generation)
{
    static const LoadedValues::CommonMaps first = [] {
        LoadedValues::CommonMaps maps;
        DefaultParameters::fillFirstGeneration(maps.global, maps.channels, maps.groups);
        return maps;
    }();
    static const LoadedValues::CommonMaps second = [] {
        LoadedValues::CommonMaps maps;
        DefaultParameters::fillSecondGeneration(maps.global, maps.channels, maps.groups);
        return maps;
    }();
    return generation == ConfigurationFormat::kFirstGeneration ? first : second;
}

// Every path of common maps that could name one of the board's parameters: the global map's, and
// those of the channel maps of its channels and of every group map.
QStringList pathsOf(const LoadedValues::CommonMaps& maps, const VEXADevice& board)
{
    QStringList paths = maps.global.keys();
    for (int channel = 0; channel < qMin(board.channelCount, maps.channels.size()); ++channel)
        paths += maps.channels[channel].keys();
    for (const ParameterMap& group : maps.groups)
        paths += group.keys();
    return paths;
}

QStringList pathsOf(const VEXADevice::ConfigValues& values)
{
    QStringList paths;
    for (const VEXADevice::ConfigValue& value : values)
        paths << value.path;
    return paths;
}

// The common maps of the live configuration, read once a generation for all the boards of a copy.
class LiveCommonMaps
{
public:
    explicit LiveCommonMaps(QSettings& live) : live(live) {}

    const LoadedValues::CommonMaps& of(int generation)
    {
        auto maps = byGeneration.find(generation);
        if (maps == byGeneration.end())
            maps = byGeneration.insert(generation, LoadedValues::commonMapsOf(live, generation));
        return *maps;
    }

private:
    QSettings& live;
    QHash<int, LoadedValues::CommonMaps> byGeneration;
};

QString notReadLine(const VEXADevice& board, const QString& why)
{
    return QStringLiteral("The device ") + board.name
           + QStringLiteral(" could not be read, so the file holds the values last recorded for it: ") + why;
}

} // namespace

QStringList Ostrel2::recordWhatBoardsHold(const QList<VEXADevice*>& boards)
{
    const QVector<BoardReadBack::Request> requests = readBackRequests(boards);
    return keepWhatBoardsHold(requests, readBoardsAtOnce(requests));
}

// The settings are not lent while the boards are read: the window's event loop runs meanwhile.
QVector<BoardReadBack::Request> Ostrel2::readBackRequests(const QList<VEXADevice*>& boards)
{
    return liveConfig->withSettings([&](QSettings& live) {
        QVector<BoardReadBack::Request> requests;
        LiveCommonMaps liveCommonMaps(live);
        for (VEXADevice* board : boards) {
            if (board->offline)
                continue;
            const QString prefix = deviceGroupPrefix(board->name);
            const LoadedValues::CommonMaps& liveCommon = liveCommonMaps.of(board->deviceKind);
            const LoadedValues::Given given = LoadedValues::givenTo(
                *board, liveCommon, LoadedValues::ownValuesOf(live, prefix, *board), spellingOf(*board));
            const QStringList carried = pathsOf(given.values) + ConfigurationTakeOver::recordedPaths(live, prefix)
                                        + pathsOf(commonMapsInMemory(*board), *board) + pathsOf(liveCommon, *board)
                                        + pathsOf(builtInMapsOf(board->deviceKind), *board);
            // The common values a load gives the board: those it would refuse are left out of the file.
            VEXADevice::PathValues commonGiven;
            for (const VEXADevice::ConfigValue& value : given.values) {
                if (!value.mayFail)
                    commonGiven.append({value.path, value.value});
            }
            requests.append({board, BoardReadBack::pathsToRead(carried), commonGiven});
        }
        return requests;
    });
}

QStringList Ostrel2::keepWhatBoardsHold(const QVector<BoardReadBack::Request>& requests,
                                        const QVector<BoardReadBack::Result>& results)
{
    keepUsedSpellings();
    QStringList notRead;
    // Synchronising waits while the settings are lent: the file is written once for every board.
    liveConfig->withSettings([&](QSettings& live) {
        QVector<int> answered;
        for (int i = 0; i < requests.size(); ++i) {
            if (results[i].notAnswering.isEmpty())
                answered << i;
            else
                notRead << notReadLine(*requests[i].board, results[i].notAnswering);
        }
        // A common value a board that is given it refuses would refuse that board its connection
        // when the file is loaded: it is not written, and every board keeps its own value instead.
        QHash<QString, QSet<QString>> refusedCommon;  // by common prefix
        for (const int i : qAsConst(answered)) {
            for (const QString& path : results[i].refusedCommon)
                refusedCommon[commonPrefixOf(*requests[i].board)].insert(path);
        }
        for (auto prefix = refusedCommon.cbegin(); prefix != refusedCommon.cend(); ++prefix) {
            const QStringList paths = prefix.value().values();
            for (const QString& group : ConfigurationFormat::commonGroups(prefix.key()))
                liveConfig->removeValues(group, paths);
        }
        // What a load of the file would give each board, compared with what it holds. A value kept
        // goes under the board's own groups: the common maps stay as read.
        LiveCommonMaps liveCommonMaps(live);
        for (const int i : qAsConst(answered)) {
            const VEXADevice& board = *requests[i].board;
            const LoadedValues::Given given = LoadedValues::givenTo(
                board, liveCommonMaps.of(board.deviceKind),
                LoadedValues::ownValuesOf(live, deviceGroupPrefix(board.name), board), spellingOf(board));
            QHash<QString, QString> loaded;
            for (const VEXADevice::ConfigValue& value : given.values)
                loaded.insert(ParameterForms::parameterKey(value.path), value.value);
            for (const auto& value : results[i].held) {
                const auto gives = loaded.constFind(ParameterForms::parameterKey(value.first));
                if (gives == loaded.cend() || *gives != value.second)
                    parameterChanges->storeParameterValue(board.name, value.first, value.second);
            }
        }
    });
    for (const QString& line : qAsConst(notRead))
        logMessage(line, false);
    return notRead;
}
