// The live configuration file: fresh start, checked writes, byte copies and replacement.
#include "LiveConfiguration.h"

#include "ConfigurationEncoding.h"
#include "ParameterForms.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

// A settings object that writes its file only when asked. The live file is checked before every
// write; a settings object that wrote on its own in between would re-read a vanished or damaged
// file first and drop the values it holds.
class ExplicitSyncSettings : public QSettings
{
public:
    explicit ExplicitSyncSettings(const QString& path) : QSettings(path, QSettings::IniFormat) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

QString fileError(const QString& path, const QFileDevice& file)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

// The temporary folder, or an empty text where TMPDIR names no folder: Qt then answers an empty
// path, and a file made "in" it would land at the root of the file system.
QString temporaryFolder()
{
    const QString folder = QDir::tempPath();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace

LiveConfiguration::FileStamp LiveConfiguration::FileStamp::of(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

bool LiveConfiguration::FileStamp::operator==(const FileStamp& other) const
{
    return size == other.size && modified == other.modified;
}

LiveConfiguration::LiveConfiguration(const QString& path, ProblemSink onProblem)
    : filePath(path), onProblem(std::move(onProblem))
{
    QString problem;
    if (openFresh(path, {}, &problem))
        return;
    QString fallbackProblem;
    if (openFallback({}, &fallbackProblem))
        report(QStringLiteral("The live configuration file %1 cannot be used (%2). A fresh file was started at %3.")
                   .arg(QDir::toNativeSeparators(path), problem, QDir::toNativeSeparators(filePath)));
    else {
        reportedMemoryOnly = true;
        report(QStringLiteral("The live configuration file %1 cannot be used (%2), nor a fresh file in the temporary "
                              "folder (%3): the configuration is kept in memory only. Save it with Save As to keep it.")
                   .arg(QDir::toNativeSeparators(path), problem, fallbackProblem));
    }
}

LiveConfiguration::~LiveConfiguration()
{
    // The settings object writes pending changes first; a fallback file is only a stand-in for
    // the live file and goes with the program.
    store.reset();
    for (const QString& fallback : qAsConst(fallbackFiles))
        QFile::remove(fallback);
}

QString LiveConfiguration::path() const
{
    return filePath;
}

QString LiveConfiguration::folder() const
{
    return QFileInfo(filePath).absolutePath();
}

LiveConfiguration::Lending::~Lending()
{
    if (--owner.lendings > 0 || !owner.syncDeferred)
        return;
    owner.syncDeferred = false;
    owner.sync();
}

void LiveConfiguration::setValue(const QString& group, const QString& key, const QString& value)
{
    store->beginGroup(group);
    store->setValue(key, value);
    store->endGroup();
    sync();
}

void LiveConfiguration::setParameterValues(const QVector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        store->beginGroup(entry.group);
        const QString path =
            entry.key.startsWith(QLatin1Char('/')) ? entry.key : ConfigurationFormat::keyToPath(entry.key);
        const QString parameter = ParameterForms::parameterKey(path);
        for (const QString& key : store->allKeys()) {
            const QString other = ConfigurationFormat::keyToPath(key);
            if (other != path && ParameterForms::parameterKey(other) == parameter)
                store->remove(key);
        }
        store->setValue(entry.key, entry.value);
        store->endGroup();
    }
    sync();
}

void LiveConfiguration::removeValues(const QString& group, const QStringList& keys)
{
    store->beginGroup(group);
    // An empty key would name the whole group.
    for (const QString& key : keys) {
        if (!key.isEmpty())
            store->remove(key);
    }
    store->endGroup();
    sync();
}

QString LiveConfiguration::value(const QString& group, const QString& key) const
{
    return ConfigurationFormat::valueText(store->value(group + QLatin1Char('/') + key));
}

bool LiveConfiguration::holdsParameter(const QString& group, const QString& path) const
{
    const QString parameter = ParameterForms::parameterKey(path);
    store->beginGroup(group);
    bool held = false;
    for (const QString& key : store->allKeys()) {
        if (ParameterForms::parameterKey(ConfigurationFormat::keyToPath(key)) == parameter
            && !ConfigurationFormat::valueText(store->value(key)).isEmpty()) {
            held = true;
            break;
        }
    }
    store->endGroup();
    return held;
}

void LiveConfiguration::writeDeviceEntry(int n, const QString& name, const QString& typeText, const QString& argument)
{
    ConfigurationFormat::writeDeviceEntry(*store, n, name, typeText, argument);
    sync();
}

void LiveConfiguration::writeCommonGroups(int kind, const ParameterMap& global, const QVector<ParameterMap>& channels,
                                          const QVector<ParameterMap>& groups)
{
    ConfigurationFormat::writeCommonGroups(*store, kind, global, channels, groups);
    sync();
}

bool LiveConfiguration::sync()
{
    if (lendings > 0) {
        syncDeferred = true;
        return true;
    }
    const QFileInfo info(filePath);
    if (!info.exists()) {
        startFresh(QStringLiteral("has disappeared"), entries());
        return false;
    }
    if (!info.isFile() || !info.isReadable() || !info.isWritable()) {
        startFresh(QStringLiteral("can no longer be read or written"), entries());
        return false;
    }
    // Another program changed the file: what this object holds is the state to keep if the
    // changed file does not read back.
    const bool changedOutside = !(FileStamp::of(filePath) == stamp);
    const Entries held = changedOutside ? entries() : Entries();
    store->sync();
    switch (store->status()) {
    case QSettings::NoError:
        stamp = FileStamp::of(filePath);
        return true;
    case QSettings::FormatError:
        startFresh(QStringLiteral("is malformed"), changedOutside ? held : entries());
        return false;
    case QSettings::AccessError:
        break;
    }
    startFresh(QStringLiteral("cannot be written"), changedOutside ? held : entries());
    return false;
}

bool LiveConfiguration::copyTo(const QString& target, QString* error, const Update& update)
{
    QString problem;
    writeWhole(
        target,
        [&](QString* notTaken) {
            if (update)
                update();
            const QByteArray bytes = contents(notTaken);
            // A live file that could not be written holds nothing: its copy would replace a complete one.
            if (notTaken->isEmpty() && bytes.isEmpty() && !store->allKeys().isEmpty())
                *notTaken = QStringLiteral("%1 holds no configuration").arg(QDir::toNativeSeparators(filePath));
            return bytes;
        },
        &problem);
    if (error)
        *error = problem;
    return problem.isEmpty();
}

QByteArray LiveConfiguration::contents(QString* error)
{
    sync();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = fileError(filePath, file);
        return QByteArray();
    }
    const QByteArray bytes = file.readAll();
    if (error)
        *error = file.error() == QFileDevice::NoError ? QString() : fileError(filePath, file);
    return bytes;
}

bool LiveConfiguration::replaceContents(const QByteArray& loaded, QString* error)
{
    Q_ASSERT(lendings == 0);
    // Read as the configuration check reads the loaded file. Left in, a byte-order mark would be read
    // as a line of its own and the file called malformed at every later synchronisation.
    const QByteArray bytes = ConfigurationEncoding::settingsText(loaded);
    sync();
    const FileStamp before = stamp;
    QString problem;
    if (!writeWhole(filePath, [&bytes](QString*) { return bytes; }, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    // The settings class caches a file by size and time; make sure it sees a new file.
    if (FileStamp::of(filePath) == before) {
        QFile file(filePath);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime);
    }
    store = std::make_unique<ExplicitSyncSettings>(filePath);
    stamp = FileStamp::of(filePath);
    // The settings class reads a group only when it is first used, and only then finds it
    // malformed: read them all now rather than at some later synchronisation.
    store->allKeys();
    if (store->status() == QSettings::NoError) {
        if (error)
            error->clear();
        return true;
    }
    const QString reason = store->status() == QSettings::FormatError ? QStringLiteral("is malformed")
                                                                     : QStringLiteral("cannot be read");
    if (error)
        *error = QStringLiteral("The configuration %1").arg(reason);
    startFresh(reason + QStringLiteral(" after taking over a configuration"), entries());
    return false;
}

LiveConfiguration::Entries LiveConfiguration::entries() const
{
    Entries all;
    const QStringList keys = store->allKeys();
    all.reserve(keys.size());
    for (const QString& key : keys)
        all.append({key, store->value(key)});
    return all;
}

bool LiveConfiguration::openFresh(const QString& path, const Entries& values, QString* problem)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *problem = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    QFile file(path);
    // The fresh file has the permissions of the file it replaces: a configuration kept private
    // stays private.
    const QFileDevice::Permissions earlier =
        info.isFile() && !info.isSymLink() ? file.permissions() : QFileDevice::Permissions();
    if ((info.exists() || info.isSymLink()) && !file.remove()) {
        *problem = QStringLiteral("the existing file cannot be removed (%1)").arg(file.errorString());
        return false;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = QStringLiteral("the file cannot be created (%1)").arg(file.errorString());
        return false;
    }
    if (earlier)
        file.setPermissions(earlier);
    file.close();
    store = std::make_unique<ExplicitSyncSettings>(path);
    for (const auto& entry : values)
        store->setValue(entry.first, entry.second);
    store->sync();
    if (store->status() != QSettings::NoError) {
        *problem = QStringLiteral("the file cannot be written");
        // No empty file stays where a configuration was.
        store.reset();
        QFile::remove(path);
        return false;
    }
    filePath = path;
    stamp = FileStamp::of(path);
    return true;
}

bool LiveConfiguration::openFallback(const Entries& values, QString* problem)
{
    const QString temporary = temporaryFolder();
    if (temporary.isEmpty()) {
        *problem = QStringLiteral("there is none: TMPDIR names no folder");
        keepInMemory(filePath, values);
        return false;
    }
    QTemporaryFile reserved(temporary + QStringLiteral("/Ostrel2_Config-XXXXXX.oconf"));
    reserved.setAutoRemove(false);
    const QString path = reserved.open() ? reserved.fileName() : temporary + QStringLiteral("/Ostrel2_Config.oconf");
    reserved.close();
    if (!fallbackFiles.contains(path))
        fallbackFiles << path;
    if (openFresh(path, values, problem)) {
        memoryOnly = false;
        return true;
    }
    *problem = QDir::toNativeSeparators(path) + QStringLiteral(": ") + *problem;
    keepInMemory(path, values);
    return false;
}

// Nothing better is left: the values are kept in memory on a path that cannot be written.
void LiveConfiguration::keepInMemory(const QString& path, const Entries& values)
{
    memoryOnly = true;
    filePath = path;
    store = std::make_unique<ExplicitSyncSettings>(path);
    for (const auto& entry : values)
        store->setValue(entry.first, entry.second);
    stamp = FileStamp::of(path);
}

void LiveConfiguration::startFresh(const QString& reason, const Entries& values)
{
    const QString brokenPath = filePath;
    store.reset();
    QString problem;
    if (openFresh(brokenPath, values, &problem) || openFallback(values, &problem)) {
        memoryOnly = false;
        report(QStringLiteral("The live configuration file %1 %2. A fresh file was started at %3 with the %4 values "
                              "the program holds.")
                   .arg(QDir::toNativeSeparators(brokenPath), reason, QDir::toNativeSeparators(filePath))
                   .arg(values.size()));
        return;
    }
    // Reported once: every later write would find the same.
    if (reportedMemoryOnly)
        return;
    reportedMemoryOnly = true;
    report(QStringLiteral("The live configuration file %1 %2, and no fresh file can be written (%3): the %4 values "
                          "the program holds are kept in memory only. Save them with Save As to keep them.")
               .arg(QDir::toNativeSeparators(brokenPath), reason, problem)
               .arg(values.size()));
}

bool LiveConfiguration::writeWhole(const QString& target, const BytesOnceOpen& bytesOnceOpen, QString* problem)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = fileError(target, file);
        return false;
    }
    const QByteArray bytes = bytesOnceOpen(problem);
    if (problem->isEmpty() && (file.write(bytes) != bytes.size() || !file.commit()))
        *problem = fileError(target, file);
    if (!problem->isEmpty()) {
        file.cancelWriting();
        return false;
    }
    return true;
}

void LiveConfiguration::report(const QString& message) const
{
    if (onProblem)
        onProblem(message);
}
