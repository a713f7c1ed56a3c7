// Per-thread last-failure text: threads calling the library at once never see each other's detail.
#include "LastError.h"

#include <algorithm>
#include <cstring>

namespace nodra {

namespace {
// Plain characters, not a string: nothing to destroy when a thread ends, so a call made from the
// program's exit handlers, after the main thread's own objects are gone, still has its text.
thread_local char lastErrorText[NODRA_ERROR_TEXT_SIZE];
} // namespace

VEXA_Nodra_ErrorCode LastError::fail(VEXA_Nodra_ErrorCode code, const std::string& detail)
{
    const std::size_t length = std::min(detail.size(), sizeof lastErrorText - 1);
    std::memcpy(lastErrorText, detail.data(), length);
    lastErrorText[length] = '\0';
    return code;
}

std::string LastError::text()
{
    return lastErrorText;
}

} // namespace nodra
