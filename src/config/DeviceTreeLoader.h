// DeviceTreeLoader: reads the boards' parameter trees for the Device Manager. Each board's tree is
// walked on the global thread pool, one board after the other; the walk calls only the device
// library and builds items that no view holds yet. The GUI thread waits through its event loop,
// advancing a progress bar every 100 ms, and attaches each finished tree to the panel.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QProgressBar;
class QTimer;
class VEXATreeWidgetItem;
class deviceManagerPanel;

class DeviceTreeLoader : public QObject
{
    Q_OBJECT

public:
    struct Board {
        QString name;
        quint64 handle = 0;
    };

    // The walk stops early, failing, once abort is set; the flag outlives the loader.
    DeviceTreeLoader(deviceManagerPanel* panel, QProgressBar* progress, const std::atomic<bool>& abort,
                     QObject* parent = nullptr);
    ~DeviceTreeLoader() override;

    // The board's root item (type 7, path "/") with its tree below it, detached; false with the
    // part read so far when the walk fails. Runs on any thread.
    static bool addDeviceToManager(const QString& name, quint64 handle, const std::atomic<bool>& abort,
                                   std::unique_ptr<VEXATreeWidgetItem>& root);
    // Adds the children of the node (handle) under parent, depth first; path is parent's path as
    // the walk builds it. False on a library failure, more than 1024 children or abort.
    static bool fillDeviceTree(VEXATreeWidgetItem* parent, quint64 handle, const QString& path,
                               const std::atomic<bool>& abort);

    // Loads the boards in order; the roots already shown for them are removed first.
    void start(const QVector<Board>& boards);
    bool isRunning() const { return running; }
    // The task of the board being read.
    QFuture<bool> treeLoadFuture;

signals:
    void boardLoaded(const QString& name, quint64 handle, bool ok);
    void finished();

private:
    void startNext();
    void takeResult();
    void advanceProgress();

    deviceManagerPanel* panel;
    QProgressBar* progress;
    const std::atomic<bool>& abort;
    QFutureWatcher<bool> watcher;
    QTimer* progressTimer;
    QVector<Board> pending;
    Board current;
    // Written by the task, taken by the GUI thread once the task has finished.
    std::shared_ptr<std::unique_ptr<VEXATreeWidgetItem>> walked;
    bool running = false;
};
