// Shared fixture of the run-control tests: a main window on the simulated device library (in the
// test run's temporary home folder) with boards connected as the connection dialog connects them,
// the start's waits shortened, and readers of the two records a run leaves: the commands the log
// file lists, in the order they were sent over all boards, and the commands each simulated board
// received.
#pragma once

#include "AppTestSupport.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"

#include <QHash>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace runtest {

class RunFixture
{
public:
    // A new window on a fresh registry; no board, every wait of the start shortened to nothing.
    RunFixture();
    // Closes the window (joining a run still in progress) before the boards are forgotten.
    ~RunFixture();
    RunFixture(const RunFixture&) = delete;
    RunFixture& operator=(const RunFixture&) = delete;

    // Connects a board of its own address named name: a first-generation XX310 (8 channels) or a
    // second-generation G310 with 4 channels; settings add registry keys ("Key=value;...", a family
    // among them replacing the default one). The board is left in normal trigger mode, so that no
    // automatic trigger reaches it.
    VEXADevice* connectBoard(const QString& name, bool firstGeneration = true, const QString& settings = QString());
    VEXADevice* board(const QString& name) const;
    QString url(const QString& name) const;

    // Forgets what the records hold so far: the commands of connecting are not the run's.
    void clearRecords();
    // "<board> <log word>" for every command the log file lists since clearRecords, in order.
    QStringList loggedCommands() const;
    // Every log file line since clearRecords.
    QStringList logLines() const;
    // Every write and command the board received since clearRecords (the simulated board's record).
    QStringList callRecord(const QString& name) const;
    // The library commands the board received since clearRecords, with its writes of the external
    // trigger inhibit: "CMD /cmd/ArmAcquisition", "SET /par/Ext_Trg_Inhibit TRUE", ...
    QStringList boardCommands(const QString& name) const;

    // Selects the control panel's target ("ALL" or a board name).
    void selectTarget(const QString& target);
    QPushButton* startButton() const;
    QPushButton* stopButton() const;

    // Waits until the run's threads have all ended and their reports have arrived.
    bool waitForRunEnd(int timeoutMs = 10000);
    // Whether every board is back in its stopped state: no reader, no builder, Start available.
    bool runControlsStopped() const;

    std::unique_ptr<Ostrel2> window;
    QString home;

private:
    QHash<QString, QString> urls;
    qint64 logOffset = 0;
};

// A run fixture and an output folder of the test's own, made before each test and dropped after it.
class RunWithOutputTests
{
protected:
    std::unique_ptr<RunFixture> fixture;
    std::unique_ptr<QTemporaryDir> output;

    void openFixture()
    {
        fixture = std::make_unique<RunFixture>();
        output = std::make_unique<QTemporaryDir>();
    }
    void closeFixture()
    {
        fixture.reset();
        output.reset();
    }
};

} // namespace runtest
