// The target of a settings-script program step: which steps name a board, where in their argument,
// and whether it is one word.
#include "ScriptTarget.h"

#include "ConfigurationEncoding.h"

namespace ScriptTarget {

namespace {

// A refused target is quoted up to this many characters.
constexpr int kShownTargetCharacters = 60;

bool namesTargetAlone(const QString& command)
{
    return command == QLatin1String("ACTIVE_DEV_CHANGE") || command == QLatin1String("START_ACQ")
           || command == QLatin1String("SEND_SW_TRIGGER");
}

// The executor takes every command holding TRACE_CHANGE for a trace's source.
bool namesTargetAndNumber(const QString& command)
{
    return command.contains(QLatin1String("TRACE_CHANGE")) || command == QLatin1String("TRIGGER_MODE_CHANGE")
           || command == QLatin1String("STOP_ACQ");
}

} // namespace

QString withoutBlanksAround(const QString& text)
{
    int first = 0;
    int last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

std::optional<TargetAndNumber> targetAndNumber(const QString& argument)
{
    const QString text = withoutBlanksAround(argument);
    const int blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank == -1)
        return std::nullopt;
    return TargetAndNumber{withoutBlanksAround(text.left(blank)), text.mid(blank + 1)};
}

std::optional<QString> targetOf(const QString& command, const QString& argument)
{
    if (namesTargetAlone(command))
        return withoutBlanksAround(argument);
    if (!namesTargetAndNumber(command))
        return std::nullopt;
    const std::optional<TargetAndNumber> split = targetAndNumber(argument);
    if (!split)
        return std::nullopt;
    return split->target;
}

QString targetProblem(const QString& command, const QString& argument)
{
    const std::optional<QString> target = targetOf(command, argument);
    if (!target)
        return QString();
    if (target->isEmpty())
        return QStringLiteral("its target is blanks alone: no board named");
    if (target->contains(QLatin1Char(' ')))
        return QStringLiteral("its target \"") + ConfigurationEncoding::visibleExcerpt(*target, kShownTargetCharacters)
               + QStringLiteral("\" holds a blank: a board's name is one word");
    return QString();
}

} // namespace ScriptTarget
