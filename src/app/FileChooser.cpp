// FileChooser: the standard implementation, Qt's modal file dialogs.
#include "FileChooser.h"

#include <QFileDialog>

QString FileChooser::openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    // An empty folder argument lets Qt open the dialog in its default folder, the process's
    // working directory.
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QStringList FileChooser::openFileNames(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString FileChooser::saveFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    // Qt's save dialog asks by default before an existing file is chosen for overwriting.
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}
