// IniUnescape: the names and values of an INI text read as the settings class reads them, as plain
// text: nothing is made of a value, whatever form it has, so that a text can be judged by what the
// settings class would get before it reads it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace IniUnescape {

// The value from offset `from` to `to` (the end of its line): blanks and tabs before it dropped, its
// escapes undone (\a \b \f \n \r \t \v \" \? \' \\; \x and the hex digits after it; \ and the
// octal digits after it; a backslash before any other character dropped with it, before a line end
// alone), its double quotes removed, and split at each comma outside quotes, blanks and tabs around
// an unquoted element dropped. One text when there is no such comma.
QStringList valueElements(const QByteArray& data, int from, int to);

// A group or key name from offset `from` to `to`: %XX and %UXXXX give the character of that code,
// "\" reads as "/".
QString name(const QByteArray& data, int from, int to);

} // namespace IniUnescape
