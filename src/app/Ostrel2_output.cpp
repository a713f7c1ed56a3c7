// Ostrel2: the output settings, which the reader, builder and writer threads read under outputMutex
// whenever they begin a new output file.
#include "Ostrel2.h"

#include "config/ConfigurationFormat.h"

#include <QAction>
#include <QDir>

void Ostrel2::setOutputSettings(QString folder, QString prefix, QString fileType, QString header, QString format,
                                QString sync, int eventsPerFile, bool store)
{
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (prefix.isEmpty())
        prefix = QStringLiteral("Acq");
    if (fileType.isEmpty())
        fileType = QStringLiteral("SINGLE");
    if (header.isEmpty())
        header = QStringLiteral("YES");
    if (format.isEmpty())
        format = QStringLiteral("ASCII");
    {
        QMutexLocker lock(&outputMutex);
        outputFolder = folder;
        outputPrefix = prefix;
        outputFileType = fileType;
        outputHeader = header;
        outputFormat = format;
        outputSync = sync;
        outputEventsPerFile = eventsPerFile;
    }
    if (store) {
        const QString& group = ConfigurationFormat::kOutputGroup;
        liveConfig->setValue(group, QStringLiteral("folder"), folder);
        liveConfig->setValue(group, QStringLiteral("prefix"), prefix);
        liveConfig->setValue(group, QStringLiteral("ftype"), fileType);
        liveConfig->setValue(group, QStringLiteral("header"), header);
        liveConfig->setValue(group, QStringLiteral("format"), format);
        liveConfig->setValue(group, QStringLiteral("sync"), sync);
        liveConfig->setValue(group, QStringLiteral("nevts"), QString::number(eventsPerFile));
        setCommandsEnabled({saveConfigAction, saveConfigAsAction, saveConfigMenuAction, saveConfigAsMenuAction}, true);
        configChanged = true;
    }
    recordSwOption(QStringLiteral("SAVE_FOLDER_CHANGE"), folder);
    recordSwOption(QStringLiteral("FILE_PREFIX_CHANGE"), prefix);
    recordSwOption(QStringLiteral("FILE_TYPE_CHANGE"), fileType);
    recordSwOption(QStringLiteral("FILE_FORMAT_CHANGE"), format);
    recordSwOption(QStringLiteral("FILE_HEADER_ENABLE"), scriptBool(header == QLatin1String("YES")));
    recordSwOption(QStringLiteral("FILE_SYNC_UNIQUE"), scriptBool(sync == QLatin1String("YES")));
    recordSwOption(QStringLiteral("FILE_MAX_NEVTS"), QString::number(eventsPerFile));
}
