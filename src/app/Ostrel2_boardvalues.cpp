// Ostrel2: what the boards hold, taken into the live configuration before it is copied out (Save,
// a board's last configuration at a run's start). Each connected board is read through the device
// library for every path the configuration carries for it: the paths of its generation's common
// maps (those in use and the built-in ones) and every path recorded under its own groups. What it
// holds is kept under the board's groups, as a change made by hand is kept, wherever the common
// groups would give it something else, so that whatever way a board came to hold a value (a load,
// a common change, a reset, a reconnection, a board that declined a question), the file gives it
// back. Nothing of this reaches a script being recorded.
// Save reads every connected board, a board's last configuration that board alone. The paths are
// chosen, and what was read is kept, on the GUI thread; the boards are read at once, off it
// (Ostrel2_savereads.cpp).
#include "Ostrel2.h"

#include "config/BoardReadBack.h"
#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/DefaultParameters.h"
#include "config/LiveConfiguration.h"
#include "config/ParameterChangeService.h"

#include <QSet>
#include <QSettings>

namespace {

bool isFirstGenerationBoard(const VEXADevice& board)
{
    return board.deviceKind == ConfigurationFormat::kFirstGeneration;
}

// A common value a connected board of its generation refused would refuse that board its
// connection when the saved file is loaded: it is not written.
void removeCommonValues(LiveConfiguration& live, const QString& prefix, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    for (const QString& group : ConfigurationFormat::commonGroups(prefix))
        live.removeValues(group, paths);
}

// A generation's built-in common maps, made once.
struct BuiltInMaps
{
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;
};

const BuiltInMaps& builtInMapsOf(bool firstGeneration)
{
    static const BuiltInMaps first = [] {
        BuiltInMaps maps;
        DefaultParameters::fillFirstGeneration(maps.global, maps.channels, maps.groups);
        return maps;
    }();
    static const BuiltInMaps second = [] {
        BuiltInMaps maps;
        DefaultParameters::fillSecondGeneration(maps.global, maps.channels, maps.groups);
        return maps;
    }();
    return firstGeneration ? first : second;
}

QString notReadLine(const VEXADevice& board, const QString& why)
{
    return QStringLiteral("The device ") + board.name
           + QStringLiteral(" could not be read, so the file holds the values last recorded for it: ") + why;
}

} // namespace

VEXADevice::PathValues Ostrel2::commonEntriesTakenBy(const VEXADevice& board) const
{
    const bool firstGeneration = isFirstGenerationBoard(board);
    const BuiltInMaps& builtIn = builtInMapsOf(firstGeneration);
    const VEXADevice::PathValues inUse = firstGeneration
                                             ? board.MapEntriesTaken(common1Global, common1Channels, common1Groups)
                                             : board.MapEntriesTaken(commonGlobal, commonChannels, commonVga);
    return inUse + board.MapEntriesTaken(builtIn.global, builtIn.channels, builtIn.groups);
}

QStringList Ostrel2::recordWhatBoardsHold(const QList<VEXADevice*>& boards)
{
    const QVector<BoardToReadBack> toRead
        = liveConfig->withSettings([&](QSettings& live) { return boardsToReadBack(live, boards); });
    QVector<BoardReadBack::Request> requests;
    for (const BoardToReadBack& board : toRead)
        requests.append(board.request);
    // The settings are not lent while the boards are read: the window's event loop runs meanwhile.
    const QVector<BoardReadBack::Result> read = readBoardsAtOnce(requests);
    const QStringList notRead = keepWhatBoardsHold(toRead, read);
    for (const QString& line : notRead)
        logMessage(line, false);
    return notRead;
}

QVector<Ostrel2::BoardToReadBack> Ostrel2::boardsToReadBack(QSettings& live, const QList<VEXADevice*>& boards) const
{
    QVector<BoardToReadBack> toRead;
    for (VEXADevice* board : boards) {
        if (board->offline)
            continue;
        const VEXADevice::PathValues common = commonEntriesTakenBy(*board);
        const QStringList own = ConfigurationTakeOver::recordedPaths(live, deviceGroupPrefix(board->name));
        toRead.append({{board, BoardReadBack::pathsToRead(own, common)}, own, common});
    }
    return toRead;
}

QStringList Ostrel2::keepWhatBoardsHold(const QVector<BoardToReadBack>& boards,
                                        const QVector<BoardReadBack::Result>& read)
{
    struct HeldByBoard
    {
        QString name;
        int generation;
        QSet<QString> ownPaths;
        VEXADevice::PathValues values;
    };
    QStringList notRead;
    // Synchronising waits while the settings are lent: the file is written once for every board.
    liveConfig->withSettings([&](QSettings&) {
        QVector<HeldByBoard> held;
        QVector<QStringList> refusedCommon(2);
        for (int i = 0; i < boards.size(); ++i) {
            const VEXADevice& board = *boards[i].request.board;
            if (!read[i].notAnswering.isEmpty()) {
                notRead << notReadLine(board, read[i].notAnswering);
                continue;
            }
            const int generation = liveCommonIndex(board);
            for (const auto& entry : boards[i].commonTaken) {
                if (read[i].refused.contains(entry.first))
                    refusedCommon[generation] << entry.first;
            }
            const QStringList& own = boards[i].ownPaths;
            held.append({board.name, generation, QSet<QString>(own.cbegin(), own.cend()), read[i].held});
        }
        removeCommonValues(*liveConfig, ConfigurationFormat::kCommonPrefix, refusedCommon[0]);
        removeCommonValues(*liveConfig, ConfigurationFormat::kCommon1Prefix, refusedCommon[1]);
        // A value the common groups give the board is not copied under its own groups.
        const QVector<ParameterMap> commonGiven = liveCommonValues();
        for (const HeldByBoard& board : qAsConst(held)) {
            const ParameterMap& given = commonGiven[board.generation];
            for (const auto& value : board.values) {
                const auto common = given.constFind(value.first);
                if (board.ownPaths.contains(value.first) || common == given.cend() || *common != value.second)
                    parameterChanges->storeParameterValue(board.name, value.first, value.second);
            }
        }
    });
    return notRead;
}
