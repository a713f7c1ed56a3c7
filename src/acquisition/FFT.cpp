// Windowed radix-2 spectrum. The N real samples travel as N/2 complex values (even samples in the
// real part, odd in the imaginary part) through an in-place decimation-in-frequency transform; a
// split step then yields the N-point spectrum. Large transforms first run the stages whose spans
// exceed a cache-sized block over the whole array, then finish each block while it stays in cache;
// consecutive stages are fused in pairs so that the data pass through memory half as often.
#include "FFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Complex points per cache block (2 x 8 bytes each): 256 KiB, well inside a core's L2 cache.
constexpr int kCacheBlock = 1 << 14;

int normalisedWindow(int window)
{
    switch (window) {
    case FFT::Hann:
    case FFT::Hamming:
    case FFT::Rectangular:
        return window;
    default:
        return FFT::Blackman;
    }
}

// A lane holds the values of consecutive butterflies: two doubles per operation where the
// compiler offers vector types (SSE2, NEON), one otherwise. Memory is accessed unaligned.
#if defined(__GNUC__)
typedef double Lane __attribute__((vector_size(16)));
constexpr int kLanes = 2;
#else
using Lane = double;
constexpr int kLanes = 1;
#endif

inline Lane load(const double* p)
{
    Lane v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Lane v)
{
    std::memcpy(p, &v, sizeof v);
}

// Half-span 1 (twiddle 1) over `length` points.
void radix2Stage(double* re, double* im, int length)
{
    for (int s = 0; s < length; s += 2) {
        const double ar = re[s], ai = im[s], br = re[s + 1], bi = im[s + 1];
        re[s] = ar + br;
        im[s] = ai + bi;
        re[s + 1] = ar - br;
        im[s + 1] = ai - bi;
    }
}

// One stage of half-span h (h >= kLanes) over `length` points: a' = a + b, b' = (a - b) w_j with
// w_j = e^(-i pi j / h) taken from the twiddle tables at h - 1.
void butterflyStage(double* re, double* im, int length, int h, const double* cosTable, const double* sinTable)
{
    const double* wc = cosTable + (h - 1);
    const double* ws = sinTable + (h - 1);
    for (int s = 0; s < length; s += 2 * h) {
        double* ar = re + s;
        double* ai = im + s;
        double* br = ar + h;
        double* bi = ai + h;
        for (int j = 0; j < h; j += kLanes) {
            const Lane xr = load(ar + j), xi = load(ai + j), yr = load(br + j), yi = load(bi + j);
            const Lane cr = load(wc + j), ci = load(ws + j);
            const Lane dr = xr - yr, di = xi - yi;
            store(ar + j, xr + yr);
            store(ai + j, xi + yi);
            store(br + j, dr * cr - di * ci);
            store(bi + j, dr * ci + di * cr);
        }
    }
}

