// How the bytes of a configuration file become the text the settings class reads. Configuration
// files are UTF-8: a file that begins with the UTF-8 byte-order mark, or whose bytes are valid
// UTF-8, is read as UTF-8 (the file check refuses one with the mark that is no UTF-8); any other
// keeps the settings class's own reading, byte by byte as Latin-1. The INI reader of Qt 5 decodes
// group and key names byte by byte whatever codec it is given, and its writer breaks characters
// beyond the BMP when it has one; so the characters outside ASCII of a text are put in the escaped
// forms the settings class writes itself (%XX or %UXXXX in names, \xXX in values), which any
// settings object reads alike without a codec. A backslash before such a character is dropped
// alone, in UTF-8 and Latin-1 alike.
// The check, the load and the live configuration all read that one text.
#pragma once

#include <QByteArray>
#include <QString>

namespace ConfigurationEncoding {

// "UTF-16" or "UTF-32" when the bytes are evidently text in that encoding (its byte-order mark, or
// NUL bytes between the first characters), else an empty text.
QString otherUnicodeEncoding(const QByteArray& bytes);

// True when the bytes begin with the UTF-8 byte-order mark or are valid UTF-8.
bool readsAsUtf8(const QByteArray& bytes);

// The offset of the first byte that is no part of a valid UTF-8 character (an overlong form and
// a surrogate are none), or -1 when there is none.
int firstNonUtf8Byte(const QByteArray& bytes);

// The text for the settings class: the bytes without a leading byte-order mark and with every
// character outside ASCII escaped. A text in that form is left as it is.
QByteArray settingsText(const QByteArray& bytes);

// The mark that shows a character by its code: "<U+202E>" (upper-case hex, at least four digits).
QString characterMark(uint c);

// The start of a text for a message: at most maxCharacters characters, each that cannot be seen (a
// hidden character of ConfigurationFormat::kindOf such as a NUL, a byte-order mark, a line
// separator or a Hangul filler, a space other than the blank, a surrogate without its other half)
// shown as its mark.
QString visibleExcerpt(const QString& text, int maxCharacters);

// The same for bytes read as UTF-8 or as Latin-1, every character kept (a NUL, a byte-order mark);
// in UTF-8 a byte that is no part of a character counts as one and is shown as <0xXX>.
QString visibleExcerpt(const QByteArray& bytes, bool utf8, int maxCharacters);

// Text from outside the program (a board name, a path, a file's or the library's words) as the log
// and the windows show it: every hidden character (ConfigurationFormat::kindOf: a control or format
// character, a line or paragraph separator, a variation selector, a Hangul filler) but a line end
// (a line feed, or a carriage return before one), and every surrogate without its other half,
// shown as its mark, so that such a text can neither hide nor reorder the words around it. The tab
// stays. Text without such characters is left as it is.
QString markedText(const QString& text);

} // namespace ConfigurationEncoding
