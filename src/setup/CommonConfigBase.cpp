// The shared part of the "COMMON" tabs: merged ranges, widget maps, writes to every board and
// every selected channel or group, showing cached values, marks and the channel selection.
#include "CommonConfigBase.h"

#include "app/Ostrel2.h"
#include "config/ParameterForms.h"
#include "device/NodraCall.h"
#include "device/VEXANodraException.h"
#include "device/WholeSteps.h"
#include "panels/MixedValueMark.h"
#include "panels/VEXAPushButton.h"

#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {
// This item text excludes every other item of a source list, as applyDisabledRules enforces.
const QString kDisabled = QStringLiteral("Disabled");
// Channel n goes to row n / 16, so the four rows hold channels 0 to 63. Channel 37, for example,
// lands in row 2.
constexpr int kButtonsPerRow = 16;
constexpr int kButtonWidth = 43;
// At most this many allowed values are read from one board's node.
constexpr int kMaxAllowedValues = 32;
// This caps the decimals a converted double spin box gets.
constexpr int kMaxDecimals = 4;

QString withNumber(QString path, int number)
{
    // Every "%1" becomes the number, so "/ch/%1/par/ChEnable" with 3 gives "/ch/3/par/ChEnable". A
    // path without "%1" comes back unchanged.
    return path.replace(QLatin1String("%1"), QString::number(number));
}

// Decimals that show one step of a converted box: the step's own, at most kMaxDecimals.
int decimalsForStep(double step)
{
    // Trailing zeros of the four-decimal text are cut. A step of 0.125 gives "0.1250", then
    // "0.125", so 3 decimals; a step of 2 gives "2." and 0 decimals. A step below 0.00005 prints
    // as "0.0000" and also gets 0.
    QString text = QString::number(std::fabs(step), 'f', kMaxDecimals);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

// The map holds path's parameter in its other form (samples or time).
bool holdsOtherForm(const ParameterMap& map, const QString& path)
{
    const QStringList others = ParameterForms::replacedBy(path);
    // True when any of the other forms of path is a key of the map.
    return std::any_of(others.cbegin(), others.cend(), [&map](const QString& other) { return map.contains(other); });
}

// The integer between marker and the next "/", or -1.
int numberAfter(const QString& path, const QString& marker)
{
    const int start = path.indexOf(marker);
    if (start < 0)
        return -1;
    const int from = start + marker.size();
    const int end = path.indexOf(QLatin1Char('/'), from);
    // "/ch/12/par/X" with "/ch/" gives 12. With no "/" after the number the rest of the path is
    // read, and text that is not a number gives 0.
    return path.mid(from, end < 0 ? -1 : end - from).toInt();
}
} // namespace

CommonConfigBase::~CommonConfigBase() = default;

QString CommonConfigBase::numberText(double value)
{
    // Whole finite values print without decimals or exponent, so 1e6 becomes "1000000"; the 9e15
    // bound stays within the integers a double holds exactly. Every other value gets up to 12
    // significant digits, so 0.1 becomes "0.1".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 12);
}

