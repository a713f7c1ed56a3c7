// INI reading for the simulated-board registry.
#include "IniFile.h"

#include "Text.h"

#include <fstream>
#include <sstream>

namespace nodra {

// Clears any earlier result. Line numbers count every line from 1, comments and blanks included.
// Key and value are split at the first '=', so "A = b=c" gives key "A" and value "b=c". Duplicate
// keys are kept in order, and empty values are allowed.
bool IniFile::parse(const std::string& content, std::string& problem)
{
    parsed.clear();
    std::istringstream in(content);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = text::trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // "[]" is refused because a header needs at least one character between the brackets;
            // the name is trimmed, so "[ Board ]" names "Board".
            if (line.back() != ']' || line.size() < 3) {
                problem = "line " + std::to_string(number) + ": a section header is \"[name]\"";
                return false;
            }
            parsed.push_back({ text::trim(line.substr(1, line.size() - 2)), number, {} });
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || text::trim(line.substr(0, equals)).empty()) {
            problem = "line " + std::to_string(number) + ": expected Key=value";
            return false;
        }
        if (parsed.empty()) {
            problem = "line " + std::to_string(number) + ": Key=value before the first [section]";
            return false;
        }
        parsed.back().entries.emplace_back(text::trim(line.substr(0, equals)), text::trim(line.substr(equals + 1)));
    }
    return true;
}

bool IniFile::load(const std::string& path, std::string& problem)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (!parse(content.str(), problem)) {
        problem = path + ": " + problem;
        return false;
    }
    return true;
}

} // namespace nodra
