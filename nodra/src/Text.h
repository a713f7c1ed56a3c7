// Text helpers of the simulated device library: letter-case rules, number and mask texts, path
// splitting and bounded copies into the callers' fixed-size buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nodra {
namespace text {

std::string lower(const std::string& s);
bool equalsNoCase(const std::string& a, const std::string& b);
bool containsNoCase(const std::string& haystack, const std::string& needle);
std::string trim(const std::string& s);
std::vector<std::string> split(const std::string& s, char separator);

// Path components without the empty ones, so "//par/X/" gives {"par", "X"}.
std::vector<std::string> pathComponents(const std::string& path);

// A decimal number in any "%g" form ("12", "-3.5", "1.2e+06"), blanks around it allowed; the C
// locale's decimal point whatever the process locale is.
bool parseNumber(const std::string& s, double& value);
// An unsigned 64-bit number written in decimal or as "0x" + hexadecimal digits.
bool parseUnsigned(const std::string& s, uint64_t& value);
// Integers without a fraction or exponent (up to 18 digits), other numbers in the shortest text
// that reads back exactly.
std::string formatNumber(double value);

// "a..b" with decimal a and b.
bool parseRange(const std::string& component, unsigned& first, unsigned& last);

// The 64-bit FNV-1a hash of the bytes: a stable seed or key drawn from a name.
uint64_t hash64(const std::string& s);

// Copies at most size - 1 bytes and a terminating NUL.
void copyOut(char* destination, std::size_t size, const std::string& source);

} // namespace text
} // namespace nodra
