// Whole-step increments and the text of a rounded number.
#include "WholeSteps.h"

#include <cmath>

bool WholeSteps::counts(double increment)
{
    // 8.0 counts, while 0.5 and 2.5 do not; NaN and infinity fail the isfinite test.
    return std::isfinite(increment) && increment >= 1.0 && increment == std::floor(increment);
}

bool WholeSteps::counts(const QString& incrementText)
{
    bool ok = false;
    const double increment = incrementText.trimmed().toDouble(&ok);
    return ok && counts(increment);
}

QString WholeSteps::text(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Adding 0.5 and flooring rounds halves upward: 2.5 gives 3 and -2.5 gives -2. Precision 0 in
    // 'f' format prints no exponent.
    return QString::number(std::floor(value + 0.5), 'f', 0);
}
