// Helpers of the simulated-library tests.
#include "NodraSimSupport.h"

namespace nodratest {

// Opens the board at construction and keeps the result for result(). The destructor closes only a
// non-zero handle, so the object owns the open board for its lifetime.
OpenBoard::OpenBoard(const QString& url)
    : boardUrl(url)
{
    openResult = nodraOpen(url.toLocal8Bit().constData(), &boardHandle);
}

OpenBoard::~OpenBoard()
{
    if (boardHandle != 0)
        nodraClose(boardHandle);
}

QString OpenBoard::get(const QString& path, VEXA_Nodra_ErrorCode* result) const
{
    // On failure this returns a null QString, and the code goes to result when one is given.
    return valueOf(boardHandle, path, result);
}

VEXA_Nodra_ErrorCode OpenBoard::set(const QString& path, const QString& value) const
{
    return nodraSetValue(boardHandle, path.toLocal8Bit().constData(), value.toLocal8Bit().constData());
}

VEXA_Nodra_ErrorCode OpenBoard::command(const QString& path) const
{
    return nodraSendCommand(boardHandle, path.toLocal8Bit().constData());
}

uint64_t OpenBoard::node(const QString& path) const
{
    uint64_t found = 0;
    // Any failure collapses to 0, so callers that need the exact code call nodraNodeHandle
    // themselves.
    if (nodraNodeHandle(boardHandle, path.toLocal8Bit().constData(), &found) != NODRA_OK)
        return 0;
    return found;
}

QString valueOf(uint64_t handle, const QString& path, VEXA_Nodra_ErrorCode* result)
{
    char value[NODRA_VALUE_SIZE] = {};
    const VEXA_Nodra_ErrorCode r = nodraGetValue(handle, path.toLocal8Bit().constData(), value);
    if (result != nullptr)
        *result = r;
    // A null QString marks failure, which keeps it distinct from a parameter whose value is empty.
    return r == NODRA_OK ? QString::fromLocal8Bit(value) : QString();
}

QVector<uint64_t> childNodes(uint64_t handle, const QString& path, int capacity, int* count)
{
    // The buffer holds capacity slots. n is the full child count, which may exceed capacity (for
    // example 40 with capacity 32), or negative on error. The list is then trimmed to min(n,
    // capacity), or to 0 on error.
    QVector<uint64_t> list(capacity);
    const int n = nodraListChildren(handle, path.toLocal8Bit().constData(), list.data(), capacity);
    if (count != nullptr)
        *count = n;
    list.resize(n < 0 ? 0 : qMin(n, capacity));
    return list;
}

QString nodeName(uint64_t node)
{
    char name[NODRA_NAME_SIZE] = {};
    int kind = -1;
    // On failure the name is a null QString.
    if (nodraNodeInfo(node, "", name, &kind) != NODRA_OK)
        return QString();
    return QString::fromLocal8Bit(name);
}

int nodeKind(uint64_t node)
{
    char name[NODRA_NAME_SIZE] = {};
    int kind = -1;
    // The result is ignored, so a failed call returns the initial -1, which matches no node kind.
    nodraNodeInfo(node, "", name, &kind);
    return kind;
}

QString nodePath(uint64_t node)
{
    char path[NODRA_PATH_SIZE] = {};
    if (nodraNodePath(node, path) != NODRA_OK)
        return QString();
    return QString::fromLocal8Bit(path);
}

QStringList allowedValues(uint64_t node)
{
    QStringList values;
    // At most 32 values are read, even when a list advertises more.
    for (uint64_t child : childNodes(node, QStringLiteral("/allowedValues/"), 32))
        values << valueOf(child, QString());
    return values;
}

QStringList callRecord(const QString& url)
{
    const QByteArray u = url.toLocal8Bit();
    // A first call with no buffer asks only for the length. The second fills a buffer one byte
    // larger for the terminator. The text is split into lines, dropping empty ones.
    const int length = nodraSimCallRecord(u.constData(), nullptr, 0);
    if (length <= 0)
        return {};
    QByteArray text(length + 1, '\0');
    nodraSimCallRecord(u.constData(), text.data(), text.size());
    return QString::fromLocal8Bit(text.constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString lastErrorText()
{
    char text[NODRA_ERROR_TEXT_SIZE] = {};
    nodraLastErrorText(text);
    return QString::fromLocal8Bit(text);
}

const QVector<Family>& families()
{
    // Built once on first call. Data rows store indexes into this order, so reordering the table
    // renumbers every row.
    static const QVector<Family> all {
        { "G310", "kel2://sim-g310", 2 },
        { "G320", "kel2://sim-g320", 2 },
        { "G325", "kel2://sim-g325", 2 },
        { "G331", "kel2://sim-g331", 2 },
        { "XX320", "kel1://sim/usb?link_num=0", 1 },
        { "XX310", "kel1://sim/usb?link_num=1", 1 },
        { "XX331", "kel1://sim/usb?link_num=2", 1 },
        { "XX304", "kel1://sim/usb?link_num=3", 1 },
        { "XX305", "kel1://sim/usb?link_num=4", 1 },
        { "XX300", "kel1://sim/usb?link_num=5", 1 },
    };
    return all;
}

} // namespace nodratest
