// Shared fixture of the run-control tests.
#include "RunFixture.h"

#include "acquisition/deviceReadoutThread.h"
#include "app/controlPanel.h"

#include "SimCallRecord.h"

#include <VEXA_NodraSim.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace runtest {

namespace {
// The connection code for a first-generation board. `connectBoard` hands the same value to
// `Ostrel2::deviceUrl` and to `openDevice`, so the window opens the URL under which the simulator
// board was defined.
constexpr int kFirstGenerationUsb = 100;
// The connection code for a second-generation board, whose argument is a bare board name instead
// of a USB path with a link number.
constexpr int kEthernet = 0;

// Every board of every test has an address and a serial number of its own.
int nextBoardNumber()
{
    // Static and only ever incremented, so numbers do not repeat within the test process even
    // though each fixture resets the registry. The first board gets 7001, the next 7002, and so
    // on.
    static int number = 7000;
    return ++number;
}

// Gives the local 8-bit bytes the simulator's C functions take. Callers use `constData()` only
// inside the same full expression, while the temporary `QByteArray` still exists.
QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}
} // namespace

RunFixture::RunFixture()
{
    // The home folder is switched before the window is built, so any settings or
    // last-configuration files it reads come from the temporary home.
    home = apptest::useTemporaryHome();
    nodraSimResetRegistry();
    // Last configurations left by earlier tests would be offered at the next connection.
    QDir(home + QStringLiteral("/Ostrel2")).removeRecursively();
    // Built only after the home folder is switched and the last-configuration folder is removed.
    window = std::make_unique<Ostrel2>();
    // Set after construction, so every wait of the start takes no time. A test that needs the raw
    // header notice visible, like the raw-save one, raises `rawHeaderNoticeMs` again itself.
    window->resetSettleMs = 0;
    window->startSettleMs = 0;
    window->rawHeaderNoticeMs = 0;
    window->statusSettleMs = 0;
}

RunFixture::~RunFixture()
{
    // The window goes first, while the simulated boards are still defined, and the registry is
    // reset only after the deferred deletes have run.
    window.reset();
    // Readers joined by the last stop delete themselves through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets any events posted by those deletions run before the registry is reset.
    QCoreApplication::processEvents();
    nodraSimResetRegistry();
}

VEXADevice* RunFixture::connectBoard(const QString& name, bool firstGeneration, const QString& settings)
{
    // One number serves as both the link number or board name suffix and the `Serial` key. For
    // example, 7003 on a first-generation board gives "runhost/usb?link_num=7003" and
    // "Family=XX310;Serial=7003".
    const int number = nextBoardNumber();
    const QString argument = firstGeneration ? QStringLiteral("runhost/usb?link_num=%1").arg(number)
                                             : QStringLiteral("run-board-%1").arg(number);
    const int code = firstGeneration ? kFirstGenerationUsb : kEthernet;
    const QString url = Ostrel2::deviceUrl(code, argument);
    // The library applies every family before the other keys, so a family of the settings replaces
    // the default one rather than following it.
    QString definition = settings.contains(QLatin1String("Family="), Qt::CaseInsensitive)
                             ? QStringLiteral("Serial=%1").arg(number)
                         : firstGeneration ? QStringLiteral("Family=XX310;Serial=%1").arg(number)
                                           : QStringLiteral("Family=G310;Channels=4;Serial=%1").arg(number);
    // Extra keys come after the defaults. For example, settings "Family=G310;Channels=8" on board
    // 7004 give "Serial=7004;Family=G310;Channels=8".
    if (!settings.isEmpty())
        definition += QLatin1Char(';') + settings;
    // Returns nullptr if the simulator refuses the definition or the window cannot open the board.
    // The URL is stored only after both succeed, so `url()` of a failed name is empty.
    if (nodraSimDefineBoard(local(url).constData(), local(definition).constData()) != NODRA_OK)
        return nullptr;
    if (window->openDevice(code, argument, name, true) == -1)
        return nullptr;
    urls.insert(name, url);
    // Takes the newest entry of the window's device list as the board just opened.
    VEXADevice* added = window->devices.last();
    // Set after `openDevice`, so it replaces whatever trigger mode opening left on the board.
    added->triggerMode = 1;
    return added;
}

VEXADevice* RunFixture::board(const QString& name) const
{
    return window->findDevice(name);
}

QString RunFixture::url(const QString& name) const
{
    // Returns an empty string for a name never connected.
    return urls.value(name);
}

void RunFixture::clearRecords()
{
    // Only boards connected so far are cleared. A board connected later starts its record at its
    // own definition.
    for (const QString& url : urls)
        nodraSimClearCallRecord(local(url).constData());
    // Remembers the log size in bytes, and `logLines` reads only past it. A missing log file has
    // size 0, so all of its later lines count.
    logOffset = QFile(apptest::logFilePath()).size();
}

QStringList RunFixture::logLines() const
{
    QFile file(apptest::logFilePath());
    // An unreadable or missing log yields no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(logOffset);
    QStringList lines;
    // Lines are trimmed and blank ones dropped, so the trailing newline adds no empty entry.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

QStringList RunFixture::loggedCommands() const
{
    // Compiled once for all calls. The output reverses the captures: "Sent Command: ArmAcquisition
    // to A" becomes "A ArmAcquisition". The board part runs to the end of the trimmed line.
    static const QRegularExpression command(QStringLiteral("Sent Command: (\\S+) to (.+)$"));
    QStringList commands;
    for (const QString& line : logLines()) {
        const QRegularExpressionMatch match = command.match(line);
        if (match.hasMatch())
            commands << match.captured(2) + QLatin1Char(' ') + match.captured(1);
    }
    return commands;
}

QStringList RunFixture::callRecord(const QString& name) const
{
    return simCallRecord(url(name));
}

QStringList RunFixture::boardCommands(const QString& name) const
{
    QStringList commands;
    for (const QString& line : callRecord(name)) {
        // Keeps library commands and inhibit writes only. Every other parameter write in the
        // record is dropped.
        if (line.startsWith(QLatin1String("CMD ")) || line.startsWith(QLatin1String("SET /par/Ext_Trg_Inhibit")))
            commands << line.trimmed();
    }
    return commands;
}

void RunFixture::selectTarget(const QString& target)
{
    window->controlPane->selectDevice(target);
}

QPushButton* RunFixture::startButton() const
{
    // Looked up by object name on each call.
    return window->controlPane->findChild<QPushButton*>(QStringLiteral("pbStartAcq"));
}

QPushButton* RunFixture::stopButton() const
{
    return window->controlPane->findChild<QPushButton*>(QStringLiteral("pbStopAcq"));
}

bool RunFixture::waitForRunEnd(int timeoutMs)
{
    // The result is this wait alone. The event rounds below run even after a timeout.
    const bool ended = QTest::qWaitFor([this] { return !window->buildThread && !window->runInProgress(); }, timeoutMs);
    // The readers' last reports and their deletion.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ended;
}

bool RunFixture::runControlsStopped() const
{
    // Any non-null reader slot counts as running. Slots of boards that were never read stay null
    // and pass.
    for (const deviceReadoutThread* reader : qAsConst(window->readoutThreads)) {
        if (reader)
            return false;
    }
    return !window->buildThread && startButton()->isEnabled() && !stopButton()->isEnabled();
}

} // namespace runtest
