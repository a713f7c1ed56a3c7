// Writing a user's value whole or refusing it, whole steps for typed numbers, reading back what the
// board holds, reading a node's text.
#include "BoardValueWrite.h"

#include "ConfigurationEncoding.h"
#include "ConfigurationFormat.h"
#include "device/WholeSteps.h"

#include <VEXA_Nodra.h>

#include <QByteArray>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kNotKeptInAConfiguration = QStringLiteral(", which a configuration file cannot keep");
constexpr int kShownValueCharacters = 40;

// The number side of a node: whether it counts in whole steps, and its unit ("ns", "counts").
struct NumberNode
{
    bool wholeSteps = false;
    QString unit;
};

// The path of a single node: every channel or group range a..b taken at its lower bound.
QString firstNodeOf(const QString& path)
{
    static const QRegularExpression range(QStringLiteral("(\\d+)\\.\\.\\d+"));
    return QString(path).replace(range, QStringLiteral("\\1"));
}

QString unitPrefix(int exponent)
{
    switch (exponent) {
    case -12:
        return QStringLiteral("p");
    case -9:
        return QStringLiteral("n");
    case -6:
        return QString(QChar(0x03BC));
    case -3:
        return QStringLiteral("m");
    case 0:
        return QString();
    case 3:
        return QStringLiteral("k");
    case 6:
        return QStringLiteral("M");
    case 9:
        return QStringLiteral("G");
    default:
        return QStringLiteral("x1e%1 ").arg(exponent);
    }
}

// The node at path under handle when it holds a number; nothing for other nodes and unreadable ones.
std::optional<NumberNode> numberNodeAt(quint64 handle, const QString& path)
{
    const QString node = firstNodeOf(path);
    if (readNodeText(handle, node + QStringLiteral("/dataType")) != QStringLiteral("NUMBER"))
        return std::nullopt;
    NumberNode number;
    number.wholeSteps = WholeSteps::counts(readNodeText(handle, node + QStringLiteral("/increment")).value_or(QString()));
    const QString unit = readNodeText(handle, node + QStringLiteral("/UOM")).value_or(QString());
    const int exponent = readNodeText(handle, node + QStringLiteral("/ExpUOM")).value_or(QString()).toInt();
    if (!unit.isEmpty())
        number.unit = unitPrefix(exponent) + unit;
    return number;
}

QString withUnit(const QString& value, const NumberNode& number)
{
    return number.unit.isEmpty() ? value : value + QLatin1Char(' ') + number.unit;
}

bool sameNumber(const QString& a, const QString& b)
{
    bool aIsNumber = false;
    bool bIsNumber = false;
    const double x = a.trimmed().toDouble(&aIsNumber);
    const double y = b.trimmed().toDouble(&bIsNumber);
    return aIsNumber && bIsNumber && x == y;
}

// What the board holds after written was sent for asked; written itself when it cannot be read.
HeldValue readBack(quint64 handle, const QString& path, const QString& asked, const QString& written,
                   const NumberNode& number)
{
    const std::optional<QString> held = readNodeText(handle, firstNodeOf(path));
    if (!held)
        return {written, withUnit(written, number)};
    if (sameNumber(asked, *held))
        return {*held, withUnit(*held, number)};
    return {*held, withUnit(*held, number) + QStringLiteral(" (asked %1, board holds %2)").arg(asked, *held)};
}

// The typed text rounded to a whole number when the node counts in whole steps and the text is a
// number with a fraction; a whole number is written as typed.
QString inWholeSteps(const std::optional<NumberNode>& number, const QString& typed)
{
    bool isNumber = false;
    const double value = typed.trimmed().toDouble(&isNumber);
    if (!number || !number->wholeSteps || !isNumber || value == std::floor(value))
        return typed;
    return WholeSteps::text(value);
}

// The library's result of the write, or nothing when the value is too long and was not written.
std::optional<int> writeWholeValue(const PanelServices& services, quint64 handle, const QString& path,
                                   const QString& value)
{
    const QByteArray bytes = value.toLocal8Bit();
    if (bytes.size() >= NODRA_VALUE_SIZE) {
        services.logMessage(QStringLiteral("Set %1 refused: the value has %2 bytes, the device takes at most %3")
                                .arg(path)
                                .arg(bytes.size())
                                .arg(NODRA_VALUE_SIZE - 1),
                            false);
        return std::nullopt;
    }
    return nodraSetValue(handle, path.toLocal8Bit().constData(), bytes.constData());
}

} // namespace

QString unstorableWriteProblem(const QString& path, const QString& value)
{
    using namespace ConfigurationFormat;
    const int inPath = firstControlCharacter(path);
    if (inPath != -1)
        return QStringLiteral("the path holds ") + controlCharacterName(characterAt(path, inPath))
               + kNotKeptInAConfiguration;
    const int inValue = firstControlCharacter(value);
    if (inValue != -1)
        return QStringLiteral("the value \"") + ConfigurationEncoding::visibleExcerpt(value, kShownValueCharacters)
               + QStringLiteral("\" holds ") + controlCharacterName(characterAt(value, inValue))
               + kNotKeptInAConfiguration;
    return QString();
}

std::optional<TypedWrite> writeTypedValue(const PanelServices& services, quint64 handle, const QString& path,
                                          const QString& typed)
{
    const QString unstorable = unstorableWriteProblem(path, typed);
    if (!unstorable.isEmpty()) {
        services.logMessage(QStringLiteral("Set ") + path + QStringLiteral(" refused: ") + unstorable, false);
        return std::nullopt;
    }
    const std::optional<NumberNode> number = numberNodeAt(handle, path);
    const QString value = inWholeSteps(number, typed);
    const std::optional<int> result = writeWholeValue(services, handle, path, value);
    if (!result)
        return std::nullopt;
    if (*result != NODRA_OK || !number)
        return TypedWrite{*result, {value, value}};
    return TypedWrite{*result, readBack(handle, path, typed, value, *number)};
}

HeldValue heldAfterWrite(quint64 handle, const QString& path, const QString& asked, int result)
{
    if (result != NODRA_OK)
        return {asked, asked};
    const std::optional<NumberNode> number = numberNodeAt(handle, path);
    if (!number)
        return {asked, asked};
    return readBack(handle, path, asked, asked, *number);
}

std::optional<QString> readNodeText(quint64 handle, const QString& path)
{
    char text[NODRA_VALUE_SIZE] = {};
    if (nodraGetValue(handle, path.toLocal8Bit().constData(), text) != NODRA_OK)
        return std::nullopt;
    text[NODRA_VALUE_SIZE - 1] = '\0';
    return QString::fromUtf8(text);
}
