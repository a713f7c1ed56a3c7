// The device-library error: message, library error name and detail, full text and code.
#include "VEXANodraException.h"

#include "NodraCall.h"

namespace {
QString composeFullText(const QString& message, const QString& errorName, const QString& detail)
{
    // The message and the name are joined by ". ", and the detail is added in parentheses only
    // when it is not empty, e.g. "Cannot open board. Timeout (no reply)".
    QString text = message + QStringLiteral(". ") + errorName;
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}
} // namespace

// fullText is built from errorName and lastErrorDetail, so those members must stay declared before
// it for this initialiser order to hold.
VEXANodraException::VEXANodraException(const QString& message, VEXA_Nodra_ErrorCode code)
    : std::runtime_error(message.toUtf8().toStdString())
    , message(message)
    , errorName(NodraCall::errorName(code))
    , lastErrorDetail(NodraCall::lastErrorText())
    , fullText(composeFullText(message, errorName, lastErrorDetail))
    , code(code)
{
}

VEXANodraException::~VEXANodraException() = default;
