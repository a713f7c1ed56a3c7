// VEXAPushButton: the index and the focus policy; text, size and connections belong to the user.
#include "VEXAPushButton.h"

VEXAPushButton::VEXAPushButton(QWidget* parent, int index)
    : QPushButton(parent), index(index)
{
    setFocusPolicy(Qt::NoFocus);
}
