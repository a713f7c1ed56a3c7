// Small writers shared by the event encoders: fixed text and line ends put straight into room the
// caller has reserved, and little-endian numbers appended to an output buffer.
#pragma once

#include <QtEndian>

#include <cstddef>
#include <cstring>

namespace EncoderText {

// Copies text (without its terminator) to at; returns the end.
inline char* putText(char* at, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    return at + length;
}

// The files' line end, "\r\n"; returns the end.
inline char* putLineEnd(char* at)
{
    at[0] = '\r';
    at[1] = '\n';
    return at + 2;
}

// Appends value in little-endian byte order to any buffer with append(const char*, size).
template <typename T, typename Buffer>
void appendLittleEndian(Buffer& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace EncoderText
