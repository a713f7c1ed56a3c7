// The detail text of the calling thread's last failure, as nodraLastErrorText reports it.
#pragma once

#include "VEXA_Nodra.h"

#include <string>

namespace nodra {

class LastError
{
public:
    // Stores the text for the calling thread and returns the code, so a failure reads
    // "return LastError::fail(NODRA_INVALID_PARAM, ...)".
    static VEXA_Nodra_ErrorCode fail(VEXA_Nodra_ErrorCode code, const std::string& detail);
    static std::string text();
};

} // namespace nodra
