// Parser of the read-data format: a JSON array of objects with "name", "type" and, for arrays,
// "dim". White space between tokens (blanks, tabs, line ends) has no meaning.
#include "VEXA_NodraData.h"

#include <cctype>
#include <cstring>
#include <string>

namespace nodra {
namespace data {

namespace {

// Scanner over NUL-terminated text; each method skips white space first and advances only on a
// match, so a failed match leaves the caller to reject the whole text.
class Tokens
{
public:
    explicit Tokens(const char* text) : p(text) {}

    bool punct(char c)
    {
        skipSpace();
        if (*p != c)
            return false;
        ++p;
        return true;
    }

    bool string(std::string& out)
    {
        skipSpace();
        if (*p != '"')
            return false;
        // Strings have no escapes: the text runs to the next double quote, and a missing one
        // fails.
        const char* end = std::strchr(p + 1, '"');
        if (!end)
            return false;
        out.assign(p + 1, end);
        p = end + 1;
        return true;
    }

    bool number(int& out)
    {
        skipSpace();
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        out = 0;
        // Digits stop being taken once the value reaches 1000, so "12345" reads 1234 and leaves
        // "5", which makes the next punctuation check fail.
        while (std::isdigit(static_cast<unsigned char>(*p)) && out < 1000)
            out = out * 10 + (*p++ - '0');
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return *p == '\0';
    }

private:
    void skipSpace()
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
    }

    const char* p;
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool fieldOf(const std::string& name, ReadFormat::Field& field)
{
    static const struct {
        const char* name;
        ReadFormat::Field field;
    } names[] = {
        {"TIMESTAMP", ReadFormat::Field::Timestamp},     {"TRIGGER_ID", ReadFormat::Field::TriggerId},
        {"WAVEFORM", ReadFormat::Field::Waveform},       {"WAVEFORM_SIZE", ReadFormat::Field::WaveformSize},
        {"EVENT_SIZE", ReadFormat::Field::EventSize},    {"FLAGS", ReadFormat::Field::Flags},
        {"EXTRA", ReadFormat::Field::Flags},
    };
    for (const auto& entry : names) {
        if (upper(name) == entry.name) {
            field = entry.field;
            return true;
        }
    }
    return false;
}

bool typeOf(const std::string& name, ReadFormat::Type& type)
{
    static const struct {
        const char* name;
        ReadFormat::Type type;
    } names[] = {
        {"U8", ReadFormat::Type::U8},   {"U16", ReadFormat::Type::U16}, {"U32", ReadFormat::Type::U32},
        {"U64", ReadFormat::Type::U64}, {"I8", ReadFormat::Type::I8},   {"I16", ReadFormat::Type::I16},
        {"I32", ReadFormat::Type::I32}, {"I64", ReadFormat::Type::I64},
    };
    for (const auto& entry : names) {
        if (upper(name) == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

int typeBytes(ReadFormat::Type type)
{
    // U64 and I64 leave the switch and reach the final return of 8.
    switch (type) {
    case ReadFormat::Type::U8:
    case ReadFormat::Type::I8:
        return 1;
    case ReadFormat::Type::U16:
    case ReadFormat::Type::I16:
        return 2;
    case ReadFormat::Type::U32:
    case ReadFormat::Type::I32:
        return 4;
    case ReadFormat::Type::U64:
    case ReadFormat::Type::I64:
        break;
    }
    return 8;
}

// Arrays must have the dimension their data has; waveforms are 16-bit samples.
bool consistent(const ReadFormat::Entry& entry)
{
    // For example, WAVEFORM with U16 or I16 and dim 2 passes because only the size is checked,
    // while TIMESTAMP with dim 1 fails.
    switch (entry.field) {
    case ReadFormat::Field::Waveform:
        return entry.dim == 2 && typeBytes(entry.type) == 2;
    case ReadFormat::Field::WaveformSize:
        return entry.dim == 1;
    default:
        return entry.dim == 0;
    }
}

bool parseObject(Tokens& tokens, ReadFormat::Entry& entry)
{
    if (!tokens.punct('{'))
        return false;
    bool haveName = false;
    bool haveType = false;
    // dim starts at 0 so an object without "dim" is a scalar; keys come in any order and case, a
    // repeated key overwrites its earlier value, and any unknown key fails.
    entry.dim = 0;
    do {
        std::string key;
        if (!tokens.string(key) || !tokens.punct(':'))
            return false;
        key = upper(key);
        std::string text;
        if (key == "NAME") {
            if (!tokens.string(text) || !fieldOf(text, entry.field))
                return false;
            haveName = true;
        } else if (key == "TYPE") {
            if (!tokens.string(text) || !typeOf(text, entry.type))
                return false;
            haveType = true;
        } else if (key == "DIM") {
            // Only plain digits are read, so a sign or fraction fails the object.
            if (!tokens.number(entry.dim))
                return false;
        } else {
            return false;
        }
    } while (tokens.punct(','));
    // Both name and type are required; dim may be absent.
    return tokens.punct('}') && haveName && haveType && consistent(entry);
}

} // namespace

bool ReadFormat::parse(const char* json)
{
    if (!json)
        return false;
    Tokens tokens(json);
    std::vector<Entry> parsed;
    // At least one object must parse, so an empty array "[]" fails.
    if (!tokens.punct('['))
        return false;
    do {
        Entry entry{};
        if (!parseObject(tokens, entry))
            return false;
        parsed.push_back(entry);
    } while (tokens.punct(','));
    // fields is replaced only after the closing bracket, the end of text and the limit of 32
    // entries all check out; on any failure the earlier fields stay.
    if (!tokens.punct(']') || !tokens.atEnd() || parsed.size() > 32)
        return false;
    fields = std::move(parsed);
    return true;
}

} // namespace data
} // namespace nodra
