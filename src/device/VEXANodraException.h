// VEXANodraException: the one error type of the device layer. It carries the caller's message,
// the library's name and detail text of the failure just seen, and the library's result code.
#pragma once

#include <VEXA_Nodra.h>

#include <QString>
#include <stdexcept>

class VEXANodraException : public std::runtime_error
{
public:
    // Stores message and code and asks the library at once for the code's name and the detail of
    // the last failure, so build it right after the failing call, before any other library call.
    VEXANodraException(const QString& message, VEXA_Nodra_ErrorCode code);

    VEXANodraException(const VEXANodraException&) = default;
    VEXANodraException& operator=(const VEXANodraException&) = default;
    ~VEXANodraException() override;

    QString message;          // the caller's sentence, normally a verb phrase and the board name
    QString errorName;        // the library's short name of the code
    QString lastErrorDetail;  // the library's detail of the last failure; may be empty
    QString fullText;         // message. errorName[ (lastErrorDetail)]
    VEXA_Nodra_ErrorCode code;
};
