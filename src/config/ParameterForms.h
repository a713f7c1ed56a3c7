// What makes two paths one parameter of a board: the boards ignore letter case, and the record
// length and the pre-trigger of second-generation boards are held in two forms, in samples and in
// time, writing either of which sets the one parameter. A store keeps one spelling of a parameter
// only, the one written last. First-generation boards hold these quantities in one form each
// (/par/RecLen and /par/PostTrg, in ns).
#pragma once

#include <QString>
#include <QStringList>

namespace ParameterForms {

// The one name of a parameter whatever its spelling: its path in lower case, a parameter of two
// forms named by its time form. Two paths of one name are one parameter.
QString parameterKey(const QString& path);

// Whether the path is the time form of a parameter of two forms.
bool isTimeForm(const QString& path);

// The keys a write of path replaces in its group: the spellings of its parameter's two forms other
// than path itself (letter case is ignored, as the boards ignore it). Empty for a parameter of one
// form. /par/RecordLengthS gives /par/RecordLengthT.
QStringList replacedBy(const QString& path);

} // namespace ParameterForms
