// Pictures for a look by eye: a widget saved as "<name>.png" into the folder OSTREL2_SHOTS_DIR
// names, and nothing when it names none (run on a display server, e.g. under xvfb-run).
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

inline void takePicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