qint64 CommonConfigBase::leadingInteger(const QString& text)
{
    // Only an optional sign and the digits at the start count: "  -12 mV" gives -12, "2.5" gives
    // 2, and text without leading digits gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

Ostrel2* CommonConfigBase::mainWindowOf(QObject* parent)
{
    // Walks up the parent chain and returns the first Ostrel2 it finds, or null when there is
    // none.
    for (QObject* object = parent; object; object = object->parent()) {
        if (auto* window = qobject_cast<Ostrel2*>(object))
            return window;
    }
    return nullptr;
}

void CommonConfigBase::attachToMainWindow(QObject* parent, const QString& tag)
{
    // The main window is used at once, so parent must have an Ostrel2 among its ancestors.
    mainWindow = mainWindowOf(parent);
    // The units are copied here, so a later unit change in the main window does not reach this
    // object until it attaches again.
    xUnit = mainWindow->xUnit;
    yUnit = mainWindow->yUnit.load();
    logTag = tag;
}

void CommonConfigBase::createChannelButtons(QWidget* owner, QBoxLayout* const (&rows)[4])
{
    for (int n = 0; n < kChannels; ++n) {
        auto* button = new VEXAPushButton(owner, n);
        button->setMaximumWidth(kButtonWidth);
        button->setText(QStringLiteral("CH %1").arg(n));
        button->setCheckable(true);
        // The owner is the connection's context, so the connection goes away with the owner, and
        // the captured button tells handleChannelClick which channel it stands for.
        QObject::connect(button, &QPushButton::clicked, owner, [this, button] { handleChannelClick(button); });
        rows[n / kButtonsPerRow]->addWidget(button);
        channelButtons.append(button);
    }
    // Single selection starts on channel 0, which is both checked and current.
    channelButtons[0]->setChecked(true);
    currentChannel = 0;
}

QString CommonConfigBase::timeUnitText() const
{
    // An xUnit of 1 gives the samples label, and any other value the microsecond label.
    return xUnit == 1 ? QStringLiteral("[samples]") : QStringLiteral("[") + QChar(0x03BC) + QStringLiteral("s]");
}

bool CommonConfigBase::boardLacksDependency(int board, const QString& path) const
{
    // A board whose decimation flag is 0 is treated as having no decimation, so readParamAsDouble
    // uses 1 instead of reading the path.
    return path.contains(QLatin1String("decimation"), Qt::CaseInsensitive) && boardHasDecimation[board] == 0;
}

double CommonConfigBase::displayFactor(QWidget* widget) const
{
    // The factor turns stored values into shown ones, and writeParam divides by it. With a sample
    // period of 8e-9 s it is 0.008, so 1000 samples show as 8 µs. Voltage widgets in mV use volts
    // per count times 1000, and any other widget, or the raw unit, gets 1.
    if (xUnit == 0 && timeWidgets.contains(widget))
        return mainWindow->activeSamplePeriod * 1e6;
    if (yUnit == 0 && voltageWidgets.contains(widget))
        return mainWindow->activeTraceAdcToVolts * 1000.0;
    return 1.0;
}

// ---- Tables ----------------------------------------------------------------------------------------

void CommonConfigBase::loadParamRanges()
{
    // Flags are appended for board paths first, then channel, then group paths, which is the order
    // in which multipleValueFlag indexes them.
    multipleValueFlags.clear();
    const auto load = [this](const QStringList& paths, QVector<ParamRange>& ranges) {
        ranges.clear();
        for (const QString& pattern : paths) {
            // Channel and group patterns are read at number 0, so channel 0 or group 0 stands in
            // for all of them.
            const QString path = withNumber(pattern, 0);
            int multiple = 0;
            quint64 node = 0;
            QString type;
            QString ignored;
            // Only board 0 decides the flag: it is 1 when the node is a STRING with a readable
            // /multipleValue, and any failure leaves it 0.
            if (boardCount > 0 && NodraCall::nodeHandle(boardHandles[0], path, node) == NODRA_OK
                && NodraCall::getValue(node, QStringLiteral("/dataType"), type) == NODRA_OK
                && type == QLatin1String("STRING")
                && NodraCall::getValue(node, QStringLiteral("/multipleValue"), ignored) == NODRA_OK)
                multiple = 1;
            multipleValueFlags.append(multiple);
            ParamRange range;
            // The limits and allowed values are merged over every board.
            mergeAllowedValues(path, &range);
            ranges.append(range);
        }
    };
    load(boardPaths, boardRanges);
    load(channelPaths, channelRanges);
    load(groupPaths, groupRanges);
}

void CommonConfigBase::mergeAllowedValues(const QString& path, ParamRange* range)
{
    // Numeric limits merge to the widest range, keeping the lowest min, the highest max and the
    // smallest increment. All are compared through leadingInteger, so "0.5" counts as 0; minimums
    // of "-100" and "-50" keep "-100".
    for (int b = 0; b < boardCount; ++b) {
        quint64 node = 0;
        QString count;
        // A board without the node lacks its limits too.
        const bool found = NodraCall::nodeHandle(boardHandles[b], path, node) == NODRA_OK;
        // A node without /allowedValues has numeric limits. A limit that cannot be read is reset
        // to its default of 0, 1000000000 or 1, which overwrites what earlier boards gave.
        if (!found || NodraCall::getValue(node, QStringLiteral("/allowedValues"), count) != NODRA_OK) {
            QString text;
            if (!found || NodraCall::getValue(node, QStringLiteral("/minValue"), text) != NODRA_OK)
                range->min = QStringLiteral("0");
            else if (leadingInteger(text) < range->min.toLongLong())
                range->min = text;
            if (!found || NodraCall::getValue(node, QStringLiteral("/maxValue"), text) != NODRA_OK)
                range->max = QStringLiteral("1000000000");
            else if (leadingInteger(text) > range->max.toLongLong())
                range->max = text;
            if (!found || NodraCall::getValue(node, QStringLiteral("/increment"), text) != NODRA_OK)
                range->increment = QStringLiteral("1");
            else if (leadingInteger(text) < range->increment.toLongLong())
                range->increment = text;
            continue;
        }
        // A count of 0 means this board lists no allowed values.
        if (leadingInteger(count) == 0)
            continue;
        QVector<quint64> children;
        const int listed = NodraCall::listChildren(node, QStringLiteral("/allowedValues/"), children,
                                                   kMaxAllowedValues);
        // Up to 32 children are read, and a failing read ends this board's list. Values join the
        // union in the order they first appear, with duplicates dropped.
        for (int i = 0; i < qMin(listed, kMaxAllowedValues) && i < children.size(); ++i) {
            QString value;
            if (NodraCall::getValue(children[i], QString(), value) != NODRA_OK)
                break;
            if (!range->allowedValues.contains(value))
                range->allowedValues.append(value);
        }
    }
}

void CommonConfigBase::buildWidgetMaps()
{
    // A board widget is disabled when any board lacks its node, but its map entry is made either
    // way.
    for (int i = 0; i < boardPaths.size(); ++i) {
        for (int b = 0; b < boardCount; ++b) {
            quint64 node = 0;
            if (NodraCall::nodeHandle(boardHandles[b], boardPaths[i], node) != NODRA_OK) {
                boardWidgets[i]->setEnabled(false);
                break;
            }
        }
        boardWidgetPaths.insert(boardWidgets[i], boardPaths[i]);
    }
    for (int i = 0; i < channelPaths.size(); ++i) {
        bool lacking = false;
        for (int b = 0; b < boardCount && !lacking; ++b) {
            // A channel widget needs its node on every channel of every board, and the first miss
            // disables it.
            for (qint64 k = 0; k < channelCounts[b] && !lacking; ++k) {
                quint64 node = 0;
                lacking = NodraCall::nodeHandle(boardHandles[b], channelPath(i, int(k)), node) != NODRA_OK;
            }
        }
        if (lacking)
            channelWidgets[i]->setEnabled(false);
        channelWidgetPaths.insert(channelWidgets[i], channelPaths[i]);
    }
    // Group widgets are mapped without a check, and their usability comes from groupSizes instead.
    for (int i = 0; i < groupPaths.size(); ++i)
        groupWidgetPaths.insert(groupWidgets[i], groupPaths[i]);
}

// ---- Values ----------------------------------------------------------------------------------------

QString CommonConfigBase::widgetValueString(QWidget* widget, bool* numeric)
{
    *numeric = false;
    // A combo box sends its text as shown, not its index.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        *numeric = true;
        return QString::number(spin->value());
    }
    if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        *numeric = true;
        return numberText(box->value());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Mask fields hold hexadecimal digits, so "ff" is sent as "0xff". Only board paths
        // containing "mask" get the prefix.
        if (boardWidgetPaths.value(widget).contains(QLatin1String("mask"), Qt::CaseInsensitive))
            return QStringLiteral("0x") + edit->text();
        return edit->text();
    }
    if (auto* check = qobject_cast<QCheckBox*>(widget))
        return check->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // A checkable group box sends its checked state, and any other group box its enabled
        // state.
        const bool on = group->isCheckable() ? group->isChecked() : group->isEnabled();
        return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        QStringList checked;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                checked << list->item(i)->text();
        }
        // Checked items are joined with "|", giving for example "SWTrg|ITLA", before the Disabled
        // rules adjust both the text and the checks.
        QString value = checked.join(QLatin1Char('|'));
        applyDisabledRules(list, &value);
        return value;
    }
    return QString();
}

