// CommonConfigBase: what both generations' "COMMON" tabs share. The tab writes one setting to every
// connected board at once (channel and group settings to every selected channel or group of every
// board that has it), shows the values the main window keeps in its common parameter maps, with the
// allowed values and ranges merged over the boards, and marks values that differ between the
// selected channels.
//
// Three scopes bind widgets to paths: board paths ("/par/RecordLengthS"), channel paths with "%1"
// for the channel, and group paths with "%1" for the group (the amplifier groups of the second
// generation, the channel groups of the first).
//
// A tab derives from a QWidget class and from this class. It provides:
// - mainWindow, boardHandles (one library handle per board, in the main window's order),
//   boardCount, channelCounts, xUnit, yUnit and logTag; the 64 channelButtons and multiButton;
// - the path, widget and group-size tables of the three scopes, currentGroup (one 0 per group
//   path), dependencyPaths, timeWidgets and voltageWidgets; then it calls buildWidgetMaps,
//   loadParamRanges and the three refreshes;
// - its value store: globalMap(), channelMap(n), groupMap(n);
// - skipsBoard(board, path): the boards a path does not reach (features the board lacks);
// - boardLacksDependency(board, path): the boards for which a divisor path reads as 1;
// - displayFactor(widget): the factor from the value the boards take to the value the widget shows
//   (time and voltage units); the default covers µs from samples and mV from ADC counts. A write
//   divides by it, a refresh multiplies range, step and value by it;
// - where its generation differs: readParamAsDouble (the divisor of a board), the refreshes and the
//   mixed-value checks are virtual;
// - slots that hand over to handleChannelClick, handleSelectAll, handleMultiClick and, from every
//   change signal, handleWidgetChange(sender()).
// No library failure leaves these operations: they end as failed writes or logged lines.
#pragma once

#include "panels/BusyScope.h"
#include "device/VEXADevice.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Ostrel2;
class QBoxLayout;
class QListWidget;
class QObject;
class QPushButton;
class QWidget;
class VEXAPushButton;

// Allowed values and range of one parameter, merged over the boards.
struct ParamRange
{
    QStringList allowedValues;
    QString max = QStringLiteral("0");
    QString min = QStringLiteral("1000000000");
    QString increment = QStringLiteral("1000000000");
};

class CommonConfigBase
{
public:
    static constexpr int kChannels = 64;

    virtual ~CommonConfigBase();

    CommonConfigBase(const CommonConfigBase&) = delete;
    CommonConfigBase& operator=(const CommonConfigBase&) = delete;

    // Texts of numbers sent to the boards: whole numbers as plain digits, others without losing
    // digits that matter.
    static QString numberText(double value);
    // A parameter's number text as an integer for the merge: its leading decimal digits with an
    // optional sign, 0 when there are none.
    static qint64 leadingInteger(const QString& text);
    // The main window among parent and its ancestors.
    static Ostrel2* mainWindowOf(QObject* parent);

protected:
    CommonConfigBase() = default;

    // ---- Value store and rules of the generation ----
    virtual ParameterMap& globalMap() = 0;
    virtual ParameterMap& channelMap(int channel) = 0;
    virtual ParameterMap& groupMap(int group) = 0;
    // The board does not take path at all (it lacks the feature the path names).
    virtual bool skipsBoard(int board, const QString& path) const = 0;
    // The divisor path reads as 1 for this board: the decimation of a board without it.
    bool boardLacksDependency(int board, const QString& path) const;
    // Shown value = board value x factor; 1 for widgets shown in the boards' own unit.
    virtual double displayFactor(QWidget* widget) const;

    // ---- Construction ----
    // Takes the main window among parent's ancestors, its units, and the log tag.
    void attachToMainWindow(QObject* parent, const QString& tag);
    // The 64 checkable "CH n" buttons of owner, 16 to each of the four rows; the first is checked.
    void createChannelButtons(QWidget* owner, QBoxLayout* const (&rows)[4]);
    // The unit label of time boxes: samples or µs.
    QString timeUnitText() const;

    // ---- Tables ----
    void loadParamRanges();
    void mergeAllowedValues(const QString& path, ParamRange* range);
    void buildWidgetMaps();

