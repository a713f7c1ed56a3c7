// Writing one value typed by the user or read from a script to a board node, and what the log and
// the live configuration are told about it.
//
// The device library takes at most 255 bytes; a longer typed value is refused with a failed log
// line rather than cut, so nothing is ever written that the user did not type. So is a value the
// live configuration could not keep. A typed number for
// a node that counts in whole steps is rounded to a whole number first. A board keeps a number
// inside its own limits and steps (a threshold of 99999999 becomes 16383), so after a successful
// write of a number the value is read back: that is the value stored and logged, with its unit,
// and a log line says so when it is not the number asked for.
#pragma once

#include "PanelServices.h"

#include <QString>

#include <optional>

// What the parameter-change service is given for one write.
struct HeldValue
{
    QString value;     // stored in the live configuration and recorded in a script
    QString logValue;  // shown in the log line
};

// One write of a typed value: the library's result and what to hand on.
struct TypedWrite
{
    int result = 0;
    HeldValue held;
};

// Why a write of value to path cannot be kept in the live configuration, or an empty text: the
// path or the value holds a control or format character (ConfigurationFormat::isControlCharacter),
// which the check of a configuration refuses. Such a write is refused before it reaches a board, so
// that what the program saves loads again; a value keeps its rule, a tab included.
QString unstorableWriteProblem(const QString& path, const QString& value);
// Writes a typed value (in whole steps where the node counts so) and reads the number back;
// nothing when the value was refused as too long or as one a configuration cannot keep.
std::optional<TypedWrite> writeTypedValue(const PanelServices& services, quint64 handle, const QString& path,
                                          const QString& typed);
// After a write of asked with the library's result: for a successful write to a number node, the
// value the board holds; asked otherwise. A path with a channel range a..b is read at channel a.
HeldValue heldAfterWrite(quint64 handle, const QString& path, const QString& asked, int result);
// A read of a node's value or attribute (path relative to handle) as UTF-8 text; nothing on failure.
std::optional<QString> readNodeText(quint64 handle, const QString& path);
