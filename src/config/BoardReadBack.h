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

struct Result
{
    VEXADevice::PathValues held;  // path and value as the live configuration keeps it
    QStringList refused;          // paths the board would not read while it answered
    QString notAnswering;         // why the board could not be read at all; empty when it was
    QStringList refusedCommon;    // paths of the common values given to check that the board refuses
};

// A board, the paths to read from it, and the common values a load gives it to check (each path
// among the paths read).
struct Request
{
    VEXADevice* board = nullptr;
    QStringList paths;
    VEXADevice::PathValues commonGiven;
};

// The paths to read of the paths a configuration carries for a board, in the order given, each
// parameter once (ParameterForms::parameterKey: letter case ignored, as the boards ignore it, and
// one form of a parameter held in two): a board that keeps /par/RecordLengthT is not read as
// /par/RecordLengthS too.
QStringList pathsToRead(const QStringList& carried);

// Reads every path from the board. At the first failed read the board is asked for its family:
// when that fails too the board does not answer, and the result holds nothing but why.
Result read(VEXADevice& board, const QStringList& paths);
// The same for a request, and of its common values those the board refuses: as a path (its read was
// refused) or as a value it does not hold, by the parameter's attributes (DeviceParameter::RefusalOf).
// A value it holds, in any letter case or as the same number, it took.
Result read(const Request& request);

// A value read from the board as the live configuration keeps it: a record length, in the unit of
// its path (samples for /par/RecordLengthS, else ns), without the latency pad the program added,
// or without the latency where a load would not pad that back to what the board holds; any other
// value as the board gives it.
QString storedForm(const VEXADevice& board, const QString& path, const QString& held);

} // namespace BoardReadBack
