// Program entry: the application object in the Fusion style and the main window.
#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ostrel2"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
