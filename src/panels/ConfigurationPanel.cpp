// ConfigurationPanel: the board, the channel buttons, registration, binding and refreshing.
#include "ConfigurationPanel.h"

#include "VEXAPushButton.h"
#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXANodraException.h"

#include <QBoxLayout>
#include <QPushButton>

#include <memory>

namespace {
// Row of channel i is i / 16, so channel 20 lands in the second row.
constexpr int kButtonsPerRow = 16;
constexpr int kButtonWidth = 60;

// The path as a tool tip: "N" in place of the channel or group number.
QString toolTipOf(const QString& path)
{
    // replace works in place on the copy and replaces every "%1".
    QString tip = path;
    return tip.replace(QLatin1String("%1"), QLatin1String("N"));
}

void registerWidget(const QString& path, QWidget* widget)
{
    widget->setToolTip(toolTipOf(path));
    widget->setStyleSheet(QStringLiteral("color: black"));
}
} // namespace

// The panel owns its bindings; clear deletes them.
ConfigurationPanel::~ConfigurationPanel()
{
    clear();
}

// Channel count 80 becomes 64 and a negative one 0; channels bounds every table, loop and button
// below.
void ConfigurationPanel::setBoard(Ostrel2* window, quint64 boardHandle, const QString& name, int channelCount)
{
    mainWindow = window;
    handle = boardHandle;
    deviceName = name;
    channels = qBound(0, channelCount, kMaxChannels);
}

// A button is made for every channel, even one whose row is not given. It is then kept in
// channelButtons at its channel number but placed in no layout. The first button starts checked to
// match currentChannel 0.
void ConfigurationPanel::createChannelButtons(QWidget* parent, const QVector<QBoxLayout*>& rows,
                                              const std::function<void(VEXAPushButton*)>& onClick)
{
    for (int i = 0; i < channels; ++i) {
        auto* button = new VEXAPushButton(parent, i);
        button->setMaximumWidth(kButtonWidth);
        button->setText(QStringLiteral("CH ") + QString::number(i));
        button->setCheckable(true);
        // The lambda captures its own button, so onClick always knows which channel was clicked.
        QObject::connect(button, &QPushButton::clicked, parent, [onClick, button] { onClick(button); });
        channelButtons.append(button);
    }
    for (int i = 0; i < channels; ++i) {
        const int row = i / kButtonsPerRow;
        if (row < rows.size())
            rows[row]->addWidget(channelButtons[i]);
    }
    if (!channelButtons.isEmpty())
        channelButtons.first()->setChecked(true);
    currentChannel = 0;
}

void ConfigurationPanel::setSelectionButtons(QPushButton* multi, QPushButton* all)
{
    multiButton = multi;
    allButton = all;
}

void ConfigurationPanel::setRecordLengthBox(QDoubleSpinBox* box, bool inSamples, double periodSeconds)
{
    recordLengthBox = box;
    recordLengthInSamples = inSamples;
    samplePeriodSeconds = periodSeconds;
}

// finishRegistration must follow registerParameters, because bindParameters sizes its tables from
// the counts it records. A failure while binding or attaching decimation is logged and does not
// undo the registration.
void ConfigurationPanel::init()
{
    connectWidgets();
    registerParameters();
    finishRegistration();
    logFailures([this] { bindParameters(); });
    logFailures([this] { attachDecimation(); });
}

void ConfigurationPanel::clear()
{
    // The bindings are gathered from the owning containers only. channelBindings and groupBindings
    // only hold entries of the two tables. The set keeps a pointer found twice from being deleted
    // twice, and nulls are dropped.
    QSet<DeviceParameter*> owned;
    for (DeviceParameter* binding : qAsConst(boardBindings))
        owned.insert(binding);
    for (DeviceParameter* binding : qAsConst(channelBindingTable))
        owned.insert(binding);
    for (DeviceParameter* binding : qAsConst(groupBindingTable))
        owned.insert(binding);
    owned.remove(nullptr);
    qDeleteAll(owned);
    boardBindings.clear();
    channelBindings.clear();
    groupBindings.clear();
    channelBindingTable.clear();
    groupBindingTable.clear();
    boardPaths.clear();
    channelPaths.clear();
    groupPaths.clear();
    groupSizes.clear();
    boardWidgets.clear();
    channelWidgets.clear();
    groupWidgets.clear();
    disabledWhileUnbound.clear();
}