// "Disabled" excludes every other item of a list: the item the user has just checked wins.
void CommonConfigBase::applyDisabledRules(QListWidget* list, QString* value)
{
    // The cached value is what the list held before this click, which tells which item the user
    // has just checked.
    const QString old = cachedValue(list);
    // The check-state changes below emit no signals, so they cannot start another write.
    const QSignalBlocker blocker(list);
    if (!value->isEmpty()) {
        // When Disabled has just been checked, it is sent alone and every other item is unchecked.
        if (value->contains(kDisabled, Qt::CaseInsensitive) && !old.contains(kDisabled)) {
            *value = kDisabled;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text() != kDisabled)
                    list->item(i)->setCheckState(Qt::Unchecked);
            }
        }
        // When Disabled was already checked and another item joins it, Disabled is dropped from
        // the text and its item is unchecked, so "Disabled|GPIO" becomes "GPIO". After the branch
        // above the value is exactly "Disabled", so this branch does not run then.
        if (value->contains(kDisabled, Qt::CaseInsensitive) && *value != kDisabled) {
            value->remove(kDisabled + QLatin1Char('|'));
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->checkState() == Qt::Checked && list->item(i)->text() == kDisabled) {
                    list->item(i)->setCheckState(Qt::Unchecked);
                    break;
                }
            }
        }
        return;
    }
    // With nothing checked, a multiple-value list whose old value held Disabled sends Disabled;
    // otherwise the empty text is sent.
    if (multipleValueFlag(list) == 1 && old.contains(kDisabled, Qt::CaseInsensitive))
        *value = kDisabled;
}

