// The binding of one parameter node to a widget: node description, limits, value, and the
// per-widget-kind loaders and writers.
#include "DeviceParameter.h"

#include "NodraCall.h"
#include "VEXANodraException.h"
#include "WholeSteps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>
#include <QSpinBox>

#include <climits>
#include <cmath>

namespace {
const QString kString = QStringLiteral("STRING");
const QString kNumber = QStringLiteral("NUMBER");
const QString kDisabled = QStringLiteral("Disabled");
// Cap on the allowed-value children read by ReadLimits and RefusalOf.
constexpr int kMaxAllowedValues = 32;

// Whole-number part of a value, kept inside the range a spin box can hold.
int truncatedInt(double value)
{
    // NaN has no int counterpart, so it maps to 0.
    if (std::isnan(value))
        return 0;
    // Clamped before the cast: 3e10 gives INT_MAX, -2.7 gives -2.
    return static_cast<int>(qBound(double(INT_MIN), std::trunc(value), double(INT_MAX)));
}

// Nearest whole number, halves upward.
qint64 roundedHalfUp(double value)
{
    // 2.5 gives 3, -2.5 gives -2, -2.6 gives -3.
    return static_cast<qint64>(std::floor(value + 0.5));
}

// Decimals a double spin box needs to show every multiple of step: none for a whole step, else
// those of the step's last significant digit, at least 2 and at most 6.
int decimalsOfStep(double step)
{
    constexpr int kMostDecimals = 6;
    // Step 0.25 gives "0.250000", trimmed to "0.25", so 2 decimals; 0.5 needs 1 but is raised to
    // 2; 5 trims to "5." and needs 0.
    QString digits = QString::number(std::fabs(step), 'f', kMostDecimals);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const int needed = digits.size() - digits.indexOf(QLatin1Char('.')) - 1;
    return needed == 0 ? 0 : qBound(2, needed, kMostDecimals);
}

// Doubles travel in the general format; enough digits that no written value loses precision.
QString generalText(double value)
{
    // 15 significant digits: 0.1 gives "0.1", 1e20 gives "1e+20".
    return QString::number(value, 'g', 15);
}

bool isTrueOrFalse(const QString& text)
{
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString& text)
{
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// A mask value as the board reports it: decimal, or hexadecimal with "0x".
quint64 maskValue(const QString& text)
{
    // "0x1F" and "0X1f" both give 31; text that does not parse gives 0.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return trimmed.mid(2).toULongLong(nullptr, 16);
    return trimmed.toULongLong(nullptr, 10);
}

void setTextBlack(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, QPalette::Text, Qt::black);
    widget->setPalette(palette);
}
} // namespace

// The order matters: ReadLimits relies on dataType from ReadNodeInfo, because STRING nodes may
// lack limits. Any failed read throws out of the constructor.
DeviceParameter::DeviceParameter(quint64 nodeHandle)
    : nodeHandle(nodeHandle)
{
    ReadNodeInfo();
    ReadLimits();
    ReadValue();
}

DeviceParameter::~DeviceParameter()
{
    linkedParams.clear();
}

void DeviceParameter::SetWidget(QWidget* boundWidget)
{
    widget = boundWidget;
}

QString DeviceParameter::ReadValue()
{
    QString value;
    // An empty attribute path reads the node's own value; valueText caches it for the widget
    // loaders.
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(nodeHandle, QString(), value);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting value of param ") + name, result);
    valueText = value;
    return valueText;
}

void DeviceParameter::WriteValue(const QString& text)
{
    const VEXA_Nodra_ErrorCode result = NodraCall::setValue(nodeHandle, QString(), text);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error setting value of param ") + name, result);
    // Re-reads so that valueText holds what the board now reports, not the text that was sent.
    ReadValue();
}

// `result` must point to a variable; it is written on every call.
QString DeviceParameter::ReadAttribute(const QString& attribute, VEXA_Nodra_ErrorCode* result)
{
    QString value;
    *result = NodraCall::getValue(nodeHandle, attribute, value);
    return value;
}