// ---- Registration ------------------------------------------------------------------------------------

void ConfigurationPanel::registerBoardPath(const QString& path, QWidget* widget)
{
    boardPaths.append(path);
    boardWidgets.append(widget);
    registerWidget(path, widget);
}

void ConfigurationPanel::registerChannelPath(const QString& path, QWidget* widget)
{
    channelPaths.append(path);
    channelWidgets.append(widget);
    registerWidget(path, widget);
}

void ConfigurationPanel::registerGroupPath(const QString& path, QWidget* widget, int groupSize)
{
    groupPaths.append(path);
    groupWidgets.append(widget);
    // A size below 1 becomes 1, so divisions by the group size never divide by zero.
    groupSizes.append(qMax(1, groupSize));
    registerWidget(path, widget);
}

void ConfigurationPanel::finishRegistration()
{
    channelWidgetCount = channelWidgets.size();
    groupWidgetCount = groupWidgets.size();
    // Every group widget starts on group 0, the group of channel 0.
    currentGroups = QVector<int>(groupWidgetCount, 0);
}

// ---- Binding ------------------------------------------------------------------------------------------

DeviceParameter* ConfigurationPanel::channelEntry(int widget, int channel) const
{
    // The table is widget-major. With 16 channels, widget 2 and channel 5 sit at 2 * 16 + 5 = 37.
    // An index outside the table gives null.
    return channelBindingTable.value(widget * channels + channel, nullptr);
}

int ConfigurationPanel::groupCount(int widget) const
{
    const int size = groupSizes.value(widget, 0);
    // Integer division: 10 channels in groups of 4 give 2 groups, and channels 8 and 9 belong to
    // none.
    return size > 0 ? channels / size : 0;
}

int ConfigurationPanel::groupOffset(int widget) const
{
    // groupBindingTable is every group widget's groups laid end to end. With group counts 4 and 8,
    // widget 2 starts at 4 + 8 = 12.
    int offset = 0;
    for (int w = 0; w < widget; ++w)
        offset += groupCount(w);
    return offset;
}

DeviceParameter* ConfigurationPanel::groupEntry(int widget, int group) const
{
    // An out-of-range group yields null rather than reading another widget's entry.
    if (group < 0 || group >= groupCount(widget))
        return nullptr;
    return groupBindingTable.value(groupOffset(widget) + group, nullptr);
}

DeviceParameter* ConfigurationPanel::bindNode(const QString& path, const QString& pathTemplate, QWidget* widget)
{
    quint64 node = 0;
    const VEXA_Nodra_ErrorCode result = NodraCall::nodeHandle(handle, path, node);
    if (result != NODRA_OK) {
        // The board lacks the node: the widget stays disabled whatever channel is current.
        logFailure(QStringLiteral("Get Handle of ") + path + QStringLiteral(" error ") + QString::number(result));
        widget->setEnabled(false);
        // Leaving the set means followCurrentBindings will never re-enable this widget.
        disabledWhileUnbound.remove(widget);
        return nullptr;
    }
    try {
        // The unique_ptr frees the parameter if SetWidget throws. release hands ownership to the
        // caller's table, and clear deletes it from there.
        auto binding = std::make_unique<DeviceParameter>(node);
        binding->SetWidget(widget);
        return binding.release();
    } catch (const VEXANodraException& error) {
        reportBindingError(error, pathTemplate);
        return nullptr;
    }
}

void ConfigurationPanel::reportBindingError(const VEXANodraException& error, const QString&)
{
    logFailure(error.fullText);
}

