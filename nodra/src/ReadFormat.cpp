// A small JSON reader for read-data formats and the fields each endpoint knows.
#include "ReadFormat.h"

#include "Text.h"

#include <cctype>

namespace nodra {

namespace {

// dim is the dimension the field must be given. scope true means the Scope endpoint delivers the
// field; false means Raw and RawUdp deliver it.
struct KnownField {
    const char* name;
    int dim;
    bool scope; // else raw
};

const KnownField knownFields[] = {
    { "TIMESTAMP", 0, true }, { "TRIGGER_ID", 0, true }, { "WAVEFORM", 2, true }, { "WAVEFORM_SIZE", 1, true },
    { "EVENT_SIZE", 0, true }, { "FLAGS", 0, true }, { "EXTRA", 0, true },
    { "DATA", 1, false }, { "SIZE", 0, false },
};

// Compared after upper-casing; any of these types fits any known field.
const char* const knownTypes[] = { "U8", "U16", "U32", "U64", "I8", "I16", "I32", "I64", "SIZE_T" };

// A forward-only reader over a borrowed string, so the text must outlive the cursor. Each token
// reader skips blanks first.
class JsonCursor
{
public:
    explicit JsonCursor(const std::string& text)
        : s(text)
    {
    }

    void skipBlanks()
    {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
    }
    bool take(char c)
    {
        skipBlanks();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        skipBlanks();
        return at < s.size() && s[at] == c;
    }
    bool atEnd()
    {
        skipBlanks();
        return at == s.size();
    }
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        out.clear();
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c == '\\') {
                if (at == s.size())
                    return false;
                const char e = s[at++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            out += c;
        }
        return take('"');
    }
    bool integer(int& out)
    {
        skipBlanks();
        const std::size_t start = at;
        // At most six digits and no sign, so stoi cannot overflow and a negative dim never parses.
        // "1234567" reads 123456 and leaves 7 to fail the next token.
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && at - start < 6)
            ++at;
        if (at == start)
            return false;
        out = std::stoi(s.substr(start, at - start));
        return true;
    }
    std::size_t position() const { return at; }

private:
    const std::string& s;
    std::size_t at = 0;
};

bool parseField(JsonCursor& in, ReadField& field, std::string& problem)
{
    bool haveName = false;
    bool haveType = false;
    if (!in.take('{')) {
        problem = "expected '{' at character " + std::to_string(in.position());
        return false;
    }
    do {
        std::string key;
        if (!in.string(key) || !in.take(':')) {
            problem = "expected \"key\" : value at character " + std::to_string(in.position());
            return false;
        }
        // Keys match in any case, and a repeated key overwrites the earlier value.
        key = text::lower(key);
        bool ok = false;
        if (key == "name") {
            ok = in.string(field.name);
            haveName = true;
        } else if (key == "type") {
            ok = in.string(field.type);
            haveType = true;
        } else if (key == "dim") {
            ok = in.integer(field.dim);
        } else {
            problem = "unknown key \"" + key + "\"";
            return false;
        }
        if (!ok) {
            problem = "bad value of \"" + key + "\" at character " + std::to_string(in.position());
            return false;
        }
    } while (in.take(','));
    if (!in.take('}')) {
        problem = "expected '}' at character " + std::to_string(in.position());
        return false;
    }
    // dim may be left out, and then it stays 0.
    if (!haveName || !haveType) {
        problem = "every field needs a \"name\" and a \"type\"";
        return false;
    }
    // Names and types are upper-cased so the tables match them however they were written.
    for (char& c : field.name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : field.type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

bool checkField(const ReadField& field, Endpoint endpoint, std::string& problem)
{
    const bool scope = endpoint == Endpoint::Scope;
    bool typeKnown = false;
    for (const char* type : knownTypes)
        typeKnown = typeKnown || field.type == type;
    if (!typeKnown) {
        problem = "field " + field.name + " has unknown type \"" + field.type + "\"";
        return false;
    }
    for (const KnownField& known : knownFields) {
        if (field.name != known.name)
            continue;
        // A known field asked of the wrong endpoint gets its own message, apart from an unknown
        // name.
        if (known.scope != scope) {
            problem = "field " + field.name + " is not delivered by this endpoint";
            return false;
        }
        if (field.dim != known.dim) {
            problem = "field " + field.name + " has dimension " + std::to_string(known.dim) + ", not "
                + std::to_string(field.dim);
            return false;
        }
        return true;
    }
    problem = "unknown field \"" + field.name + "\"";
    return false;
}

} // namespace

// fields is cleared first and may hold a partial list after a failure.
bool parseReadFormat(const std::string& json, Endpoint endpoint, std::vector<ReadField>& fields, std::string& problem)
{
    JsonCursor in(json);
    fields.clear();
    if (!in.take('[')) {
        problem = "a read format is a JSON array of fields";
        return false;
    }
    // An empty array skips the loop but then fails below with "names no field".
    if (!in.peek(']')) {
        do {
            ReadField field;
            if (!parseField(in, field, problem) || !checkField(field, endpoint, problem))
                return false;
            // The comparison uses upper-cased names, so "waveform" and "WAVEFORM" clash.
            for (const ReadField& earlier : fields) {
                if (earlier.name == field.name) {
                    problem = "field " + field.name + " is given twice";
                    return false;
                }
            }
            fields.push_back(field);
        } while (in.take(','));
    }
    // atEnd rejects anything but blanks after the closing bracket.
    if (!in.take(']') || !in.atEnd()) {
        problem = "expected ']' at the end, at character " + std::to_string(in.position());
        return false;
    }
    if (fields.empty()) {
        problem = "the format names no field";
        return false;
    }
    return true;
}

} // namespace nodra
