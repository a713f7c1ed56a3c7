// Steps a user takes on the main window's configuration, shared by the configuration-file tests.
#include "ConfigSteps.h"

#include "BoxClicker.h"
#include "ScriptedFileChooser.h"
#include "app/Ostrel2.h"
#include "app/logPanel.h"
#include "app/openDialog.h"
#include "device/VEXADevice.h"
#include "panels/Dx320V1ConfigPanel.h"
#include "panels/Dx320V2ConfigPanel.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace configsteps {

namespace {

QStringList clickConnect(openDialog& dialog, const QStringList& buttons)
{
    BoxClicker boxes(buttons);
    dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    return boxes.texts;
}

constexpr int kMostChildren = 4096;

// Adds the read-write parameters at and below a folder node.
void addReadWriteParameters(quint64 folder, QStringList& paths)
{
    std::vector<uint64_t> children(kMostChildren);
    const int count = nodraListChildren(folder, "/", children.data(), kMostChildren);
    for (int i = 0; i < qMin(count, kMostChildren); ++i) {
        const uint64_t child = children[static_cast<std::size_t>(i)];
        char name[NODRA_NAME_SIZE] = {};
        int kind = -1;
        if (nodraNodeInfo(child, "", name, &kind) != NODRA_OK)
            continue;
        if (kind == NODRA_NODE_FOLDER) {
            addReadWriteParameters(child, paths);
            continue;
        }
        char mode[NODRA_VALUE_SIZE] = {};
        char path[NODRA_PATH_SIZE] = {};
        if (kind == NODRA_NODE_PARAMETER && nodraGetValue(child, "/accessMode", mode) == NODRA_OK
            && qstrcmp(mode, "READ_WRITE") == 0 && nodraNodePath(child, path) == NODRA_OK)
            paths << QString::fromLocal8Bit(path);
    }
}

// Whether a number box shows the number, to the last decimal it shows or to one of its steps (a box
// in another unit than its parameter shows the value the board took, converted back).
bool showsNumber(const QDoubleSpinBox& box, double wanted)
{
    return std::abs(box.value() - wanted) <= std::max(0.5 * std::pow(10.0, -box.decimals()), box.singleStep());
}

QString fieldDidNotTake(const QString& field, const QString& value, const QString& shown)
{
    return field + QStringLiteral(" did not take ") + value + QStringLiteral(": it shows ") + shown;
}

// Ticks or unticks an item of a list, as a click on its box does.
QString clickListItem(QListWidget& list, const QString& field, const QString& text)
{
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        if (item->text() != text)
            continue;
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit list.itemClicked(item);
        return QString();
    }
    return field + QStringLiteral(" has no item ") + text;
}

} // namespace

QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

QString callRecord(const QString& url)
{
    QByteArray text(1 << 20, '\0');
    const int length = nodraSimCallRecord(url.toLocal8Bit().constData(), text.data(), text.size());
    return QString::fromLocal8Bit(text.left(qBound(0, length, text.size() - 1)));
}

QString boardValue(const VEXADevice* board, const QString& path)
{
    char text[NODRA_VALUE_SIZE] = {};
    nodraGetValue(board->handle, path.toLocal8Bit().constData(), text);
    return QString::fromLocal8Bit(text);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList readWriteParameters(quint64 handle)
{
    QStringList paths;
    addReadWriteParameters(handle, paths);
    return paths;
}

QStringList connectThroughTheDialog(Ostrel2& window, const QString& address, const QString& name,
                                    const QStringList& buttons)
{
    openDialog dialog(&window);
    dialog.show();
    dialog.findChild<QComboBox*>(QStringLiteral("cb_ConnType"))->setCurrentIndex(0);
    dialog.findChild<QLineEdit*>(QStringLiteral("le_address"))->setText(address);
    dialog.findChild<QLineEdit*>(QStringLiteral("leName"))->setText(name);
    return clickConnect(dialog, buttons);
}

QStringList connectFirstGenerationThroughTheDialog(Ostrel2& window, int linkNumber, const QString& name,
                                                   const QStringList& buttons)
{
    openDialog dialog(&window);
    dialog.show();
    auto* kinds = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    kinds->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("tab_kel1")));
    dialog.findChild<QComboBox*>(QStringLiteral("cb_ConnType_kel1"))->setCurrentIndex(0);
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_link_num"))->setText(QString::number(linkNumber));
    dialog.findChild<QLineEdit*>(QStringLiteral("leName_1"))->setText(name);
    return clickConnect(dialog, buttons);
}

