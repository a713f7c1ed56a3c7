// Shared fixture of the COMMON tab tests: simulated second-generation boards opened by family
// ("G320", "G325", "G325/4" for four channels...), a main window with the built-in common maps at
// 8 ns, and a probe that opens the tab's framework operations to the tests.
#pragma once

#include "SimCallRecord.h"
#include "TemporaryHome.h"

#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "setup/CommonConfigPanel.h"
#include "setup/chmaskDialog.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <memory>

namespace commontest {

class PanelProbe : public CommonConfigPanel
{
public:
    using CommonConfigPanel::CommonConfigPanel;
    using CommonConfigBase::mergeAllowedValues;
    using CommonConfigBase::refreshBoardWidgets;
    using CommonConfigBase::refreshChannelWidgets;
    using CommonConfigBase::showParamValue;
    using CommonConfigBase::markMixedValue;
};

// Boards "kel2://common-<n>", defined afresh by family and optional channel count ("G320/4").
class Boards
{
public:
    explicit Boards(const QStringList& families)
    {
        nodraSimResetRegistry();
        for (int n = 0; n < families.size(); ++n) {
            const QStringList parts = families[n].split(QLatin1Char('/'));
            QString settings = QStringLiteral("Family=") + parts[0];
            if (parts.size() > 1)
                settings += QStringLiteral(";Channels=") + parts[1];
            if (parts[0] == QLatin1String("G325"))
                settings += QStringLiteral(";Vgas=4");
            nodraSimDefineBoard(url(n).constData(), settings.toLatin1().constData());
            uint64_t handle = 0;
            nodraOpen(url(n).constData(), &handle);
            handles << handle;
        }
    }
    ~Boards()
    {
        for (quint64 handle : qAsConst(handles))
            nodraClose(handle);
    }
    Boards(const Boards&) = delete;
    Boards& operator=(const Boards&) = delete;

    static QByteArray url(int board) { return "kel2://common-" + QByteArray::number(board); }
    // What the tab is built on: the library handles.
    const QVector<quint64>& forTab() const { return handles; }

    QString value(int board, const QString& path) const
    {
        char text[256] = {};
        nodraGetValue(handles[board], path.toLatin1().constData(), text);
        return QString::fromLatin1(text);
    }
    void set(int board, const QString& path, const QString& value) const
    {
        nodraSetValue(handles[board], path.toLatin1().constData(), value.toLatin1().constData());
    }
    void fail(int board, const QString& path, int operations, VEXA_Nodra_ErrorCode code = NODRA_COMMUNICATION_ERROR) const
    {
        nodraSimFailPath(url(board).constData(), path.toLatin1().constData(), operations, code);
    }
    void clearCalls() const
    {
        for (int n = 0; n < handles.size(); ++n)
            nodraSimClearCallRecord(url(n).constData());
    }
    // The "SET <path> <value>" lines of a board whose path holds part.
    QStringList writes(int board, const QString& part = QString()) const
    {
        return simWrites(QString::fromLatin1(url(board)), part);
    }
    int allWrites() const
    {
        int count = 0;
        for (int n = 0; n < handles.size(); ++n)
            count += writes(n).size();
        return count;
    }

    QVector<quint64> handles;
};

// A main window with the built-in maps, the X unit in time, the Y unit in mV, 8 ns samples.
inline void resetWindow(Ostrel2& window)
{
    window.fillDefaultParameters();
    window.activeSamplePeriod = 8e-9;
    window.activeTraceAdcToVolts = 2.0 / 16383.0;
    window.xUnit = 0;
    window.yUnit = 0;
    window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
}

// The main window a test class shares, made once in a temporary home and reset before each test
// (TabTests::initTestCase, init and cleanupTestCase are the bodies of those slots).
template <typename Probe, typename BoardSet>
class TabTests
{
protected:
    std::unique_ptr<Ostrel2> window;

    void createWindow()
    {
        testsupport::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }
    void resetWindowForTest() { resetWindow(*window); }
    void closeWindow()
    {
        window.reset();
        nodraSimResetRegistry();
    }
    // A tab on the boards, with the calls of its first reads cleared.
    std::unique_ptr<Probe> openPanel(const BoardSet& boards)
    {
        auto panel = std::make_unique<Probe>(window.get(), boards.forTab());
        boards.clearCalls();
        return panel;
    }
};

// A plain window around a tab for pictures, shown at size.
class ShotHost : public QWidget
{
public:
    ShotHost(QWidget* panel, const QSize& size)
    {
        (new QVBoxLayout(this))->addWidget(panel);
        resize(size);
        show();
    }
};

// A widget of the tab's form by its object name.
template <typename T>
T* child(QObject& panel, const char* name)
{
    return panel.findChild<T*>(QLatin1String(name));
}

inline QString logText(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

// The log's records of writes ("SET: <path> to <value> ...").
inline QStringList records(Ostrel2& window)
{
    QStringList found;
    for (const QString& line : logText(window).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("SET: ")))
            found << line;
    }
    return found;
}

// Answers the next mask dialog: hands it to edit (its channel buttons, in channel order), then
// presses the button named answer ("Ok" or "Cancel" by text).
inline void answerMaskDialog(const std::function<void(QList<QPushButton*>)>& edit, const QString& answer,
                             quint64* openedWith)
{
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<chmaskDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        *openedWith = dialog->mask;
        QList<QPushButton*> channels;
        QPushButton* button = nullptr;
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
            if (candidate->property("index").isValid())
                channels << candidate;
            else if (candidate->text() == answer)
                button = candidate;
        }
        std::sort(channels.begin(), channels.end(), [](QPushButton* a, QPushButton* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        edit(channels);
        QVERIFY(button);
        button->click();
    });
}

} // namespace commontest
