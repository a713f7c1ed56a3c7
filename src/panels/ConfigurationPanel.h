// ConfigurationPanel: the part that both board dialogs share. It binds the dialog's form widgets to
// the board's parameter nodes at board, channel and group scope, keeps the channel selection
// (channel buttons, "Multi Sel.", "ALL"), writes an edited widget to the current or to every
// selected channel, and marks widgets whose value differs between the selected channels.
//
// A board dialog derives from QDialog and from this class. It provides:
// - setBoard(...) with the main window, the library handle, the board's name and channel count,
//   before anything else; then createChannelButtons(...), setSelectionButtons(...) and
//   setRecordLengthBox(...), then init() and the three refresh...Widgets();
// - connectWidgets() and registerParameters() (with registerBoardPath, registerChannelPath and
//   registerGroupPath), attachDecimation(), and optionally adjusted selectChannelBindings() and
//   selectGroupBindings(), recordedValue(), recordedLogValue() and reportBindingError();
// - slots that hand over to the shared algorithms: channelClicked -> handleChannelClick,
//   selectAll -> handleSelectAll, MultiClicked -> handleMultiClick, the change slots ->
//   applyChange (doubleChanged -> applyDoubleChange) and then its own follow-up when they return true.
// Library failures never leave those algorithms: they are logged as failed steps. refreshAll()
// alone passes them on to its caller.
#pragma once

#include "panels/BusyScope.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class DeviceParameter;
class Ostrel2;
class QBoxLayout;
class QDoubleSpinBox;
class QObject;
class QPushButton;
class QWidget;
class VEXANodraException;
class VEXAPushButton;

class ConfigurationPanel
{
public:
    static constexpr int kMaxChannels = 64;

    virtual ~ConfigurationPanel();

    ConfigurationPanel(const ConfigurationPanel&) = delete;
    ConfigurationPanel& operator=(const ConfigurationPanel&) = delete;

    // connectWidgets, registerParameters, bindParameters, attachDecimation, in this order.
    void init();
    // Deletes every binding and empties the paths, widgets, hashes and tables.
    void clear();

    // Reads again and shows every current binding; a library failure is passed on, busy restored.
    virtual void refreshAll();
    // Show the cached values of the current bindings; they read nothing from the board.
    virtual void refreshBoardWidgets();
    virtual void refreshChannelWidgets();
    virtual void refreshGroupWidgets();

    bool busy = false;  // the panel itself fills its widgets: the change slots ignore them
    QStringList boardPaths;
    QStringList channelPaths;  // "%1" stands for the channel
    QStringList groupPaths;    // "%1" stands for the group
    QVector<int> groupSizes;   // channels per group, one entry per group path
    QVector<QWidget*> boardWidgets;
    QVector<QWidget*> channelWidgets;
    QVector<QWidget*> groupWidgets;
    QHash<QWidget*, DeviceParameter*> boardBindings;
    QHash<QWidget*, DeviceParameter*> channelBindings;  // bindings of the current channel
    QHash<QWidget*, DeviceParameter*> groupBindings;    // bindings of each widget's current group
    QVector<DeviceParameter*> channelBindingTable;      // channelEntry(widget, channel)
    QVector<DeviceParameter*> groupBindingTable;        // groupEntry(widget, group)

    // Selection.
    int currentChannel = 0;
    QVector<int> currentGroups;  // per group widget: currentChannel / its group size
    bool multiSelection = false;

    // Table entries by widget position and channel or group; null for a node that did not bind.
    DeviceParameter* channelEntry(int widget, int channel) const;
    DeviceParameter* groupEntry(int widget, int group) const;
    int groupCount(int widget) const;
    int channelCount() const { return channels; }
    bool channelSelected(int channel) const;

protected:
    ConfigurationPanel() = default;

