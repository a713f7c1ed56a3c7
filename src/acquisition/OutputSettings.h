// A copy of the main window's seven output settings, taken whenever a writer begins a new file.
#pragma once

#include <QString>

class Ostrel2;

class OutputSettings
{
public:
    QString folder;
    QString prefix = QStringLiteral("Acq");
    QString fileType = QStringLiteral("SINGLE"); // "SINGLE": one file per board, else one per channel
    QString header = QStringLiteral("YES");      // contains "YES": every event opens with a header
    QString format = QStringLiteral("ASCII");    // contains "ASCII": text, else binary
    QString sync = QStringLiteral("NO");         // "YES": merged files are written instead
    int eventsPerFile = 0;                       // events per file before new ones are begun; 0: never

    // Taken under the main window's output lock.
    static OutputSettings fromMainWindow(const Ostrel2& mainWindow);

    bool singleFile() const { return fileType == QLatin1String("SINGLE"); }
    bool withHeader() const { return header.contains(QLatin1String("YES")); }
    bool text() const { return format.contains(QLatin1String("ASCII")); }
    bool merged() const { return sync == QLatin1String("YES"); }
};
