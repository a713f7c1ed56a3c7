// Reading the connection history: the file opened once, its text read by the settings class.
#include "ConnectionHistory.h"

#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFileCheck.h"
#include "config/ConfigurationText.h"
#include "config/RegularFile.h"

#include <QFile>

ConnectionHistory ConnectionHistory::read(const QString& path, const QString& workingFolder)
{
    QFile file;
    const bool readable = RegularFile::openForReading(path, file).isEmpty() && file.size() <= kMaxFileBytes;
    return fromText(readable ? file.read(kMaxFileBytes) : QByteArray(), workingFolder);
}

// A text that cannot be read, or one holding a value the settings class would make an object of,
// gives empty entries: the dialog then offers no completion. The text is judged before the settings
// class reads any of it, since it makes the objects as it reads.
ConnectionHistory ConnectionHistory::fromText(const QByteArray& text, const QString& workingFolder)
{
    const QByteArray settingsText = ConfigurationEncoding::settingsText(text);
    const bool usable = ConfigurationFileCheck::typedValueProblem(settingsText).isEmpty();
    ConfigurationText copy(usable ? settingsText : QByteArray(), workingFolder);
    ConnectionHistory history;
    for (int i = 0; i < kEntries; ++i) {
        const auto entry = [&](const char* key) {
            if (!usable || !copy.problem().isEmpty())
                return QString();
            const QString name = QStringLiteral("Connection/") + QLatin1String(key) + QString::number(i);
            return copy.settings().value(name).toString();
        };
        history.addresses << entry("IP_ADDRESS");
        history.names << entry("NAME");
    }
    return history;
}
