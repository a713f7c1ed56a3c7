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

// The folder is where the live configuration is kept: the program's own folder, or the temporary
// folder when the program's own could not be written at start.
bool ConfigurationText::writeCopy(const QString& folder)
{
    const QString cannotWrite =
        QStringLiteral("the program cannot write to its folder ") + QDir::toNativeSeparators(folder);
    const QString wayOut = QStringLiteral("; the file can be loaded once the program can write there, or when the "
                                          "program is started again with TMPDIR naming a folder it can write to");
    if (!QDir().mkpath(folder)) {
        const bool taken = QFileInfo::exists(folder);
        copyProblem = cannotWrite
                      + (taken ? QStringLiteral(" (something that is no folder is in its place)")
                               : QStringLiteral(" (it cannot be created)"))
                      + wayOut;
        return false;
    }
    if (!copy.open() || copy.write(text) != text.size() || !copy.flush()) {
        copyProblem = cannotWrite + QStringLiteral(" (") + copy.errorString() + QLatin1Char(')') + wayOut;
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