// Two stages in one sweep: half-span h, then h/2 within each half, over `length` points. The
// second stage's inputs are still in registers, so the data are read and written once for both.
// The first stage's twiddle at j + h/2 is its twiddle at j times -i.
void twoStages(double* re, double* im, int length, int h, const double* cosTable, const double* sinTable)
{
    const int q = h / 2;
    if (q < kLanes) {
        // h = 2: twiddles 1 and -i, then 1.
        for (int s = 0; s < length; s += 4) {
            const double x0r = re[s], x0i = im[s], x1r = re[s + 1], x1i = im[s + 1];
            const double x2r = re[s + 2], x2i = im[s + 2], x3r = re[s + 3], x3i = im[s + 3];
            const double y0r = x0r + x2r, y0i = x0i + x2i, y2r = x0r - x2r, y2i = x0i - x2i;
            const double y1r = x1r + x3r, y1i = x1i + x3i, y3r = x1i - x3i, y3i = x3r - x1r;
            re[s] = y0r + y1r;
            im[s] = y0i + y1i;
            re[s + 1] = y0r - y1r;
            im[s + 1] = y0i - y1i;
            re[s + 2] = y2r + y3r;
            im[s + 2] = y2i + y3i;
            re[s + 3] = y2r - y3r;
            im[s + 3] = y2i - y3i;
        }
        return;
    }
    const double* ac = cosTable + (h - 1);
    const double* as = sinTable + (h - 1);
    const double* bc = cosTable + (q - 1);
    const double* bs = sinTable + (q - 1);
    for (int s = 0; s < length; s += 2 * h) {
        double* r0 = re + s;
        double* i0 = im + s;
        double* r1 = r0 + q;
        double* i1 = i0 + q;
        double* r2 = r0 + h;
        double* i2 = i0 + h;
        double* r3 = r2 + q;
        double* i3 = i2 + q;
        for (int j = 0; j < q; j += kLanes) {
            const Lane x0r = load(r0 + j), x0i = load(i0 + j), x1r = load(r1 + j), x1i = load(i1 + j);
            const Lane x2r = load(r2 + j), x2i = load(i2 + j), x3r = load(r3 + j), x3i = load(i3 + j);
            const Lane wac = load(ac + j), was = load(as + j), wbc = load(bc + j), wbs = load(bs + j);
            // First stage: (x0, x2) with w, (x1, x3) with -i w.
            const Lane y0r = x0r + x2r, y0i = x0i + x2i;
            const Lane d02r = x0r - x2r, d02i = x0i - x2i;
            const Lane y2r = d02r * wac - d02i * was, y2i = d02r * was + d02i * wac;
            const Lane y1r = x1r + x3r, y1i = x1i + x3i;
            const Lane d13r = x1r - x3r, d13i = x1i - x3i;
            const Lane y3r = d13r * was + d13i * wac, y3i = d13r * (-wac) + d13i * was;
            // Second stage: (y0, y1) and (y2, y3), both with the half-span twiddle.
            const Lane e01r = y0r - y1r, e01i = y0i - y1i;
            const Lane e23r = y2r - y3r, e23i = y2i - y3i;
            store(r0 + j, y0r + y1r);
            store(i0 + j, y0i + y1i);
            store(r1 + j, e01r * wbc - e01i * wbs);
            store(i1 + j, e01r * wbs + e01i * wbc);
            store(r2 + j, y2r + y3r);
            store(i2 + j, y2i + y3i);
            store(r3 + j, e23r * wbc - e23i * wbs);
            store(i3 + j, e23r * wbs + e23i * wbc);
        }
    }
}

// Every stage from half-span h down to 1 over `length` points, two at a time.
void remainingStages(double* re, double* im, int length, int h, const double* cosTable, const double* sinTable)
{
    for (; h >= 2; h /= 4)
        twoStages(re, im, length, h, cosTable, sinTable);
    if (h == 1)
        radix2Stage(re, im, length);
}

} // namespace

FFT::FFT() = default;

FFT::~FFT() = default;

void FFT::resize(int n)
{
    int log2Points = 0;
    const int points = floorPowerOfTwo(n, log2Points);
    preparePlan(points, log2Points);
}

int FFT::floorPowerOfTwo(int n, int& log2)
{
    int points = 1;
    log2 = 0;
    while (points <= n / 2) {
        points *= 2;
        ++log2;
    }
    return points;
}

double FFT::binFrequencyMHz(int bin, int points, double samplePeriodSeconds)
{
    return 1e3 / (samplePeriodSeconds * 1e9) * bin / points;
}

double FFT::windowValue(int window, int i, int n)
{
    const double x = 2.0 * kPi * i / n;
    switch (normalisedWindow(window)) {
    case Hann:
        return 0.5 - 0.5 * std::cos(x);
    case Hamming:
        return 0.54 - 0.46 * std::cos(x);
    case Rectangular:
        return 1.0;
    default:
        return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    }
}

void FFT::preparePlan(int points, int log2Points)
{
    if (points <= planPoints)
        return;
    planPoints = points;
    planLog2 = log2Points;
    const int half = points / 2;
    realPart.assign(static_cast<std::size_t>(half), 0.0);
    imagPart.assign(static_cast<std::size_t>(half), 0.0);

    // Stage twiddles of the half-length transform: spans h = 1, 2, 4 ... half / 2.
    stageCos.assign(static_cast<std::size_t>(std::max(half, 1)), 1.0);
    stageSin.assign(static_cast<std::size_t>(std::max(half, 1)), 0.0);
    for (int h = 1; h < half; h *= 2) {
        for (int j = 0; j < h; ++j) {
            const double angle = kPi * j / h;
            stageCos[static_cast<std::size_t>(h - 1 + j)] = std::cos(angle);
            stageSin[static_cast<std::size_t>(h - 1 + j)] = -std::sin(angle);
        }
    }

    // The split step needs e^(-2 pi i a / N) only for its group indexes a < M / 8.
    const int groupTwiddles = std::max(half / 8, 1);
    splitCos.resize(static_cast<std::size_t>(groupTwiddles));
    splitSin.resize(static_cast<std::size_t>(groupTwiddles));
    for (int k = 0; k < groupTwiddles; ++k) {
        const double angle = 2.0 * kPi * k / points;
        splitCos[static_cast<std::size_t>(k)] = std::cos(angle);
        splitSin[static_cast<std::size_t>(k)] = -std::sin(angle);
    }

    const int halfLog2 = std::max(0, log2Points - 1);
    bitReverse.assign(static_cast<std::size_t>(std::max(half, 1)), 0);
    for (int k = 1; k < half; ++k) {
        bitReverse[static_cast<std::size_t>(k)] =
            (bitReverse[static_cast<std::size_t>(k >> 1)] >> 1) | (static_cast<std::uint32_t>(k & 1) << (halfLog2 - 1));
    }

    windowTable.resize(static_cast<std::size_t>(points));
    windowType = -1;
}