void setInBoardDialog(Ostrel2& window, VEXADevice* board, const QString& box, double microseconds)
{
    std::unique_ptr<QWidget> dialog;
    if (board->deviceKind == 0)
        dialog = std::make_unique<Dx320V2ConfigPanel>(&window, board, board->name, false);
    else
        dialog = std::make_unique<Dx320V1ConfigPanel>(&window, board, board->name, false);
    auto* field = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("dBox_") + box);
    QVERIFY(field);
    field->setValue(microseconds);
    QCOMPARE(field->value(), microseconds);
}

QString changeField(QWidget& form, const QString& field, const QString& value)
{
    auto* widget = form.findChild<QWidget*>(field);
    if (!widget)
        return QStringLiteral("no field ") + field;
    if (widget->isHidden())
        return field + QStringLiteral(" is hidden");
    if (!widget->isEnabled())
        return field + QStringLiteral(" is disabled");
    if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        box->setValue(value.toDouble());
        return showsNumber(*box, value.toDouble()) ? QString() : fieldDidNotTake(field, value, box->text());
    }
    if (auto* box = qobject_cast<QSpinBox*>(widget)) {
        box->setValue(value.toInt());
        return box->value() == value.toInt() ? QString() : fieldDidNotTake(field, value, box->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const int item = combo->findText(value);
        if (item < 0)
            return fieldDidNotTake(field, value, combo->currentText());
        combo->setCurrentIndex(item);
        return QString();
    }
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return clickListItem(*list, field, value);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->click();
        return QString();
    }
    return field + QStringLiteral(" is no field this step can change");
}

QString changeInBoardDialog(Ostrel2& window, VEXADevice* board, const QString& field, const QString& value)
{
    std::unique_ptr<QWidget> dialog;
    if (board->deviceKind == 0)
        dialog = std::make_unique<Dx320V2ConfigPanel>(&window, board, board->name, false);
    else
        dialog = std::make_unique<Dx320V1ConfigPanel>(&window, board, board->name, false);
    return changeField(*dialog, field, value);
}

void setInManualController(Ostrel2& window, VEXADevice* board, const QString& path, const QString& value)
{
    QWidget* pane = window.manualControllerPane;
    pane->findChild<QComboBox*>(QStringLiteral("cbDevice"))->setCurrentText(board->name);
    auto* query = pane->findChild<QLineEdit*>(QStringLiteral("leQry"));
    query->setText(path);
    emit query->editingFinished();
    pane->findChild<QLineEdit*>(QStringLiteral("leValue"))->setText(value);
    pane->findChild<QPushButton*>(QStringLiteral("pbSetValue"))->click();
}

void replayScript(Ostrel2& window, const QString& path, const QByteArrayList& lines)
{
    writeFile(path, lines.join("\r\n") + "\r\n");
    BoxClicker boxes({"OK"});
    window.openSettingsFile(path);
}

void saveThroughSave(Ostrel2& window, const QString& path)
{
    ScriptedFileChooser::installIn(window).answers << path;
    BoxClicker saved({"OK"});
    window.save();
    QCOMPARE(saved.texts, QStringList({"Config File Saved with success."}));
}

void runOnce(Ostrel2& window)
{
    window.startAcquisition();
    QVERIFY(window.runInProgress());
    window.stopAcquisition();
    QVERIFY(QTest::qWaitFor([&window] { return !window.buildThread && !window.runInProgress(); }, 10000));
}

} // namespace configsteps
