// 64-bit FNV-1a hash of a NUL-terminated byte string, used to dispatch on command words and
// family codes with a switch. Each byte is taken as a signed char and sign-extended before it is
// combined, so bytes of 0x80 and above set the upper 56 bits of the operand; for plain ASCII
// text the result is the standard FNV-1a value. Usable in case labels (constexpr).
#pragma once

#include <QByteArray>

#include <cstdint>

constexpr std::uint64_t kFnv1a64OffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnv1a64Prime = 1099511628211ULL;

// Continues a hash from `start` over `text` (up to its terminating NUL; null text adds nothing).
constexpr std::uint64_t fnv1a64(std::uint64_t start, const char* text)
{
    std::uint64_t hash = start;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        const auto extended = static_cast<std::int64_t>(static_cast<signed char>(*p));
        hash ^= static_cast<std::uint64_t>(extended);
        hash *= kFnv1a64Prime;
    }
    return hash;
}

// Hash of `text` from the standard offset basis; the empty text yields the basis itself.
constexpr std::uint64_t fnv1a64(const char* text)
{
    return fnv1a64(kFnv1a64OffsetBasis, text);
}

// Hash of the bytes up to the first NUL (the UTF-8 or 8-bit form of a word).
inline std::uint64_t fnv1a64(const QByteArray& bytes)
{
    return fnv1a64(bytes.constData());
}
