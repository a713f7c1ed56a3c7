// VEXAPushButton: a push button that stands for one channel or trace. It carries the index it was
// made with, so a slot that receives the button knows which channel it means, and it never takes
// the keyboard focus away from the edit fields around it.
#pragma once

#include <QPushButton>

class VEXAPushButton : public QPushButton
{
    Q_OBJECT

public:
    VEXAPushButton(QWidget* parent, int index);

    int getIndex() const { return index; }

private:
    const int index;
};
