// deviceManagerPanel: the property table of the node clicked last, and the writes and commands
// made from it.
#include "deviceManagerPanel.h"

#include "BoardValueWrite.h"
#include "VEXATreeWidgetItem.h"

#include <VEXA_Nodra.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include <vector>

namespace {
// The capacity of the array that nodraListChildren fills, and so the most entries the
// allowed-values box can hold.
constexpr int kMaxAllowedValues = 32;

QString handleText(quint64 handle)
{
    // Zero-padded to 16 hex digits and uppercased before the "0x" is added, so 255 shows as
    // "0x00000000000000FF".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(handle, 16, 16, QLatin1Char('0')).toUpper();
}

QString unitPrefix(int exponent)
{
    // Maps an ExpUOM exponent to a prefix word: -3 gives "MILLI", so a unit "v" shows as "MILLIV".
    // Any exponent not listed, 0 included, adds no prefix.
    switch (exponent) {
    case -9:
        return QStringLiteral("NANO");
    case -6:
        return QStringLiteral("MICRO");
    case -3:
        return QStringLiteral("MILLI");
    case 3:
        return QStringLiteral("KILO");
    case 6:
        return QStringLiteral("MEGA");
    default:
        return QString();
    }
}

VEXATreeWidgetItem* boardRootOf(VEXATreeWidgetItem* item)
{
    // Climbs to the top-level item, which is the board's root; a root item returns itself.
    QTreeWidgetItem* node = item;
    while (node->parent())
        node = node->parent();
    return static_cast<VEXATreeWidgetItem*>(node);
}
} // namespace

void deviceManagerPanel::setRow(Row row, const QString& text)
{
    propertyValues[row]->setText(text);
}

void deviceManagerPanel::setRows(std::initializer_list<Row> rows, const QString& text)
{
    for (Row row : rows)
        setRow(row, text);
}

// The Value cell shows widget (the old one is deleted), or its text when widget is null.
void deviceManagerPanel::setValueWidget(QWidget* widget)
{
    // A replaced or removed cell widget is deleted by the table. qobject_cast leaves
    // allowedValuesBox and executeButton both null unless the widget is of that type.
    if (widget) {
        attributesTable->setCellWidget(ValueRow, 1, widget);
        widget->show();
    } else {
        attributesTable->removeCellWidget(ValueRow, 1);
    }
    allowedValuesBox = qobject_cast<QComboBox*>(widget);
    executeButton = qobject_cast<QPushButton*>(widget);
}

void deviceManagerPanel::setValueEditable(bool editable)
{
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable)
        flags |= Qt::ItemIsEditable;
    propertyValues[ValueRow]->setFlags(flags);
}

// Node types 0 and 2 show as parameters, 1 as a command and 4 as a description; any other type is
// shown without reading the library.
void deviceManagerPanel::itemClicked2(VEXATreeWidgetItem* item, int)
{
    if (!item)
        return;
    switch (item->nodeType) {
    case 0:
    case 2:
        showParameter(item);
        break;
    case 1:
        showCommand(item);
        break;
    case 4:
        showDescriptionNode(item);
        break;
    default:
        showOtherNode(item);
        break;
    }
    // When a show step stops on a failed read, shownNode keeps its earlier node, and the selection
    // goes back to that node.
    selectShownNode();
}

void deviceManagerPanel::showCommonRows(VEXATreeWidgetItem* item, const QString& description)
{
    // Runs only after the description was read, so a node whose description cannot be read never
    // becomes the shown node.
    shownRoot = boardRootOf(item);
    shownNode = item;
    descriptionEdit->setPlainText(description);
    setRow(HandleRow, handleText(item->handle));
    setRow(QryStringRow, item->qryString);
}

void deviceManagerPanel::showParameter(VEXATreeWidgetItem* item)
{
    const quint64 node = item->handle;
    const std::optional<QString> description = readNodeText(node, QStringLiteral("/description"));
    // Each failed read ends the table here; rows not reached yet keep the text of the node shown
    // before.
    if (!description)
        return;
    showCommonRows(item, *description);
    const std::optional<QString> accessMode = readNodeText(node, QStringLiteral("/accessMode"));
    if (!accessMode)
        return;
    setRow(AccessModeRow, *accessMode);
    setValueEditable(false);

    bool unitRead = true;
    // The read only tests whether the list exists: with allowedValues the value is picked from a
    // box, otherwise it is typed as a number.
    if (readNodeText(node, QStringLiteral("/allowedValues"))) {
        if (!showAllowedValues(node))
            return;
    } else {
        unitRead = showNumberRows(node, *accessMode);
    }
    const std::optional<QString> setInRun = readNodeText(node, QStringLiteral("/setInRun"));
    // showAllowedValues leaves unitRead true, so SetInRun is skipped only when a numeric
    // parameter's unit could not be read.
    if (setInRun && unitRead)
        setRow(SetInRunRow, setInRun->toUpper());
}

