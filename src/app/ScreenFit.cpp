// Fitting a dialog to the screen: its content moves into a scroll area when the dialog is larger than
// the work area of the screen it opens on (its title bar and frame counted as those of the window
// below it).
#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window the dialog opens over: its parent's; for a dialog without a parent the active window,
// else a shown one.
const QWidget* windowUnder(const QDialog& dialog)
{
    if (dialog.parentWidget())
        return dialog.parentWidget()->window();
    if (QApplication::activeWindow())
        return QApplication::activeWindow();
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &dialog && top->isVisible())
            return top;
    }
    return nullptr;
}

QScreen* screenOf(const QDialog& dialog)
{
    const QWidget* under = windowUnder(dialog);
    QScreen* screen = under ? under->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The room the window system takes around a window: as around the window below when it is shown,
// else a title bar.
QSize frameAround(const QDialog& dialog)
{
    const QWidget* under = windowUnder(dialog);
    if (under && under->isVisible()) {
        const QSize outer = under->frameGeometry().size() - under->geometry().size();
        if (outer.height() > 0)
            return outer;
    }
    return QSize(0, dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

} // namespace

QSize roomOnScreen(const QDialog& dialog)
{
    return screenOf(dialog)->availableGeometry().size() - frameAround(dialog);
}

void fitDialogToScreen(QDialog& dialog)
{
    QLayout* form = dialog.layout();
    if (form == nullptr)
        return;
    const QSize room = roomOnScreen(dialog);
    const QSize wanted = dialog.sizeHint();
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return;

    auto* content = new QWidget;
    content->setLayout(form);  // takes the form's layout and its widgets from the dialog
    auto* area = new QScrollArea(&dialog);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);

    const int barWidth = area->verticalScrollBar()->sizeHint().width();
    const int barHeight = area->horizontalScrollBar()->sizeHint().height();
    const int width = std::min(room.width(), wanted.width() + (wanted.height() > room.height() ? barWidth : 0));
    const int height = std::min(room.height(), wanted.height() + (width < wanted.width() ? barHeight : 0));
    dialog.resize(width, height);
}
