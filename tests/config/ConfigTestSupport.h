// Small helpers shared by the configuration tests: whole-file reads and writes, and a collector
// of the problem messages that the configuration classes report.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

namespace configtest {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Collects reported messages; sink() is handed to the class under test.
struct Messages
{
    QStringList texts;
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& text) { texts.append(text); };
    }
};

} // namespace configtest
