// IniLine: one line of an INI text as the settings class splits its input, so that a text can be
// looked at and rewritten line by line exactly as the settings class will read it.
#pragma once

#include <QByteArray>

struct IniLine
{
    int start = 0;   // offset of its first byte
    int length = 0;  // in bytes
    int equals = -1; // offset of its first "=" outside double quotes, -1 when there is none

    // The next line from pos on (pos then stands after it): a line break inside double quotes or
    // after a backslash does not end a line, ";" at its start makes a comment that is skipped and
    // ";" later on ends it. False when no line is left.
    static bool next(const QByteArray& data, int& pos, IniLine& line);
};
