// DeviceParameter: binds one parameter node of a board's tree to at most one Qt widget. It reads
// the node's description, limits or allowed values and value from the device library, shows the
// value in the widget and writes the widget's state back as a value text.
#pragma once

#include <VEXA_Nodra.h>

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QWidget;

class DeviceParameter
{
public:
    // Reads the node's description, limits and value; a library error propagates as
    // VEXANodraException and nothing is left behind.
    explicit DeviceParameter(quint64 nodeHandle);
    // Empties linkedParams; the bindings in it belong to whoever attached them.
    ~DeviceParameter();

    DeviceParameter(const DeviceParameter&) = delete;
    DeviceParameter& operator=(const DeviceParameter&) = delete;

    void SetWidget(QWidget* widget);

    QString ReadValue();
    // Writes the text, then reads the value back so valueText holds what the board kept.
    void WriteValue(const QString& text);

    void ReadNodeInfo();
    void ReadLimits();
    // Why the board would refuse the text at the node, by the node's attributes alone (nothing is
    // written, and only the attributes the judgement needs are read): a node that cannot be written,
    // no number where the node takes a number, a word (or, where the node takes several, any word)
    // that is not among its allowed values; empty when it takes it, or when its attributes cannot be
    // read.
    static QString RefusalOf(quint64 node, const QString& text);
    // The reference node's value reduced to its decimal digits ("DECIM_FACTOR_4" gives 4).
    double ReadReferenceMultiplier();

    // valueText to the bound widget, by the widget's kind.
    void LoadWidget();
    // The bound widget's state to the board; only for READ_WRITE nodes.
    void WriteFromWidget();

    void LoadComboBox(QComboBox* box);
    void LoadSpinBox(QSpinBox* box);
    void LoadDoubleSpinBox(QDoubleSpinBox* box);
    void LoadLineEdit(QLineEdit* edit);
    void LoadListWidget(QListWidget* list);
    void WriteSpinBox(QSpinBox* box);
    QString ListValueText(QListWidget* list);

    QList<DeviceParameter*> linkedParams;  // attached by the panels; not owned
    quint64 nodeHandle = 0;
    QString name;
    QString path;
    int nodeKind = 0;
    QString accessMode;
    QString unit;
    QString multipleValue = QStringLiteral("false");
    QString dataType = QStringLiteral("unknown");
    int unitExponent = 0;
    double scale = 1.0;   // shown value = value x scale + offset
    double offset = 0.0;
    double minimum = 0;
    double maximum = 1000;
    double increment = 0;
    QString incrementText;
    QString valueText = QStringLiteral("unknown");
    QWidget* widget = nullptr;  // not owned
    QStringList allowedValues;  // at most 32
    bool hasReference = false;  // referenceNode (the decimation factor) scales the shown value
    quint64 referenceNode = 0;

private:
    // True when the reference multiplier applies: a reference is set and (scale, offset) is not (1, 0).
    bool UsesReference() const;
    // The reference multiplier when it applies, else 1; a failed read disables the widget.
    double ShownReferenceFactor();
    // valueText as a number, multiplied by the reference multiplier when it applies.
    double ReferencedValue();
    // (shown - offset) / scale, divided by the reference multiplier when it applies.
    double UnshownValue(double shown);
    // A number as the board takes it: whole for a node that counts in whole steps.
    QString NumberText(double value) const;
    QString ReadAttribute(const QString& attribute, VEXA_Nodra_ErrorCode* result);
    void LoadWidgetOfKind();
    [[noreturn]] void ThrowUnsupportedType(const QString& what, const QString& widgetKind) const;
};
