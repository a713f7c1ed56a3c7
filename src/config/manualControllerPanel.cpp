// manualControllerPanel: boards, reads, writes and commands of the Manual Controller.
#include "manualControllerPanel.h"

#include "BoardValueWrite.h"
#include "ConfigurationEncoding.h"
#include "ui_manualControllerPanel.h"

#include <VEXA_Nodra.h>

#include <vector>

namespace {
// Cap on the allowed-value children read by fillAllowedValues; children beyond it are not listed.
constexpr int kMaxAllowedValues = 32;
} // namespace

// The handle used by Get, Execute and Send Command is currentHandle, which resetFields refreshes
// from deviceHandles when the board selection changes or editing of the path ends.
manualControllerPanel::manualControllerPanel(QWidget* mainWindow, PanelServices services)
    : QWidget(mainWindow)
    , ui(std::make_unique<Ui::manualControllerPanel>())
    , services(std::move(services))
{
    ui->setupUi(this);
    connect(ui->pbGetValue, &QPushButton::clicked, this, &manualControllerPanel::getValue);
    connect(ui->pbSetValue, &QPushButton::clicked, this, &manualControllerPanel::setValue);
    connect(ui->pBSendCmd, &QPushButton::clicked, this, &manualControllerPanel::sendCMD);
    // Moving the cursor in the path field returns to text mode, leaving any allowed-values list
    // that showQuery had chosen.
    connect(ui->leQry, &QLineEdit::cursorPositionChanged, this, &manualControllerPanel::enableValue);
    connect(ui->cbDevice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            qOverload<int>(&manualControllerPanel::resetFields));
    connect(ui->leQry, &QLineEdit::editingFinished, this, qOverload<>(&manualControllerPanel::resetFields));
}

manualControllerPanel::~manualControllerPanel() = default;

void manualControllerPanel::addDevice(const QString& name, quint64 handle)
{
    // The entry exists before the list changes: selecting the first board already finds it.
    deviceHandles.insert(name, handle);
    // The entry shows the name with marks for what cannot be seen, and stands for the name.
    ui->cbDevice->addItem(ConfigurationEncoding::markedText(name), name);
}

// findData matches the plain name kept as item data, not the marked display text.
void manualControllerPanel::removeDevice(const QString& name)
{
    deviceHandles.remove(name);
    const int index = ui->cbDevice->findData(name);
    if (index >= 0)
        ui->cbDevice->removeItem(index);
}

QString manualControllerPanel::currentDevice() const
{
    // Item data holds the unmarked name, so the result matches the keys of deviceHandles.
    return ui->cbDevice->currentData().toString();
}

// Text mode: the value is typed into leValue; list mode: it is picked in cbValue.
void manualControllerPanel::setTextMode(bool textMode)
{
    ui->leValue->setEnabled(textMode);
    ui->leValueLabel->setEnabled(textMode);
    ui->cbValue->setEnabled(!textMode);
    ui->cbValueLabel->setEnabled(!textMode);
}

void manualControllerPanel::resetFields()
{
    // A name with no entry, or an empty list, gives handle 0.
    currentHandle = deviceHandles.value(currentDevice(), 0);
    ui->pbSetValue->setEnabled(true);
    setTextMode(true);
    // A path containing "CMD" is treated as a command, which has no value to read, so Get is
    // disabled for it.
    ui->pbGetValue->setEnabled(!ui->leQry->text().contains(QLatin1String("CMD")));
}

void manualControllerPanel::resetFields(int)
{
    resetFields();
}

void manualControllerPanel::enableValue()
{
    setTextMode(true);
}

void manualControllerPanel::getValue()
{
    const QString path = ui->leQry->text();
    char text[NODRA_VALUE_SIZE] = {};
    const int result = nodraGetValue(currentHandle, path.toLocal8Bit().constData(), text);
    if (result != NODRA_OK) {
        services.logMessage(QStringLiteral("Get ") + path + QStringLiteral("  error %1").arg(result), false);
        return;
    }
    // Forces termination in case the value filled the whole buffer.
    text[NODRA_VALUE_SIZE - 1] = '\0';
    const QString value = QString::fromUtf8(text);
    ui->leValue->setText(value);
    // In list mode the matching allowed value is selected; text not in the list leaves the
    // selection as it was.
    const int entry = ui->cbValue->findText(value);
    if (entry >= 0)
        ui->cbValue->setCurrentIndex(entry);
}