QString CommonConfigBase::cachedValue(QWidget* widget) const
{
    auto* self = const_cast<CommonConfigBase*>(this);
    // Board widgets read the global map. Any other widget is looked up as a channel widget of the
    // current channel, clamped to the map range.
    if (boardWidgetPaths.contains(widget))
        return self->globalMap().value(boardWidgetPaths.value(widget));
    const QString path = withNumber(channelWidgetPaths.value(widget), currentChannel);
    return self->channelMap(qBound(0, currentChannel, kChannels - 1)).value(path);
}

int CommonConfigBase::multipleValueFlag(QWidget* widget) const
{
    // The flags form one flat list: board widget i is at i, and channel widget i is at the
    // board-widget count plus i. An unknown widget gets 0.
    int index = boardWidgets.indexOf(widget);
    if (index < 0 && (index = channelWidgets.indexOf(widget)) >= 0)
        index += boardWidgets.size();
    return multipleValueFlags.value(index, 0);
}

void CommonConfigBase::applyWidgetValue(QWidget* widget)
{
    // The scope is tested in the order board, channel, group, and each write is recorded with the
    // map value, or with the text sent.
    if (boardWidgetPaths.contains(widget)) {
        const QString path = boardWidgetPaths.value(widget);
        QString sent;
        const int result = writeParam(widget, path, &sent);
        recordWrite(path, storedValue(path, -1), sent, result);
        return;
    }
    if (channelWidgetPaths.contains(widget)) {
        const QString path = channelWidgetPaths.value(widget);
        // With the multi button checked, every checked channel gets the same value, so any mixed
        // mark on the widget no longer holds.
        if (multiButton->isChecked()) {
            writeSelectedChannels(widget, path);
            clearMixedMark(widget, false);
            return;
        }
        const QString written = withNumber(path, currentChannel);
        QString sent;
        const int result = writeParam(widget, written, &sent);
        recordWrite(written, storedValue(written, currentChannel), sent, result);
        return;
    }
    const int groupWidget = groupWidgets.indexOf(widget);
    // A group widget whose group size is unknown writes nothing, which also keeps
    // writeSelectedGroups from dividing by 0.
    if (groupWidget < 0 || !groupWidgetPaths.contains(widget) || !groupScopeUsable(groupWidget))
        return;
    const QString path = groupWidgetPaths.value(widget);
    if (multiButton->isChecked()) {
        writeSelectedGroups(widget, groupWidget, path);
        clearMixedMark(widget, false);
        return;
    }
    // This is the widget's current group, set from the last clicked channel.
    const int group = currentGroup.value(groupWidget);
    const QString written = withNumber(path, group);
    QString sent;
    const int result = writeParam(widget, written, &sent);
    recordWrite(written, storedValue(written, group), sent, result);
}

void CommonConfigBase::writeSelectedChannels(QWidget* widget, const QString& path)
{
    // Each checked channel is written and recorded on its own, so a failing channel does not stop
    // the rest.
    for (int n = 0; n < kChannels && n < channelButtons.size(); ++n) {
        if (!channelButtons[n]->isChecked())
            continue;
        const QString written = withNumber(path, n);
        QString sent;
        const int result = writeParam(widget, written, &sent);
        recordWrite(written, storedValue(written, n), sent, result);
    }
}

void CommonConfigBase::writeSelectedGroups(QWidget* widget, int groupWidget, const QString& path)
{
    const int size = groupSizes.value(groupWidget);
    // Group g counts as selected when the button of its first channel is checked, so with a size
    // of 4, group 2 follows channel 8.
    for (int g = 0; g < kChannels / size; ++g) {
        if (!channelButtons.value(g * size) || !channelButtons[g * size]->isChecked())
            continue;
        const QString written = withNumber(path, g);
        QString sent;
        const int result = writeParam(widget, written, &sent);
        recordWrite(written, storedValue(written, g), sent, result);
    }
}

