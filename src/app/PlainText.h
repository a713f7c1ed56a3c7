// PlainText: shows text that came from outside the program (a board name, a path, a file's
// content, a library's message, a key or a value) as it was typed, and such that it can neither
// hide nor reorder the program's own words. Message boxes, labels and tool tips take any text that
// looks like markup for rich text: a board named "<b>Det" would show as a bold "Det", and "&amp;"
// as "&"; menu entries and tabs take a '&' for a shortcut mark. A control or format character (a
// right-to-left override, a zero-width space) would turn the words after it around or vanish: it
// shows as its <U+XXXX> mark (ConfigurationEncoding::markedText). Boxes whose text is wholly the
// program's own need none of this.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class PlainText
{
public:
    // The box of QMessageBox::critical, warning, information or question (as the icon says), with
    // the same title, buttons, default button and answer, showing text as setBoxText does.
    static QMessageBox::StandardButton box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The box of box() with the longest of texts that keeps it within the work area of the screen it
    // opens on, or the first when none does. The texts are given from the shortest on, each longer
    // than the one before (a list that may be long, with one entry more each time), and each is
    // laid out at most once, so that they had better be of a bounded length.
    static QMessageBox::StandardButton fittingBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                  const QStringList& texts,
                                                  QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // Gives a box its text as written, marked, and with every word (a run without white space, such
    // as a path) that is wider than the box can show shortened in its middle with "…": its start and
    // its end (a file name's ending) stay. The log keeps such a text whole.
    static void setBoxText(QMessageBox& box, const QString& text);

    // A tool tip that shows text as written. A tool tip has no text format of its own: text that
    // would be read as markup is given as the rich text that shows it; any other is left as it is.
    static QString toolTip(const QString& text);
    // The text of a menu entry or a tab that shows text as written: a '&' would mark the next
    // letter as the entry's shortcut key and vanish.
    static QString withoutShortcut(const QString& text);
};
