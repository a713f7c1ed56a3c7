// Message boxes, tool tips, menu entries and tabs that show outside text as written.
#include "PlainText.h"

#include "ScreenFit.h"
#include "config/ConfigurationEncoding.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// As QMessageBox's own functions choose: the given default, else the first button that accepts.
QAbstractButton* defaultButtonOf(const QMessageBox& box, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton wanted)
{
    if (wanted != QMessageBox::NoButton)
        return box.button(wanted);
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        QAbstractButton* button = (buttons & mask) ? box.button(QMessageBox::StandardButton(mask)) : nullptr;
        if (button && box.buttonRole(button) == QMessageBox::AcceptRole)
            return button;
    }
    return nullptr;
}

// The label that shows a box's text.
QLabel* textLabelOf(const QMessageBox& box)
{
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    const auto found = std::find_if(labels.cbegin(), labels.cend(),
                                    [&box](const QLabel* label) { return label->text() == box.text(); });
    return found == labels.cend() ? nullptr : *found;
}

// The screen Qt sizes a box by: the one at the cursor.
const QScreen* screenOfBoxes()
{
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The widths of a box as Qt sizes it by the screen: as wide as its text up to half the screen (at
// most 500 px), where the text wraps, and wider for a wider word up to the whole width of a screen
// up to 1024 px wide, else the width less 480 px, at most 1000 px. Qt lays out a text that needs more
// broken anywhere, mid-word, in a box sized for a height the text then does not keep; a box as wide
// as a small screen stands out of it by its frame. The widest is kept within both limits.
struct BoxWidths
{
    int wrapped = 0;
    int widest = 0;
};

BoxWidths boxWidthsOf(const QMessageBox& box, const QScreen& screen)
{
    const int screenWidth = screen.availableGeometry().width();
    const int qtWidest = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    return {std::min(screenWidth / 2, 500), std::min(qtWidest, roomOnScreen(box).width())};
}

// What the box's layout takes beside its text (the icon, the spacings and the margins), measured on
// the layout with the label held at a width no row of buttons reaches. The label's geometry cannot
// tell it: until the box shows, the label keeps the width an earlier, wider text gave it.
int widthBesideText(QMessageBox& box, QLabel& label, int heldWidth)
{
    const int kept = label.minimumWidth();
    label.setMinimumWidth(heldWidth);
    const int beside = box.layout()->totalMinimumSize().width() - heldWidth;
    label.setMinimumWidth(kept);
    return beside;
}

// The widths a line of a box's text gets: the box's less what stands beside the text. Both 0 when
// unknown.
BoxWidths textWidthsOf(QMessageBox& box, QLabel& label)
{
    const QScreen* screen = screenOfBoxes();
    if (!screen || !box.layout())
        return {};
    const BoxWidths boxWidths = boxWidthsOf(box, *screen);
    box.ensurePolished();
    const int besideText = widthBesideText(box, label, boxWidths.widest);
    return {boxWidths.wrapped - besideText, boxWidths.widest - besideText};
}

// The height of a box as Qt lays it out when it shows: its text on one line when the box is then no
// wider than its wrapped width, else wrapped at the width the box takes.
int shownHeight(QMessageBox& box, QLabel& label, const BoxWidths& widths)
{
    QLayout& layout = *box.layout();
    box.ensurePolished();
    label.setWordWrap(false);
    layout.activate();
    int width = layout.totalMinimumSize().width();
    if (width > widths.wrapped) {
        label.setWordWrap(true);
        layout.activate();
        width = std::min(std::max(widths.wrapped, layout.totalMinimumSize().width()), widths.widest);
    }
    const int height = layout.hasHeightForWidth() ? layout.totalHeightForWidth(width) : layout.totalMinimumSize().height();
    // As the box's plain text has it until it shows.
    label.setWordWrap(false);
    return height;
}

// Whether the box with its text stands within the room it has on the screen.
bool fitsScreen(QMessageBox& box)
{
    const QScreen* screen = screenOfBoxes();
    QLabel* label = textLabelOf(box);
    if (!screen || !label || !box.layout())
        return true;
    return shownHeight(box, *label, boxWidthsOf(box, *screen)) <= roomOnScreen(box).height();
}

// The answer of a box whose default button is chosen as QMessageBox's own functions choose it.
QMessageBox::StandardButton answerOf(QMessageBox& box)
{
    // Closed without a button, as by the window system.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

void chooseDefaultButton(QMessageBox& box, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton wanted)
{
    if (auto* chosen = qobject_cast<QPushButton*>(defaultButtonOf(box, buttons, wanted)))
        box.setDefaultButton(chosen);
}

const QRegularExpression& wordPattern()
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    return word;
}

// Every word of a text (a run without white space) that is wider than width by the metrics,
// shortened in its middle.
QString withNarrowWords(const QString& text, const QFontMetricsF& metrics, int width)
{
    QString narrowed;
    int copied = 0;
    QRegularExpressionMatchIterator words = wordPattern().globalMatch(text);
    while (words.hasNext()) {
        const QRegularExpressionMatch match = words.next();
        const QString run = match.captured();
        narrowed += text.midRef(copied, match.capturedStart() - copied);
        narrowed += metrics.horizontalAdvance(run) > width ? metrics.elidedText(run, Qt::ElideMiddle, width) : run;
        copied = match.capturedEnd();
    }
    narrowed += text.midRef(copied);
    return narrowed;
}

// Whole pixels, as a line of the label must have them to hold the word unbroken.
int widestWord(const QString& text, const QFontMetricsF& metrics)
{
    qreal widest = 0;
    QRegularExpressionMatchIterator words = wordPattern().globalMatch(text);
    while (words.hasNext())
        widest = std::max(widest, metrics.horizontalAdvance(words.next().captured()));
    return int(std::ceil(widest));
}

} // namespace

QMessageBox::StandardButton PlainText::box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, ConfigurationEncoding::markedText(title), QString(), buttons, parent);
    chooseDefaultButton(box, buttons, defaultButton);
    setBoxText(box, text);
    return answerOf(box);
}