// The value the maps hold for path; index is the channel or group of the path, -1 for a board path.
QString CommonConfigBase::storedValue(const QString& path, int index) const
{
    auto* self = const_cast<CommonConfigBase*>(this);
    // A path in the global map wins, and for the same index the channel map is checked before the
    // group map.
    if (self->globalMap().contains(path))
        return self->globalMap().value(path);
    if (index < 0 || index >= kChannels)
        return QString();
    if (self->channelMap(index).contains(path))
        return self->channelMap(index).value(path);
    // Only the first kGroupMaps indexes have a group map.
    if (index < Ostrel2::kGroupMaps && self->groupMap(index).contains(path))
        return self->groupMap(index).value(path);
    return QString();
}

// A path the maps do not hold is recorded with the text sent, so a saved configuration never holds
// an empty value that boards would refuse.
void CommonConfigBase::recordWrite(const QString& path, const QString& mapValue, const QString& sent, int result)
{
    // A channel path the maps lack, written as "250" with result 0, is recorded as "250". A failed
    // write records the map value, empty or not, together with its result.
    const QString value = mapValue.isEmpty() && result == 0 ? sent : mapValue;
    mainWindow->recordParameterChange(QStringLiteral("SET"), logTag, path, value, value, result);
}

int CommonConfigBase::pathIndex(const QString& path) const
{
    // "/ch/5/par/X" gives 5 and "/vga/1/par/VgaGain" gives 1. A path with none of the three
    // markers is board scope and gives -1.
    if (path.contains(QLatin1String("/ch/")))
        return numberAfter(path, QStringLiteral("/ch/"));
    if (path.contains(QLatin1String("/vga/")))
        return numberAfter(path, QStringLiteral("/vga/"));
    if (path.contains(QLatin1String("/group/")))
        return numberAfter(path, QStringLiteral("/group/"));
    return -1;
}

int CommonConfigBase::writeParam(QWidget* widget, const QString& path, QString* sent)
{
    // The value goes from its shown form to its board form. It is divided by the display factor,
    // made into whole steps when the increment is whole, and, for a board widget shown in µs,
    // divided per board by its dependency. For example, 8 µs at 0.008 becomes 1000 samples, which
    // is 250 on a board with a factor of 4.
    bool numeric = false;
    QString value = widgetValueString(widget, &numeric);
    QString dependency;
    const bool wholeSteps = numeric && countsWholeSteps(widget);
    if (numeric) {
        const double factor = displayFactor(widget);
        if (factor != 1.0 && factor > 0.0)
            value = numberText(value.toDouble() / factor);
        if (wholeSteps)
            value = WholeSteps::text(value.toDouble());
        const int boardIndex = boardWidgets.indexOf(widget);
        if (xUnit == 0 && boardIndex >= 0)
            dependency = dependencyPaths.value(boardIndex);
    }
    const int index = pathIndex(path);
    QString written;
    int result = 0;
    try {
        // A VEXANodraException, such as a failed dependency read, is logged, and the maps stay as
        // they were.
        result = setParamOnAllBoards(path, value, index, dependency, &written, wholeSteps);
    } catch (const VEXANodraException& error) {
        logFailure(error.fullText);
        return 1;
    }
    // On a board's error code nothing is stored in the maps, while boards before the failing one
    // keep the new value.
    if (result != 0)
        return 1;
    if (sent)
        *sent = written;

    ParameterMap& global = globalMap();
    // Only paths the maps already hold are updated. The global map keeps the first board's value
    // after division, and the channel and group maps keep the value converted from the display.
    if (global.contains(path) || holdsOtherForm(global, path)) {
        // A parameter held in two forms keeps only the form written last.
        for (const QString& replaced : ParameterForms::replacedBy(path))
            global.remove(replaced);
        global.insert(path, written);
    } else if (index >= 0 && index < kChannels && channelMap(index).contains(path)) {
        channelMap(index).insert(path, value);
    } else if (index >= 0 && index < Ostrel2::kGroupMaps && groupMap(index).contains(path)) {
        groupMap(index).insert(path, value);
    }
    return 0;
}

