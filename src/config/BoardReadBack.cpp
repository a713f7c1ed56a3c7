// Reading back the values a board holds, for the live configuration to keep.
#include "BoardReadBack.h"

#include "ParameterForms.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXANodraException.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace BoardReadBack {

namespace {

QString numberText(double value)
{
    const double whole = std::round(value);
    if (std::abs(value - whole) < 1e-6)
        return QString::number(static_cast<qint64>(whole));
    return QString::number(value, 'g', 6);
}

// Whether a board that holds held took the value given: the same text, in any letter case (as the
// boards take a word), or the same number.
bool tookValue(const QString& held, const QString& given)
{
    if (held.compare(given, Qt::CaseInsensitive) == 0)
        return true;
    bool heldNumber = false;
    bool givenNumber = false;
    const double heldValue = held.trimmed().toDouble(&heldNumber);
    const double givenValue = given.trimmed().toDouble(&givenNumber);
    return heldNumber && givenNumber && heldValue == givenValue;
}

// Why the board would refuse a value, by its parameter's attributes and without a write; empty
// where it would take it.
QString valueRefusal(const VEXADevice& board, const QString& path, const QString& value)
{
    quint64 node = 0;
    if (NodraCall::nodeHandle(board.handle, path, node) != NODRA_OK)
        return QStringLiteral("no node ") + path;
    const QString written = VEXADevice::IsRecordLengthPath(path) ? board.PaddedRecordLength(path, value).value : value;
    return DeviceParameter::RefusalOf(node, written);
}

} // namespace

QStringList pathsToRead(const QStringList& carried)
{
    QStringList paths;
    QSet<QString> chosen;
    for (const QString& path : carried) {
        const QString parameter = ParameterForms::parameterKey(path);
        if (chosen.contains(parameter))
            continue;
        chosen.insert(parameter);
        paths << path;
    }
    return paths;
}

Result read(VEXADevice& board, const QStringList& paths)
{
    Result result;
    bool answers = false;
    for (const QString& path : paths) {
        QString text;
        if (NodraCall::getValue(board.handle, path, text) == NODRA_OK) {
            result.held.append({path, storedForm(board, path, text)});
            continue;
        }
        if (!answers) {
            try {
                board.GetFamilyCode();
                answers = true;
            } catch (const VEXANodraException& error) {
                return Result{{}, {}, error.fullText, {}};
            }
        }
        result.refused << path;
    }
    return result;
}

Result read(const Request& request)
{
    Result result = read(*request.board, request.paths);
    if (!result.notAnswering.isEmpty())
        return result;
    QHash<QString, QString> held;
    for (const auto& value : result.held)
        held.insert(value.first, value.second);
    for (const auto& given : request.commonGiven) {
        const auto holds = held.constFind(given.first);
        const bool refused = holds == held.cend() ? result.refused.contains(given.first)
                                                  : !tookValue(*holds, given.second)
                                                        && !valueRefusal(*request.board, given.first, given.second).isEmpty();
        if (refused)
            result.refusedCommon << given.first;
    }
    return result;
}

QString storedForm(const VEXADevice& board, const QString& path, const QString& held)
{
    if (!VEXADevice::IsRecordLengthPath(path))
        return held;
    bool isNumber = false;
    const double value = held.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value))
        return held;
    // The pad the program added, or, where the board holds a length it was not padded to (set by
    // hand, or before any was written), the latency a load adds again: the first of the two that a
    // load pads back to what the board holds.
    const bool inSamples = path.endsWith(QLatin1String("RecordLengthS"), Qt::CaseInsensitive);
    const double sample = inSamples ? 1.0 : board.SamplePeriodNs();
    const QString padded = numberText(value - board.recordLengthPad * sample);
    for (const QString& stored : {padded, numberText(value - board.latencySamples * sample)}) {
        if (board.PaddedRecordLength(path, stored).value == numberText(value))
            return stored;
    }
    return padded;
}

} // namespace BoardReadBack
