// A small INI reader for the simulated-board registry: "[section]" headers, "Key=value" lines,
// comments starting with ';' or '#', blank lines ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nodra {

class IniFile
{
public:
    struct Section {
        std::string name;
        int line = 0;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // False, with "line N: ..." in problem, for a line that is neither of the above or a key
    // outside any section.
    bool parse(const std::string& content, std::string& problem);
    bool load(const std::string& path, std::string& problem);
    const std::vector<Section>& sections() const { return parsed; }

private:
    std::vector<Section> parsed;
};

} // namespace nodra
