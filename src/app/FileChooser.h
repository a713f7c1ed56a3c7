// FileChooser: where the main window asks the user for files. The standard implementation shows
// Qt's file dialogs; tests put a chooser of their own in its place to answer without a dialog.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class FileChooser
{
public:
    virtual ~FileChooser() = default;

    // Each returns what the user chose, or an empty result when the dialog was cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter);
};
