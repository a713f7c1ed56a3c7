// ScriptStep: one line of a settings script (.osets) read back for replay, and the reader that
// takes lines from a file. A line is split at every single blank (two blanks give an empty field);
// blanks and CRs at its end are ignored. "SW_OPTION command argument" (the argument may be two
// fields) is a program step, "HW_OPTION device operation path value" a board step; the same words
// with too few or too many fields, or a line holding a NUL byte, are a wrong-format line, and any
// other line is nothing.
//
// A script's bytes become text as a configuration's do: UTF-8 when they begin with the UTF-8
// byte-order mark (which is no part of the first line) or are valid UTF-8 throughout, else Latin-1,
// byte by byte; so no byte is ever read as a replacement character. In a script that begins with the
// mark, a line holding a byte that is no UTF-8 is refused. The bytes are judged once, up to the end
// given when replay begins.
//
// The reader reads no further than an end given when replay begins, so lines appended to the file
// meanwhile (replaying the script being recorded) are not read, and it never holds a line longer
// than kMaxScriptLineBytes: such a line is skipped to its end and reported as wrong format.
#pragma once

#include "ConfigurationFormat.h"

#include <QIODevice>
#include <QString>

// Above the longest line the recorder writes: an output folder's step.
constexpr qint64 kMaxScriptLineBytes = 8192;
static_assert(kMaxScriptLineBytes >= sizeof("SW_OPTION SAVE_FOLDER_CHANGE ") + ConfigurationFormat::kMaxFolderBytes,
              "a recorded folder step must be read back whole");

enum class ScriptEncoding { Utf8, Latin1 };

struct ScriptStep
{
    enum class Kind { Nothing, Program, Board, WrongFormat, NotUtf8 };

    int lineNumber = 0;  // 0 for the first line of the file
    Kind kind = Kind::Nothing;
    // NotUtf8: the line's first byte that is no part of a UTF-8 character.
    uchar nonUtf8Byte = 0;
    // Program step.
    QString command;
    QString argument;
    // Board step.
    QString device;
    QString operation;
    QString path;
    QString value;
};

// How the bytes from the input's position up to byte offset end read; leaves the input at the start
// of the first line, after a byte-order mark.
ScriptEncoding readScriptEncoding(QIODevice& input, qint64 end);

// The step of one line given without its line end.
ScriptStep parseScriptLine(const QByteArray& line, int lineNumber, ScriptEncoding encoding);

// Reads the next line of input that starts before byte offset end and returns its step numbered
// lineNumber; false when no line is left before end or the input cannot be read further.
bool readScriptStep(QIODevice& input, qint64 end, int lineNumber, ScriptEncoding encoding, ScriptStep& step);
