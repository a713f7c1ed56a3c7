// EnvironmentChange: points an environment variable (HOME, TMPDIR) elsewhere for as long as it
// lives, and puts it back as it was, unset included.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class EnvironmentChange
{
public:
    EnvironmentChange(const char* name, const QByteArray& value)
        : name(name), before(qgetenv(name)), wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }

    ~EnvironmentChange()
    {
        if (wasSet)
            qputenv(name, before);
        else
            qunsetenv(name);
    }

    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    const char* name;
    QByteArray before;
    bool wasSet;
};