int CommonConfigBase::setParamOnAllBoards(const QString& path, const QString& value, int index,
                                          const QString& dependencyPath, QString* written, bool wholeSteps)
{
    bool first = true;
    for (int b = 0; b < boardCount; ++b) {
        // A channel or group number at or beyond this board's channel count skips the board, as
        // does any board that skipsBoard excludes.
        if (index != -1 && index >= channelCounts[b])
            continue;
        if (skipsBoard(b, path))
            continue;
        QString v = value;
        if (!dependencyPath.isEmpty()) {
            // Each board divides by its own dependency value, so boards with different factors get
            // different numbers.
            const double divided = value.toDouble() / readParamAsDouble(b, dependencyPath);
            v = wholeSteps ? WholeSteps::text(divided) : numberText(divided);
        }
        const VEXA_Nodra_ErrorCode result = NodraCall::setValue(boardHandles[b], path, v);
        // The first failing board ends the loop with its error code.
        if (result != NODRA_OK)
            return result;
        // Only the first board's value is reported back.
        if (first && written)
            *written = v;
        first = false;
    }
    return 0;
}

// The widget's parameter counts in whole steps on every board: its merged increment is whole.
bool CommonConfigBase::countsWholeSteps(QWidget* widget) const
{
    // The increment comes from the merged range of the widget's scope, and a widget in no list
    // gives false.
    if (const int i = boardWidgets.indexOf(widget); i >= 0)
        return WholeSteps::counts(boardRanges.value(i).increment);
    if (const int i = channelWidgets.indexOf(widget); i >= 0)
        return WholeSteps::counts(channelRanges.value(i).increment);
    if (const int i = groupWidgets.indexOf(widget); i >= 0)
        return WholeSteps::counts(groupRanges.value(i).increment);
    return false;
}

double CommonConfigBase::readParamAsDouble(int board, const QString& path)
{
    // A board without decimation divides by 1.
    if (boardLacksDependency(board, path))
        return 1.0;
    quint64 node = 0;
    const VEXA_Nodra_ErrorCode lookup = NodraCall::nodeHandle(boardHandles[board], path, node);
    // A failed lookup is only logged; the read that follows then decides, and if it fails it
    // throws.
    if (lookup != NODRA_OK)
        logFailure(QStringLiteral("Get Handle of ") + path + QStringLiteral(" error %1").arg(lookup));
    QString text;
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(node, QString(), text);
    // Callers catch this exception: writeParam returns 1, and refreshBoardWidgets skips the
    // widget.
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting value of param ") + path, result);
    const double value = text.toDouble();
    // A divisor of 0 would send an infinite number: treat it as no division.
    return value == 0.0 ? 1.0 : value;
}

