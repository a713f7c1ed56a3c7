// ConfigurationText: a configuration's text and the settings object over its private copy.
#include "ConfigurationText.h"

#include <QDir>

ConfigurationText::ConfigurationText(const QByteArray& bytes)
    : text(bytes), copy(QDir::tempPath() + QStringLiteral("/Ostrel2_Loaded-XXXXXX.oconf"))
{
    if (!copy.open() || copy.write(text) != text.size() || !copy.flush()) {
        copyProblem = QStringLiteral("no working copy can be written to ") + QDir::toNativeSeparators(QDir::tempPath())
                      + QStringLiteral(" (") + copy.errorString() + QLatin1Char(')');
        return;
    }
    copy.close();
    reader = std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
}

ConfigurationText::~ConfigurationText() = default;

QSettings& ConfigurationText::settings()
{
    Q_ASSERT(reader);
    return *reader;
}
