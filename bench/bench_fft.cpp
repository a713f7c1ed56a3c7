// Spectrum speed: FFT::compute against FFTW's measured plan of the same size. The goal is a
// spectrum of 1,048,576 samples within 4 times FFTW's time; BM_FFT_vs_FFTW reports the ratio.
#include "acquisition/FFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QVector>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Sample width passed to FFT::compute and used by FftwReference's dBFS scale, where half of full
// scale is (1 << 14) / 2 = 8192.
constexpr int kBits = 14;

std::vector<quint16> testSignal(int count)
{
    // A sine off the bin grid over a mid-scale baseline, with a little deterministic noise.
    std::vector<quint16> samples(static_cast<std::size_t>(count));
    std::uint32_t noise = 12345;
    for (int i = 0; i < count; ++i) {
        // Linear congruential step; noise >> 28 keeps the top 4 bits, so the noise adds 0 to 15.
        // The value then stays within 8192 ± 6000 + 15, that is 2192 to 14207, inside 14 bits, so
        // the cast to quint16 never wraps.
        noise = noise * 1664525u + 1013904223u;
        const double value = 8192.0 + 6000.0 * std::sin(0.01234 * i) + static_cast<double>(noise >> 28);
        samples[static_cast<std::size_t>(i)] = static_cast<quint16>(value);
    }
    return samples;
}

// FFTW's real-input transform of one size, planned once with FFTW_MEASURE, on the same windowed
// samples, followed (for the spectrum variant) by the same dBFS conversion FFT::compute does.
class FftwReference
{
public:
    // Members are initialised in declaration order, so the plan is made after both buffers exist.
    // FFTW_MEASURE overwrites input while planning, so samples must be loaded after construction.
    // The real-to-complex output holds points / 2 + 1 bins.
    explicit FftwReference(int points)
        : points(points)
        , input(fftw_alloc_real(static_cast<std::size_t>(points)))
        , output(fftw_alloc_complex(static_cast<std::size_t>(points / 2 + 1)))
        , plan(fftw_plan_dft_r2c_1d(points, input, output, FFTW_MEASURE))
        , window(static_cast<std::size_t>(points))
    {
        // The window sum is the coherent gain that spectrum divides out.
        for (int i = 0; i < points; ++i) {
            window[static_cast<std::size_t>(i)] = FFT::windowValue(FFT::Blackman, i, points);
            windowSum += window[static_cast<std::size_t>(i)];
        }
    }
    // The plan is destroyed before the arrays it was planned on are freed.
    ~FftwReference()
    {
        fftw_destroy_plan(plan);
        fftw_free(output);
        fftw_free(input);
    }
    // The object owns raw FFTW buffers and a plan, so a copy would free them twice.
    FftwReference(const FftwReference&) = delete;
    FftwReference& operator=(const FftwReference&) = delete;

    // samples must hold at least points values.
    void loadWindowed(const quint16* samples)
    {
        for (int i = 0; i < points; ++i)
            input[i] = samples[i] * window[static_cast<std::size_t>(i)];
    }
    // Runs the plan on whatever input currently holds, so loadWindowed must have been called
    // first.
    void transform() { fftw_execute(plan); }
    // Fills points / 2 bins; the last complex bin, index points / 2, is not written. Bins other
    // than DC are scaled by sqrt(2). The 1e-7 floor keeps log10 finite, so an empty bin gives 20 *
    // log10(1e-7) = -140 dB.
    void spectrum(const quint16* samples, double* out)
    {
        loadWindowed(samples);
        transform();
        const double scale = 1.0 / (windowSum * ((1 << kBits) / 2));
        for (int k = 0; k < points / 2; ++k) {
            const double magnitude = std::hypot(output[k][0], output[k][1]) * (k == 0 ? 1.0 : std::sqrt(2.0));
            out[k] = 20.0 * std::log10(magnitude * scale + 1e-7);
        }
    }

private:
    int points;
    double* input;
    fftw_complex* output;
    fftw_plan plan;
    std::vector<double> window;
    double windowSum = 0.0;
};

// The plan setup and output sizing happen before the loop, so only compute is timed.
void BM_FFT_compute(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<quint16> samples = testSignal(points);
    FFT fft;
    fft.resize(points);
    QVector<double> out(points / 2);
    for (auto _ : state) {
        fft.compute(samples.data(), points, kBits, FFT::Blackman, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// The samples are windowed once, before the loop, so only the transform itself is timed.
void BM_FFTW_transformOnly(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<quint16> samples = testSignal(points);
    FftwReference fftw(points);
    fftw.loadWindowed(samples.data());
    for (auto _ : state)
        fftw.transform();
    state.SetItemsProcessed(state.iterations() * points);
}

// Each iteration windows, transforms and converts to dB: the same work compute does per call.
void BM_FFTW_spectrum(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    const std::vector<quint16> samples = testSignal(points);
    FftwReference fftw(points);
    std::vector<double> out(static_cast<std::size_t>(points / 2));
    for (auto _ : state) {
        fftw.spectrum(samples.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// Both in one run, alternating: "ratio" is FFT::compute's time over FFTW's bare transform of the
// same windowed samples, "ratio_spectrum" over FFTW doing the whole spectrum.
void BM_FFT_vs_FFTW(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int points = static_cast<int>(state.range(0));
    const std::vector<quint16> samples = testSignal(points);
    FFT fft;
    fft.resize(points);
    QVector<double> out(points / 2);
    FftwReference fftw(points);
    std::vector<double> fftwOut(static_cast<std::size_t>(points / 2));
    // Loaded before the loop so that the first bare transform has input; spectrum reloads the same
    // windowed samples, so every later transform sees the same input.
    fftw.loadWindowed(samples.data());
    double ours = 0.0, transformOnly = 0.0, spectrum = 0.0;
    for (auto _ : state) {
        // The three timestamps split each iteration into our spectrum, FFTW's bare transform and
        // FFTW's full spectrum.
        const auto t0 = Clock::now();
        fft.compute(samples.data(), points, kBits, FFT::Blackman, out);
        const auto t1 = Clock::now();
        fftw.transform();
        const auto t2 = Clock::now();
        fftw.spectrum(samples.data(), fftwOut.data());
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(fftwOut.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        transformOnly += std::chrono::duration<double>(t2 - t1).count();
        spectrum += std::chrono::duration<double>(t3 - t2).count();
    }
    // Sums divided by the iteration count give per-call times; for example, 8 ms ours against 2 ms
    // for the transform gives a ratio of 4.
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["fftw_ms"] = transformOnly / n * 1e3;
    state.counters["fftw_spectrum_ms"] = spectrum / n * 1e3;
    state.counters["ratio"] = ours / transformOnly;
    state.counters["ratio_spectrum"] = ours / spectrum;
}

} // namespace

// 1 << 20 is the 1,048,576-sample size that the goal is set for.
BENCHMARK(BM_FFT_compute)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW_transformOnly)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW_spectrum)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT_vs_FFTW)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
