// Helpers of the simulated-library tests: a board opened for the length of a test, value and
// attribute reads as QString, node listing and the board's call record.
#pragma once

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QString>
#include <QStringList>
#include <QVector>

namespace nodratest {

// Opens url and closes it again at the end of the scope.
class OpenBoard
{
public:
    explicit OpenBoard(const QString& url);
    ~OpenBoard();
    OpenBoard(const OpenBoard&) = delete;
    OpenBoard& operator=(const OpenBoard&) = delete;

    uint64_t handle() const { return boardHandle; }
    // Hands the handle over to a caller who closes it.
    uint64_t release()
    {
        const uint64_t handle = boardHandle;
        boardHandle = 0;
        return handle;
    }
    VEXA_Nodra_ErrorCode result() const { return openResult; }
    const QString& url() const { return boardUrl; }

    // The value text, or a null QString when the read fails (its code in *result).
    QString get(const QString& path, VEXA_Nodra_ErrorCode* result = nullptr) const;
    VEXA_Nodra_ErrorCode set(const QString& path, const QString& value) const;
    VEXA_Nodra_ErrorCode command(const QString& path) const;
    uint64_t node(const QString& path) const; // 0 when the board has no such node

private:
    QString boardUrl;
    uint64_t boardHandle = 0;
    VEXA_Nodra_ErrorCode openResult = NODRA_GENERIC_ERROR;
};

QString valueOf(uint64_t handle, const QString& path, VEXA_Nodra_ErrorCode* result = nullptr);
QVector<uint64_t> childNodes(uint64_t handle, const QString& path, int capacity = 1024, int* count = nullptr);
QString nodeName(uint64_t node);
int nodeKind(uint64_t node);
QString nodePath(uint64_t node);
QStringList allowedValues(uint64_t node);
QStringList callRecord(const QString& url);
QString lastErrorText();

// Every family's built-in address.
struct Family {
    const char* code;
    const char* url;
    int generation;
};
const QVector<Family>& families();

} // namespace nodratest
