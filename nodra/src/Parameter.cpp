// Value rules of one simulated parameter.
#include "Parameter.h"

#include "Text.h"

#include <algorithm>
#include <cmath>

namespace nodra {

// The current value starts at the power-on text, which accept() never checked.
Parameter::Parameter(ParameterTraits traits)
    : parameterTraits(std::move(traits))
    , current(parameterTraits.powerOn)
{
}

// Each kind's own rule builds the canonical text; the Text kind stores the input unchanged and
// never fails.
bool Parameter::accept(const std::string& text, std::string& canonical, std::string& problem) const
{
    switch (parameterTraits.kind) {
    case ValueKind::Number:
        return acceptNumber(text, canonical, problem);
    case ValueKind::Choice:
        return acceptChoice(text, canonical, problem);
    case ValueKind::MultiChoice:
        return acceptMultiChoice(text, canonical, problem);
    case ValueKind::Mask:
        return acceptMask(text, canonical, problem);
    case ValueKind::Text:
        canonical = text;
        return true;
    }
    // Reached only for a kind outside the enum.
    return false;
}

bool Parameter::acceptNumber(const std::string& text, std::string& canonical, std::string& problem) const
{
    double v = 0;
    if (!text::parseNumber(text, v)) {
        problem = "\"" + text + "\" is not a number";
        return false;
    }
    const ParameterTraits& s = parameterTraits;
    // For wrapping parameters, unsigned 32-bit text in [2^31, 2^32) maps to its signed value:
    // 4294967295 becomes -1.
    if (s.wrapsSigned32 && v >= 2147483648.0 && v < 4294967296.0)
        v -= 4294967296.0;
    // A zero or negative increment acts as a step of 1.
    const double step = s.increment > 0 ? s.increment : 1;
    if (s.alignUp)
        v = s.minimum + std::ceil((v - s.minimum) / step - 1e-9) * step;
    else if (s.integral)
        v = s.minimum + std::floor((v - s.minimum) / step + 0.5) * step;
    // Clamping comes after rounding, so a rounded value past a limit lands on the limit;
    // out-of-range input is never refused.
    v = std::min(std::max(v, s.minimum), s.maximum);
    canonical = text::formatNumber(v);
    return true;
}

const std::string* Parameter::findAllowed(const std::string& word) const
{
    for (const std::string& allowed : parameterTraits.allowed) {
        // The match ignores case, but the returned pointer gives the stored spelling, which
        // becomes the canonical text.
        if (text::equalsNoCase(allowed, word))
            return &allowed;
    }
    return nullptr;
}

std::string Parameter::allowedList() const
{
    std::string list;
    for (const std::string& allowed : parameterTraits.allowed)
        list += (list.empty() ? "" : ", ") + allowed;
    return list;
}

bool Parameter::acceptChoice(const std::string& text, std::string& canonical, std::string& problem) const
{
    // Only surrounding blanks are trimmed before matching; the problem text quotes the untrimmed
    // input.
    const std::string* match = findAllowed(text::trim(text));
    if (match == nullptr) {
        problem = "\"" + text + "\" is not one of " + allowedList();
        return false;
    }
    canonical = *match;
    return true;
}

// Words in the order written, each once; "Disabled" only when nothing else is chosen.
bool Parameter::acceptMultiChoice(const std::string& text, std::string& canonical, std::string& problem) const
{
    std::vector<std::string> words;
    bool disabled = false;
    for (const std::string& raw : text::split(text, '|')) {
        const std::string word = text::trim(raw);
        if (word.empty())
            continue;
        const std::string* match = findAllowed(word);
        if (match == nullptr) {
            problem = "\"" + word + "\" is not one of " + allowedList();
            return false;
        }
        // Disabled is remembered but never listed; it counts only when no other word is chosen, so
        // "A|Disabled" gives "A".
        if (text::equalsNoCase(*match, "Disabled"))
            disabled = true;
        else if (std::find(words.begin(), words.end(), *match) == words.end())
            words.push_back(*match);
    }
    if (words.empty()) {
        const std::string* none = findAllowed("Disabled");
        // An empty or all-blank text fails, because disabled is still false.
        if (!disabled || none == nullptr) {
            problem = "no value given; choose from " + allowedList();
            return false;
        }
        canonical = *none;
        return true;
    }
    canonical.clear();
    for (const std::string& word : words)
        canonical += (canonical.empty() ? "" : "|") + word;
    return true;
}

bool Parameter::acceptMask(const std::string& text, std::string& canonical, std::string& problem) const
{
    uint64_t mask = 0;
    if (!text::parseUnsigned(text, mask)) {
        problem = "\"" + text + "\" is not a decimal or 0x mask";
        return false;
    }
    // A width of 64 or more keeps every bit, and the guard avoids an undefined 64-bit shift. With
    // 4 bits, 0x1F becomes 15.
    if (parameterTraits.maskBits < 64)
        mask &= (uint64_t(1) << parameterTraits.maskBits) - 1;
    canonical = std::to_string(mask);
    return true;
}

} // namespace nodra
