// NodraCall: a thin C++ layer over the device library. It converts paths and values between
// QString and the library's 8-bit local text, owns the fixed-size out buffers, and passes every
// result code through unchanged; it never throws and never retries.
#pragma once

#include <VEXA_Nodra.h>

#include <QString>
#include <QVector>

class NodraCall
{
public:
    NodraCall() = delete;

    // nodraGetValue into a zeroed 256-byte text; value is set only on success.
    static VEXA_Nodra_ErrorCode getValue(quint64 handle, const QString& path, QString& value);
    static VEXA_Nodra_ErrorCode setValue(quint64 handle, const QString& path, const QString& value);
    static VEXA_Nodra_ErrorCode sendCommand(quint64 handle, const QString& path);
    static VEXA_Nodra_ErrorCode nodeHandle(quint64 handle, const QString& path, quint64& node);
    // Count of children (negative on failure); children receives at most capacity handles.
    static int listChildren(quint64 handle, const QString& path, QVector<quint64>& children, int capacity);
    static VEXA_Nodra_ErrorCode nodePath(quint64 node, QString& path);
    static VEXA_Nodra_ErrorCode nodeInfo(quint64 node, const QString& path, QString& name, int& kind);
    static VEXA_Nodra_ErrorCode setReadFormat(quint64 endpoint, const QString& format);

    // Short name of a result code and the calling thread's last failure detail (possibly empty).
    static QString errorName(VEXA_Nodra_ErrorCode code);
    static QString lastErrorText();
};
