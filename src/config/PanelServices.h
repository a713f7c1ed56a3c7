// PanelServices: what the Device Manager and the manual controller use of the main window: the
// parameter-change service and plain log messages. The main window hands them in, so that the
// panels do not depend on it.
#pragma once

#include <QString>

#include <functional>

struct PanelServices
{
    // Hands a performed write ("SET") or command ("CMD") with the library's result to the
    // parameter-change service.
    std::function<void(const QString& operation, const QString& deviceName, const QString& path,
                       const QString& logValue, const QString& value, int result)>
        recordParameterChange;
    // A plain log line, SUCCESS when ok, FAILED otherwise.
    std::function<void(const QString& text, bool ok)> logMessage;
};
