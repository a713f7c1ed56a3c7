// Per-thread last-failure text: threads calling the library at once never see each other's detail.
#include "LastError.h"

namespace nodra {

namespace {
thread_local std::string lastErrorText;
}

VEXA_Nodra_ErrorCode LastError::fail(VEXA_Nodra_ErrorCode code, const std::string& detail)
{
    lastErrorText = detail;
    return code;
}

const std::string& LastError::text()
{
    return lastErrorText;
}

} // namespace nodra
