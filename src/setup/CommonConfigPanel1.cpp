// CommonConfigPanel1: the empty first-generation common tab.
#include "CommonConfigPanel1.h"

#include "app/Ostrel2.h"
#include "setup/CommonConfigBase.h"

CommonConfigPanel1::CommonConfigPanel1(QWidget* parent, QVector<VEXADevice*> boards)
    : QDialog(parent), boards(std::move(boards))
{
    if (Ostrel2* window = CommonConfigBase::mainWindowOf(parent))
        window->logMessage(QStringLiteral("The common settings of first-generation boards are not available yet"), false);
}
