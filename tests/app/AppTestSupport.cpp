// Shared helpers of the application-shell tests.
#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QStandardPaths>

// The resource list lives in the core library; its initialiser must be declared outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace apptest {

QString useTemporaryHome()
{
    static QTemporaryDir home;
    static bool prepared = false;
    if (!prepared) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Ostrel2"));
        initResources();
        prepared = true;
    }
    return home.path();
}

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OT2Log.txt");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

ModalAnswer::ModalAnswer(QMessageBox::StandardButton button)
    : answer(button)
{
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &ModalAnswer::check);
    poll.start();
}

void ModalAnswer::check()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    poll.stop();
    seen = true;
    dialog = modal;
    title = modal->windowTitle();
    windowVisibleAtAnswer = watchedWindow && watchedWindow->isVisible();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->reject();
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
        other->reject();
    }
}

} // namespace apptest
