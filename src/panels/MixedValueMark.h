// MixedValueMark: the mark of a widget whose value differs between the channels or boards it stands
// for. The mark lives in the widget's style sheet (red text, bold for the bold mode selectors); a
// marked combo box shows no item and a marked spin box shows "?" at a minimum lowered by one. The
// board panels, the common tabs and the control panel share it.
#pragma once

class QWidget;

namespace MixedValueMark {

// The style sheet holds "color: red".
bool isMarked(const QWidget* widget);
// The style sheet holds "color: black": a registered widget without a mark.
bool isUnmarked(const QWidget* widget);

// Red text; a combo box loses its current item; a spin box or double spin box shows "?" at a
// minimum one below its own. The widget's signals are blocked meanwhile.
void mark(QWidget* widget, bool bold);
// Black text; a spin box loses the "?" and gets back the minimum the mark lowered, unless its range
// was loaded again since. The widget's signals are blocked meanwhile.
void clear(QWidget* widget, bool bold);

} // namespace MixedValueMark
