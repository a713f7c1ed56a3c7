// Fitting a dialog to the screen it opens on: a dialog larger than the screen's work area scrolls
// inside a window that fits, so that no part of it lies out of reach below or beside the screen.
#pragma once

#include <QSize>

class QDialog;

// Called before the dialog is shown. A dialog that fits is left as it is.
void fitDialogToScreen(QDialog& dialog);

// The room a dialog has on the screen it opens on: the work area less the frame around the window.
QSize roomOnScreen(const QDialog& dialog);