void manualControllerPanel::setValue()
{
    // The enabled field decides the source: leValue in text mode, cbValue in list mode.
    const QString value = ui->leValue->isEnabled() ? ui->leValue->text() : ui->cbValue->currentText();
    const QString path = ui->leQry->text();
    const std::optional<TypedWrite> write = writeTypedValue(services, currentHandle, path, value);
    // An empty result ends here, with nothing recorded and no ManualExec.
    if (!write)
        return;
    if (write->result != NODRA_OK)
        services.logMessage(QStringLiteral("Set ") + path + QStringLiteral("  error %1").arg(write->result), false);
    // The change is recorded with its result code even when the write failed, and ManualExec is
    // emitted either way.
    services.recordParameterChange(QStringLiteral("SET"), currentDevice(), path, write->held.logValue,
                                   write->held.value, write->result);
    emit ManualExec();
}

void manualControllerPanel::sendCMD()
{
    const QString path = ui->leQry->text();
    // The command's result is only recorded; unlike a failed Get or Execute, no error message is
    // logged.
    const int result = nodraSendCommand(currentHandle, path.toLocal8Bit().constData());
    services.recordParameterChange(QStringLiteral("CMD"), currentDevice(), path, QString(), QString(), result);
}

void manualControllerPanel::showQuery(quint64 handle, const QString& device, const QString& path, bool isParameter)
{
    // The board handle comes from the board name, while `handle` is the node's own and is only
    // used to read its attributes. Selecting the board entry can fire resetFields, which resets
    // the mode and buttons, so the configuration below must come after it.
    currentHandle = deviceHandles.value(device, 0);
    const int entry = ui->cbDevice->findData(device);
    if (entry >= 0)
        ui->cbDevice->setCurrentIndex(entry);
    ui->leQry->setText(path);
    ui->leQry->setEnabled(true);
    if (isParameter) {
        // An empty attribute path reads the node's own value; a failed read gives empty text.
        const QString value = readNodeText(handle, QString()).value_or(QString());
        ui->leValue->setText(value);
        // A failed read yields no value, which does not equal READ_ONLY, so the fields stay
        // enabled.
        const bool readOnly = readNodeText(handle, QStringLiteral("/accessMode")) == QStringLiteral("READ_ONLY");
        for (QWidget* widget : {static_cast<QWidget*>(ui->pbSetValue), static_cast<QWidget*>(ui->leValue),
                                static_cast<QWidget*>(ui->leValueLabel), static_cast<QWidget*>(ui->cbValue),
                                static_cast<QWidget*>(ui->cbValueLabel)})
            widget->setEnabled(!readOnly);
        // Any successful read of /allowedValues, whatever its value, switches to list mode.
        if (readNodeText(handle, QStringLiteral("/allowedValues"))) {
            fillAllowedValues(handle, value);
            ui->leValue->setEnabled(false);
            ui->leValueLabel->setEnabled(false);
            ui->cbValue->setEnabled(true);
            ui->cbValueLabel->setEnabled(true);
        } else {
            setTextMode(true);
        }
        ui->pbGetValue->setEnabled(!path.contains(QLatin1String("CMD")));
    } else {
        // A command has no value to read.
        ui->leValue->setEnabled(false);
        ui->cbValue->setEnabled(false);
        ui->leValueLabel->setEnabled(false);
        ui->pbGetValue->setEnabled(false);
    }
    ui->cbDevice->setEnabled(true);
}

void manualControllerPanel::fillAllowedValues(quint64 node, const QString& value)
{
    std::vector<uint64_t> entries(kMaxAllowedValues);
    // A negative count makes the loop below run zero times, leaving the list empty.
    const int count = nodraListChildren(node, "/allowedValues/", entries.data(), kMaxAllowedValues);
    ui->cbValue->clear();
    for (int i = 0; i < qMin(count, kMaxAllowedValues); ++i) {
        char name[NODRA_NAME_SIZE] = {};
        int type = 0;
        // Each child's name is the allowed value's text; the first failing child ends the list
        // there.
        if (nodraNodeInfo(entries[static_cast<std::size_t>(i)], "", name, &type) != NODRA_OK)
            break;
        name[NODRA_NAME_SIZE - 1] = '\0';
        ui->cbValue->addItem(QString::fromUtf8(name));
    }
    const int entry = ui->cbValue->findText(value);
    if (entry >= 0)
        ui->cbValue->setCurrentIndex(entry);
}
