// ConfigurationPanel: channel selection, multi-selection, writing an edited widget to the current or
// every selected channel or group, and the marks of values that differ between selected channels.
#include "ConfigurationPanel.h"

#include "MixedValueMark.h"
#include "VEXAPushButton.h"
#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"

#include <QDoubleSpinBox>

namespace {
constexpr double kMostRecordSamples = 6250000;
}

bool ConfigurationPanel::channelSelected(int channel) const
{
    // A channel without a button counts as unselected.
    const VEXAPushButton* button = channelButtons.value(channel, nullptr);
    return button != nullptr && button->isChecked();
}

// ---- Selection -------------------------------------------------------------------------------------------

void ConfigurationPanel::selectCurrentChannel(int channel)
{
    currentChannel = channel;
    // With groups of 4, channel 10 makes group 2 current.
    for (int w = 0; w < groupWidgetCount; ++w)
        currentGroups[w] = channel / groupSizes[w];
    // The bindings are swapped before each refresh, so the refresh shows the new channel's and
    // groups' values.
    selectChannelBindings();
    refreshChannelWidgets();
    selectGroupBindings();
    refreshGroupWidgets();
}

void ConfigurationPanel::uncheckOtherChannels(int channel)
{
    for (VEXAPushButton* button : qAsConst(channelButtons)) {
        // Buttons are matched by their own index, not by their position in the list.
        if (button->getIndex() != channel)
            button->setChecked(false);
    }
}

void ConfigurationPanel::handleChannelClick(VEXAPushButton* button)
{
    const int clicked = button->getIndex();
    logFailures([&] {
        // In single selection, a click on the already checked button has just unchecked it;
        // setChecked(true) restores it, so exactly one channel stays checked.
        if (!multiSelection) {
            uncheckOtherChannels(clicked);
            button->setChecked(true);
            if (clicked != currentChannel)
                selectCurrentChannel(clicked);
            return;
        }
        // In multi-selection the current channel is always checked, so clicking it deselects it.
        // With 2, 5 and 7 selected and 5 current, clicking 5 makes 2 current. If none remain
        // selected, the current channel is kept and checked again.
        if (clicked == currentChannel) {
            // The current channel was deselected: the lowest one still selected takes its place.
            for (int c = 0; c < channels; ++c) {
                if (channelSelected(c)) {
                    selectCurrentChannel(c);
                    break;
                }
            }
            channelButtons[currentChannel]->setChecked(true);
        }
        markMixedChannelValues();
        markMixedGroupValues();
    });
}

void ConfigurationPanel::handleSelectAll()
{
    for (VEXAPushButton* button : qAsConst(channelButtons))
        button->setChecked(true);
    multiButton->setChecked(true);
    multiSelection = true;
    logFailures([this] {
        markMixedChannelValues();
        markMixedGroupValues();
    });
}

void ConfigurationPanel::handleMultiClick()
{
    // Turning multi-selection on only sets the flag. Turning it off clears the channel widgets'
    // marks, leaves the current channel alone checked and shows its values again.
    multiSelection = multiButton->isChecked();
    // Without buttons, channelButtons[currentChannel] below would be out of range.
    if (multiSelection || channelButtons.isEmpty())
        return;
    for (QWidget* widget : channelBindings.keys())
        clearMixedMark(widget, false);
    uncheckOtherChannels(currentChannel);
    channelButtons[currentChannel]->setChecked(true);
    logFailures([this] { selectCurrentChannel(currentChannel); });
}

// ---- Marks ----------------------------------------------------------------------------------------------

bool ConfigurationPanel::groupHasSelectedChannel(int widget, int group) const
{
    const int size = groupSizes[widget];
    // Group 1 of size 4 covers channels 4 to 7, cut off at the channel count.
    for (int c = group * size; c < (group + 1) * size && c < channels; ++c) {
        if (channelSelected(c))
            return true;
    }
    return false;
}

void ConfigurationPanel::markMixedChannelValues()
{
    for (int w = 0; w < channelWidgetCount; ++w) {
        const DeviceParameter* reference = channelEntry(w, currentChannel);
        if (reference == nullptr)
            continue;
        for (int c = 0; c < channels; ++c) {
            const DeviceParameter* other = channelEntry(w, c);
            if (c == currentChannel || !channelSelected(c) || other == nullptr)
                continue;
            // Values are compared by their cached text, so marking reads nothing from the board.
            // Only marks are added here; none is removed.
            if (other->valueText != reference->valueText) {
                markMixedValue(channelWidgets[w], false);
                break;
            }
        }
    }
}

void ConfigurationPanel::markMixedGroupValues()
{
    for (int w = 0; w < groupWidgetCount; ++w) {
        const DeviceParameter* reference = groupEntry(w, currentGroups[w]);
        if (reference == nullptr)
            continue;
        for (int g = 0; g < groupCount(w); ++g) {
            const DeviceParameter* other = groupEntry(w, g);
            if (g == currentGroups[w] || other == nullptr || !groupHasSelectedChannel(w, g))
                continue;
            if (other->valueText != reference->valueText) {
                markMixedValue(groupWidgets[w], false);
                break;
            }
        }
    }
}

