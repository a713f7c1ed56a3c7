// Small helpers shared by the configuration tests: whole-file reads and writes, a settings object
// over a text, and a collector of the problem messages that the configuration classes report.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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

// A settings object (INI) over the bytes, written to a file of their own in folder: the settings
// class keeps what it read of a file by its name, so each text gets a new one.
inline std::unique_ptr<QSettings> settingsOver(const QTemporaryDir& folder, const QByteArray& bytes)
{
    static int files = 0;
    const QString path = folder.filePath(QStringLiteral("settings-%1.ini").arg(++files));
    writeBytes(path, bytes);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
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
