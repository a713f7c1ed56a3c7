// Reading back the values a board holds, for the live configuration to keep.
#include "BoardReadBack.h"

#include "ParameterForms.h"
#include "device/NodraCall.h"
#include "device/VEXANodraException.h"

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
                return Result{{}, {}, error.fullText};
            }
        }
        result.refused << path;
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
