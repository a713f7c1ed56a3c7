// BoardReadBack: what a connected board holds, read through the device library, for the paths a
// configuration carries for it, each value in the form the live configuration keeps (a record
// length without the latency pad the program adds to it). A board that stops answering is told
// apart from a board that refuses one path: the first gives nothing, the second gives every other
// value and names the paths it refused.
#pragma once

#include "device/VEXADevice.h"

#include <QString>
#include <QStringList>

namespace BoardReadBack {

// A board and the paths to read from it.
struct Request
{
    VEXADevice* board;
    QStringList paths;
};

struct Result
{
    VEXADevice::PathValues held;  // path and value as the live configuration keeps it
    QStringList refused;          // paths the board would not read while it answered
    QString notAnswering;         // why the board could not be read at all; empty when it was
};

// The paths to read: the board's own recorded paths, then those of the common maps it takes
// (commonTaken, the entries of the maps in use before those of the built-in maps), each parameter
// in one form only, its own form first (a board that keeps /par/RecordLengthT is not read as
// /par/RecordLengthS too). Letter case is ignored, as the boards ignore it.
QStringList pathsToRead(const QStringList& ownPaths, const VEXADevice::PathValues& commonTaken);

// Reads every path from the board. At the first failed read the board is asked for its family:
// when that fails too the board does not answer, and the result holds nothing but why.
Result read(VEXADevice& board, const QStringList& paths);

// A value read from the board as the live configuration keeps it: a record length, in the unit of
// its path (samples for /par/RecordLengthS, else ns), without the latency pad the program added,
// or without the latency where a load would not pad that back to what the board holds; any other
// value as the board gives it.
QString storedForm(const VEXADevice& board, const QString& path, const QString& held);

} // namespace BoardReadBack