// False when the list or the node's value cannot be read (the table then stops there).
bool deviceManagerPanel::showAllowedValues(quint64 node)
{
    std::vector<uint64_t> entries(kMaxAllowedValues);
    const int count = nodraListChildren(node, "/allowedValues/", entries.data(), kMaxAllowedValues);
    // A negative count means the list could not be read.
    if (count < 0)
        return false;
    auto* box = new QComboBox();
    box->setStyleSheet(QStringLiteral("QComboBox{border: 0px solid gray;}"));
    // The library reports every entry but fills at most the array's 32.
    for (int i = 0; i < qMin(count, kMaxAllowedValues); ++i) {
        // The empty suffix reads the entry node's own value text.
        const std::optional<QString> entry = readNodeText(entries[static_cast<std::size_t>(i)], QString());
        if (!entry)
            break;
        box->addItem(*entry);
    }
    setRows({UoMRow, MinimumRow, MaximumRow, IncrementRow}, QString());
    const std::optional<QString> value = readNodeText(node, QString());
    // The box has not been given to the table yet, so it is deleted here.
    if (!value) {
        delete box;
        return false;
    }
    // findText gives -1 for a value that is not in the list, which leaves the box with no current
    // entry.
    box->setCurrentIndex(box->findText(*value));
    setValueWidget(box);
    // Connected after the current index is set, so showing the value does not write it back to the
    // board.
    connect(box, &QComboBox::currentTextChanged, this, qOverload<const QString&>(&deviceManagerPanel::setValue));
    return true;
}

// False when the unit could not be read.
bool deviceManagerPanel::showNumberRows(quint64 node, const QString& accessMode)
{
    setRow(MinimumRow, readNodeText(node, QStringLiteral("/minValue")).value_or(QString()));
    setRow(MaximumRow, readNodeText(node, QStringLiteral("/maxValue")).value_or(QString()));
    setRow(IncrementRow, readNodeText(node, QStringLiteral("/increment")).value_or(QString()));
    // The old cell widget goes first so the Value cell's text is visible.
    setValueWidget(nullptr);
    setRow(ValueRow, readNodeText(node, QString()).value_or(QString()));
    const std::optional<QString> unit = readNodeText(node, QStringLiteral("/UOM"));
    const std::optional<QString> exponent = readNodeText(node, QStringLiteral("/ExpUOM"));
    const bool unitRead = unit && exponent;
    setRow(UoMRow, unitRead ? unitPrefix(exponent->toInt()) + unit->toUpper() : QString());
    // Editable unless the access mode is exactly "READ_ONLY".
    setValueEditable(accessMode != QLatin1String("READ_ONLY"));
    return unitRead;
}

void deviceManagerPanel::showCommand(VEXATreeWidgetItem* item)
{
    const std::optional<QString> description = readNodeText(item->handle, QStringLiteral("/description"));
    if (!description)
        return;
    showCommonRows(item, *description);
    auto* button = new QPushButton(QStringLiteral("Execute"));
    button->setStyleSheet(QStringLiteral("QPushButton{font-weight: bold;}"));
    setValueWidget(button);
    setValueEditable(false);
    // The command sent is the path in the QryString cell, on shownRoot's board.
    connect(button, &QPushButton::clicked, this, &deviceManagerPanel::sendCMD);
    setRows({UoMRow, MinimumRow, MaximumRow, IncrementRow, AccessModeRow}, QString());
}

void deviceManagerPanel::showDescriptionNode(VEXATreeWidgetItem* item)
{
    const std::optional<QString> description = readNodeText(item->handle, QStringLiteral("/description"));
    if (!description)
        return;
    setValueWidget(nullptr);
    setValueEditable(false);
    showCommonRows(item, *description);
    setRows({ValueRow, UoMRow, MinimumRow, MaximumRow, IncrementRow}, QString());
    setRow(AccessModeRow, QStringLiteral("READ_ONLY"));
}

void deviceManagerPanel::showOtherNode(VEXATreeWidgetItem* item)
{
    shownRoot = boardRootOf(item);
    shownNode = item;
    setRow(HandleRow, QString());
    // Reads nothing from the library, so this never fails; doubled slashes collapse, so "a//b"
    // shows as "a/b".
    setRow(QryStringRow, QString(item->qryString).replace(QStringLiteral("//"), QStringLiteral("/")));
    setRows({ValueRow, UoMRow, MinimumRow, MaximumRow, IncrementRow}, QString());
    setRow(AccessModeRow, QStringLiteral("READ_ONLY"));
    setValueWidget(nullptr);
    setValueEditable(false);
}

void deviceManagerPanel::setValue()
{
    if (discardingEdit)
        return;
    writeShownValue(propertyValues[ValueRow]->text());
}

// Called from the allowed-values box whenever its text changes.
void deviceManagerPanel::setValue(const QString& value)
{
    writeShownValue(value);
}

void deviceManagerPanel::writeShownValue(const QString& value)
{
    if (!shownRoot)
        return;
    // The path comes from the table and the board handle from shownRoot, so a write always targets
    // the node shown last.
    const QString path = propertyValues[QryStringRow]->text();
    const std::optional<TypedWrite> write = writeTypedValue(services, shownRoot->handle, path, value);
    // When writeTypedValue gives nothing, nothing is recorded and SetValueManual is not emitted.
    if (!write)
        return;
    services.recordParameterChange(QStringLiteral("SET"), shownRoot->rootName, path, write->held.logValue,
                                   write->held.value, write->result);
    emit SetValueManual();
}

void deviceManagerPanel::sendCMD()
{
    if (!shownRoot)
        return;
    const QString path = propertyValues[QryStringRow]->text();
    // The path goes to the library in the local 8-bit encoding. The result is recorded as a "CMD"
    // step with empty value fields, whatever it is.
    const int result = nodraSendCommand(shownRoot->handle, path.toLocal8Bit().constData());
    services.recordParameterChange(QStringLiteral("CMD"), shownRoot->rootName, path, QString(), QString(), result);
}
