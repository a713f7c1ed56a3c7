// Board parameters held in two forms, in samples and in time: the record length and the pre-trigger
// of second-generation boards. Writing either form sets the one parameter, so a store keeps only the
// form last written, and a group that holds both anyway is given its time form. First-generation
// boards hold these quantities in one form each (/par/RecLen and /par/PostTrg, in ns).
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace ParameterForms {

// The keys a write of path replaces in its group: the spellings of its parameter's two forms other
// than path itself (letter case is ignored, as the boards ignore it). Empty for a parameter of one
// form. /par/RecordLengthS gives /par/RecordLengthT.
QStringList replacedBy(const QString& path);

// A path of a group that is not used, and the path of the same parameter used instead.
struct UnusedForm
{
    QString unused;
    QString used;
};
// Of the paths of one group, those in the samples form of a parameter whose time form is there
// too, each with that time form.
QVector<UnusedForm> unusedForms(const QStringList& paths);

} // namespace ParameterForms