void FFT::prepareWindow(int window)
{
    window = normalisedWindow(window);
    if (window == windowType)
        return;
    windowType = window;
    for (int i = 0; i < planPoints; ++i)
        windowTable[static_cast<std::size_t>(i)] = windowValue(window, i, planPoints);
    windowSumsKnown = 0;
}

double FFT::windowSum(int points, int log2Points)
{
    const std::uint32_t bit = 1u << log2Points;
    if (!(windowSumsKnown & bit)) {
        const int stride = planPoints / points;
        double sum = 0.0;
        for (int i = 0; i < points; ++i)
            sum += windowTable[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride)];
        windowSums[static_cast<std::size_t>(log2Points)] = sum;
        windowSumsKnown |= bit;
    }
    return windowSums[static_cast<std::size_t>(log2Points)];
}

void FFT::loadWindowedPairs(const quint16* samples, int halfPoints, int stride)
{
    double* __restrict re = realPart.data();
    double* __restrict im = imagPart.data();
    const double* __restrict w = windowTable.data();
    if (stride == 1) {
        for (int m = 0; m < halfPoints; ++m) {
            re[m] = samples[2 * m] * w[2 * m];
            im[m] = samples[2 * m + 1] * w[2 * m + 1];
        }
        return;
    }
    for (int m = 0; m < halfPoints; ++m) {
        re[m] = samples[2 * m] * w[static_cast<std::size_t>(2 * m) * static_cast<std::size_t>(stride)];
        im[m] = samples[2 * m + 1] * w[static_cast<std::size_t>(2 * m + 1) * static_cast<std::size_t>(stride)];
    }
}

void FFT::transformHalf(int halfPoints)
{
    double* re = realPart.data();
    double* im = imagPart.data();
    const double* wc = stageCos.data();
    const double* ws = stageSin.data();
    // Spans wider than a cache block sweep the whole array, two stages per sweep where both are.
    int h = halfPoints / 2;
    while (h >= 1 && 2 * h > kCacheBlock) {
        if (h > kCacheBlock) {
            twoStages(re, im, halfPoints, h, wc, ws);
            h /= 4;
        } else {
            butterflyStage(re, im, halfPoints, h, wc, ws);
            h /= 2;
        }
    }
    if (h < 1)
        return;
    // The rest stays inside blocks of 2h points: each block is finished while it is in cache.
    const int block = 2 * h;
    for (int start = 0; start < halfPoints; start += block)
        remainingStages(re + start, im + start, block, h, wc, ws);
}

