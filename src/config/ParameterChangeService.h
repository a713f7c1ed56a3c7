// The parameter-change service: every board write or command, once performed by its caller, is
// handed here with the device library's result. It logs the step, keeps a successful value in
// the live configuration under the board's group and scope, and appends the step to the
// settings script while one is recorded. It never talks to a board.
#pragma once

#include <QString>
#include <QStringList>

#include <QVector>

#include <functional>
#include <optional>

class LiveConfiguration;
class SettingsJournal;

// The board name with "://", then ":", then "/" replaced by "." (kel2://10.0.0.7 ->
// kel2.10.0.0.7); the tags COMMON and COMMON1 stay as they are. The one rule of a board's group
// names: the connection and the configuration check refuse a second board of the same prefix.
QString deviceGroupPrefix(const QString& deviceName);
// Channel (group) number of a path as written ("07" stays "07"), the two bounds of a range
// such as /ch/0..7/, or nothing; numbers of three or more digits are not recognised.
QStringList parseChannelIndexes(const QString& path);
QStringList parseGroupIndexes(const QString& path);

class ParameterChangeService
{
public:
    // Shows one log line: green SUCCESS when result is 0, red FAILED otherwise.
    using LogSink = std::function<void(const QString& operation, const QString& path,
                                       const QString& logValue, const QString& deviceName, int result)>;
    // The journal being recorded, or null while recording is off.
    using RecorderLookup = std::function<SettingsJournal*()>;

    ParameterChangeService(LiveConfiguration& liveConfig, LogSink log, RecorderLookup recorder);

    // operation "CMD" is only logged. Any other operation is a parameter write: stored when
    // result is 0, recorded while recording (failed writes too), and logged.
    void recordParameterChange(const QString& operation, const QString& deviceName, const QString& path,
                               const QString& logValue, const QString& value, int result);
    // The store step alone of a successful write: the value kept in the live configuration under
    // the board's group and scope, as recordParameterChange keeps it, with no log or script line.
    void storeParameterValue(const QString& deviceName, const QString& path, const QString& value);
    // Whether the live configuration keeps a value of the path under the board's group and scope (a
    // board-wide value in either form of its parameter): a value that a loaded board is given after
    // the common ones.
    bool holdsValue(const QString& deviceName, const QString& path) const;

private:
    struct Scope;
    struct NumberedPath;
    static std::optional<Scope> scopeOf(const QString& deviceName, const QString& path);
    static QVector<NumberedPath> numberedPaths(const Scope& scope, const QString& path);
    static QString keyIn(const Scope& scope, const QString& deviceName, const QString& concretePath);
    void recordIndexed(const Scope& scope, const QString& operation, const QString& deviceName,
                       const QString& path, const QString& logValue, const QString& value, int result);
    void storeIndexed(const Scope& scope, const QString& deviceName, const QVector<NumberedPath>& paths,
                      const QString& value);
    void recordBoardWide(const QString& operation, const QString& deviceName, const QString& path,
                         const QString& logValue, const QString& value, int result);
    void storeBoardWide(const QString& deviceName, const QString& path, const QString& value);
    void recordScriptLine(const QString& operation, const QString& deviceName, const QString& path,
                          const QString& value);

    LiveConfiguration& liveConfig;
    LogSink log;
    RecorderLookup recorder;
};
