// Program entry: a copy run as root checks its folders before anything else, then the application
// object in the Fusion style, then the program's start.
#include "ProgramStart.h"
#include "RootStartCheck.h"

#include <QApplication>
#include <QStyleFactory>

#include <clocale>

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resources);
    // As the application object would: paths in the environment are read in the system's encoding
    // from the first one on.
    std::setlocale(LC_ALL, "");
    // Qt and the system libraries make and read files in the home folder as soon as the application
    // object is made.
    const QString refusal = RootStartCheck::refusal();
    if (!refusal.isEmpty())
        return RootStartCheck::refuse(argc, argv, refusal);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel2"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return ProgramStart::run(app);
}
