// HidingCharacters: characters that a text from outside (a file, the library, the user) may hold
// and that would hide, join or turn around the words around them where the text is shown: the
// bidirectional override, isolate and mark, a zero-width joiner, a byte-order mark inside a text, a
// soft hyphen, a C1 control, and a tag character beyond the BMP (a surrogate pair in UTF-16). The
// program refuses each wherever a name, key, value or prefix may hold no control character, and
// shows each as its mark.
#pragma once

#include <QString>

struct HidingCharacter
{
    const char* name;
    uint code;
    const char* mark;

    // Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark and drops it.
    QString text() const
    {
        if (!QChar::requiresSurrogates(code))
            return QString(QChar(code));
        const QChar pair[] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
        return QString(pair, 2);
    }
    QString shown() const { return QLatin1String(mark); }
};

inline const HidingCharacter kHidingCharacters[] = {
    {"right-to-left override", 0x202E, "<U+202E>"}, {"first-strong isolate", 0x2068, "<U+2068>"},
    {"zero-width joiner", 0x200D, "<U+200D>"},      {"Arabic letter mark", 0x061C, "<U+061C>"},
    {"byte-order mark inside", 0xFEFF, "<U+FEFF>"}, {"soft hyphen", 0x00AD, "<U+00AD>"},
    {"C1 next line", 0x0085, "<U+0085>"},           {"language tag", 0xE0001, "<U+E0001>"},
};
