// DeviceTreeLoader: the tree walk over the device library and the board-by-board loading.
#include "DeviceTreeLoader.h"

#include "ConfigurationEncoding.h"
#include "VEXATreeWidgetItem.h"
#include "deviceManagerPanel.h"
#include "device/ThreadPoolHandOver.h"

#include <VEXA_Nodra.h>

#include <QDebug>
#include <QProgressBar>
#include <QTimer>

#include <vector>

namespace {
// The children buffer has this much room; a node that reports more children than this fails its
// level.
constexpr int kMaxChildren = 1024;
constexpr int kProgressStepMs = 100;
constexpr int kRootType = 7;
constexpr int kHiddenType = 3;

// Parameters (2), endpoints (6) and types above 9 have no children worth reading.
bool isLeafType(int type)
{
    return type == 2 || type == 6 || type > 9;
}
} // namespace

DeviceTreeLoader::DeviceTreeLoader(deviceManagerPanel* panel, QProgressBar* progress, const std::atomic<bool>& abort,
                                   QObject* parent)
    : QObject(parent)
    , panel(panel)
    , progress(progress)
    , abort(abort)
    , progressTimer(new QTimer(this))
{
    // The watcher reports the task's end on this object's thread. takeResult then attaches the
    // tree and starts the next board.
    connect(&watcher, &QFutureWatcher<bool>::finished, this, &DeviceTreeLoader::takeResult);
    connect(progressTimer, &QTimer::timeout, this, &DeviceTreeLoader::advanceProgress);
}

DeviceTreeLoader::~DeviceTreeLoader()
{
    // The task holds its own share of the result; only its end is awaited.
    treeLoadFuture.waitForFinished();
}

bool DeviceTreeLoader::addDeviceToManager(const QString& name, quint64 handle, const std::atomic<bool>& abort,
                                          std::unique_ptr<VEXATreeWidgetItem>& root)
{
    // The root is created before the walk, so every item below copies its rootName from it.
    root = std::make_unique<VEXATreeWidgetItem>(kRootType);
    // Names are shown with marks for what cannot be seen; the item keeps the name and path as given.
    root->setText(0, ConfigurationEncoding::markedText(name));
    root->rootName = name;
    root->handle = handle;
    root->qryString = QStringLiteral("/");
    return fillDeviceTree(root.get(), handle, QStringLiteral("/"), abort);
}

bool DeviceTreeLoader::fillDeviceTree(VEXATreeWidgetItem* parent, quint64 handle, const QString& path,
                                      const std::atomic<bool>& abort)
{
    // The flag is checked at each node entered, so an abort ends the walk at the next node rather
    // than at once.
    if (abort.load())
        return false;
    std::vector<uint64_t> children(kMaxChildren);
    const int count = nodraListChildren(handle, "/", children.data(), kMaxChildren);
    // A negative count, or one beyond the buffer's room, ends this level and fails it.
    if (count < 0 || count > kMaxChildren) {
        qDebug() << "Error retrieving Device properties!\n";
        return false;
    }
    bool result = true;
    for (int i = 0; i < count; ++i) {
        char name[NODRA_NAME_SIZE] = {};
        int type = 0;
        // If one child's information cannot be read, the level returns false at once and its
        // remaining siblings are not read.
        if (nodraNodeInfo(children[static_cast<std::size_t>(i)], "", name, &type) != NODRA_OK)
            return false;
        // The last byte is zeroed, so the name is terminated even when the library fills the whole
        // buffer.
        name[NODRA_NAME_SIZE - 1] = '\0';
        const QString childName = QString::fromUtf8(name);
        // A hidden node's item (and its subtree) lives only while the walk reads below it.
        std::unique_ptr<VEXATreeWidgetItem> hidden;
        VEXATreeWidgetItem* item = nullptr;
        // A hidden item has no parent, so it never joins the tree. Its unique_ptr deletes it, with
        // everything read below it, at the end of this iteration.
        if (type == kHiddenType) {
            hidden = std::make_unique<VEXATreeWidgetItem>(type);
            item = hidden.get();
        } else {
            // Every other item is owned by its parent from construction on.
            item = new VEXATreeWidgetItem(parent, type);
        }
        item->setText(0, ConfigurationEncoding::markedText(type == kRootType ? childName.toUpper() : childName));
        item->rootName = parent->rootName;
        item->handle = children[static_cast<std::size_t>(i)];
        item->qryString = path + QLatin1Char('/') + childName;
        if (isLeafType(type))
            continue;
        // The path handed down has no doubled slash after the root: under "/", child "a" gets
        // "/a", and its child "b" gets "/a/b".
        const QString childPath = path.endsWith(QLatin1Char('/')) ? path + childName : path + QLatin1Char('/') + childName;
        // The walk comes before the &&, so every sibling is walked even after an earlier one
        // failed, and result stays false once any subtree fails.
        result = fillDeviceTree(item, item->handle, childPath, abort) && result;
    }
    return result;
}

void DeviceTreeLoader::start(const QVector<Board>& boards)
{
    for (const Board& board : boards)
        panel->clearDeviceTree(board.handle);
    pending = boards;
    running = true;
    progressTimer->start(kProgressStepMs);
    startNext();
}

void DeviceTreeLoader::startNext()
{
    // An empty list passed to start ends here at once, emitting finished before start returns.
    if (pending.isEmpty()) {
        progressTimer->stop();
        running = false;
        emit finished();
        return;
    }
    current = pending.takeFirst();
    // The task and the loader share the result slot, so it stays valid whichever of them lets go
    // of it last.
    auto result = std::make_shared<std::unique_ptr<VEXATreeWidgetItem>>();
    walked = result;
    const QString name = current.name;
    const quint64 handle = current.handle;
    // The lambda captures a pointer to the flag rather than the loader; the flag outlives the
    // loader.
    const std::atomic<bool>* stop = &abort;
    treeLoadFuture = ThreadPoolHandOver::run([name, handle, stop, result]() {
        return addDeviceToManager(name, handle, *stop, *result);
    });
    watcher.setFuture(treeLoadFuture);
}

void DeviceTreeLoader::takeResult()
{
    ThreadPoolHandOver::takeBack();
    const bool ok = treeLoadFuture.result();
    // This slot is read only after the finished signal, when the task no longer writes to it.
    std::unique_ptr<VEXATreeWidgetItem> root = std::move(*walked);
    walked.reset();
    // When the walk fails, the partial tree is not attached and is deleted as root leaves scope.
    if (ok)
        panel->addDeviceRoot(std::move(root));
    emit boardLoaded(current.name, current.handle, ok);
    startNext();
}

void DeviceTreeLoader::advanceProgress()
{
    if (!progress)
        return;
    const int value = progress->value();
    // The bar climbs by 5 and wraps to 0 once it reaches the last step: with maximum 100 it runs
    // 0, 5, …, 95, 100, then 0 again.
    progress->setValue(value < progress->maximum() - 1 ? qMin(value + 5, progress->maximum()) : 0);
}