// Board bindings come first, then channel and group tables. Each is followed by choosing the
// current entries, which disables widgets left without one.
void ConfigurationPanel::bindParameters()
{
    for (int i = 0; i < boardPaths.size(); ++i)
        boardBindings.insert(boardWidgets[i], bindNode(boardPaths[i], boardPaths[i], boardWidgets[i]));
    followCurrentBindings(boardBindings);

    // One slot per widget and channel, all null until bound, so channelEntry finds null for any
    // node that failed.
    channelBindingTable = QVector<DeviceParameter*>(channelWidgetCount * channels, nullptr);
    for (int c = 0; c < channels; ++c) {
        for (int w = 0; w < channelWidgetCount; ++w)
            channelBindingTable[w * channels + c] = bindNode(channelPaths[w].arg(c), channelPaths[w], channelWidgets[w]);
    }
    selectChannelBindings();

    // Emptied first so appended entries start at offset 0, as groupOffset assumes.
    groupBindingTable.clear();
    for (int w = 0; w < groupWidgetCount; ++w) {
        for (int g = 0; g < groupCount(w); ++g)
            groupBindingTable.append(bindNode(groupPaths[w].arg(g), groupPaths[w], groupWidgets[w]));
    }
    selectGroupBindings();
}

void ConfigurationPanel::selectChannelBindings()
{
    for (int w = 0; w < channelWidgetCount; ++w)
        channelBindings.insert(channelWidgets[w], channelEntry(w, currentChannel));
    followCurrentBindings(channelBindings);
}

void ConfigurationPanel::selectGroupBindings()
{
    for (int w = 0; w < groupWidgetCount; ++w)
        groupBindings.insert(groupWidgets[w], groupEntry(w, currentGroups.value(w)));
    followCurrentBindings(groupBindings);
}

// A widget without a binding for the current channel or group takes no edits; it is enabled again
// once the current channel has one, unless a missing node disabled it for good.
void ConfigurationPanel::followCurrentBindings(const QHash<QWidget*, DeviceParameter*>& bindings)
{
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        QWidget* widget = it.key();
        if (it.value() == nullptr) {
            if (widget->isEnabled()) {
                widget->setEnabled(false);
                disabledWhileUnbound.insert(widget);
            }
        } else if (disabledWhileUnbound.remove(widget)) {
            widget->setEnabled(true);
        }
    }
}

// ---- Refreshing ----------------------------------------------------------------------------------------

void ConfigurationPanel::refreshAll()
{
    // busy keeps the change signals that LoadWidget may trigger out of applyChange. A library
    // failure leaves this loop, and BusyScope still restores busy during unwinding.
    const BusyScope scope(busy);
    for (const auto* bindings : {&boardBindings, &channelBindings, &groupBindings}) {
        for (DeviceParameter* binding : *bindings) {
            if (binding == nullptr)
                continue;
            binding->ReadValue();
            binding->LoadWidget();
        }
    }
}

void ConfigurationPanel::showCached(const QHash<QWidget*, DeviceParameter*>& bindings)
{
    const BusyScope scope(busy);
    // Each binding's failure is logged on its own, so one failing widget does not stop the others
    // being shown.
    for (DeviceParameter* binding : bindings) {
        if (binding != nullptr)
            logFailures([binding] { binding->LoadWidget(); });
    }
}

void ConfigurationPanel::refreshBoardWidgets()
{
    showCached(boardBindings);
}

void ConfigurationPanel::refreshChannelWidgets()
{
    showCached(channelBindings);
}

void ConfigurationPanel::refreshGroupWidgets()
{
    showCached(groupBindings);
}

// ---- Failures -------------------------------------------------------------------------------------------

bool ConfigurationPanel::logFailures(const std::function<void()>& work)
{
    // Only VEXANodraException is caught; any other exception passes on to the caller.
    try {
        work();
        return true;
    } catch (const VEXANodraException& error) {
        logFailure(error.fullText);
        return false;
    }
}

void ConfigurationPanel::logFailure(const QString& text)
{
    mainWindow->logMessage(text, false);
}
