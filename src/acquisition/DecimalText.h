// Decimal text of sample values as the decoded text files hold them, written straight into a
// caller's buffer: a float in fixed notation with 6 decimals, or with 6 significant digits (the
// "%g" form), each exactly as the C library prints the value, only much faster for the values
// samples take (a float times a power of ten is exact in a double, so one rounding suffices).
#pragma once

#include <QtGlobal>

class DecimalText
{
public:
    // Enough room for any value in either form.
    static constexpr int kMaxChars = 64;

    // "%.6f" of the value. Returns the end of the text.
    static char* fixed6(char* at, float value);
    // "%.6g" of the value. Returns the end of the text.
    static char* general6(char* at, float value);
    // "%.6f" or "%.6g" of any double, through the standard conversion.
    static char* real(char* at, double value, bool fixedNotation);
    // Decimal digits of an unsigned number.
    static char* number(char* at, quint64 value);
};
