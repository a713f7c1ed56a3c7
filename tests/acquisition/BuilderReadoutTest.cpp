// Event builder fed by the reader threads of simulated boards that share the library's clock: the
// boards fire their test pulses at the same instants, one board loses a burst of two triggers (its
// trigger ids jump), and the builder matches the events by time stamp, counts exactly the lost
// triggers and ends by itself once the readers have been stopped.
#include "BuilderFixture.h"
#include "TestRunner.h"

#include "acquisition/RunStatistics.h"
#include "acquisition/deviceReadoutThread.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QPointer>

#include <algorithm>
#include <QtTest>

using namespace buildertest;

namespace {

constexpr int kPulses = 10;
constexpr int kPulsePeriodNs = 10000;
constexpr int kRecordSamples = 32;

// A simulated second-generation board at an address of its own, on its test pulse, channel 0
// alone enabled, opened through the library; the handle is closed when it goes.
class PulsedBoard
{
public:
    PulsedBoard(int index, const QByteArray& faults)
        : address(QStringLiteral("kel2://builder-readout-%1").arg(++made()).toLocal8Bit())
    {
        if (nodraSimDefineBoard(address.constData(), "Family=G320;Channels=4" + faults) != NODRA_OK
            || nodraOpen(address.constData(), &handle) != NODRA_OK)
            return;
        set("/par/AcqTriggerSource", "TestPulse");
        set("/par/TestPulsePeriod", QByteArray::number(kPulsePeriodNs));
        set("/par/StartSource", "SWcmd");
        set("/par/PreTriggerS", "8");
        for (int c = 0; c < 4; ++c)
            set(QStringLiteral("/ch/%1/par/ChEnable").arg(c).toLatin1(), c == 0 ? "True" : "False");
        device = std::make_unique<VEXAKel2Device>(QStringLiteral("P%1").arg(index), QStringLiteral("ETHERNET"),
                                                  QString::fromLatin1(address), handle, false);
        device->SetRecordLength(QString::number(kRecordSamples * device->SamplePeriodNs()));
    }
    ~PulsedBoard()
    {
        device.reset();
        if (handle != 0)
            nodraClose(handle);
    }

    void set(const QByteArray& path, const QByteArray& value)
    {
        nodraSetValue(handle, path.constData(), value.constData());
    }

    const QByteArray address;
    uint64_t handle = 0;
    std::unique_ptr<VEXADevice> device;

private:
    static int& made()
    {
        static int count = 0;
        return count;
    }
};

// The readers of a run; whatever happens in the test, they are stopped and joined when this goes,
// so the builder can end.
class Readers
{
public:
    ~Readers() { stopAndJoin(); }

    void add(deviceReadoutThread* reader) { readers << reader; }
    void start()
    {
        for (auto& reader : readers) {
            reader->armReadout();
            reader->start();
        }
    }

    // Stops every reader, waits until its thread has ended and the object has deleted itself.
    bool stopAndJoin()
    {
        for (auto& reader : readers) {
            if (reader)
                reader->stopRun();
        }
        bool joined = true;
        for (auto& reader : readers) {
            if (reader && !reader->wait(10000))
                joined = false;
        }
        for (int i = 0; i < 100 && std::any_of(readers.begin(), readers.end(), [](auto& r) { return !r.isNull(); }); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return joined && std::all_of(readers.begin(), readers.end(), [](auto& r) { return r.isNull(); });
    }

private:
    QList<QPointer<deviceReadoutThread>> readers;
};

} // namespace

class BuilderReadoutTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;

private slots:
    void initTestCase()
    {
        acqtest::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    void init() { nodraSimHoldClock(1000000000ULL); }
    void cleanup() { nodraSimReleaseClock(); }
    void cleanupTestCase() { window.reset(); }

    void matchedRunThroughReaders_data()
    {
        QTest::addColumn<bool>("fullMatching");
        QTest::newRow("matching window") << false;
        QTest::newRow("full matching") << true;
    }

    void matchedRunThroughReaders()
    {
        QFETCH(bool, fullMatching);
        std::vector<std::unique_ptr<PulsedBoard>> sims;
        // After 4 events the third board loses a burst of two triggers.
        for (int b = 0; b < 3; ++b) {
            sims.push_back(std::make_unique<PulsedBoard>(b, b == 2 ? ";LoseTriggersAfter=4;LoseTriggers=2" : ""));
            QVERIFY(sims.back()->device);
        }

        BuilderRig rig(*window);
        window->fullMatchingOnly = fullMatching;
        for (auto& sim : sims)
            window->devices << sim->device.get();
        Readers readers;
        for (auto& sim : sims) {
            sim->device->SetDataFormat(QStringLiteral("WAVEFORMS"));
            readers.add(new deviceReadoutThread(window.get(), sim->device.get(), window->runNumber));
        }
        rig.makeBuilder();
        for (auto& sim : sims) {
            sim->device->ArmAcquisition();
            sim->device->StartAcquisition();
        }
        readers.start();
        rig.start();

        // Half the pulses, read before the others come: the burst falls between them.
        const RunStatistics& stats = window->runStatistics;
        nodraSimAdvanceClock(quint64(kPulses / 2) * kPulsePeriodNs + kPulsePeriodNs / 2);
        QTRY_COMPARE_WITH_TIMEOUT(stats.readEvents(2), qint64(kPulses / 2), 10000);
        nodraSimAdvanceClock(quint64(kPulses / 2) * kPulsePeriodNs);
        QTRY_COMPARE_WITH_TIMEOUT(stats.readEvents(0) + stats.readEvents(1) + stats.readEvents(2),
                                  qint64(3 * kPulses), 10000);
        QVERIFY(readers.stopAndJoin());
        QVERIFY(rig.waitForBuilder());
        for (auto& sim : sims)
            sim->device->DisarmAcquisition();

        QCOMPARE(stats.lostEvents(0), qint64(0));
        QCOMPARE(stats.lostEvents(1), qint64(0));
        QCOMPARE(stats.lostEvents(2), qint64(2));
        QCOMPARE(stats.globalEvents(), qint64(kPulses));
        QCOMPARE(stats.outOfSyncEvents(), qint64(0));
        QCOMPARE(stats.buildMissEvents(2), qint64(0));
        for (int b = 0; b < 3; ++b)
            QCOMPARE(stats.processedEvents(b), qint64(kPulses));

        // One line per merged event, every board's time stamp alike, one pulse period apart.
        const QByteArray sync = rig.syncTestBytes();
        const QStringList lines = QString::fromLatin1(sync.mid(sync.indexOf('\n') + 1))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kPulses);
        const int stride = fullMatching ? 3 : 5;
        quint64 previous = 0;
        for (int k = 0; k < kPulses; ++k) {
            const QStringList cells = lines[k].split(QLatin1Char('\t'));
            QCOMPARE(cells.value(0), QString::number(k));
            const quint64 stamp = cells.value(1).toULongLong();
            QCOMPARE(cells.value(1 + stride).toULongLong(), stamp);
            QCOMPARE(cells.value(1 + 2 * stride).toULongLong(), stamp);
            if (k > 0)
                QCOMPARE(stamp - previous, quint64(kPulsePeriodNs));
            previous = stamp;
        }
        window->devices.clear();
    }
};

OSTREL2_TEST_CLASS(BuilderReadoutTest)
#include "BuilderReadoutTest.moc"
