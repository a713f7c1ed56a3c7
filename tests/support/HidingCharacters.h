// HidingCharacters: characters that a text from outside (a file, the library, the user) may hold
// and that would hide, join or turn around the words around them where the text is shown: the
// bidirectional override, isolate and mark, a zero-width joiner, a byte-order mark inside a text, a
// soft hyphen, a C1 control and a tag character beyond the BMP (a surrogate pair in UTF-16), which
// are refused wherever a name, key, value or prefix may hold no control character; and the
// characters drawn as nothing that are no format characters (the combining grapheme joiner, the
// Hangul fillers, the variation selectors, also beyond the BMP, the line and paragraph
// separators), which names, connection arguments and prefixes refuse while values may hold them.
// The program shows each as its mark.
#pragma once

#include <QString>

struct HidingCharacter
{
    const char* name;
    uint code;
    const char* mark;
    // Whether a value (of a configuration, a board parameter, the output folder) may hold it.
    bool valueMayHoldIt;

    // Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark and drops it.
    QString text() const
    {
        if (!QChar::requiresSurrogates(code))
            return QString(QChar(code));
        const QChar pair[] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
        return QString(pair, 2);
    }
    QString shown() const { return QLatin1String(mark); }
    // As a refusal names it: "the control character <U+202E>", "the invisible character <U+3164>".
    QString named() const
    {
        return (valueMayHoldIt ? QStringLiteral("the invisible character ") : QStringLiteral("the control character "))
               + shown();
    }
};

inline const HidingCharacter kHidingCharacters[] = {
    {"right-to-left override", 0x202E, "<U+202E>", false},
    {"first-strong isolate", 0x2068, "<U+2068>", false},
    {"zero-width joiner", 0x200D, "<U+200D>", false},
    {"Arabic letter mark", 0x061C, "<U+061C>", false},
    {"byte-order mark inside", 0xFEFF, "<U+FEFF>", false},
    {"soft hyphen", 0x00AD, "<U+00AD>", false},
    {"C1 next line", 0x0085, "<U+0085>", false},
    {"language tag", 0xE0001, "<U+E0001>", false},
    {"combining grapheme joiner", 0x034F, "<U+034F>", true},
    {"Hangul choseong filler", 0x115F, "<U+115F>", true},
    {"Hangul jungseong filler", 0x1160, "<U+1160>", true},
    {"Hangul filler", 0x3164, "<U+3164>", true},
    {"halfwidth Hangul filler", 0xFFA0, "<U+FFA0>", true},
    {"Mongolian free variation selector", 0x180B, "<U+180B>", true},
    {"Mongolian free variation selector four", 0x180F, "<U+180F>", true},
    {"variation selector-1", 0xFE00, "<U+FE00>", true},
    {"variation selector-16", 0xFE0F, "<U+FE0F>", true},
    {"variation selector-17", 0xE0100, "<U+E0100>", true},
    {"variation selector-256", 0xE01EF, "<U+E01EF>", true},
    {"line separator inside", 0x2028, "<U+2028>", true},
    {"paragraph separator inside", 0x2029, "<U+2029>", true},
};