void DeviceParameter::ReadNodeInfo()
{
    QString nodePath;
    VEXA_Nodra_ErrorCode result = NodraCall::nodePath(nodeHandle, nodePath);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting Parameter Path"), result);
    path = nodePath;

    QString nodeName;
    int kind = 0;
    result = NodraCall::nodeInfo(nodeHandle, QStringLiteral("/"), nodeName, kind);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting Parameter node properties"), result);
    name = nodeName;
    nodeKind = kind;

    const QString mode = ReadAttribute(QStringLiteral("/accessmode"), &result);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting accessMode for param ") + name, result);
    accessMode = mode;
    const QString type = ReadAttribute(QStringLiteral("/dataType"), &result);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting dataType for param ") + name, result);
    dataType = type;

    // STRING nodes have no unit: multipleValue falls back to "false" when absent, and UOM and
    // ExpUOM are not read, so unit and unitExponent keep their earlier values.
    if (dataType == kString) {
        const QString multiple = ReadAttribute(QStringLiteral("/multipleValue"), &result);
        multipleValue = result == NODRA_OK ? multiple : QStringLiteral("false");
        return;
    }
    const QString uom = ReadAttribute(QStringLiteral("/UOM"), &result);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting UoM for param ") + name, result);
    unit = uom;
    const QString exponent = ReadAttribute(QStringLiteral("/ExpUOM"), &result);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting ExpUoM for param ") + name, result);
    // An exponent that does not parse becomes 0.
    unitExponent = exponent.toInt();
}

void DeviceParameter::ReadLimits()
{
    // Cleared first so that a second read does not append to the earlier list.
    allowedValues.clear();
    VEXA_Nodra_ErrorCode result = NODRA_OK;
    const QString allowedCount = ReadAttribute(QStringLiteral("/allowedValues"), &result);

    // A failed read of /allowedValues marks a node that has range limits instead of a list.
    if (result != NODRA_OK) {
        // No list of allowed values: the node has numeric limits (STRING nodes may lack them).
        const bool isString = dataType == kString;
        const QString minText = ReadAttribute(QStringLiteral("/minValue"), &result);
        if (result != NODRA_OK && !isString)
            throw VEXANodraException(QStringLiteral("Error getting minValue for param ") + name, result);
        const double newMinimum = result == NODRA_OK ? minText.toDouble() : 0;

        const QString maxText = ReadAttribute(QStringLiteral("/maxValue"), &result);
        if (result != NODRA_OK && !isString)
            throw VEXANodraException(QStringLiteral("Error getting maxValue for param ") + name, result);
        // For a STRING node without limits the fallbacks are minimum 0, maximum 9999999999999 and
        // step 1.
        const double newMaximum = result == NODRA_OK ? maxText.toDouble() : 9999999999999.0;

        const QString stepText = ReadAttribute(QStringLiteral("/increment"), &result);
        if (result != NODRA_OK && !isString)
            throw VEXANodraException(QStringLiteral("Error getting increment for param ") + name, result);

        // The limits are assigned only after all three reads have passed, so a throw leaves the
        // previous limits in place.
        minimum = newMinimum;
        maximum = newMaximum;
        increment = result == NODRA_OK ? stepText.toDouble() : 1;
        incrementText = result == NODRA_OK ? stepText : QStringLiteral("1");
        return;
    }

    // A count of zero, or text that does not parse, leaves the list empty and the numeric limits
    // untouched.
    if (allowedCount.trimmed().toInt() == 0)
        return;

    QVector<quint64> children;
    const int count = NodraCall::listChildren(nodeHandle, QStringLiteral("/allowedValues/"), children,
                                              kMaxAllowedValues);
    // A listed count with no children, or a failed listing, throws with code 0.
    if (count <= 0)
        throw VEXANodraException(QStringLiteral("Error getting allowed values for param ") + name, 0);
    // Bounded both by the cap and by the handles actually returned; the first child that cannot be
    // read ends the list.
    for (int i = 0; i < qMin(count, kMaxAllowedValues) && i < children.size(); ++i) {
        QString value;
        if (NodraCall::getValue(children[i], QString(), value) != NODRA_OK)
            break;
        allowedValues.append(value);
    }
}