void FFT::writeDecibels(int halfPoints, int log2Half, int stride, double scale, double* out) const
{
    // The half-length transform Z leaves bin k at position rev(k) (log2 M bits). With E and O the
    // spectra of the even and odd samples, Z[k] = E[k] + i O[k] and conj(Z[M - k]) = E[k] - i O[k];
    // with t = e^(-2 pi i k / N) O[k], the whole record's spectrum is X[k] = E[k] + t and
    // X[M - k] = conj(E[k] - t), so every pair (k, M - k) comes from the same two values.
    // The bins k = a + i * (M / G), i < G, lie side by side at rev(a) * G + rev(i): a group of G
    // bins is one cache line, read once together with its partner group a' = M / G - a, and the
    // twiddles of a group are e^(-2 pi i a / N) times G constants.
    const int groupLog2 = std::min(log2Half, 3);
    const int group = 1 << groupLog2;
    const int span = halfPoints >> groupLog2;
    const int spanShift = (planLog2 - 1) - (log2Half - groupLog2);
    const double* re = realPart.data();
    const double* im = imagPart.data();
    const double sqrt2 = std::sqrt(2.0);

    std::uint32_t reversedLane[8];
    double laneCos[8];
    double laneSin[8];
    for (int i = 0; i < group; ++i) {
        std::uint32_t r = 0;
        for (int bit = 0; bit < groupLog2; ++bit)
            r |= static_cast<std::uint32_t>((i >> bit) & 1) << (groupLog2 - 1 - bit);
        reversedLane[i] = r;
        laneCos[i] = std::cos(kPi * i / group);
        laneSin[i] = -std::sin(kPi * i / group);
    }
    auto groupBase = [&](int a) { return (bitReverse[static_cast<std::size_t>(a)] >> spanShift) << groupLog2; };
    auto groupTwiddle = [&](int a, double& c, double& s) {
        c = splitCos[static_cast<std::size_t>(a) * static_cast<std::size_t>(stride)];
        s = splitSin[static_cast<std::size_t>(a) * static_cast<std::size_t>(stride)];
    };

    // Groups 0 and M / 2G are their own partners: their bins are taken one by one.
    auto selfPartneredGroup = [&](int a, bool firstGroup) {
        const std::uint32_t base = groupBase(a);
        double ac, as;
        groupTwiddle(a, ac, as);
        for (int i = 0; i < group; ++i) {
            const int partnerLane = firstGroup ? (group - i) & (group - 1) : group - 1 - i;
            const std::uint32_t p = base | reversedLane[i];
            const std::uint32_t q = base | reversedLane[partnerLane];
            const double er = 0.5 * (re[p] + re[q]), ei = 0.5 * (im[p] - im[q]);
            const double orr = 0.5 * (im[p] + im[q]), oi = -0.5 * (re[p] - re[q]);
            const double wc = ac * laneCos[i] - as * laneSin[i];
            const double ws = ac * laneSin[i] + as * laneCos[i];
            const double xr = er + orr * wc - oi * ws;
            const double xi = ei + orr * ws + oi * wc;
            const int k = a + i * span;
            out[k] = std::sqrt(xr * xr + xi * xi) * (k == 0 ? 1.0 : sqrt2) * scale;
        }
    };
    selfPartneredGroup(0, true);
    if (span >= 2)
        selfPartneredGroup(span / 2, false);

    for (int a = 1; a < span / 2; ++a) {
        const int partner = span - a;
        const std::uint32_t base = groupBase(a);
        const std::uint32_t partnerBase = groupBase(partner);
        double ac, as;
        groupTwiddle(a, ac, as);
        for (int i = 0; i < group; ++i) {
            const int partnerLane = group - 1 - i;
            const std::uint32_t p = base | reversedLane[i];
            const std::uint32_t q = partnerBase | reversedLane[partnerLane];
            const double zr = re[p], zi = im[p];
            const double cr = re[q], ci = -im[q]; // conj(Z[M - k])
            const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
            const double orr = 0.5 * (zi - ci), oi = -0.5 * (zr - cr); // (Z[k] - conj(Z[M - k])) / 2i
            const double wc = ac * laneCos[i] - as * laneSin[i];
            const double ws = ac * laneSin[i] + as * laneCos[i];
            const double tr = orr * wc - oi * ws, ti = orr * ws + oi * wc;
            const double sr = er + tr, si = ei + ti, dr = er - tr, di = ei - ti;
            out[a + i * span] = std::sqrt(sr * sr + si * si) * sqrt2 * scale;
            out[partner + partnerLane * span] = std::sqrt(dr * dr + di * di) * sqrt2 * scale;
        }
    }
    // 20 log10(v) as 20 log10(2) log2(v): the same value, at a fraction of log10's cost.
    const double decibelsPerOctave = 20.0 * std::log10(2.0);
    for (int k = 0; k < halfPoints; ++k)
        out[k] = decibelsPerOctave * std::log2(out[k] + 1e-7);
}

int FFT::compute(const quint16* samples, int count, int bits, int window, QVector<double>& out)
{
    int log2Points = 0;
    const int points = floorPowerOfTwo(count, log2Points);
    if (points < 2 || samples == nullptr)
        return 0;
    if (points > planPoints)
        preparePlan(points, log2Points);
    prepareWindow(window);

    const int half = points / 2;
    const int stride = planPoints / points;
    if (out.size() < half)
        out.resize(half);

    loadWindowedPairs(samples, half, stride);
    transformHalf(half);

    // Full scale 2^bits / 2 in integer arithmetic; a board reports at least 1 and at most 32 bits.
    const int safeBits = std::clamp(bits, 1, 32);
    const double fullScale = static_cast<double>((std::uint64_t{1} << safeBits) / 2);
    const double scale = 1.0 / (windowSum(points, log2Points) * fullScale);
    writeDecibels(half, log2Points - 1, stride, scale, out.data());
    return half;
}
