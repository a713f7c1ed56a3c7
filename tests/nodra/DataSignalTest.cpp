// The signal of a simulated board: baseline from the DC offset, noise, pulses at the
// pre-trigger position, self triggers that cross the threshold (relative to the baseline on the
// second generation, absolute on the first), gain and decimation.
#include "DataTestSupport.h"
#include "TestRunner.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace nodra::data;
using namespace datatest;


// Each test builds a fresh Board from a RunConfig and moves the simulated clock by hand through
// ManualClock. It then inspects the decoded samples of channel 0, or of channel 1 for self
// triggers. The tests that depend on the exact shape of one pulse switch the noise off.
class DataSignalTest : public QObject
{
    Q_OBJECT

private:
    // With a record of 512 samples and the trigger point at sample 100, samples 0 to 99 come
    // before any pulse and serve as the baseline window.
    static constexpr uint32_t kLength = 512;
    static constexpr uint32_t kPre = 100;

    // A single-channel 14-bit second-generation run, triggered by a test pulse every 10000 ns. The
    // pulse tests expect a height near 0.25 × 16383, the top 14-bit code.
    static RunConfig testPulseRun()
    {
        RunConfig config = softwareRun(Generation::Second, "G320", 1, 0x1, kLength, 14);
        config.preTrigger = kPre;
        config.triggerSources = TriggerTestPulse;
        config.testPulsePeriodNs = 10000;
        config.testPulseFraction = 0.25;
        return config;
    }

    // Runs `config` until one event is read; returns channel 0.
    static std::vector<uint16_t> firstEvent(const RunConfig& config, ManualClock& clock)
    {
        Board board;
        board.configure(config);
        board.arm();
        board.start();
        // This covers one test-pulse period of testPulseRun, so a pulse is recorded before the
        // read.
        clock.advance(10000);
        DecodedReader reader(config.generation, config.channels, config.recordLength);
        // Any result other than NODRA_OK, such as a timeout after 50 ms, gives an empty vector.
        // baselineAndNoise catches that through its size check.
        if (reader.read(board, 50) != NODRA_OK)
            return {};
        // Copies only the first recordLength samples and leaves out the guard values that
        // DecodedReader appends to each channel.
        return std::vector<uint16_t>(reader.event.samples[0].begin(), reader.event.samples[0].begin() + config.recordLength);
    }

    // The mean of samples[from, to). It needs from < to, because to - from is the divisor. The sum
    // is taken as a double.
    static double mean(const std::vector<uint16_t>& samples, size_t from, size_t to)
    {
        return std::accumulate(samples.begin() + long(from), samples.begin() + long(to), 0.0) / double(to - from);
    }

    // The highest sample; the vector must not be empty.
    static int peak(const std::vector<uint16_t>& samples)
    {
        return *std::max_element(samples.begin(), samples.end());
    }

private slots:
    void baselineAndNoise_data()
    {
        QTest::addColumn<int>("adcBits");
        QTest::addColumn<double>("dcOffset");
        QTest::addColumn<double>("noise");
        QTest::newRow("14 bits, 50 %") << 14 << 50.0 << 2.0;
        QTest::newRow("14 bits, 10 %") << 14 << 10.0 << 4.0;
        QTest::newRow("12 bits, 33.3 %") << 12 << 33.3 << 1.0;
    }

    void baselineAndNoise()
    {
        QFETCH(int, adcBits);
        QFETCH(double, dcOffset);
        QFETCH(double, noise);
        ManualClock clock;
        RunConfig config = testPulseRun();
        config.adcBits = adcBits;
        config.dcOffsetPercent = {dcOffset};
        config.noiseCounts = noise;
        const std::vector<uint16_t> samples = firstEvent(config, clock);
        QCOMPARE(samples.size(), size_t(kLength));
        // The expected baseline is 2^adcBits times the offset fraction, truncated. For example,
        // 16384 × 10 / 100 = 1638.4 gives 1638, and 4096 × 33.3 / 100 = 1363.968 gives 1363.
        const double baseline = std::trunc(std::ldexp(1.0, adcBits) * dcOffset / 100.0);
        const double before = mean(samples, 0, kPre);
        // The mean of the 100 pre-trigger samples must lie within 1.5 counts of that baseline.
        QVERIFY2(std::abs(before - baseline) < 1.5, qPrintable(QString::number(before)));
        double variance = 0;
        // This is the population RMS around the measured mean over the pre-trigger window. It must
        // fall between 0.6 and 1.5 times noiseCounts, so noise 2 accepts 1.2 < rms < 3.
        for (size_t i = 0; i < kPre; ++i)
            variance += (samples[i] - before) * (samples[i] - before);
        const double rms = std::sqrt(variance / kPre);
        QVERIFY2(rms > 0.6 * noise && rms < 1.5 * noise, qPrintable(QString::number(rms)));
    }

    void pulseStandsAtThePreTrigger()
    {
        ManualClock clock;
        RunConfig config = testPulseRun();
        config.noiseCounts = 0;
        const std::vector<uint16_t> samples = firstEvent(config, clock);
        // With no noise, the first sample is the baseline, and every pre-trigger sample must equal
        // it exactly.
        const int baseline = samples.front();
        QVERIFY(std::all_of(samples.begin(), samples.begin() + kPre, [&](uint16_t s) { return s == baseline; }));
        // The index of the first maximum must fall between 101 and 139.
        const auto top = std::max_element(samples.begin(), samples.end()) - samples.begin();
        QVERIFY2(top > long(kPre) && top < long(kPre) + 40, qPrintable(QString::number(top))); // fast rise
        // Integer division: by the last sample, the signal has fallen below a tenth of the pulse
        // height.
        QVERIFY(samples.back() - baseline < (peak(samples) - baseline) / 10); // and a decay
        // The height must match 0.25 of 16383 within 5 % of full scale, that is 4095.75 ± 819.15.
        QVERIFY(std::abs((peak(samples) - baseline) - 0.25 * 16383) < 0.05 * 16383);
    }

