// Numbers for parameters that count in whole steps: a parameter whose increment is a whole number
// (1 ADC count, 8 ns, 4 samples) takes whole numbers only, so a value converted from the unit a
// widget shows (mV, µs) is rounded before it is written, and the text sent, stored and logged is
// the whole number the board receives.
#pragma once

#include <QString>

class WholeSteps
{
public:
    WholeSteps() = delete;

    // The increment is a whole number above 0.
    static bool counts(double increment);
    // The same for an increment given as text; a text that is not a number does not count.
    static bool counts(const QString& incrementText);
    // The nearest whole number, halves upward, as plain digits (1000000, not 1e+06).
    static QString text(double value);
};
