// Shared helpers of the application-shell tests.
#include "AppTestSupport.h"

#include "app/Ostrel2.h"
#include "config/SettingsJournal.h"

#include "Pictures.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace apptest {

// Appends the fixed log file name to Qt's writable application-data folder; nothing here checks
// that the file exists.
QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OT2Log.txt");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file, so callers
    // cannot tell those cases apart.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void startRecording(Ostrel2& window, const QString& path)
{
    // Assigning the unique_ptr destroys any earlier recorder before the flag is set.
    window.scriptRecorder = std::make_unique<SettingsJournal>(path);
    window.scriptRecording = true;
}

QByteArray stopRecording(Ostrel2& window, const QString& path)
{
    // The flag is cleared and the recorder destroyed before the file is read, so anything the
    // journal writes when it is destroyed is in the returned bytes.
    window.scriptRecording = false;
    window.scriptRecorder.reset();
    return readFile(path);
}

ModalAnswer::ModalAnswer(QMessageBox::StandardButton button)
    : ModalAnswer(QList<QMessageBox::StandardButton>{button})
{
}

ModalAnswer::ModalAnswer(const QList<QMessageBox::StandardButton>& buttons)
    : answers(buttons)
{
    // The timer polls every 5 ms from the event loop, so dialogs are answered only while events
    // run, as they do inside a modal exec.
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &ModalAnswer::check);
    poll.start();
}

// The test function and its row, and the dialog's place among those the test answered, as a file
// name: "<function>-<row>-<n>".
QString ModalAnswer::pictureName() const
{
    QString name = QString::fromUtf8(QTest::currentTestFunction());
    if (const char* row = QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(row);
    // check appends the title before it asks for the name, so the first dialog is numbered 1. For
    // example, function "load" with row "a b" gives "load-a b-1", and the space then becomes "_",
    // giving "load-a_b-1".
    name += QLatin1Char('-') + QString::number(titles.size());
    for (QChar& character : name) {
        if (!character.isLetterOrNumber() && character != QLatin1Char('-'))
            character = QLatin1Char('_');
    }
    return name;
}

void ModalAnswer::check()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog already answered may still be on its way out.
    if (!modal || modal == lastAnswered)
        return;
    lastAnswered = modal;
    // Visibility is sampled only at the first dialog. A null or deleted watchedWindow counts as
    // not visible.
    if (!seen)
        windowVisibleAtAnswer = watchedWindow && watchedWindow->isVisible();
    seen = true;
    titles << modal->windowTitle();
    takePicture(modal, pictureName());
    // Answers are used up one per dialog, in order. Polling stops once the last one is taken, so
    // later dialogs are left for the test to handle.
    const QMessageBox::StandardButton button = answers.takeFirst();
    if (answers.isEmpty())
        poll.stop();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        defaults << (box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton);
        // A button the box does not show gives null, and the box is rejected instead.
        if (QAbstractButton* answer = box->button(button))
            answer->click();
        else
            box->reject();
    } else {
        texts << QString();
        defaults << QMessageBox::NoButton;
        if (auto* other = qobject_cast<QDialog*>(modal))
            other->reject();
    }
    // These are rewritten on every answer but always hold the first dialog's values.
    title = titles.first();
    text = texts.first();
}

} // namespace apptest
