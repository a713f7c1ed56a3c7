// Writing one value typed by the user to a board node, whole. The device library takes at most
// 255 bytes; a longer value is refused with a failed log line rather than cut, so nothing is ever
// written that the user did not type.
#pragma once

#include "PanelServices.h"

#include <QString>

#include <optional>

// The library's result of nodraSetValue(handle, path, value) with path and value in the local 8-bit
// encoding, or nothing when the value is too long and was not written.
std::optional<int> writeWholeValue(const PanelServices& services, quint64 handle, const QString& path,
                                   const QString& value);
// A read of a node's value or attribute (path relative to handle) as UTF-8 text; nothing on failure.
std::optional<QString> readNodeText(quint64 handle, const QString& path);
