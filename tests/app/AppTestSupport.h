// Shared helpers of the application-shell tests: a temporary home folder for the whole test run
// (the tests never touch the real one), and an answerer for the modal boxes the window shows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

namespace apptest {

// Points HOME and the XDG folders into one temporary folder, names the application as the program
// does (its log lives under that name) and registers the program's resources. Idempotent.
QString useTemporaryHome();

// The application-data folder file the log panel writes.
QString logFilePath();

// Reads a whole text file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Watches for the next modal dialog, notes its title and text and answers it with `button`
// (a dialog that is no message box is rejected).
class ModalAnswer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswer(QMessageBox::StandardButton button = QMessageBox::Ok);

    bool seen = false;
    QString title;
    QString text;
    QPointer<QWidget> dialog; // the dialog while it is open

    // Whether the main window (or any widget) was visible when the dialog appeared.
    bool windowVisibleAtAnswer = false;
    QPointer<QWidget> watchedWindow;

private:
    void check();

    QMessageBox::StandardButton answer;
    QTimer poll;
};

} // namespace apptest
