// Spectrum of 16-bit ADC samples: a windowed radix-2 transform to single-sided dBFS values, and
// the power-of-two and frequency-axis helpers the plot code sizes its spectrum axis with.
#pragma once

#include <QVector>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <vector>

// One object serves one thread at a time (the builder's plot task); its tables are built by
// resize() or, for a larger record or another window type, by the first compute() that needs them.
class FFT
{
public:
    // Window types as the plot preparation passes them; any other value selects Blackman.
    enum Window { Hann = 0, Hamming = 1, Blackman = 2, Rectangular = 3 };

    FFT();
    virtual ~FFT();

    // Prepares the work buffers and tables for records of up to n samples, so that compute()
    // allocates nothing for counts up to n.
    void resize(int n);

    // N = n when n is a power of two of at least 2, else the largest power of two below n;
    // 1 for n <= 1. log2 receives log2 N.
    static int floorPowerOfTwo(int n, int& log2);
    // Frequency in MHz of spectrum bin j of an N-point transform at the given sample period.
    static double binFrequencyMHz(int bin, int points, double samplePeriodSeconds);
    // Value of the window at position i of an n-point window (x = 2 pi i / n).
    static double windowValue(int window, int i, int n);

    // Transforms the first N = floorPowerOfTwo(count) samples and writes N/2 dBFS values into out
    // (grown when it is shorter; later entries are left alone). Full scale is 2^bits / 2.
    // Returns N/2 (0 for fewer than two samples).
    int compute(const quint16* samples, int count, int bits, int window, QVector<double>& out);

private:
    void preparePlan(int points, int log2Points);
    void prepareWindow(int window);
    double windowSum(int points, int log2Points);
    void loadWindowedPairs(const quint16* samples, int halfPoints, int stride);
    void transformHalf(int halfPoints);
    void writeDecibels(int halfPoints, int log2Half, int stride, double scale, double* out) const;

    // Complex work area of the half-length transform that carries the real input.
    std::vector<double> realPart;
    std::vector<double> imagPart;
    // Tables for planPoints-point transforms; smaller power-of-two sizes read them with a stride.
    int planPoints = 0;
    int planLog2 = 0;
    std::vector<double> stageCos; // e^(-i pi j / h) for every stage half-span h, at h - 1 + j
    std::vector<double> stageSin;
    std::vector<double> splitCos; // e^(-2 pi i k / planPoints), k < planPoints / 16
    std::vector<double> splitSin;
    std::vector<std::uint32_t> bitReverse; // over log2(planPoints / 2) bits
    std::vector<double> windowTable;
    int windowType = -1;
    std::array<double, 32> windowSums{};
    std::uint32_t windowSumsKnown = 0; // bit k: windowSums[k] holds the sum for 2^k points
};
