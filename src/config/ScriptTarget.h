// ScriptTarget: the board a settings-script program step names, "ALL" or a board's name, and the
// number that follows it in a step of both. A board's name is one word, so the blanks around a
// target are set aside: "B2 ", " B2" and "B2" name one board, as "TRACE_CHANGE_0 B2  3" does. A
// target that then still holds a blank ("B2 3" in "TRACE_CHANGE_0 B2 3 4") or is empty
// ("START_ACQ" followed by blanks alone) names no board, and the step is refused, by the reader and
// by the executor alike. What a target may hold besides is the reader's to judge; which board it
// names, the executor's.
#pragma once

#include <QString>

#include <optional>

namespace ScriptTarget {

struct TargetAndNumber
{
    QString target;
    QString number;
};

// A word or a number of a script without the blanks around it. Only the blank goes: any other space,
// a tab or an invisible character stays, and makes the word another one.
QString withoutBlanksAround(const QString& text);

// The number is the last word of the argument and the target all before the blank that precedes it,
// each without the blanks around it; nothing for an argument of one word.
std::optional<TargetAndNumber> targetAndNumber(const QString& argument);

// The target of a program step that names one: ACTIVE_DEV_CHANGE, START_ACQ and SEND_SW_TRIGGER by
// their whole argument; TRACE_CHANGE_<t>, TRIGGER_MODE_CHANGE and STOP_ACQ before their number.
// Nothing for another step, or for one of a number alone.
std::optional<QString> targetOf(const QString& command, const QString& argument);

// Why a step's target names no board (it holds a blank, or it is empty), to follow the step's
// command word; empty for a target of one word and for a step that names none.
QString targetProblem(const QString& command, const QString& argument);

} // namespace ScriptTarget