void CommonConfigBase::showParamValue(QWidget* widget, const ParamRange& range, const QString& value, double factor)
{
    // Signals stay blocked while the value is shown, so nothing is written back.
    const QSignalBlocker blocker(widget);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The items are rebuilt from the merged allowed values on every call.
        combo->clear();
        combo->addItems(range.allowedValues);
        // The maps may spell a value in another letter case than the boards ("Start_Mode_Sw").
        int index = range.allowedValues.indexOf(value);
        // The fallback pattern is escaped, and because QStringList::indexOf matches the whole
        // text, only a full case-insensitive match counts.
        if (index < 0)
            index = range.allowedValues.indexOf(QRegularExpression(
                QRegularExpression::escape(value), QRegularExpression::CaseInsensitiveOption));
        // An empty value shows no item, and so does a value that is not among the items.
        combo->setCurrentIndex(value.isEmpty() ? -1 : index);
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        // Clearing the special text removes the "?" of a mixed mark.
        spin->setSpecialValueText(QString());
        spin->setRange(range.min.toInt(), range.max.toInt());
        spin->setSingleStep(range.increment.toInt());
        // Rounds half up, so "12.5" shows 13 and "-0.5" shows 0.
        spin->setValue(int(std::floor(value.toDouble() + 0.5)));
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        box->setSpecialValueText(QString());
        const double step = range.increment.toDouble() * factor;
        // Decimals are set before the range and value, because a QDoubleSpinBox rounds both to its
        // decimals. A converted box gets the step's own decimals, so increment 1 at factor 0.008
        // gives 0.008 and 3 decimals. An unconverted box gets 2 decimals when the increment has a
        // point after its first character, and 0 otherwise.
        if (factor != 1.0)
            box->setDecimals(decimalsForStep(step));
        else
            box->setDecimals(range.increment.indexOf(QLatin1Char('.')) > 0 ? 2 : 0);
        box->setRange(range.min.toDouble() * factor, range.max.toDouble() * factor);
        box->setSingleStep(step);
        box->setValue(value.toDouble() * factor);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setChecked(value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (group->isCheckable())
            group->setChecked(value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        list->clear();
        for (const QString& text : range.allowedValues) {
            auto* item = new QListWidgetItem(text, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setTextAlignment(Qt::AlignCenter);
            // An item is checked when its text occurs in the value, ignoring case, so "SWTrg|ITLA"
            // checks SWTrg and ITLA.
            item->setCheckState(value.contains(text, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
        }
        // As wide as its longest item, so that a crowded page does not cut the items off.
        const int width = list->sizeHintForColumn(0) + 5 * list->frameWidth();
        list->setMaximumWidth(width);
        list->setMinimumWidth(width);
    }
    // Black text marks the widget as shown and unmarked, which is what markMixedValue looks for,
    // and any bold is kept.
    const bool bold = widget->styleSheet().contains(QLatin1String("font-weight: bold"));
    widget->setStyleSheet(bold ? QStringLiteral("font-weight: bold; color: black") : QStringLiteral("color: black"));
}

// ---- Refreshes -------------------------------------------------------------------------------------

void CommonConfigBase::refreshBoardWidgets()
{
    const BusyScope scope(busy);
    for (int i = 0; i < boardWidgets.size(); ++i) {
        QWidget* widget = boardWidgets[i];
        // Disabled widgets, whose node is missing on some board, are left as they are.
        if (!widget->isEnabled())
            continue;
        QString value = globalMap().value(boardPaths[i]);
        const QString dependency = dependencyPaths.value(i);
        // The global map holds board samples after division, so a µs display multiplies back by
        // board 0's factor. A value of 250 with a factor of 4 gives 1000, shown at 0.008 as 8 µs.
        // A failing read skips only this widget.
        if (!dependency.isEmpty() && xUnit == 0 && timeWidgets.contains(widget)) {
            try {
                value = numberText(value.toDouble() * readParamAsDouble(0, dependency));
            } catch (const VEXANodraException& error) {
                logFailure(error.fullText);
                continue;
            }
        }
        showParamValue(widget, boardRanges.value(i), value, displayFactor(widget));
    }
}

void CommonConfigBase::refreshChannelWidgets()
{
    const BusyScope scope(busy);
    // The channel is clamped so that a current channel outside 0 to kChannels - 1 still reads a
    // map.
    const int channel = qBound(0, currentChannel, kChannels - 1);
    for (int i = 0; i < channelWidgets.size(); ++i) {
        QWidget* widget = channelWidgets[i];
        if (!widget->isEnabled())
            continue;
        const QString value = channelMap(channel).value(channelPath(i, channel));
        showParamValue(widget, channelRanges.value(i), value, displayFactor(widget));
    }
}

void CommonConfigBase::refreshGroupWidgets()
{
    const BusyScope scope(busy);
    for (int e = 0; e < groupWidgets.size(); ++e) {
        QWidget* widget = groupWidgets[e];
        // Group widgets without a known group size are skipped.
        if (!widget->isEnabled() || !groupScopeUsable(e))
            continue;
        const int group = currentGroup.value(e);
        const QString value = groupMap(group).value(groupPath(e, group));
        showParamValue(widget, groupRanges.value(e), value, displayFactor(widget));
    }
}

QString CommonConfigBase::channelPath(int widget, int channel) const
{
    return withNumber(channelPaths[widget], channel);
}

QString CommonConfigBase::groupPath(int widget, int group) const
{
    return withNumber(groupPaths[widget], group);
}

bool CommonConfigBase::groupScopeUsable(int groupWidget) const
{
    return groupSizes.value(groupWidget) > 0;
}

void CommonConfigBase::logFailure(const QString& text)
{
    mainWindow->logMessage(text, false);
}

// ---- Marks -----------------------------------------------------------------------------------------

void CommonConfigBase::markMixedValue(QWidget* widget, bool bold)
{
    // Only a shown, unmarked widget is marked; one never shown or already red is left alone, and
    // busy covers the change.
    if (!MixedValueMark::isUnmarked(widget))
        return;
    const BusyScope scope(busy);
    MixedValueMark::mark(widget, bold);
}

void CommonConfigBase::clearMixedMark(QWidget* widget, bool bold)
{
    // Only a red widget is cleared.
    if (!MixedValueMark::isMarked(widget))
        return;
    const BusyScope scope(busy);
    MixedValueMark::clear(widget, bold);
}

void CommonConfigBase::markMixedChannelValues()
{
    const int current = qBound(0, currentChannel, kChannels - 1);
    for (int i = 0; i < channelWidgets.size(); ++i) {
        if (!channelWidgets[i]->isEnabled())
            continue;
        const QString cur = channelMap(current).value(channelPath(i, current));
        bool mixed = false;
        for (int b = 0; b < boardCount && !mixed; ++b) {
            // Any checked channel other than the current one whose value differs marks the widget,
            // so current channel 0 at "100" with checked channel 3 at "120" marks it. k runs up to
            // the largest channel count among the boards, and the first difference ends the
            // search.
            for (int k = 0; k < channelCounts[b] && k < kChannels && !mixed; ++k) {
                mixed = channelButtons[k]->isChecked() && k != current
                        && channelMap(k).value(channelPath(i, k)) != cur;
            }
        }
        if (mixed)
            markMixedValue(channelWidgets[i], false);
    }
}

bool CommonConfigBase::groupSelected(int groupWidget, int group) const
{
    // A group is selected when the button of its first channel is checked, and a missing button
    // means not selected.
    VEXAPushButton* first = channelButtons.value(group * groupSizes.value(groupWidget));
    return first && first->isChecked();
}

void CommonConfigBase::markMixedGroupValues()
{
    for (int e = 0; e < groupWidgets.size(); ++e) {
        if (!groupWidgets[e]->isEnabled() || !groupScopeUsable(e))
            continue;
        const int g0 = currentGroup.value(e);
        const QString cur = groupMap(g0).value(groupPath(e, g0));
        bool mixed = false;
        for (int b = 0; b < boardCount && !mixed; ++b) {
            // A board's group count is its channel count divided by the group size, and only the
            // first kGroupMaps groups are compared.
            const qint64 groups = channelCounts[b] / groupSizes[e];
            for (int g = 0; g < groups && g < Ostrel2::kGroupMaps && !mixed; ++g)
                mixed = groupSelected(e, g) && g != g0 && groupMap(g).value(groupPath(e, g)) != cur;
        }
        if (mixed)
            markMixedValue(groupWidgets[e], false);
    }
}

// ---- Selection -------------------------------------------------------------------------------------

void CommonConfigBase::handleChannelClick(VEXAPushButton* button)
{
    const int n = button->getIndex();
    const auto followGroups = [this, n] {
        // Each group widget follows the clicked channel, so channel 9 with a size of 4 selects
        // group 2.
        for (int e = 0; e < currentGroup.size(); ++e) {
            if (groupScopeUsable(e))
                currentGroup[e] = n / groupSizes[e];
        }
        refreshGroupWidgets();
    };
    if (multiSelection) {
        // Clicking the current channel unchecks it, so the first button still checked becomes
        // current and the widgets show that channel.
        if (n == currentChannel) {
            for (int k = 0; k < channelButtons.size(); ++k) {
                if (channelButtons[k]->isChecked()) {
                    currentChannel = k;
                    break;
                }
            }
            refreshChannelWidgets();
        }
        // The current channel's button is always checked again, so unchecking the only checked
        // button leaves it checked and current.
        channelButtons[currentChannel]->setChecked(true);
        followGroups();
        markMixedChannelValues();
        markMixedGroupValues();
        return;
    }
    // In single selection only the clicked button stays checked, and clicking the current one
    // undoes the uncheck Qt has just made.
    for (VEXAPushButton* other : qAsConst(channelButtons)) {
        if (other != button)
            other->setChecked(false);
    }
    if (n == currentChannel) {
        button->setChecked(true);
    } else {
        currentChannel = n;
        refreshChannelWidgets();
    }
    followGroups();
}

void CommonConfigBase::handleMultiClick()
{
    // Turning multi selection on only sets the flag, and the buttons keep their state.
    multiSelection = multiButton->isChecked();
    if (multiSelection)
        return;
    for (QWidget* widget : qAsConst(channelWidgets))
        clearMixedMark(widget, false);
    for (QWidget* widget : qAsConst(groupWidgets))
        clearMixedMark(widget, false);
    const int n = currentChannel;
    // Setting -1 makes the click below count as a new channel, so it reloads the widgets and
    // unchecks every other button.
    currentChannel = -1;
    handleChannelClick(channelButtons[n]);
}

void CommonConfigBase::handleSelectAll()
{
    for (VEXAPushButton* button : qAsConst(channelButtons))
        button->setChecked(true);
    // applyWidgetValue reads this checked state, so the next write goes to every checked channel.
    multiButton->setChecked(true);
    markMixedChannelValues();
    markMixedGroupValues();
}

void CommonConfigBase::handleWidgetChange(QObject* sender)
{
    // Signals raised while busy come from the code's own loads and marks rather than the user, so
    // they are not written.
    if (busy)
        return;
    if (auto* widget = qobject_cast<QWidget*>(sender))
        applyWidgetValue(widget);
}
