// Text helpers of the simulated device library.
#include "Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

namespace nodra {
namespace text {

std::string lower(const std::string& s)
{
    std::string out(s);
    // The cast through unsigned char keeps bytes above 127 a valid argument of std::tolower.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // Texts of different lengths never match, and the check also keeps the index below in range
    // for b.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool containsNoCase(const std::string& haystack, const std::string& needle)
{
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

std::string trim(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = s.find_last_not_of(blanks);
    // An all-blank text has already returned, so last is at least first here.
    return s.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(separator, start);
        // Each separator closes one part, so "a,,b" gives {"a", "", "b"}, "a," gives {"a", ""} and
        // an empty text gives one empty part.
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> components;
    for (const std::string& part : split(path, '/')) {
        if (!part.empty())
            components.push_back(part);
    }
    return components;
}

bool parseNumber(const std::string& s, double& value)
{
    const std::string t = trim(s);
    if (t.empty())
        return false;
    std::istringstream in(t);
    // The classic locale keeps '.' as the decimal point whatever locale the process has set.
    in.imbue(std::locale::classic());
    double parsed = 0;
    in >> parsed;
    // Out-of-range or non-numeric text sets fail, and a non-finite result is refused as well.
    if (in.fail() || !std::isfinite(parsed))
        return false;
    in >> std::ws;
    // Only blanks may follow the number: "12" passes, while "12abc" leaves text unread and fails.
    if (!in.eof())
        return false;
    value = parsed;
    return true;
}

bool parseUnsigned(const std::string& s, uint64_t& value)
{
    const std::string t = trim(s);
    // "0x" alone is not hexadecimal here (size 2), so its 'x' fails as a decimal digit; no sign is
    // ever accepted.
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    const std::string digits = hex ? t.substr(2) : t;
    if (digits.empty())
        return false;
    const uint64_t base = hex ? 16 : 10;
    uint64_t result = 0;
    for (char c : digits) {
        const int lowered = std::tolower(static_cast<unsigned char>(c));
        uint64_t digit = 0;
        if (lowered >= '0' && lowered <= '9')
            digit = static_cast<uint64_t>(lowered - '0');
        else if (hex && lowered >= 'a' && lowered <= 'f')
            digit = static_cast<uint64_t>(lowered - 'a' + 10);
        else
            return false;
        // Refuses before multiplying whenever result * base + digit would pass UINT64_MAX, so
        // "18446744073709551616" fails while "18446744073709551615" passes.
        if (result > (UINT64_MAX - digit) / base)
            return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

std::string formatNumber(double value)
{
    char buffer[64];
    if (value == std::floor(value) && std::fabs(value) < 1e18) {
        // Whole values such as 3.0 or -42.0 print as "3" or "-42", with no point or exponent.
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
        return buffer;
    }
    // The shortest text that reads back as the same double.
    std::string shortest;
    for (int precision = 15; precision <= 17; ++precision) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << value;
        shortest = out.str();
        double back = 0;
        // 0.1 already reads back at precision 15 as "0.1"; a value that never reads back, such as
        // a non-finite one, leaves the 17-digit text.
        if (parseNumber(shortest, back) && back == value)
            break;
    }
    return shortest;
}

bool parseRange(const std::string& component, unsigned& first, unsigned& last)
{
    const std::size_t dots = component.find("..");
    // Both sides must be non-empty, so "..7" and "3.." fail; "7..3" passes, with first above last.
    if (dots == std::string::npos || dots == 0 || dots + 2 >= component.size())
        return false;
    uint64_t a = 0;
    uint64_t b = 0;
    const std::string left = component.substr(0, dots);
    const std::string right = component.substr(dots + 2);
    // The digit checks refuse the "0x" forms that parseUnsigned would take, and each end is capped
    // at 0xFFFFFF.
    if (left.find_first_not_of("0123456789") != std::string::npos
        || right.find_first_not_of("0123456789") != std::string::npos || !parseUnsigned(left, a)
        || !parseUnsigned(right, b) || a > 0xFFFFFFu || b > 0xFFFFFFu)
        return false;
    first = static_cast<unsigned>(a);
    last = static_cast<unsigned>(b);
    return true;
}

uint64_t hash64(const std::string& s)
{
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (unsigned char c : s) {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

void copyOut(char* destination, std::size_t size, const std::string& source)
{
    if (destination == nullptr || size == 0)
        return;
    // At most size - 1 bytes fit beside the NUL: size 4 and "abcdef" give "abc", and size 1 gives
    // an empty text.
    const std::size_t n = source.size() < size - 1 ? source.size() : size - 1;
    std::memcpy(destination, source.data(), n);
    destination[n] = '\0';
}

} // namespace text
} // namespace nodra