    // The board the panel configures; channels beyond the 64th get neither buttons nor bindings.
    void setBoard(Ostrel2* mainWindow, quint64 handle, const QString& name, int channelCount);
    // One checkable "CH n" button per channel, 16 to a row: row r holds channels 16r to 16r + 15,
    // the last row the channels past the last full one (as many rows as given). onClick gets the
    // clicked button.
    void createChannelButtons(QWidget* parent, const QVector<QBoxLayout*>& rows,
                              const std::function<void(VEXAPushButton*)>& onClick);
    void setSelectionButtons(QPushButton* multi, QPushButton* all);
    // The record-length box whose value doubleChanged limits to the board's longest record.
    void setRecordLengthBox(QDoubleSpinBox* box, bool inSamples, double samplePeriodSeconds);

    // Operations of the board panels.
    virtual void connectWidgets() = 0;
    virtual void registerParameters() = 0;
    virtual void bindParameters();
    virtual void applyWidgetChange(QObject* widget);
    virtual void attachDecimation() = 0;
    virtual void selectChannelBindings();
    virtual void selectGroupBindings();
    // The value a successful write of binding hands to the parameter-change service, and the
    // value its log line shows (by default the same).
    virtual QString recordedValue(QWidget* widget, DeviceParameter* binding);
    virtual QString recordedLogValue(QWidget* widget, DeviceParameter* binding);
    // A binding whose creation raised; pathTemplate still holds "%1" for channel and group paths.
    virtual void reportBindingError(const VEXANodraException& error, const QString& pathTemplate);

    // Registration (registerParameters): the path as the widget's tool tip ("N" for "%1") and the
    // unmarked style sheet.
    void registerBoardPath(const QString& path, QWidget* widget);
    void registerChannelPath(const QString& path, QWidget* widget);
    void registerGroupPath(const QString& path, QWidget* widget, int groupSize);
    // Marks.
    void markMixedChannelValues();
    void markMixedGroupValues();
    void markMixedValue(QWidget* widget, bool bold);
    void clearMixedMark(QWidget* widget, bool bold);

    // The shared algorithms behind the panels' slots.
    void handleChannelClick(VEXAPushButton* button);
    void handleSelectAll();
    void handleMultiClick();
    // A change slot's write: false while busy (the slot returns), else applyWidgetChange with the
    // widget that sent it, a library failure logged; true when the slot's follow-up should run.
    bool applyChange(QObject* sender);
    // doubleChanged: the record-length box above the board's longest record is set to that limit,
    // and the change that this setting sends writes it; otherwise as applyChange.
    bool applyDoubleChange(QObject* sender, double value);
    // Runs work, logging a library failure as a failed step; false when it failed.
    bool logFailures(const std::function<void()>& work);
    void logFailure(const QString& text);
    // Hands a successful write to the parameter-change service: ("SET", board, path, value, value, 0).
    virtual void recordWrite(QWidget* widget, DeviceParameter* binding);

    Ostrel2* mainWindow = nullptr;
    quint64 handle = 0;
    QString deviceName;
    QVector<VEXAPushButton*> channelButtons;
    QPushButton* multiButton = nullptr;
    QPushButton* allButton = nullptr;
    int channelWidgetCount = 0;
    int groupWidgetCount = 0;

private:
    // The widget counts and one current group 0 per group widget, once registration is done.
    void finishRegistration();
    DeviceParameter* bindNode(const QString& path, const QString& pathTemplate, QWidget* widget);
    void selectCurrentChannel(int channel);
    void uncheckOtherChannels(int channel);
    void followCurrentBindings(const QHash<QWidget*, DeviceParameter*>& bindings);
    void showCached(const QHash<QWidget*, DeviceParameter*>& bindings);
    bool groupHasSelectedChannel(int widget, int group) const;
    void writeAndShow(QWidget* widget, DeviceParameter* binding);
    void writeSelectedChannels(QWidget* widget);
    void writeSelectedGroups(QWidget* widget);
    void showAfterSelectedWrite(QWidget* widget, DeviceParameter* current);
    int groupOffset(int widget) const;

    int channels = 0;
    QDoubleSpinBox* recordLengthBox = nullptr;
    bool recordLengthInSamples = true;
    double samplePeriodSeconds = 0.0;
    QSet<QWidget*> disabledWhileUnbound;  // disabled because the current binding is null
};
