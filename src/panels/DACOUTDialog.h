// DACOUTDialog: the analog monitor output (DAC OUT) of one second-generation board. It opens on the
// board's current mode, which it reads from the board, and writes every change at once through the
// device library: a fixed level, a sine, a ramp, square waves and pulses of the test-pulse
// generator, or the echo of one input channel. It neither logs nor records its writes.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DACOUTDialog;
}

class DACOUTDialog : public QDialog
{
    Q_OBJECT

public:
    DACOUTDialog(QWidget* parent, quint64 handle);
    ~DACOUTDialog() override;

    // Board codes of the levels in volts, and back.
    static int staticLevelCode(double volts);
    static double staticLevelVolts(double code);
    static quint32 pulseLevelCode(double volts);
    static double pulseLevelVolts(double code);

private slots:
    void OkClicked();
    void ModeChanged(int mode);
    void LevelChanged(double l);
    void HighLevelChanged(double l);
    void LowLevelChanged(double l);
    void ChChanged(int ch);
    void TChanged(double T);
    void WChanged(double w);

private:
    struct Write {
        QString path;
        QString value;
    };

    void showBoardSettings();
    // The value at path as a number; a failed read shows failureText and counts as 0.
    double readNumber(const QString& path, const QString& failureText);
    QString readText(const QString& path, const QString& failureText);
    int entryOfMode(const QString& mode, double staticCode, double period, double width);
    void connectFields();
    QList<Write> writesOfEntry(int entry);
    void enableFieldsOfEntry(int entry);
    // Writes value to path; a refusal shows the library's last error text and then what.
    bool write(const QString& path, const QString& value, const QString& what);
    void showError(const QString& text);

    std::unique_ptr<Ui::DACOUTDialog> ui;
    quint64 handle = 0;
};
