// Reading the connection history: the file opened once, its text read by the settings class.
#include "ConnectionHistory.h"

#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationText.h"
#include "config/RegularFile.h"

#include <QFile>

ConnectionHistory ConnectionHistory::read(const QString& path, const QString& workingFolder)
{
    QFile file;
    const bool readable = RegularFile::openForReading(path, file).isEmpty() && file.size() <= kMaxFileBytes;
    return fromText(readable ? file.read(kMaxFileBytes) : QByteArray(), workingFolder);
}

// A text that cannot be read gives empty entries: the dialog then offers no completion.
ConnectionHistory ConnectionHistory::fromText(const QByteArray& text, const QString& workingFolder)
{
    ConfigurationText copy(ConfigurationEncoding::settingsText(text), workingFolder);
    ConnectionHistory history;
    for (int i = 0; i < kEntries; ++i) {
        const auto entry = [&](const char* key) {
            if (!copy.problem().isEmpty())
                return QString();
            const QString name = QStringLiteral("Connection/") + QLatin1String(key) + QString::number(i);
            return copy.settings().value(name).toString();
        };
        history.addresses << entry("IP_ADDRESS");
        history.names << entry("NAME");
    }
    return history;
}
