// Shared fixtures of the reader, raw writer and decoded output tests: a temporary home folder for
// the main window, boards made offline with known values, a file that fills up like a full disk,
// and small file helpers.
#pragma once

#include "acquisition/OutputFile.h"
#include "app/Ostrel2.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>

// The resource list lives in the core library; its initialiser must be declared outside any namespace.
inline void initCoreResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace acqtest {

// Points HOME and the XDG folders into one temporary folder for the whole test run, so the main
// window's live configuration never touches the real home folder.
inline QString useTemporaryHome()
{
    static QTemporaryDir home;
    static bool prepared = false;
    if (!prepared) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Ostrel2"));
        initCoreResources();
        prepared = true;
    }
    return home.path();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline QStringList filesIn(const QString& folder, const QString& pattern = QStringLiteral("*"))
{
    QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = folder + QLatin1Char('/') + name;
    return names;
}

// A file on disk that takes `room` bytes and then fails every write, as a full disk does.
class FullDiskFile : public QFile
{
public:
    FullDiskFile(const QString& path, qint64 room)
        : QFile(path)
        , room(room)
    {
    }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 fits = std::min(size, room - used);
        if (fits <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 written = QFile::writeData(data, fits);
        used += written > 0 ? written : 0;
        return written;
    }

private:
    qint64 room;
    qint64 used = 0;
};

// Files whose path contains `part` fill up after `room` bytes; every other file is a plain one.
// `made` (when given) counts the files created.
inline OutputFileFactory fullDiskFactory(qint64 room, const QString& part = QString(),
                                         std::shared_ptr<std::atomic<int>> made = nullptr)
{
    return [=](const QString& path) -> std::unique_ptr<QFile> {
        if (made)
            ++*made;
        if (path.contains(part))
            return std::make_unique<FullDiskFile>(path, room);
        return std::make_unique<QFile>(path);
    };
}

struct OfflineSpec
{
    int channels = 4;
    int bits = 14;
    quint32 periodPs = 2000;
    int serial = 4711;
    QVector<quint32> dcOffsetCounts;    // per channel, default 0
    QVector<quint32> voltsPerCountNv;   // per channel, default 122070
    QVector<quint32> microGains;        // per channel, default 1e6
    QVector<qint32> thresholds;         // per channel, default 0
    quint32 familyCode = 325;
};

// A board of either generation made offline, as a replayed raw file makes it.
template <typename Board>
Board* offlineBoard(const QString& name, const OfflineSpec& spec = OfflineSpec())
{
    auto* board = new Board(name, QStringLiteral("virtual"), QString(), 0, true);
    auto filled = [&](QVector<quint32> values, quint32 fallback) {
        values.resize(spec.channels);
        for (quint32& value : values)
            value = value != 0 ? value : fallback;
        return values;
    };
    QVector<quint32> offsets = spec.dcOffsetCounts;
    offsets.resize(spec.channels);
    board->SetOfflineDeviceInfo(0, spec.serial, spec.bits, spec.periodPs, quint16(spec.channels), offsets,
                                filled(spec.voltsPerCountNv, 122070));
    board->SetOfflineGains(filled(spec.microGains, 1000000));
    QVector<qint32> thresholds = spec.thresholds;
    thresholds.resize(spec.channels);
    board->SetOfflineThresholds(thresholds);
    board->SetOfflineFamilyCode(spec.familyCode);
    return board;
}

} // namespace acqtest
