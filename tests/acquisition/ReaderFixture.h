// Shared fixtures of the reader, raw writer and decoded output tests: a temporary home folder for
// the main window, boards made offline with known values, a file that fills up like a full disk,
// and small file helpers.
#pragma once

#include "TemporaryHome.h"

#include "acquisition/OutputFile.h"
#include "acquisition/deviceReadoutThread.h"
#include "app/Ostrel2.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace acqtest {

using testsupport::useTemporaryHome;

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
Board* offlineBoard(const QString& name, const OfflineSpec& values = OfflineSpec())
{
    auto* board = new Board(name, QStringLiteral("virtual"), QString(), 0, true);
    auto filled = [&](QVector<quint32> perChannel, quint32 fallback) {
        perChannel.resize(values.channels);
        for (quint32& value : perChannel)
            value = value != 0 ? value : fallback;
        return perChannel;
    };
    QVector<quint32> offsets = values.dcOffsetCounts;
    offsets.resize(values.channels);
    board->SetOfflineDeviceInfo(0, values.serial, values.bits, values.periodPs, quint16(values.channels), offsets,
                                filled(values.voltsPerCountNv, 122070));
    board->SetOfflineGains(filled(values.microGains, 1000000));
    QVector<qint32> thresholds = values.thresholds;
    thresholds.resize(values.channels);
    board->SetOfflineThresholds(thresholds);
    board->SetOfflineFamilyCode(values.familyCode);
    return board;
}

// A simulated board of its own for a test (a fresh address defined with registry settings such as
// "Family=G320;Channels=4"), opened; build() makes the device the main window then owns. The
// handle is closed when the fixture goes, after the window that owns the device.
class SimulatedBoard
{
public:
    SimulatedBoard(bool firstGeneration, const QString& settings)
        : url(firstGeneration ? QStringLiteral("kel1://readerhost/usb?link_num=%1").arg(2000 + ++boardsMade())
                              : QStringLiteral("kel2://reader-test-%1").arg(++boardsMade()))
        , address(url.toLocal8Bit())
        , firstGeneration(firstGeneration)
    {
        defined = nodraSimDefineBoard(address.constData(), settings.toLocal8Bit().constData()) == NODRA_OK;
        opened = defined && nodraOpen(address.constData(), &boardHandle) == NODRA_OK;
    }
    ~SimulatedBoard()
    {
        if (boardHandle != 0)
            nodraClose(boardHandle);
    }
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    bool isOpen() const { return opened; }

    // The device of the board, named name; the caller owns it.
    VEXADevice* build(const QString& name)
    {
        if (firstGeneration)
            return new VEXAKel1Device(name, QStringLiteral("USB1"), url, boardHandle, false);
        return new VEXAKel2Device(name, QStringLiteral("ETHERNET"), url, boardHandle, false);
    }

    bool set(const QString& path, const QString& value) const
    {
        return nodraSetValue(boardHandle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData()) == NODRA_OK;
    }
    QString get(const QString& path) const
    {
        char value[NODRA_VALUE_SIZE] = {};
        if (nodraGetValue(boardHandle, path.toLocal8Bit().constData(), value) != NODRA_OK)
            return QStringLiteral("<unreadable>");
        return QString::fromLocal8Bit(value);
    }

    const QString url;
    const QByteArray address;
    const bool firstGeneration;

private:
    static int& boardsMade()
    {
        static int count = 0;
        return count;
    }

    bool defined = false;
    bool opened = false;
    uint64_t boardHandle = 0;
};

// What a reader reported, delivered on the test's thread through queued connections as run
// control receives it.
class ReaderReports : public QObject
{
    Q_OBJECT

public:
    explicit ReaderReports(deviceReadoutThread* reader)
        : reader(reader)
    {
        connect(reader, &deviceReadoutThread::StopReadout, this, [this](const QString& name) { stops << name; },
                Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::ReadoutError, this,
                [this](const QString& name, VEXA_Nodra_ErrorCode code) {
                    readErrors << qMakePair(name, static_cast<int>(code));
                },
                Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::GenericError, this, [this](const QString& text) { errors << text; },
                Qt::QueuedConnection);
    }

    // Stops the reader, waits for its thread and for the object to delete itself; true when the
    // thread ended within the time given.
    bool stopAndJoin(int timeoutMs = 10000)
    {
        if (!reader)
            return true;
        reader->stopRun();
        return join(timeoutMs);
    }
    bool join(int timeoutMs = 10000)
    {
        if (reader && !reader->wait(static_cast<unsigned long>(timeoutMs)))
            return false;
        // The reports and the self-deletion arrive as queued events.
        for (int i = 0; i < 100 && reader; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCoreApplication::processEvents();
        return reader.isNull();
    }

    QPointer<deviceReadoutThread> reader;
    QStringList stops;
    QList<QPair<QString, int>> readErrors;
    QStringList errors;
};

} // namespace acqtest
