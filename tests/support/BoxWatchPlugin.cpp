// BoxWatchPlugin: lets a test see what the real program shows, started in a process of its own.
// Loaded into it as a generic plugin (QT_PLUGIN_PATH naming the folder above "generic/", and
// QT_QPA_GENERIC_PLUGINS=ostrel2boxwatch), it writes a line on the standard output for each message
// box ("box: <icon>|<title>|<text>", line breaks in the text as "\n"), after one with the folders Qt
// and the system libraries keep their files in meanwhile ("folders: <HOME>|<XDG_DATA_HOME>|
// <XDG_CONFIG_HOME>|<XDG_CACHE_HOME>|<XDG_STATE_HOME>|<XDG_RUNTIME_DIR>|<TMPDIR>"), which it then
// closes as its Escape key would; and for the main window once it shows ("window: <title>"),
// whereupon it ends the program's event loop, as the window's closing would. With OSTREL2_SHOTS_DIR
// set, each box is saved there as a picture first.
#include "Pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

void tell(const QString& what, const QString& text)
{
    const QByteArray line = (what + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")))
                                .toUtf8()
                            + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

class BoxWatch : public QObject
{
public:
    BoxWatch()
    {
        connect(&poll, &QTimer::timeout, this, &BoxWatch::look);
        poll.start(20);
    }

private:
    void look()
    {
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            if (!shown->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(shown))
                answer(box);
            else if (qobject_cast<QMainWindow*>(shown) && !windowSeen) {
                windowSeen = true;
                tell(QStringLiteral("window"), shown->windowTitle());
                QCoreApplication::quit();
            }
        }
    }

    void answer(QMessageBox* box)
    {
        if (box == lastBox)
            return;
        lastBox = box;
        QStringList folders;
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                     "XDG_RUNTIME_DIR", "TMPDIR"})
            folders << qEnvironmentVariable(variable);
        tell(QStringLiteral("folders"), folders.join(QLatin1Char('|')));
        tell(QStringLiteral("box"), QStringLiteral("%1|%2|%3").arg(box->icon()).arg(box->windowTitle(), box->text()));
        takePicture(box, QStringLiteral("box-%1").arg(++boxes));
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    }

    QTimer poll;
    QPointer<QMessageBox> lastBox;
    bool windowSeen = false;
    int boxes = 0;
};

} // namespace

class BoxWatchPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "BoxWatchPlugin.json")

public:
    QObject* create(const QString&, const QString&) override { return new BoxWatch; }
};

#include "BoxWatchPlugin.moc"
