// The mixed-value mark: style sheets, the empty combo box and the "?" of spin boxes.
#include "MixedValueMark.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>

namespace {
const char kRed[] = "color: red";
const char kBlack[] = "color: black";
// The minimum a mark lowered and the minimum it set, kept on the spin box itself.
const char kMinimumBeforeMark[] = "mixedValueMinimumBeforeMark";
const char kMarkedMinimum[] = "mixedValueMarkedMinimum";

QString styleOf(const char* colour, bool bold)
{
    const QString text = QLatin1String(colour);
    return bold ? QStringLiteral("font-weight: bold; ") + text : text;
}

template <typename Box>
void showQuestionMark(Box* box)
{
    const double before = box->minimum();
    box->setSpecialValueText(QStringLiteral("?"));
    box->setMinimum(before - 1);
    box->setValue(box->minimum());
    box->setProperty(kMinimumBeforeMark, before);
    box->setProperty(kMarkedMinimum, double(box->minimum()));
}

template <typename Box>
void removeQuestionMark(Box* box)
{
    box->setSpecialValueText(QString());
    const QVariant before = box->property(kMinimumBeforeMark);
    // A box whose range was loaded again since the mark already has its own minimum.
    if (before.isValid() && double(box->minimum()) == box->property(kMarkedMinimum).toDouble())
        box->setMinimum(before.toDouble());
    box->setProperty(kMinimumBeforeMark, QVariant());
    box->setProperty(kMarkedMinimum, QVariant());
}
} // namespace

namespace MixedValueMark {

bool isMarked(const QWidget* widget)
{
    return widget->styleSheet().contains(QLatin1String(kRed));
}

bool isUnmarked(const QWidget* widget)
{
    return widget->styleSheet().contains(QLatin1String(kBlack));
}

void mark(QWidget* widget, bool bold)
{
    const QSignalBlocker blocker(widget);
    widget->setStyleSheet(styleOf(kRed, bold));
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(-1);
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        showQuestionMark(spin);
    else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget))
        showQuestionMark(doubleSpin);
}

void clear(QWidget* widget, bool bold)
{
    const QSignalBlocker blocker(widget);
    widget->setStyleSheet(styleOf(kBlack, bold));
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        removeQuestionMark(spin);
    else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget))
        removeQuestionMark(doubleSpin);
}

} // namespace MixedValueMark
