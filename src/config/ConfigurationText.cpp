// ConfigurationText: a configuration's text and the settings object over its working copy.
#include "ConfigurationText.h"

#include <QDir>
#include <QFileInfo>

ConfigurationText::ConfigurationText(const QByteArray& bytes, const QString& folder)
    : text(bytes), copy(folder + QStringLiteral("/Ostrel2_Loaded-XXXXXX.oconf"))
{
    if (writeCopy(folder))
        reader = std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
}

ConfigurationText::~ConfigurationText() = default;

bool ConfigurationText::writeCopy(const QString& folder)
{
    const QString cannotWrite =
        QStringLiteral("the program cannot write to its folder ") + QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder)) {
        const bool taken = QFileInfo::exists(folder);
        copyProblem = cannotWrite + (taken ? QStringLiteral(" (something that is no folder is in its place)")
                                           : QStringLiteral(" (it cannot be created)"));
        return false;
    }
    if (!copy.open() || copy.write(text) != text.size() || !copy.flush()) {
        copyProblem = cannotWrite + QStringLiteral(" (") + copy.errorString() + QLatin1Char(')');
        return false;
    }
    copy.close();
    return true;
}

QSettings& ConfigurationText::settings()
{
    Q_ASSERT(reader);
    return *reader;
}
