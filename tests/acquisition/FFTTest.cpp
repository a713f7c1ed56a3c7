// Spectrum: power-of-two sizing, windows, the level and bin of a sine in dBFS, window leakage,
// edge sizes, and every size path of the fast transform against a plain reference transform.
#include "acquisition/FFT.h"

#include "TestRunner.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

// Used by sine() for the phase and by referenceTransform() for the twiddle factors.
constexpr double kPi = 3.14159265358979323846;

// Builds count samples of offset + amplitude·sin(2π·cyclesPerRecord·i/period), each rounded to the
// nearest integer. With period equal to count and a whole cyclesPerRecord, the record holds whole
// cycles, so the tone falls exactly on bin cyclesPerRecord. Example: amplitude 8192 around offset
// 8192 spans 0 to 16384.
std::vector<quint16> sine(int count, double cyclesPerRecord, int period, double amplitude, double offset)
{
    std::vector<quint16> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<quint16>(std::lround(offset + amplitude * std::sin(2.0 * kPi * cyclesPerRecord * i / period)));
    return samples;
}

// Gives repeatable pseudo-random samples: the same count and seed always yield the same record, so
// the fast and reference transforms see identical input.
std::vector<quint16> noise(int count, std::uint32_t seed)
{
    std::vector<quint16> samples(static_cast<std::size_t>(count));
    for (auto& sample : samples) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // 32 − 18 leaves the top 14 bits, so values run from 0 to 16383, the range of the 14-bit
        // tests.
        sample = static_cast<quint16>(seed >> 18); // 14-bit values
    }
    return samples;
}

// Textbook recursive transform of the windowed samples, then the same dBFS scaling.
void referenceTransform(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    // This is the recursion's base case. Each call halves n, so the size must be a power of two,
    // as every size passed by these tests is.
    if (n == 1)
        return;
    std::vector<std::complex<double>> even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        even[i] = x[2 * i];
        odd[i] = x[2 * i + 1];
    }
    referenceTransform(even);
    referenceTransform(odd);
    for (std::size_t k = 0; k < n / 2; ++k) {
        // The twiddle factor e^(−2πik/n) times the odd half. Because the twiddle changes sign half
        // a period later, one product gives both outputs: X[k] = E + t and X[k+n/2] = E − t.
        const std::complex<double> t = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n)) * odd[k];
        x[k] = even[k] + t;
        x[k + n / 2] = even[k] - t;
    }
}

// Uses FFT::windowValue itself, so this reference checks the transform and scaling, not the
// windows; windowValues checks those. Dividing by the window sum undoes the window's gain, and √2
// turns a sine's half-amplitude into its RMS. Example: amplitude 2^(bits−1) gives |X[k]| =
// A·sum/2, then A/√2, so it reads −3.0103 dBFS. A constant 2^(bits−1) gives 0 dB in bin 0.
std::vector<double> referenceSpectrum(const std::vector<quint16>& samples, int points, int bits, int window)
{
    std::vector<std::complex<double>> x(static_cast<std::size_t>(points));
    double windowSum = 0.0;
    for (int i = 0; i < points; ++i) {
        const double w = FFT::windowValue(window, i, points);
        windowSum += w;
        x[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i)] * w;
    }
    referenceTransform(x);
    std::vector<double> db(static_cast<std::size_t>(points / 2));
    // The integer shift gives 2^(bits−1): for 14 bits this is 8192.
    const double fullScale = (1 << bits) / 2;
    for (int k = 0; k < points / 2; ++k) {
        const double magnitude = std::abs(x[static_cast<std::size_t>(k)]) / windowSum * (k == 0 ? 1.0 : std::sqrt(2.0));
        // The 1e-7 floor keeps the log finite: a zero magnitude reads 20·log10(1e-7) = −140 dB,
        // the value silenceAndConstantInput expects.
        db[static_cast<std::size_t>(k)] = 20.0 * std::log10(magnitude / fullScale + 1e-7);
    }
    return db;
}

// Compares only the first expected.size() entries (N/2 bins), so out may be longer. Returns the
// worst absolute difference in dB.
double largestDifference(const QVector<double>& out, const std::vector<double>& expected)
{
    double largest = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k)
        largest = std::max(largest, std::abs(out[static_cast<int>(k)] - expected[k]));
    return largest;
}

} // namespace

