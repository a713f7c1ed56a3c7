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

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace configsteps {

namespace {

QStringList clickConnect(openDialog& dialog, const QStringList& buttons)
{
    BoxClicker boxes(buttons);
    dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    return boxes.texts;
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
