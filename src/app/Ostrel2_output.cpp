// Ostrel2: the output settings, which the reader, builder and writer threads read under outputMutex
// whenever they begin a new output file; the output settings dialog; and Save Data, which decides at
// the start of a run whether it writes decoded, merged or raw files, and therefore holds as it
// stands until the run or replay has ended.
#include "Ostrel2.h"

#include "acquisition/outputSettingsDialog.h"
#include "config/ConfigurationFormat.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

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
    fileType = fileType.toUpper();
    header = header.toUpper();
    format = format.toUpper();
    sync = sync.toUpper();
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

void Ostrel2::openOutputSettings()
{
    outputSettingsDialog dialog(this);
    dialog.setModal(true);
    dialog.exec();
}

void Ostrel2::saveOutput()
{
    const bool on = saveDataAction->isChecked();
    if (saveDataHolding) {
        // Only a script or a program path gets here: the action itself is disabled meanwhile.
        saveDataAction->setChecked(saveDataEnabled == 1);
        logMessage(QStringLiteral("Save Data cannot be switched while a run or replay is in progress"), false);
        return;
    }
    saveDataEnabled = on ? 1 : 0;
    outputConfigureAction->setEnabled(!on);
    recordSwOption(QStringLiteral("DATA_SAVE_ENABLE"), scriptBool(on));
    if (fastRawSave) {
        plotPane->setPaletteShown(false);
        plotPane->setToolsShown(false);
        plotPane->ClearPlot();
        runStatistics.reset();
        statisticsPane->showStats();
    }
    if (!on)
        fastRawSave = false;
}

void Ostrel2::holdSaveData(bool running)
{
    if (saveDataHolding == running)
        return;
    saveDataHolding = running;
    saveDataAction->setEnabled(!running);
}
