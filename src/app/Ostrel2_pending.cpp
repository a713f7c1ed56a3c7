// Ostrel2: entry points whose work is not built yet. Each is wired to its action, button or timer,
// does nothing to the boards or files, and says in the log that it is not available yet; a checkable
// action is set back so it shows no state the program does not have. The code that builds one of
// these moves it into a file of its own concern.
#include "Ostrel2.h"


void Ostrel2::notAvailableYet(const QString& what)
{
    logMessage(what + QStringLiteral(" is not available yet"), false);
}
