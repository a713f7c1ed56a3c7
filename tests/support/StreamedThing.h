// StreamedThing: a type the settings class can only make by reading it from a data stream, as it
// reads a value @Variant(...), and that counts each one read; and such a value as a settings text
// writes it with every byte escaped, as a hand-made file may hide it. Shows whether judging a text
// made anything of it.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QVariant>

struct StreamedThing
{
};

inline int streamedThingsRead = 0;

inline QDataStream& operator<<(QDataStream& out, const StreamedThing&)
{
    return out;
}

inline QDataStream& operator>>(QDataStream& in, StreamedThing&)
{
    ++streamedThingsRead;
    return in;
}

Q_DECLARE_METATYPE(StreamedThing)

// Registers the type for reading; once per test program, before any text is read.
inline void registerStreamedThing()
{
    qRegisterMetaTypeStreamOperators<StreamedThing>("StreamedThing");
}

// A value @Variant(...) holding a StreamedThing, each byte of the stream and the "a" of Variant
// escaped.
inline QByteArray escapedStreamedThing()
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << QVariant::fromValue(StreamedThing());
    QByteArray value = "@Vari\\x61nt(";
    for (const char byte : qAsConst(stream))
        value += "\\x" + QByteArray::number(static_cast<uchar>(byte), 16);
    return value + ')';
}