QMessageBox::StandardButton PlainText::fittingBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                                  const QStringList& texts, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, ConfigurationEncoding::markedText(title), QString(), buttons, parent);
    // A default button may be drawn larger: it is chosen before the box is measured.
    chooseDefaultButton(box, buttons, QMessageBox::NoButton);
    // The texts grow one after the other: the longest that fits is sought by halving.
    int longestFitting = 0;
    for (int shortest = 1, longest = int(texts.size()) - 1; shortest <= longest;) {
        const int middle = (shortest + longest) / 2;
        setBoxText(box, texts.at(middle));
        if (fitsScreen(box)) {
            longestFitting = middle;
            shortest = middle + 1;
        } else {
            longest = middle - 1;
        }
    }
    setBoxText(box, texts.value(longestFitting));
    return answerOf(box);
}

void PlainText::setBoxText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(ConfigurationEncoding::markedText(text));
    QLabel* label = textLabelOf(box);
    const BoxWidths widths = label ? textWidthsOf(box, *label) : BoxWidths();
    if (widths.widest <= 0)
        return;
    const QFontMetricsF metrics(label->font());
    box.setText(withNarrowWords(box.text(), metrics, widths.widest));
    // A word wider than the wrapped text gets a line of its own width, the box growing for it: the
    // label would break a path at its slashes. Below that the text takes the width it needs.
    const int widest = widestWord(box.text(), metrics);
    label->setMinimumWidth(widest > widths.wrapped ? widest : 0);
}

QString PlainText::toolTip(const QString& text)
{
    const QString marked = ConfigurationEncoding::markedText(text);
    return Qt::mightBeRichText(marked) ? Qt::convertFromPlainText(marked) : marked;
}

QString PlainText::withoutShortcut(const QString& text)
{
    return ConfigurationEncoding::markedText(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}