class TestFFT : public QObject
{
    Q_OBJECT

private slots:
    void floorPowerOfTwo_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("log2");
        // n below 1 gives 1 point with log2 0.
        QTest::newRow("negative") << -5 << 1 << 0;
        QTest::newRow("0") << 0 << 1 << 0;
        QTest::newRow("1") << 1 << 1 << 0;
        QTest::newRow("2") << 2 << 2 << 1;
        QTest::newRow("3") << 3 << 2 << 1;
        QTest::newRow("1000") << 1000 << 512 << 9;
        QTest::newRow("1024") << 1024 << 1024 << 10;
        QTest::newRow("1025") << 1025 << 1024 << 10;
        // 2^31 − 1 floors to 2^30.
        QTest::newRow("largest int") << 2147483647 << 1073741824 << 30;
    }

    void floorPowerOfTwo()
    {
        QFETCH(int, n);
        QFETCH(int, points);
        QFETCH(int, log2);
        // Starting at −1 makes a call that leaves log2 unset fail the check.
        int gotLog2 = -1;
        QCOMPARE(FFT::floorPowerOfTwo(n, gotLog2), points);
        QCOMPARE(gotLog2, log2);
    }

    void binFrequency()
    {
        // 4 ns per sample: 250 MS/s, so bin N/2 of a 1024-point spectrum is 125 MHz.
        QCOMPARE(FFT::binFrequencyMHz(512, 1024, 4e-9), 125.0);
        QCOMPARE(FFT::binFrequencyMHz(0, 1024, 4e-9), 0.0);
        // Bin k lies at k/(N·period): 1/(512 × 2 ns) = 0.9765625 MHz.
        QCOMPARE(FFT::binFrequencyMHz(1, 512, 2e-9), 1e3 / 2.0 / 512);
    }

    // At N = 4, index 2 reaches exactly 1.0, which fits the window forms that divide by N rather
    // than N − 1. Example: Hann 0.5 − 0.5·cos(2πi/4) gives 0, 0.5, 1, 0.5.
    void windowValues_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QVector<double>>("values");
        QTest::newRow("Hann") << int(FFT::Hann) << QVector<double>{0.0, 0.5, 1.0, 0.5};
        QTest::newRow("Hamming") << int(FFT::Hamming) << QVector<double>{0.08, 0.54, 1.0, 0.54};
        QTest::newRow("Blackman") << int(FFT::Blackman) << QVector<double>{0.0, 0.34, 1.0, 0.34};
        QTest::newRow("rectangular") << int(FFT::Rectangular) << QVector<double>{1.0, 1.0, 1.0, 1.0};
        // Any type number outside the named ones gives Blackman values.
        QTest::newRow("unknown type is Blackman") << 7 << QVector<double>{0.0, 0.34, 1.0, 0.34};
    }

    void windowValues()
    {
        QFETCH(int, window);
        QFETCH(QVector<double>, values);
        for (int i = 0; i < values.size(); ++i)
            QVERIFY2(std::abs(FFT::windowValue(window, i, 4) - values[i]) < 1e-12, qPrintable(QString::number(i)));
    }

    // A sine centred on a bin shows its level there: full scale (amplitude 2^(bits-1)) reads
    // -3.01 dBFS, half of it 6.02 dB less; a constant at 2^(bits-1) reads 0 dB in bin 0.
    void sineLevelAndBin_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("bin");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("level");
        QTest::newRow("Blackman full scale, 14 bits") << int(FFT::Blackman) << 14 << 64 << 8192.0 << -3.0103;
        // Half the amplitude reads −3.0103 − 6.0206 dB.
        QTest::newRow("Blackman half scale, 14 bits") << int(FFT::Blackman) << 14 << 64 << 4096.0 << -9.0309;
        QTest::newRow("Hann full scale, 12 bits") << int(FFT::Hann) << 12 << 200 << 2048.0 << -3.0103;
        QTest::newRow("Hamming, 12 bits") << int(FFT::Hamming) << 12 << 30 << 2048.0 << -3.0103;
        // Uses 32767 rather than 32768 so that offset + amplitude tops out at 65535 and fits
        // quint16. The loss, 20·log10(32767/32768), is far below the 0.01 dB tolerance. Bin 511 is
        // the last of 512.
        QTest::newRow("rectangular, 16 bits") << int(FFT::Rectangular) << 16 << 511 << 32767.0 << -3.0103;
    }

    void sineLevelAndBin()
    {
        QFETCH(int, window);
        QFETCH(int, bits);
        QFETCH(int, bin);
        QFETCH(double, amplitude);
        QFETCH(double, level);
        const int points = 1024;
        // The offset sits at mid-scale, 2^(bits−1).
        const double offset = (1 << bits) / 2;
        const std::vector<quint16> samples = sine(points, bin, points, amplitude, offset);
        FFT fft;
        fft.resize(points);
        QVector<double> out;
        // compute returns the number of bins it wrote, N/2.
        QCOMPARE(fft.compute(samples.data(), points, bits, window, out), points / 2);
        QCOMPARE(out.size(), points / 2);
        // The search starts at bin 4 because the 0 dB offset in bin 0, and the window's spread of
        // it into the nearest bins, would outrank the −3 dB tone.
        const auto peak = std::max_element(out.begin() + 4, out.end()) - out.begin();
        QCOMPARE(int(peak), bin);
        QVERIFY2(std::abs(out[bin] - level) < 0.01, qPrintable(QString::number(out[bin])));
        QVERIFY2(std::abs(out[0]) < 0.01, qPrintable(QString::number(out[0]))); // the mid-scale offset
    }

    // A tone half-way between two bins leaks into its neighbours; the rectangular window spreads
    // it far, the Blackman window keeps distant bins low.
    void windowLeakage()
    {
        const int points = 4096;
        // 400.5 cycles puts the tone half-way between bins 400 and 401.
        const std::vector<quint16> samples = sine(points, 400.5, points, 8192.0, 8192.0);
        FFT fft;
        QVector<double> rectangular, blackman;
        // No resize call here, so compute must size its own tables on first use.
        fft.compute(samples.data(), points, 14, FFT::Rectangular, rectangular);
        fft.compute(samples.data(), points, 14, FFT::Blackman, blackman);
        // 20 bins from the tone: the rectangular window's sidelobes fall only 6 dB per octave.
        QVERIFY2(rectangular[420] > -50.0, qPrintable(QString::number(rectangular[420])));
        QVERIFY2(blackman[420] < -90.0, qPrintable(QString::number(blackman[420])));
        // The scalloping loss of a half-bin offset: about 3.9 dB (rectangular), 1.1 dB (Blackman).
        QVERIFY2(std::abs(rectangular[400] - (-3.0103 - 3.92)) < 0.1, qPrintable(QString::number(rectangular[400])));
        QVERIFY2(std::abs(blackman[400] - (-3.0103 - 1.10)) < 0.1, qPrintable(QString::number(blackman[400])));
    }

    void silenceAndConstantInput()
    {
        const int points = 256;
        FFT fft;
        QVector<double> out;
        const std::vector<quint16> zeros(points, 0);
        // All-zero input leaves every bin at the −140 dB floor.
        fft.compute(zeros.data(), points, 14, FFT::Blackman, out);
        for (double value : out)
            QVERIFY(std::abs(value + 140.0) < 1e-9);
        const std::vector<quint16> constant(points, 8192);
        // Uses the rectangular window because a constant over a whole record then stays in bin 0;
        // a tapered window would spread it into the neighbouring bins.
        fft.compute(constant.data(), points, 14, FFT::Rectangular, out);
        QVERIFY(std::abs(out[0]) < 1e-5);
        for (int k = 1; k < out.size(); ++k)
            QVERIFY2(out[k] < -139.0, qPrintable(QString::number(k)));
    }

    // Sizes that take every path of the transform: tiny, in-cache, one wide stage and two wide
    // stages, against the reference for every window.
    void matchesReferenceTransform_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("window");
        // 11 sizes × 4 windows give 44 rows.
        for (int points : {2, 4, 8, 16, 32, 64, 512, 4096, 65536, 131072, 262144}) {
            for (int window : {int(FFT::Hann), int(FFT::Hamming), int(FFT::Blackman), int(FFT::Rectangular)})
                QTest::addRow("%d points, window %d", points, window) << points << window;
        }
    }

    void matchesReferenceTransform()
    {
        QFETCH(int, points);
        QFETCH(int, window);
        // Seeding with points + window gives each row its own record.
        const std::vector<quint16> samples = noise(points, static_cast<std::uint32_t>(points + window));
        FFT fft;
        fft.resize(points);
        QVector<double> out;
        QCOMPARE(fft.compute(samples.data(), points, 14, window, out), points / 2);
        const double difference = largestDifference(out, referenceSpectrum(samples, points, 14, window));
        // The tolerance is in dB, on every one of the N/2 bins.
        QVERIFY2(difference < 1e-4, qPrintable(QString::number(difference)));
    }

    // One object serves records of every size: after a large record, smaller ones (which read the
    // large tables with a stride) and a larger one (tables grow) give the reference values.
    void recordsOfChangingSizes()
    {
        FFT fft;
        fft.resize(8192);
        QVector<double> out;
        // The sizes shrink, drop to the smallest, grow past the first size (16384), then return to
        // a size already used.
        for (int points : {8192, 1024, 2, 16384, 64, 8192}) {
            const std::vector<quint16> samples = noise(points, static_cast<std::uint32_t>(points));
            QCOMPARE(fft.compute(samples.data(), points, 12, FFT::Hann, out), points / 2);
            const double difference = largestDifference(out, referenceSpectrum(samples, points, 12, FFT::Hann));
            QVERIFY2(difference < 1e-4, qPrintable(QStringLiteral("%1 points: %2").arg(points).arg(difference)));
        }
    }

    void edgeSizes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("bins");
        // Fewer than two samples give no bins.
        QTest::newRow("no samples") << 0 << 0;
        QTest::newRow("one sample") << 1 << 0;
        QTest::newRow("two samples") << 2 << 1;
        QTest::newRow("three samples use two") << 3 << 1;
        // A size that is not a power of two uses the largest power of two below it: 1000 → 512
        // points → 256 bins.
        QTest::newRow("1000 samples use 512") << 1000 << 256;
    }

    void edgeSizes()
    {
        QFETCH(int, count);
        QFETCH(int, bins);
        // max(count, 1) keeps the vector non-empty; count 0 passes nullptr instead of its data.
        const std::vector<quint16> samples = noise(std::max(count, 1), 99);
        FFT fft;
        fft.resize(count);
        // The 42.0 sentinels show that compute neither shrinks an output longer than N/2 nor
        // touches entries past the bins it writes.
        QVector<double> out(600, 42.0);
        QCOMPARE(fft.compute(count > 0 ? samples.data() : nullptr, count, 14, FFT::Blackman, out), bins);
        QCOMPARE(out.size(), 600);
        for (int k = bins; k < out.size(); ++k)
            QCOMPARE(out[k], 42.0); // entries beyond N/2 are left alone
        if (bins > 0) {
            const int points = 2 * bins;
            // The reference reads only the first 2·bins samples, the ones compute used.
            QVERIFY(largestDifference(out, referenceSpectrum(samples, points, 14, FFT::Blackman)) < 1e-4);
        }
    }

    void shortOutputGrows()
    {
        const std::vector<quint16> samples = noise(64, 5);
        FFT fft;
        // An output shorter than N/2 is grown to exactly N/2 (32 here).
        QVector<double> out(3);
        QCOMPARE(fft.compute(samples.data(), 64, 14, FFT::Blackman, out), 32);
        QCOMPARE(out.size(), 32);
    }

    // Every 6.02 dB is one bit: the same samples read 6.02 dB lower on a board of one bit more.
    // Out-of-range resolutions still give finite values.
    void resolutionSetsFullScale()
    {
        const std::vector<quint16> samples = sine(256, 10, 256, 1000.0, 2048.0);
        FFT fft;
        QVector<double> twelve, thirteen, none;
        fft.compute(samples.data(), 256, 12, FFT::Blackman, twelve);
        fft.compute(samples.data(), 256, 13, FFT::Blackman, thirteen);
        // One more bit doubles full scale from 2048 to 4096, and 20·log10(2) = 6.0206 dB.
        QVERIFY(std::abs((twelve[10] - thirteen[10]) - 6.0206) < 1e-3);
        // Bits 0 is below any real resolution; every value must still be finite.
        fft.compute(samples.data(), 256, 0, FFT::Blackman, none);
        for (double value : none)
            QVERIFY(std::isfinite(value));
    }
};

OSTREL2_TEST_CLASS(TestFFT)
#include "FFTTest.moc"
