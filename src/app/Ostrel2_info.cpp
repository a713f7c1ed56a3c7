// Ostrel2: the board information window and the error window of the File menu. Both show the board
// the control panel selects, or every board for "ALL".
#include "Ostrel2.h"

#include "infoPanel.h"

#include <QGridLayout>
#include <QTextEdit>

namespace {
const QString kAll = QStringLiteral("ALL");
} // namespace

void Ostrel2::DeviceInfo()
{
    // The window has no parent; any failure it meets is written to the log as a failed entry.
    infoWindow = new infoPanel(nullptr, devices, controlPane->currentDevice(),
                               [this](const QString& failure) { logMessage(failure, false); });
    // Clearing the pointer on destruction keeps closeInfoWindowShowing from reaching a window that
    // is already gone.
    connect(infoWindow, &QObject::destroyed, this, &Ostrel2::quit_info);
    infoWindow->show();
}

void Ostrel2::quit_info()
{
    infoWindow = nullptr;
}

void Ostrel2::DeviceErrors()
{
    // With "ALL" every listed board is read; otherwise only the active board, and with none the
    // window opens empty.
    const QList<VEXADevice*> shown = controlPane->currentDevice() == kAll
                                         ? devices
                                         : (activeDevice ? QList<VEXADevice*>{activeDevice} : QList<VEXADevice*>{});
    QString text;
    for (VEXADevice* board : shown) {
        try {
            // A board that does not answer shows the library's error text in place of its flags,
            // and the remaining boards are still read.
            text += board->ErrorFlagsText(board->ReadErrorFlags());
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
            text += error.fullText;
        }
        text += QStringLiteral("\n\n");
    }

    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("deviceErrorsWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(480, 400);
    window->setWindowIcon(windowIcon());
    // Deleted on close; while it is open no other window takes input.
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QGridLayout(window);
    layout->addWidget(infoPanel::makeTextBox(text, Qt::ScrollBarAlwaysOn), 0, 0);
    window->show();
}
