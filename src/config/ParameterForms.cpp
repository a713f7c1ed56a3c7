// The table of board parameters held in samples and in time, and the choice between the two.
#include "ParameterForms.h"

namespace ParameterForms {

namespace {

struct TwoForms
{
    const char* samples;
    const char* time;
};

// Each row is one parameter; a path outside this table is a parameter of one form.
constexpr TwoForms kTwoFormParameters[] = {
    {"/par/RecordLengthS", "/par/RecordLengthT"},
    {"/par/PreTriggerS", "/par/PreTriggerT"},
};

bool sameParameterPath(const QString& path, const char* form)
{
    // Case-insensitive, so /PAR/recordlengths matches the samples form.
    return path.compare(QLatin1String(form), Qt::CaseInsensitive) == 0;
}

const TwoForms* parameterOf(const QString& path)
{
    // Linear search; the pointer is into the static table, null when no row matches.
    for (const TwoForms& forms : kTwoFormParameters) {
        if (sameParameterPath(path, forms.samples) || sameParameterPath(path, forms.time))
            return &forms;
    }
    return nullptr;
}

} // namespace

QString parameterKey(const QString& path)
{
    if (const TwoForms* forms = parameterOf(path))
        return QString::fromLatin1(forms->time).toLower();
    return path.toLower();
}

bool isTimeForm(const QString& path)
{
    const TwoForms* forms = parameterOf(path);
    return forms != nullptr && sameParameterPath(path, forms->time);
}

QStringList replacedBy(const QString& path)
{
    const TwoForms* forms = parameterOf(path);
    if (forms == nullptr)
        return {};
    QStringList replaced;
    for (const char* form : {forms->samples, forms->time}) {
        // This comparison is case-sensitive, so /par/recordlengths gives both /par/RecordLengthS
        // and /par/RecordLengthT.
        if (path != QLatin1String(form))
            replaced << QLatin1String(form);
    }
    return replaced;
}

} // namespace ParameterForms
