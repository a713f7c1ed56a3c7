// Program entry: the application object in the Fusion style, then the program's start.
#include "ProgramStart.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel2"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return ProgramStart::run(app);
}