    void gainScalesTheAmplitude()
    {
        ManualClock clock;
        RunConfig config = testPulseRun();
        config.noiseCounts = 0;
        // A 10 % offset gives a baseline of 1638. This leaves room for a doubled pulse: 1638 + 2 ×
        // 4096 ≈ 9830 stays under 16383.
        config.dcOffsetPercent = {10.0};
        const std::vector<uint16_t> unity = firstEvent(config, clock);
        config.gain = {2.0};
        // Only the gain changes. firstEvent builds a new Board and reader, and the shared clock
        // goes on from where it stood.
        const std::vector<uint16_t> doubled = firstEvent(config, clock);
        const double height = peak(unity) - unity.front();
        const double heightDoubled = peak(doubled) - doubled.front();
        // Heights are measured above each run's first sample, and their ratio must be 2 within 1
        // %.
        QVERIFY2(std::abs(heightDoubled / height - 2.0) < 0.01, qPrintable(QString::number(heightDoubled / height)));
    }

    void decimationShortensThePulse()
    {
        ManualClock clock;
        RunConfig config = testPulseRun();
        config.noiseCounts = 0;
        // Counts the samples above the midpoint between the peak and the first sample, which is
        // the pulse width at half height, in samples.
        auto widthAboveHalf = [](const std::vector<uint16_t>& samples) {
            const int half = (peak(samples) + samples.front()) / 2;
            return std::count_if(samples.begin(), samples.end(), [&](uint16_t s) { return s > half; });
        };
        const long full = widthAboveHalf(firstEvent(config, clock));
        config.decimation = 4;
        const long decimated = widthAboveHalf(firstEvent(config, clock));
        // With decimation 4, the width must lie between a fifth and a third of the full-rate
        // width. For example, a full width of 40 accepts 8 to 13.
        QVERIFY2(decimated * 3 <= full && decimated * 5 >= full, qPrintable(QString("%1 %2").arg(full).arg(decimated)));
    }

    // Both rows reach the absolute level 6276. The second generation adds its threshold of 3000 to
    // the baseline trunc(16384 × 0.2) = 3276, while the first takes 6276 as it stands.
    void selfTriggerCrossesTheThreshold_data()
    {
        QTest::addColumn<Generation>("generation");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level"); // absolute level a triggering pulse exceeds
        // 14 bits at 20 %: baseline 3276.
        QTest::newRow("second generation, relative") << Generation::Second << 3000 << 3276 + 3000;
        QTest::newRow("first generation, absolute") << Generation::First << 6276 << 6276;
    }

    void selfTriggerCrossesTheThreshold()
    {
        QFETCH(Generation, generation);
        QFETCH(int, threshold);
        QFETCH(int, level);
        ManualClock clock;
        // softwareRun sets thresholdRelative only for the second generation. That is why two
        // different thresholds reach the same level.
        RunConfig config = softwareRun(generation, generation == Generation::Second ? "G320" : "XX310", 2, 0x3,
                                       kLength, 14);
        config.preTrigger = kPre;
        config.threshold = {threshold};
        // Only channel 1 (mask bit 1) may self-trigger, so every check reads samples[1].
        config.selfTriggerMask = 0x2;
        config.triggerSources = TriggerSelf;
        config.selfRateHz = 1e6;
        config.memoryEvents = 64;
        Board board;
        board.configure(config);
        board.arm();
        board.start();
        clock.advance(100000); // about a hundred pulses on channel 1
        DecodedReader reader(generation, 2, kLength);
        int events = 0;
        // Drains events until a read returns anything but NODRA_OK, for example when nothing
        // arrives within 10 ms.
        while (reader.read(board, 10) == NODRA_OK) {
            ++events;
            const std::vector<uint16_t>& samples = reader.event.samples[1];
            // The pulse must pass the level within 40 samples after the trigger point, and no
            // earlier sample may reach it, so each event starts at the first crossing.
            QVERIFY(*std::max_element(samples.begin() + kPre, samples.begin() + kPre + 40) > level);
            QVERIFY(*std::max_element(samples.begin(), samples.begin() + kPre) < level);
            // Each event's flags must equal TriggerSelf exactly.
            QCOMPARE(reader.event.flags, uint16_t(TriggerSelf));
        }
        // Only the pulses above the line trigger: some, not all.
        QVERIFY2(events > 3 && events < 90, qPrintable(QString::number(events)));
    }

    void thresholdAboveFullScaleNeverTriggers()
    {
        ManualClock clock;
        RunConfig config = softwareRun(Generation::Second, "G320", 1, 0x1, 64, 14);
        // Relative to the baseline, 20000 lies beyond the 16383 range of a 14-bit channel, so no
        // pulse can cross it.
        config.threshold = {20000};
        config.selfTriggerMask = 0x1;
        config.triggerSources = TriggerSelf;
        config.selfRateHz = 1e6;
        Board board;
        board.configure(config);
        board.arm();
        board.start();
        clock.advance(100000);
        DecodedReader reader(Generation::Second, 1, 64);
        // With no event stored, the read ends with NODRA_TIMEOUT after 10 ms.
        QCOMPARE(reader.read(board, 10), NODRA_TIMEOUT);
    }
};

OSTREL2_TEST_CLASS(DataSignalTest)
#include "DataSignalTest.moc"
