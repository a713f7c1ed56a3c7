// The live configuration: the INI file that holds, while the program runs, the connected boards,
// the common groups and every parameter value written, kept on disk by a settings object. It
// always starts from an empty file, survives a file that cannot be read or written or that is
// malformed by starting a fresh one (and saying so), and is synchronised to disk before a byte
// copy of it is taken or its contents are replaced. A fresh start replaces the settings object, so
// the object is only ever lent for the length of one call.
#pragma once

#include "ConfigurationFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QVariant>
#include <QVector>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class LiveConfiguration
{
public:
    // Receives a readable description of a problem with the file and of what was done about it.
    using ProblemSink = std::function<void(const QString& message)>;

    // Starts an empty live configuration at `path`: creates the folder when missing and removes a
    // file left from an earlier run. When the path cannot be used, the problem is reported and
    // a fresh file in the temporary folder is used instead (see path()).
    explicit LiveConfiguration(const QString& path = ConfigurationFormat::defaultLiveConfigPath(),
                               ProblemSink onProblem = {});
    ~LiveConfiguration(); // writes pending changes; removes the fallback files it started

    LiveConfiguration(const LiveConfiguration&) = delete;
    LiveConfiguration& operator=(const LiveConfiguration&) = delete;

    // The file in use (the requested path unless a fresh file had to be started elsewhere).
    QString path() const;
    // The folder of the file in use. Working copies of a loaded configuration's text go there, so
    // that a load works wherever the live configuration does.
    QString folder() const;
    // Neither the requested path nor a fallback file can be written: the values live in memory
    // only, until the user saves them elsewhere.
    bool inMemoryOnly() const { return memoryOnly; }
    // Lends the settings object on that file to `use` for group-wise reading and writing, and
    // returns what `use` returns. Synchronising may replace the object (a malformed file is started
    // afresh), so no reference to it may outlive the call; a synchronisation asked for meanwhile
    // (by setValue, say) is done once `use` has returned. Changes made through the object itself
    // reach the file with the next sync().
    template <typename Use>
    auto withSettings(Use&& use) -> decltype(use(std::declval<QSettings&>()))
    {
        const Lending lending(*this);
        return use(*store);
    }

    // One value under a group and key.
    struct Entry
    {
        QString group;
        QString key;
        QString value;
    };

    // key may hold "/" (a parameter path): it is stored as an INI sub-key (par\DCOffset).
    // Each call writes the file.
    void setValue(const QString& group, const QString& key, const QString& value);
    // Stores each entry, a parameter path as key, and removes every other spelling of that
    // parameter from its group (ParameterForms::parameterKey: another letter case, the other
    // form), with one write.
    void setParameterValues(const QVector<Entry>& entries);
    // Removes keys of a group, with one write.
    void removeValues(const QString& group, const QStringList& keys);
    // The text stored under group/key, empty when absent.
    QString value(const QString& group, const QString& key) const;
    // Whether the group keeps a value, not empty, of the parameter of path in any spelling.
    bool holdsParameter(const QString& group, const QString& path) const;

    void writeDeviceEntry(int n, const QString& name, const QString& typeText, const QString& argument);
    void writeCommonGroups(int kind, const ParameterMap& global, const QVector<ParameterMap>& channels,
                           const QVector<ParameterMap>& groups);

    // Writes pending changes to disk. A file that has become unreadable, unwritable or malformed
    // is reported and replaced by a fresh file holding everything the settings object holds;
    // returns false when that happened. While the settings object is lent, only notes that a
    // synchronisation is due.
    bool sync();

    // Brings the configuration up to date just before it is copied: called once the copy's file
    // could be opened, so that a copy that cannot be made leaves the configuration as it was.
    using Update = std::function<void()>;
    // Synchronises, then copies the file byte for byte to `target`. The target is replaced only
    // once the new copy is complete; on failure it is left as it was and `error` says why.
    bool copyTo(const QString& target, QString* error = nullptr, const Update& update = {});
    // The file's bytes after synchronising; empty with `error` set when it cannot be read.
    QByteArray contents(QString* error = nullptr);
    // Makes `loaded` the whole live configuration (loading a configuration file): the file is
    // replaced completely by the text the settings class is given for those bytes (without a leading
    // UTF-8 byte-order mark, a UTF-8 text's characters outside ASCII escaped; ConfigurationEncoding),
    // then read again. Bytes that do not
    // read back as a valid INI file are reported and what could be read is kept in a fresh file;
    // returns false then, or when the file could not be written (the previous contents are then
    // kept). Not while the settings object is lent.
    bool replaceContents(const QByteArray& loaded, QString* error = nullptr);

private:
    // The settings object is out on loan while one exists; the last to go does a synchronisation
    // that was asked for meanwhile.
    class Lending
    {
    public:
        explicit Lending(LiveConfiguration& owner) : owner(owner) { ++owner.lendings; }
        ~Lending();
        Lending(const Lending&) = delete;
        Lending& operator=(const Lending&) = delete;

    private:
        LiveConfiguration& owner;
    };

    using Entries = QVector<QPair<QString, QVariant>>;
    // Size and modification time of the file as this object last wrote it.
    struct FileStamp
    {
        qint64 size = -1;
        QDateTime modified;

        static FileStamp of(const QString& path);
        bool operator==(const FileStamp& other) const;
    };

    Entries entries() const;
    bool openFresh(const QString& path, const Entries& values, QString* problem);
    bool openFallback(const Entries& values, QString* problem);
    void keepInMemory(const QString& path, const Entries& values);
    void startFresh(const QString& reason, const Entries& values);
    // The bytes a file is to hold, taken once the file could be opened; a problem set means none.
    using BytesOnceOpen = std::function<QByteArray(QString* problem)>;
    // Replaces target by the bytes given only once they are written whole; false, with *problem
    // (empty on entry) saying why, when the file cannot be opened, the bytes are not given or not
    // written, and target is then left as it was.
    static bool writeWhole(const QString& target, const BytesOnceOpen& bytesOnceOpen, QString* problem);
    void report(const QString& message) const;

    QString filePath;
    ProblemSink onProblem;
    std::unique_ptr<QSettings> store;
    FileStamp stamp;
    QStringList fallbackFiles;  // started in the temporary folder; removed with this object
    bool memoryOnly = false;
    bool reportedMemoryOnly = false;
    int lendings = 0;
    bool syncDeferred = false;
};
