// The thin C++ layer over the device library: text conversion and fixed out buffers.
#include "NodraCall.h"

#include <QByteArray>
#include <array>

namespace {
QByteArray local(const QString& text)
{
    // Paths and values reach the library in the system's 8-bit local encoding. The temporary
    // QByteArray lives until the end of the full call expression, so its constData() stays valid
    // while the library runs.
    return text.toLocal8Bit();
}

template <std::size_t N>
QString fromBuffer(const std::array<char, N>& buffer)
{
    // The library terminates its texts; the last byte stays 0 whatever it wrote before it.
    return QString::fromLocal8Bit(buffer.data(), static_cast<int>(qstrnlen(buffer.data(), N - 1)));
}
} // namespace

VEXA_Nodra_ErrorCode NodraCall::getValue(quint64 handle, const QString& path, QString& value)
{
    // The buffer starts zeroed, so a text the library writes shorter than the buffer is still
    // terminated. value keeps whatever the caller held when the call fails.
    std::array<char, NODRA_VALUE_SIZE> buffer{};
    const VEXA_Nodra_ErrorCode result = nodraGetValue(handle, local(path).constData(), buffer.data());
    if (result == NODRA_OK)
        value = fromBuffer(buffer);
    return result;
}

VEXA_Nodra_ErrorCode NodraCall::setValue(quint64 handle, const QString& path, const QString& value)
{
    return nodraSetValue(handle, local(path).constData(), local(value).constData());
}

VEXA_Nodra_ErrorCode NodraCall::sendCommand(quint64 handle, const QString& path)
{
    return nodraSendCommand(handle, local(path).constData());
}

VEXA_Nodra_ErrorCode NodraCall::nodeHandle(quint64 handle, const QString& path, quint64& node)
{
    // The library fills its own 64-bit type. node is written only on success, so the caller's
    // value survives a failed lookup.
    uint64_t found = 0;
    const VEXA_Nodra_ErrorCode result = nodraNodeHandle(handle, local(path).constData(), &found);
    if (result == NODRA_OK)
        node = found;
    return result;
}

int NodraCall::listChildren(quint64 handle, const QString& path, QVector<quint64>& children, int capacity)
{
    // The library's count can exceed capacity when a node has more children than room. Only the
    // first qMin(count, capacity) handles are copied: with capacity 4 and 7 children, children
    // gets 4 handles and 7 is returned. A negative count copies none.
    QVector<uint64_t> found(qMax(capacity, 0), 0);
    const int count = nodraListChildren(handle, local(path).constData(), found.data(), capacity);
    children.clear();
    for (int i = 0; i < qMin(count, capacity); ++i)
        children.append(found[i]);
    return count;
}

VEXA_Nodra_ErrorCode NodraCall::nodePath(quint64 node, QString& path)
{
    std::array<char, NODRA_PATH_SIZE> buffer{};
    const VEXA_Nodra_ErrorCode result = nodraNodePath(node, buffer.data());
    if (result == NODRA_OK)
        path = fromBuffer(buffer);
    return result;
}

VEXA_Nodra_ErrorCode NodraCall::nodeInfo(quint64 node, const QString& path, QString& name, int& kind)
{
    std::array<char, NODRA_VALUE_SIZE> buffer{};
    int found = 0;
    const VEXA_Nodra_ErrorCode result = nodraNodeInfo(node, local(path).constData(), buffer.data(), &found);
    // name and kind change only together, and only when the lookup succeeded.
    if (result == NODRA_OK) {
        name = fromBuffer(buffer);
        kind = found;
    }
    return result;
}

VEXA_Nodra_ErrorCode NodraCall::setReadFormat(quint64 endpoint, const QString& format)
{
    return nodraSetReadFormat(endpoint, local(format).constData());
}

QString NodraCall::errorName(VEXA_Nodra_ErrorCode code)
{
    std::array<char, NODRA_ERROR_NAME_SIZE> buffer{};
    // errorName and lastErrorText cannot report a failure of their own. The library's result is
    // dropped, and a buffer it leaves untouched comes back as an empty text.
    nodraErrorName(code, buffer.data());
    return fromBuffer(buffer);
}

QString NodraCall::lastErrorText()
{
    std::array<char, NODRA_ERROR_TEXT_SIZE> buffer{};
    nodraLastErrorText(buffer.data());
    return fromBuffer(buffer);
}