void ConfigurationPanel::markMixedValue(QWidget* widget, bool bold)
{
    // busy is set because marking changes the widget, and a change signal it sends must not be
    // written to the board.
    if (!MixedValueMark::isUnmarked(widget))
        return;
    const BusyScope scope(busy);
    MixedValueMark::mark(widget, bold);
}

void ConfigurationPanel::clearMixedMark(QWidget* widget, bool bold)
{
    if (!MixedValueMark::isMarked(widget))
        return;
    const BusyScope scope(busy);
    MixedValueMark::clear(widget, bold);
}

// ---- Writing a change -----------------------------------------------------------------------------------

bool ConfigurationPanel::applyChange(QObject* sender)
{
    if (busy)
        return false;
    return logFailures([this, sender] { applyWidgetChange(sender); });
}

bool ConfigurationPanel::applyDoubleChange(QObject* sender, double value)
{
    if (busy)
        return false;
    if (sender != nullptr && sender == recordLengthBox) {
        // In time units the limit is the sample period × the sample limit × 1000000. For example,
        // a period of 4e-9 gives 4e-9 × 6250000 × 1000000 = 25000.
        const double limit = recordLengthInSamples ? kMostRecordSamples
                                                   : samplePeriodSeconds * kMostRecordSamples * 1000000.0;
        if (value > limit) {
            // Setting the limit sends the change again; that change writes it.
            recordLengthBox->setValue(limit);
            // false keeps the slot's follow-up from running for the rejected value.
            return false;
        }
    }
    return applyChange(sender);
}

void ConfigurationPanel::applyWidgetChange(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return;
    // A widget registered under no scope is not written.
    if (boardBindings.contains(widget)) {
        if (DeviceParameter* binding = boardBindings.value(widget))
            writeAndShow(widget, binding);
    } else if (channelBindings.contains(widget)) {
        DeviceParameter* binding = channelBindings.value(widget);
        // In multi-selection, or when the current channel has no binding, every selected channel
        // is written. In single selection only the current channel is checked, so an unbound one
        // writes nothing.
        if (!multiSelection && binding != nullptr)
            writeAndShow(widget, binding);
        else
            writeSelectedChannels(widget);
    } else if (groupBindings.contains(widget)) {
        DeviceParameter* binding = groupBindings.value(widget);
        if (!multiSelection && binding != nullptr)
            writeAndShow(widget, binding);
        else
            writeSelectedGroups(widget);
    }
}

QString ConfigurationPanel::recordedValue(QWidget*, DeviceParameter* binding)
{
    // By default the recorded value is the binding's cached text.
    return binding->valueText;
}

QString ConfigurationPanel::recordedLogValue(QWidget* widget, DeviceParameter* binding)
{
    return recordedValue(widget, binding);
}

void ConfigurationPanel::recordWrite(QWidget* widget, DeviceParameter* binding)
{
    mainWindow->recordParameterChange(QStringLiteral("SET"), deviceName, binding->path,
                                      recordedLogValue(widget, binding), recordedValue(widget, binding), 0);
}

void ConfigurationPanel::writeAndShow(QWidget* widget, DeviceParameter* binding)
{
    // If the write throws, recordWrite and the reload are skipped. The reload runs under busy so
    // its change signal is not taken for a new edit.
    binding->WriteFromWidget();
    recordWrite(widget, binding);
    const BusyScope scope(busy);
    binding->LoadWidget();
}

void ConfigurationPanel::writeSelectedChannels(QWidget* widget)
{
    // Every selected, bound channel is written from the same widget value, one after another.
    const int w = channelWidgets.indexOf(widget);
    for (int c = 0; c < channels; ++c) {
        DeviceParameter* binding = channelEntry(w, c);
        if (!channelSelected(c) || binding == nullptr)
            continue;
        binding->WriteFromWidget();
        recordWrite(widget, binding);
    }
    showAfterSelectedWrite(widget, channelEntry(w, currentChannel));
}

void ConfigurationPanel::writeSelectedGroups(QWidget* widget)
{
    const int w = groupWidgets.indexOf(widget);
    // Channels run upward, so a group's selected channels come together; lastGroup writes each
    // group once. With groups of 4 and channels 1, 2 and 6 selected, group 0 then group 1 are
    // written.
    int lastGroup = -1;
    for (int c = 0; c < channels; ++c) {
        const int group = c / groupSizes[w];
        if (!channelSelected(c) || group == lastGroup)
            continue;
        lastGroup = group;
        if (DeviceParameter* binding = groupEntry(w, group)) {
            binding->WriteFromWidget();
            recordWrite(widget, binding);
        }
    }
    showAfterSelectedWrite(widget, groupEntry(w, currentGroups[w]));
}

// Every selected channel holds the written value now: no mark, the current binding shown.
void ConfigurationPanel::showAfterSelectedWrite(QWidget* widget, DeviceParameter* current)
{
    // After the write the selected values agree, so the mark goes.
    clearMixedMark(widget, false);
    const BusyScope scope(busy);
    if (current != nullptr)
        current->LoadWidget();
}
