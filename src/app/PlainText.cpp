// Message boxes, tool tips, menu entries and tabs that show outside text as written.
#include "PlainText.h"

#include "config/ConfigurationEncoding.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>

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

// The widths a line of a box's text gets, as Qt sizes a box by the screen at the cursor: a box is as
// wide as its text up to half the screen (at most 500 px), where the text wraps, and grows for a
// wider word up to the whole width of a screen up to 1024 px wide, else the width less 480 px, at
// most 1000 px. Beside the text stand the icon and the margins. Both 0 when unknown.
struct TextWidths
{
    int wrapped = 0;
    int widest = 0;
};

TextWidths textWidthsOf(QMessageBox& box, const QLabel& label)
{
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !box.layout())
        return {};
    const int screenWidth = screen->availableGeometry().width();
    const int wrappedBox = std::min(screenWidth / 2, 500);
    const int widestBox = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    box.layout()->activate();
    const int besideText = box.width() - label.width();
    return {wrappedBox - besideText, widestBox - besideText};
}

const QRegularExpression& wordPattern()
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    return word;
}

// Every word of a text (a run without white space) that is wider than width by the metrics,
// shortened in its middle.
QString withNarrowWords(const QString& text, const QFontMetrics& metrics, int width)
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

int widestWord(const QString& text, const QFontMetrics& metrics)
{
    int widest = 0;
    QRegularExpressionMatchIterator words = wordPattern().globalMatch(text);
    while (words.hasNext())
        widest = std::max(widest, metrics.horizontalAdvance(words.next().captured()));
    return widest;
}

} // namespace

QMessageBox::StandardButton PlainText::box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, ConfigurationEncoding::markedText(title), QString(), buttons, parent);
    setBoxText(box, text);
    if (auto* chosen = qobject_cast<QPushButton*>(defaultButtonOf(box, buttons, defaultButton)))
        box.setDefaultButton(chosen);
    // Closed without a button, as by the window system.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

void PlainText::setBoxText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(ConfigurationEncoding::markedText(text));
    QLabel* label = textLabelOf(box);
    const TextWidths widths = label ? textWidthsOf(box, *label) : TextWidths();
    if (widths.widest <= 0)
        return;
    const QFontMetrics metrics = box.fontMetrics();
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
