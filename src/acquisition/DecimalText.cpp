// Fast fixed and significant-digit forms of float sample values. Rounding is to nearest with ties
// to even, as the C library's conversions round an exactly halfway value.
#include "DecimalText.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr quint64 kWholePowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Values in fixed notation whose scaled integer fits in 64 bits comfortably.
constexpr double kFixedLimit = 9e12;

// `digits` decimal digits of value, with leading zeros.
char* paddedDigits(char* at, quint64 value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + digits;
}

// Decimal exponent of a (a > 0) when it lies in [1e-4, 1e6), else a value outside that range.
int decimalExponent(double a)
{
    if (a < 1e-4 || a >= 1e6)
        return a < 1e-4 ? -5 : 6;
    int exponent = 5;
    while (exponent > -4 && a < kPowersOfTen[exponent + 4] / 1e4)
        --exponent;
    return exponent;
}

} // namespace

char* DecimalText::real(char* at, double value, bool fixedNotation)
{
    const auto form = fixedNotation ? std::chars_format::fixed : std::chars_format::general;
    return std::to_chars(at, at + kMaxChars, value, form, 6).ptr;
}

char* DecimalText::number(char* at, quint64 value)
{
    return std::to_chars(at, at + 24, value).ptr;
}

char* DecimalText::fixed6(char* at, float value)
{
    const double magnitude = std::fabs(static_cast<double>(value));
    if (!(magnitude < kFixedLimit))
        return real(at, value, true);
    // A float has 24 significant bits and 10^6 = 2^6 x 15625 adds 14: the product is exact.
    const quint64 scaled = static_cast<quint64>(std::nearbyint(magnitude * 1e6));
    if (std::signbit(value))
        *at++ = '-';
    at = number(at, scaled / 1000000);
    *at++ = '.';
    return paddedDigits(at, scaled % 1000000, 6);
}

char* DecimalText::general6(char* at, float value)
{
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude == 0.0) {
        if (std::signbit(value))
            *at++ = '-';
        *at++ = '0';
        return at;
    }
    if (!std::isfinite(magnitude))
        return real(at, value, false);
    int exponent = decimalExponent(magnitude);
    quint64 digits = 0;
    for (;;) {
        if (exponent < -4 || exponent > 5)
            return real(at, value, false);
        // 10^(5 - exponent) is at most 10^9 = 2^9 x 1953125 (21 bits): the product is exact.
        digits = static_cast<quint64>(std::nearbyint(magnitude * kPowersOfTen[5 - exponent]));
        if (digits < 100000) {
            --exponent;
        } else if (digits > 1000000) {
            ++exponent;
        } else if (digits == 1000000) {
            // Rounded up to the next power of ten.
            ++exponent;
            if (exponent > 5)
                return real(at, value, false);
            digits = 100000;
            break;
        } else {
            break;
        }
    }
    int decimals = 5 - exponent;
    quint64 whole = digits / kWholePowersOfTen[decimals];
    quint64 fraction = digits % kWholePowersOfTen[decimals];
    while (decimals > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    if (std::signbit(value))
        *at++ = '-';
    at = number(at, whole);
    if (decimals == 0)
        return at;
    *at++ = '.';
    return paddedDigits(at, fraction, decimals);
}
