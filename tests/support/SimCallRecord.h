// simCallRecord: the writes and commands a simulated board received, as lines.
#pragma once

#include <VEXA_NodraSim.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// One "SET <path> <value>" or "CMD <path>" per entry, oldest first; empty for an unknown board.
inline QStringList simCallRecord(const QString& url)
{
    const QByteArray address = url.toLocal8Bit();
    const int length = nodraSimCallRecord(address.constData(), nullptr, 0);
    if (length <= 0)
        return QStringList();
    std::vector<char> text(static_cast<std::size_t>(length) + 1, 0);
    nodraSimCallRecord(address.constData(), text.data(), length + 1);
    return QString::fromLocal8Bit(text.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The "SET <path> <value>" lines of a board whose path holds part (any case).
inline QStringList simWrites(const QString& url, const QString& part = QString())
{
    QStringList found;
    for (const QString& line : simCallRecord(url)) {
        if (line.startsWith(QLatin1String("SET ")) && line.contains(part, Qt::CaseInsensitive))
            found << line;
    }
    return found;
}