// Returns empty text when the write may go ahead, or when the node's mode or type cannot be read;
// otherwise a reason. The checks run in order: access mode (READ_WRITE, any case), then number
// syntax for NUMBER nodes, then membership in the allowed values.
QString DeviceParameter::RefusalOf(quint64 node, const QString& text)
{
    QString mode;
    QString type;
    if (NodraCall::getValue(node, QStringLiteral("/accessmode"), mode) != NODRA_OK
        || NodraCall::getValue(node, QStringLiteral("/dataType"), type) != NODRA_OK)
        return QString();
    if (mode.compare(QLatin1String("READ_WRITE"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("the parameter cannot be written (") + mode + QLatin1Char(')');
    if (type == kNumber) {
        bool isNumber = false;
        const double value = text.trimmed().toDouble(&isNumber);
        // " 12.5 " passes after trimming; "abc" is refused, and so is a value that parses to
        // infinity.
        return isNumber && std::isfinite(value) ? QString() : QLatin1Char('"') + text + QStringLiteral("\" is not a number");
    }
    QString count;
    // A node without allowed values accepts any text.
    if (NodraCall::getValue(node, QStringLiteral("/allowedValues"), count) != NODRA_OK || count.trimmed().toInt() == 0)
        return QString();
    QVector<quint64> children;
    const int listed = NodraCall::listChildren(node, QStringLiteral("/allowedValues/"), children, kMaxAllowedValues);
    QStringList allowed;
    for (int i = 0; i < qMin(listed, kMaxAllowedValues) && i < children.size(); ++i) {
        QString value;
        if (NodraCall::getValue(children[i], QString(), value) == NODRA_OK)
            allowed << value;
    }
    if (allowed.isEmpty())
        return QString();
    QString multiple;
    const bool several = NodraCall::getValue(node, QStringLiteral("/multipleValue"), multiple) == NODRA_OK
                         && multiple.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // With several values, "A| b||" yields the words A and b: blank words are skipped, and the
    // rest are trimmed and matched case-insensitively. Text made only of separators, such as "|",
    // gives "no value given". With a single value, even empty text counts as one word and must be
    // in the list.
    const QStringList words = several ? text.split(QLatin1Char('|')) : QStringList{text};
    bool anyWord = false;
    for (const QString& word : words) {
        if (several && word.trimmed().isEmpty())
            continue;
        anyWord = true;
        if (!allowed.contains(word.trimmed(), Qt::CaseInsensitive))
            return QLatin1Char('"') + word.trimmed() + QStringLiteral("\" is not one of ") + allowed.join(QStringLiteral(", "));
    }
    return anyWord ? QString() : QStringLiteral("no value given");
}

// Keeps only the digits of the reference value: "x100" gives 100, and text with no digits gives 0.
double DeviceParameter::ReadReferenceMultiplier()
{
    QString text;
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(referenceNode, QString(), text);
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting value of param ") + name, result);
    QString digits;
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits.append(ch);
    }
    return digits.toDouble();
}

bool DeviceParameter::UsesReference() const
{
    // With the identity mapping (scale 1, offset 0) the reference is ignored even when one is set.
    return hasReference && !(scale == 1.0 && offset == 0.0);
}

double DeviceParameter::ShownReferenceFactor()
{
    if (!UsesReference())
        return 1.0;
    try {
        return ReadReferenceMultiplier();
    } catch (const VEXANodraException&) {
        // On a failed read the bound widget is disabled before the exception goes on to the
        // caller.
        if (widget)
            widget->setEnabled(false);
        throw;
    }
}

double DeviceParameter::ReferencedValue()
{
    return ShownReferenceFactor() * valueText.toDouble();
}

double DeviceParameter::UnshownValue(double shown)
{
    // Inverse of shown = value × scale × factor + offset: with scale 2, offset 10 and factor 100,
    // a shown 30 gives (30 − 10) / 2 = 10, then 10 / 100 = 0.1.
    const double value = (shown - offset) / scale;
    if (!UsesReference())
        return value;
    return value / ReadReferenceMultiplier();
}

QString DeviceParameter::NumberText(double value) const
{
    // Increments that WholeSteps::counts accepts are written with WholeSteps::text; any other
    // increment uses the 15-digit general form.
    return WholeSteps::counts(increment) ? WholeSteps::text(value) : generalText(value);
}

void DeviceParameter::ThrowUnsupportedType(const QString& what, const QString& widgetKind) const
{
    // Code -1 marks a widget kind that cannot show the parameter's type.
    throw VEXANodraException(QStringLiteral("Parameter") + name + QStringLiteral(" of type") + what + widgetKind, -1);
}

void DeviceParameter::LoadWidget()
{
    if (!widget)
        throw VEXANodraException(QStringLiteral("Parameter") + name + QStringLiteral(" not supported by the device"), -1);
    LoadWidgetOfKind();
}

void DeviceParameter::LoadWidgetOfKind()
{
    // Each widget kind gets its own loader; a widget of any other kind is left unchanged and keeps
    // its colours.
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        LoadComboBox(box);
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        LoadSpinBox(spin);
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget)) {
        LoadDoubleSpinBox(doubleSpin);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // Blocking signals keeps loading the board's value from emitting change signals.
        const QSignalBlocker blocker(group);
        if (group->isCheckable())
            group->setChecked(isTrue(valueText));
        else
            group->setEnabled(valueText.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        LoadLineEdit(edit);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        LoadListWidget(list);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        const QSignalBlocker blocker(check);
        if (isTrueOrFalse(valueText))
            check->setChecked(isTrue(valueText));
        else
            check->setChecked(valueText != QLatin1String("1"));
    } else {
        return;
    }
    setTextBlack(widget);
}

void DeviceParameter::LoadComboBox(QComboBox* box)
{
    if (dataType != kString)
        ThrowUnsupportedType(dataType, QStringLiteral("not supported by comboBox"));
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(allowedValues);
    // A value not in the list gives index -1, which leaves no entry selected.
    box->setCurrentIndex(allowedValues.lastIndexOf(valueText));
}

void DeviceParameter::LoadSpinBox(QSpinBox* box)
{
    if (dataType != kNumber)
        ThrowUnsupportedType(dataType, QStringLiteral("not supported by spinBox"));
    const double value = ReferencedValue();
    const QSignalBlocker blocker(box);
    box->setSpecialValueText(QString());
    // Limits and step are truncated before scaling, and the step also has the offset added; only
    // the value, through ReferencedValue, carries the reference factor.
    box->setRange(truncatedInt(std::trunc(minimum) * scale + offset),
                  truncatedInt(std::trunc(maximum) * scale + offset));
    box->setSingleStep(truncatedInt(std::trunc(increment) * scale + offset));
    // The shown value is rounded half up and clamped to the int range.
    box->setValue(static_cast<int>(qBound<qint64>(INT_MIN, roundedHalfUp(value * scale + offset), INT_MAX)));
}

void DeviceParameter::LoadDoubleSpinBox(QDoubleSpinBox* box)
{
    if (dataType != kNumber)
        ThrowUnsupportedType(dataType, QStringLiteral("not supported by doublespinBox"));
    // The reference factor scales the limits and the step as it scales the value, so the board's
    // value always lies inside the range shown.
    const double shownScale = scale * ShownReferenceFactor();
    // Increment 0.5 with scale 1 and factor 100 gives a step of 50 and 0 decimals. The decimals
    // are set first because QDoubleSpinBox rounds its range and value to the current decimals.
    const double step = increment * shownScale;
    const QSignalBlocker blocker(box);
    box->setSpecialValueText(QString());
    box->setDecimals(decimalsOfStep(step));
    box->setMinimum(minimum * shownScale + offset);
    box->setMaximum(maximum * shownScale + offset);
    box->setSingleStep(step);
    box->setValue(valueText.toDouble() * shownScale + offset);
}

void DeviceParameter::LoadLineEdit(QLineEdit* edit)
{
    if (dataType != kString)
        ThrowUnsupportedType(QString::number(nodeKind), QStringLiteral(" not supported by lineEdit"));
    // A name containing "mask" is shown as unprefixed hex: "255" and "0xff" both show "ff".
    if (name.contains(QLatin1String("mask"), Qt::CaseInsensitive))
        edit->setText(QString::number(maskValue(valueText), 16));
    else
        edit->setText(generalText(valueText.toDouble() * scale + offset));
}

void DeviceParameter::LoadListWidget(QListWidget* list)
{
    if (dataType != kString)
        ThrowUnsupportedType(QString::number(nodeKind), QStringLiteral("not supported by listWidget"));
    list->clear();
    for (const QString& value : qAsConst(allowedValues)) {
        auto* item = new QListWidgetItem(value, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setTextAlignment(Qt::AlignCenter);
        // An entry is checked when the board's text contains it anywhere: "A|C" checks A and C.
        item->setCheckState(valueText.contains(value) ? Qt::Checked : Qt::Unchecked);
    }
    // The width fits the widest entry plus a margin of five frame widths.
    list->setMaximumWidth(list->sizeHintForColumn(0) + 5 * list->frameWidth());
}

void DeviceParameter::WriteFromWidget()
{
    if (!widget)
        throw VEXANodraException(QStringLiteral("Parameter") + name + QStringLiteral(" not supported by the device"), -1);
    // Only nodes whose mode is exactly READ_WRITE are written; any other mode returns without
    // error.
    if (accessMode != QLatin1String("READ_WRITE"))
        return;

    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        const QString text = box->currentText();
        // An empty selection writes nothing.
        if (!text.isEmpty())
            WriteValue(text);
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        WriteSpinBox(spin);
    } else if (auto* doubleSpin = qobject_cast<QDoubleSpinBox*>(widget)) {
        WriteValue(NumberText(UnshownValue(doubleSpin->value())));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        const bool on = group->isCheckable() ? group->isChecked() : group->isEnabled();
        WriteValue(on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (dataType == kNumber)
            WriteValue(NumberText((edit->text().toDouble() - offset) / scale));
        else if (name.contains(QLatin1String("mask"), Qt::CaseInsensitive))
            WriteValue(QStringLiteral("0x") + edit->text());
        else
            WriteValue(edit->text());
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        const QString text = ListValueText(list);
        // A null text means there is nothing to write.
        if (!text.isNull())
            WriteValue(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        WriteValue(check->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
}

void DeviceParameter::WriteSpinBox(QSpinBox* box)
{
    // The spin box value maps back through UnshownValue and is written as a whole number.
    WriteValue(QString::number(roundedHalfUp(UnshownValue(box->value()))));
}

QString DeviceParameter::ListValueText(QListWidget* list)
{
    QStringList checked;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            checked.append(list->item(row)->text());
    }
    if (!checked.isEmpty()) {
        const QString joined = checked.join(QLatin1Char('|'));
        // Checking "Disabled" while the board is not disabled writes "Disabled" alone: checks on A
        // and Disabled over a board value of "A" give "Disabled". When the board already contains
        // Disabled, the joined text is written.
        if (joined.contains(kDisabled) && !valueText.contains(kDisabled))
            return kDisabled;
        return joined;
    }
    // With nothing checked, a multi-value node that offers "Disabled" is written as "Disabled";
    // otherwise nothing is written.
    if (multipleValue == QLatin1String("true") && allowedValues.contains(kDisabled))
        return kDisabled;
    return QString();
}
