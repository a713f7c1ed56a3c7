// Output settings copied from the main window.
#include "OutputSettings.h"

#include "app/Ostrel2.h"

OutputSettings OutputSettings::fromMainWindow(const Ostrel2& mainWindow)
{
    OutputSettings settings;
    // getOutputSettings fills all seven fields through references: folder, prefix, type, header,
    // format, sync and events per file.
    mainWindow.getOutputSettings(settings.folder, settings.prefix, settings.fileType, settings.header,
                                 settings.format, settings.sync, settings.eventsPerFile);
    return settings;
}
