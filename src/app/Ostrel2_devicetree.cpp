// Ostrel2: the Device Manager and the manual controller: creating their panels, showing the
// Device Manager dock and loading the boards' parameter trees into it, and showing a tree node in
// the manual controller.
#include "Ostrel2.h"

#include "VEXADockWidget.h"
#include "config/BoardReadBack.h"
#include "config/DeviceTreeLoader.h"
#include "config/deviceManagerPanel.h"
#include "config/manualControllerPanel.h"

#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

namespace {
constexpr int kDeviceManagerWidth = 400;

// Keeps the wait box up until the loading closes it: Escape and the close button do nothing.
class KeepOpenFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void Ostrel2::createParameterAccessPanels()
{
    PanelServices services;
    services.recordParameterChange = [this](const QString& operation, const QString& deviceName, const QString& path,
                                            const QString& logValue, const QString& value, int result) {
        recordParameterChange(operation, deviceName, path, logValue, keptOfHandWrite(deviceName, path, value, result),
                              result);
    };
    services.logMessage = [this](const QString& text, bool ok) { logMessage(text, ok); };
    manualControllerPane = new manualControllerPanel(this, services);
    deviceManagerPane = new deviceManagerPanel(this, services);
    connect(deviceManagerPane, &deviceManagerPanel::showManualController, this, &Ostrel2::showManualController);
    // A value written by hand may change what the control panel and the plot show.
    connect(deviceManagerPane, &deviceManagerPanel::SetValueManual, this, &Ostrel2::CheckSettings);
    connect(manualControllerPane, &manualControllerPanel::ManualExec, this, &Ostrel2::CheckSettings);
    deviceTreeLoader = new DeviceTreeLoader(deviceManagerPane, statusProgress, treeLoadAbort, this);
    // Window-modal and without buttons: the window stays alive but takes no input while trees load.
    treeWaitBox = new QMessageBox(QMessageBox::NoIcon, QString(),
                                  QStringLiteral("<html><B>Reading information from the devices <br>           ... "
                                                 "please wait ...</html>"),
                                  QMessageBox::NoButton, this);
    treeWaitBox->setObjectName(QStringLiteral("deviceTreeWaitBox"));
    treeWaitBox->setWindowModality(Qt::WindowModal);
    treeWaitBox->setStandardButtons(QMessageBox::NoButton);
    treeWaitBox->installEventFilter(new KeepOpenFilter(treeWaitBox));
    connect(deviceTreeLoader, &DeviceTreeLoader::boardLoaded, this,
            [this](const QString& name, quint64 handle, bool ok) {
                if (!ok)
                    deviceManagerPane->clearDeviceTree(handle);
                logMessage(QStringLiteral("Adding ") + name + QStringLiteral(" to Device Manager"), ok);
            });
}

// A record length written by hand is kept, and recorded in a script, as a load and a replay take
// it (keptRecordLength). Any other value is kept as the board holds it.
QString Ostrel2::keptOfHandWrite(const QString& deviceName, const QString& path, const QString& held, int result)
{
    VEXADevice* board = findDevice(deviceName);
    if (result != NODRA_OK || !board || !VEXADevice::IsRecordLengthPath(path))
        return held;
    return keptRecordLength(*board, path, held);
}

// Without the latency a load and a replay add again, so that either gives the board back the length
// it holds (BoardReadBack::storedForm); the board counts the rest as its pad, as after such a load.
QString Ostrel2::keptRecordLength(VEXADevice& board, const QString& path, const QString& held)
{
    const QString kept = BoardReadBack::storedForm(board, path, held);
    const VEXADevice::PaddedLength padded = board.PaddedRecordLength(path, kept);
    bool isNumber = false;
    const double holds = held.trimmed().toDouble(&isNumber);
    if (isNumber && padded.value.toDouble() == holds)
        board.recordLengthPad = padded.padSamples;
    return kept;
}

void Ostrel2::browseToggle()
{
    if (!deviceManagerToggleAction->isChecked()) {
        deviceManagerDock->hide();
        recordSwOption(QStringLiteral("DEVMANAGER_SHOW"), scriptBool(false));
        return;
    }
    if (deviceManagerState == 0) {
        const auto answer = QMessageBox::question(this, QStringLiteral("Ostrel2"),
                                                  QStringLiteral("Do you want to load the Device Manager?\n"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            deviceManagerToggleAction->setChecked(false);
            return;
        }
        recordSwOption(QStringLiteral("DEVMANAGER_SHOW"), scriptBool(true));
        loadDeviceTrees();
        deviceManagerState = 1;
    }
    deviceManagerDock->show();
    resizeDocks({deviceManagerDock}, {kDeviceManagerWidth}, Qt::Horizontal);
}

void Ostrel2::loadDeviceTrees()
{
    if (deviceTreeLoader->isRunning())
        return;
    QVector<DeviceTreeLoader::Board> boards;
    for (const VEXADevice* board : qAsConst(devices)) {
        if (!board->offline)
            boards.append({board->name, board->handle});
    }
    stateLabel->setText(QStringLiteral("<html><B>Collecting data</b></html>"));
    treeWaitBox->show();
    // A connection cancelled earlier stops the walk it met, not this one.
    treeLoadAbort = false;
    // No board may leave while its tree is read.
    const bool healthCheckWasActive = connectionTimer->isActive();
    connectionTimer->stop();

    QEventLoop wait;
    connect(deviceTreeLoader, &DeviceTreeLoader::finished, &wait, &QEventLoop::quit);
    deviceTreeLoader->start(boards);
    if (deviceTreeLoader->isRunning())
        wait.exec();

    if (healthCheckWasActive)
        connectionTimer->start();
    treeWaitBox->hide();
    statusProgress->setValue(0);
    stateLabel->setText(QStringLiteral("<html><B>Ready</b></html>"));
}

void Ostrel2::showManualController(std::uint64_t handle, const QString& rootName, const QString& Qry, bool f)
{
    manualControllerPane->showQuery(handle, rootName, Qry, f);
    if (!manualToggleAction->isChecked()) {
        manualToggleAction->setChecked(true);
        manualControllerDock->show();
    }
}

// A board that leaves is no longer offered by the manual controller, and its tree leaves the
// Device Manager (it is read again at the next loading).
void Ostrel2::forgetDeviceInManagers(VEXADevice* device)
{
    if (!device->offline)
        deviceManagerPane->clearDeviceTree(device->handle);
    manualControllerPane->removeDevice(device->name);
}
