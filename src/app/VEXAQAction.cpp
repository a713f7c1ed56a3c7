// VEXAQAction: forwards triggered() as clicked(text).
#include "VEXAQAction.h"

#include "PlainText.h"

// The shown label is PlainText::withoutShortcut(text), while actionText keeps text as given for
// reportedText and clicked.
VEXAQAction::VEXAQAction(const QString& text, QObject* owner)
    : QAction(PlainText::withoutShortcut(text), owner)
    , actionText(text)
{
    // Every trigger re-emits as clicked(actionText); the checked flag of QAction::triggered is
    // dropped.
    connect(this, &QAction::triggered, this, &VEXAQAction::triggered);
}

void VEXAQAction::triggered()
{
    emit clicked(actionText);
}
