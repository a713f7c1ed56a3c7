// Fixture of the setup dialog tests: a main window on simulated boards of either generation named
// B0, B1, ..., the boards' writes and recorded settings, the log, and an answerer for the board
// order dialog that the start-mode handler runs modally.
#pragma once

#include "SimCallRecord.h"
#include "TemporaryHome.h"

#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "config/ConfigurationFormat.h"
#include "config/ParameterChangeService.h"
#include "device/VEXADevice.h"
#include "setup/SystemSettings.h"
#include "setup/boardsListDialog.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace setuptest {

template<class T>
T* child(QWidget& parent, const char* name)
{
    auto* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// The setup dialog's form widgets by their object names.
struct SettingsForm
{
    explicit SettingsForm(QWidget& dialog)
        : groupBox(child<QGroupBox>(dialog, "groupBox"))
        , cBox_SMode(child<QComboBox>(dialog, "cBox_SMode"))
        , cBox_sw_hw(child<QComboBox>(dialog, "cBox_sw_hw"))
        , label_coinc_win(child<QLabel>(dialog, "label_coinc_win"))
        , doubleSpinBox_coinc_win(child<QDoubleSpinBox>(dialog, "doubleSpinBox_coinc_win"))
        , cBox_IOlevel(child<QComboBox>(dialog, "cBox_IOlevel"))
        , checkBox_matching(child<QCheckBox>(dialog, "checkBox_matching"))
        , tabWidget_Boards(child<QTabWidget>(dialog, "tabWidget_Boards"))
    {
    }
    QGroupBox* groupBox;
    QComboBox* cBox_SMode;
    QComboBox* cBox_sw_hw;
    QLabel* label_coinc_win;
    QDoubleSpinBox* doubleSpinBox_coinc_win;
    QComboBox* cBox_IOlevel;
    QCheckBox* checkBox_matching;
    QTabWidget* tabWidget_Boards;
};

// The board order dialog's form widgets.
struct OrderForm
{
    explicit OrderForm(QWidget& dialog)
        : tableWidget(child<QTableWidget>(dialog, "tableWidget"))
        , pushButton_up(child<QPushButton>(dialog, "pushButton_up"))
        , pushButton_down(child<QPushButton>(dialog, "pushButton_down"))
        , okButton(child<QPushButton>(dialog, "okButton"))
        , cancelButton(child<QPushButton>(dialog, "cancelButton"))
    {
    }
    QTableWidget* tableWidget;
    QPushButton* pushButton_up;
    QPushButton* pushButton_down;
    QPushButton* okButton;
    QPushButton* cancelButton;
};

class SetupWindow
{
public:
    SetupWindow()
    {
        testsupport::useTemporaryHome();
        nodraSimResetRegistry();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
    }
    ~SetupWindow()
    {
        window.reset();
        nodraSimResetRegistry();
    }
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    // A board of a family ("G320", "XX320", ...) with further registry settings ("ModelName=X").
    VEXADevice* add(const QString& family, const QString& settings = QString())
    {
        const int n = window->devices.size();
        const bool second = family.startsWith(QLatin1Char('G'));
        const QString argument = second ? QStringLiteral("setup-%1").arg(n) : QStringLiteral("setup/usb?link_num=%1").arg(n);
        const QString url = (second ? QStringLiteral("kel2://") : QStringLiteral("kel1://")) + argument;
        QString all = QStringLiteral("Family=") + family;
        if (!settings.isEmpty())
            all += QLatin1Char(';') + settings;
        nodraSimDefineBoard(url.toLatin1().constData(), all.toLatin1().constData());
        if (window->openDevice(second ? 0 : 100, argument, QStringLiteral("B%1").arg(n), false) == -1)
            qFatal("board %s not connected", qPrintable(url));
        urls << url;
        return window->devices.last();
    }
    void addAll(const QStringList& families)
    {
        for (const QString& family : families)
            add(family);
        clear();
    }

    VEXADevice* board(int n) const { return window->devices.at(n); }

    // Forgets the boards' writes and the log so far.
    void clear()
    {
        for (const QString& url : qAsConst(urls))
            nodraSimClearCallRecord(url.toLatin1().constData());
        window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
    }

    void set(int n, const QString& path, const QString& value) const
    {
        uint64_t handle = window->devices.at(n)->handle;
        nodraSetValue(handle, path.toLatin1().constData(), value.toLatin1().constData());
        nodraSimClearCallRecord(urls.at(n).toLatin1().constData());
    }
    void fail(int n, const QString& path, int operations) const
    {
        nodraSimFailPath(urls.at(n).toLatin1().constData(), path.toLatin1().constData(), operations,
                         NODRA_COMMUNICATION_ERROR);
    }

    // The values board n received at path, in order.
    QStringList writes(int n, const QString& path) const
    {
        QStringList values;
        const QString head = QStringLiteral("SET ") + path + QLatin1Char(' ');
        for (const QString& line : simCallRecord(urls.at(n))) {
            if (line.startsWith(head, Qt::CaseInsensitive))
                values << line.mid(head.size());
        }
        return values;
    }
    int writeCount() const
    {
        int count = 0;
        for (const QString& url : urls)
            count += simCallRecord(url).filter(QRegularExpression(QStringLiteral("^SET "))).size();
        return count;
    }

    // A board's recorded value of a board-wide parameter in the live configuration.
    QString recorded(int n, const QString& path) const
    {
        const QString group = ConfigurationFormat::globalGroup(deviceGroupPrefix(board(n)->name));
        return window->readConfigValue(group, path);
    }

    QString log() const { return window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText(); }

    std::unique_ptr<Ostrel2> window;
    QStringList urls;
};

// Answers every board order dialog that opens while it lives: runs the action on it (which must
// close it), or cancels it without one. Counts the dialogs and notes the names each one showed.
class OrderAnswer : public QObject
{
public:
    explicit OrderAnswer(std::function<void(OrderForm&)> action = {}) : action(std::move(action))
    {
        connect(&poll, &QTimer::timeout, this, &OrderAnswer::check);
        poll.start(5);
    }

    int seen = 0;
    QList<QStringList> shown;

private:
    void check()
    {
        auto* dialog = qobject_cast<boardsListDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last)
            return;
        last = dialog;
        ++seen;
        OrderForm form(*dialog);
        QStringList names;
        for (int row = 0; row < form.tableWidget->rowCount(); ++row)
            names << form.tableWidget->item(row, 1)->text();
        shown << names;
        if (action)
            action(form);
        else
            form.cancelButton->click();
    }

    std::function<void(OrderForm&)> action;
    QPointer<boardsListDialog> last;
    QTimer poll;
};

// Accepts the order dialog as it stands.
inline void acceptOrder(OrderForm& dialog)
{
    dialog.okButton->click();
}

} // namespace setuptest