    // ---- Values ----
    QString widgetValueString(QWidget* widget, bool* numeric);
    void applyWidgetValue(QWidget* widget);
    // 0 when every eligible board took the value, 1 otherwise (the maps then stay unchanged).
    // sent receives the text sent to the first board written. A number for a parameter whose
    // increment is whole (thresholds in ADC counts, lengths in samples) is sent as a whole number.
    int writeParam(QWidget* widget, const QString& path, QString* sent = nullptr);
    // 0 or the first library result that is not 0; written receives the first board's text. A value
    // divided by a board's dependency is rounded to a whole number when wholeSteps is set.
    int setParamOnAllBoards(const QString& path, const QString& value, int index, const QString& dependencyPath,
                            QString* written, bool wholeSteps = false);
    // Throws VEXANodraException when the value cannot be read.
    virtual double readParamAsDouble(int board, const QString& path);
    // factor converts the range and the value into the unit the widget shows.
    void showParamValue(QWidget* widget, const ParamRange& range, const QString& value, double factor = 1.0);

    // ---- Refreshes and marks ----
    virtual void refreshBoardWidgets();
    virtual void refreshChannelWidgets();
    virtual void refreshGroupWidgets();
    void markMixedValue(QWidget* widget, bool bold);
    void clearMixedMark(QWidget* widget, bool bold);
    virtual void markMixedChannelValues();
    virtual void markMixedGroupValues();

    // ---- Selection and change slots ----
    void handleChannelClick(VEXAPushButton* button);
    void handleMultiClick();
    void handleSelectAll();
    // A change signal of widget: nothing while busy, else applyWidgetValue.
    void handleWidgetChange(QObject* sender);

    // The widget's group scope is usable: a group size is known for it.
    bool groupScopeUsable(int groupWidget) const;
    void logFailure(const QString& text);

public:
    Ostrel2* mainWindow = nullptr;
    QVector<VEXAPushButton*> channelButtons;
    QPushButton* multiButton = nullptr;
    int boardCount = 0;
    QVector<qint64> channelCounts;
    QVector<int> boardHasDecimation;
    QVector<quint64> boardHandles;
    QStringList boardPaths;
    QStringList channelPaths;
    QStringList groupPaths;
    QStringList dependencyPaths;  // parallel to boardPaths: the divisor of a time value, or empty
    QVector<ParamRange> boardRanges;
    QVector<ParamRange> channelRanges;
    QVector<ParamRange> groupRanges;
    QVector<int> multipleValueFlags;  // board paths, then channel paths, then group paths
    QVector<QWidget*> boardWidgets;
    QVector<QWidget*> channelWidgets;
    QVector<QWidget*> groupWidgets;
    QVector<int> groupSizes;  // channels per group; may be empty when no board answered
    QHash<QWidget*, QString> boardWidgetPaths;
    QHash<QWidget*, QString> channelWidgetPaths;
    QHash<QWidget*, QString> groupWidgetPaths;
    QVector<QWidget*> timeWidgets;
    QVector<QWidget*> voltageWidgets;
    int currentChannel = 0;
    QVector<int> currentGroup;  // per group path
    bool multiSelection = false;
    int xUnit = 0;  // 0 time, 1 samples
    int yUnit = 0;  // 0 mV, 1 ADC counts
    bool busy = false;
    QString logTag;

private:
    int pathIndex(const QString& path) const;
    bool countsWholeSteps(QWidget* widget) const;
    QString channelPath(int widget, int channel) const;
    QString groupPath(int widget, int group) const;
    void applyDisabledRules(QListWidget* list, QString* value);
    QString cachedValue(QWidget* widget) const;
    int multipleValueFlag(QWidget* widget) const;
    void recordWrite(const QString& path, const QString& mapValue, const QString& sent, int result);
    QString storedValue(const QString& path, int index) const;
    bool groupSelected(int groupWidget, int group) const;
    void writeSelectedChannels(QWidget* widget, const QString& path);
    void writeSelectedGroups(QWidget* widget, int groupWidget, const QString& path);
};
