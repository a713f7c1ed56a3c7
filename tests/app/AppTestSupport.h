// Shared helpers of the application-shell tests: a temporary home folder for the whole test run
// (the tests never touch the real one), and an answerer for the modal boxes the window shows.
#pragma once

#include "TemporaryHome.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class Ostrel2;

namespace apptest {

using testsupport::useTemporaryHome;

// The application-data folder file the log panel writes.
QString logFilePath();

// Reads a whole text file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Starts recording a settings script of window into path, as the recorder's owner does.
void startRecording(Ostrel2& window, const QString& path);
// Ends the recording and returns the script written.
QByteArray stopRecording(Ostrel2& window, const QString& path);

// Watches for the next modal dialogs, notes their titles, texts and default buttons and answers them
// in turn with the given buttons (a dialog that is no message box is rejected). Each is saved as a
// picture first where OSTREL2_SHOTS_DIR names a folder (see Pictures.h).
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswer(QMessageBox::StandardButton button = QMessageBox::Ok);
    explicit ModalAnswer(const QList<QMessageBox::StandardButton>& buttons);

    bool seen = false;           // at least one dialog was answered
    QString title;               // of the first dialog
    QString text;
    QStringList titles;          // of every dialog, in order
    QStringList texts;
    QList<QMessageBox::StandardButton> defaults;

    // Whether watchedWindow was visible when the first dialog appeared.
    bool windowVisibleAtAnswer = false;
    QPointer<QWidget> watchedWindow;

private:
    void check();
    QString pictureName() const;

    QList<QMessageBox::StandardButton> answers;
    QPointer<QWidget> lastAnswered;
    QTimer poll;
};

} // namespace apptest
