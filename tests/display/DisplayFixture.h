// Shared fixtures of the display tests: a temporary home folder for the main window, boards made
// offline with known scaling, a small merged event filled by hand, and an answer to the next modal
// dialog.
#pragma once

#include "TemporaryHome.h"

#include "acquisition/GlobalEvent.h"
#include "app/Ostrel2.h"
#include "device/VEXAKel2Device.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace displaytest {

using testsupport::useTemporaryHome;

struct BoardSpec
{
    int channels = 4;
    int bits = 14;
    quint32 periodPs = 4000;       // 4 ns per sample
    int recordLength = 16;
    double dcOffsetPercent = 50.0; // every channel
    quint32 voltsPerCountNv = 100000; // 0.0001 V per count
};

// A second-generation board made offline, as a replayed raw file makes it.
inline std::unique_ptr<VEXADevice> offlineBoard(const QString& name, const BoardSpec& spec = BoardSpec())
{
    auto board = std::make_unique<VEXAKel2Device>(name, QStringLiteral("virtual"), QString(), 0, true);
    const double fullScale = std::ldexp(1.0, spec.bits) - 1.0;
    const QVector<quint32> offsets(spec.channels, static_cast<quint32>(std::lround(fullScale * spec.dcOffsetPercent / 100.0)));
    board->SetOfflineDeviceInfo(0, 1, spec.bits, spec.periodPs, quint16(spec.channels), offsets,
                                QVector<quint32>(spec.channels, spec.voltsPerCountNv));
    board->SetOfflineGains(QVector<quint32>(spec.channels, 1000000));
    board->SetOfflineThresholds(QVector<qint32>(spec.channels, 0));
    board->SetOfflineRecordLength(spec.recordLength);
    // The offsets exactly as given, not as the counts round them.
    for (double& offset : board->dcOffsets)
        offset = spec.dcOffsetPercent;
    return board;
}

// A merged event of boards with the given channel counts and record length; every board present.
inline GlobalEvent mergedEvent(const std::vector<int>& channels, int samples)
{
    std::vector<GlobalEvent::BoardLayout> layout;
    for (int count : channels)
        layout.push_back({count, samples});
    GlobalEvent event;
    event.resize(layout);
    for (int b = 0; b < event.boardCount(); ++b) {
        event.beginBoard(b, channels[static_cast<std::size_t>(b)]);
        event.boardPresent[static_cast<std::size_t>(b)] = true;
    }
    return event;
}

inline void storeChannel(GlobalEvent& event, int board, int channel, const std::vector<quint16>& samples)
{
    event.storeChannel(board, channel, samples.data(), static_cast<quint32>(samples.size()), true);
}

// Answers the next modal dialog once the event loop runs: a message box with OK (its title and
// text noted), a colour dialog with the given colour, or cancelled when the colour is invalid.
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(const QColor& colour = QColor())
    {
        QTimer::singleShot(0, this, [this, colour] { answer(colour); });
    }

    int answered = 0;
    QString title;
    QString text;

private:
    void answer(const QColor& colour)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++answered;
            title = box->windowTitle();
            text = box->text();
            box->accept();
        } else if (auto* dialog = qobject_cast<QColorDialog*>(modal)) {
            ++answered;
            if (!colour.isValid()) {
                dialog->reject();
                return;
            }
            dialog->setCurrentColor(colour);
            dialog->accept();
        }
    }
};

} // namespace displaytest
