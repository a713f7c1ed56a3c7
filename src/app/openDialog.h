// openDialog: the modal dialog through which the user connects one board. One tab per board
// generation with its connection types, address fields and an optional name; "Connect" hands the
// connection type code, argument and name to the main window's openDevice, "Reconnect to last
// device" repeats the last successful connection. Earlier addresses and names are offered for
// completion from the connection history ".Ostrel2.ini", which the program only reads.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCompleter;
class Ostrel2;

namespace Ui {
class openDialog;
}

class openDialog : public QDialog
{
    Q_OBJECT

public:
    // The host token of first-generation URLs that the device library expects for its own links.
    static constexpr const char* kKel1PseudoHost = "nodra";

    explicit openDialog(QWidget* parent);
    ~openDialog() override;

    // The first-generation connection argument built from the Kel1 tab's fields.
    QString buildKel1Url() const;

    // What the current tab asks for: connection type code (0, 1 second generation; 100 to 104
    // first generation), connection argument and the given name (empty when none).
    int connectionTypeCode() const;
    QString connectionArgument() const;
    QString connectionName() const;

    // The connection history file: USERPROFILE/.Ostrel2.ini, or the home folder's where the
    // platform has no user profile variable.
    static QString historyFilePath();

public slots:
    void OkButtonClick();
    void CancelButtonClick();
    void ReconnectButtonClick();
    void ConnTypeChanged(int index);
    void ConnTypeChanged_1(int index);

private:
    void readHistory();
    void showProgress(bool shown);
    // Runs one connection attempt and closes the dialog when it added a board.
    void connectWith(const std::function<qint64()>& attempt);

    std::unique_ptr<Ui::openDialog> ui;
    Ostrel2* mainWindow = nullptr;
    bool busy = false;
    QString historyPath;
    QStringList addresses;
    QStringList names;
    QCompleter* addressCompleter = nullptr;
    QCompleter* nameCompleter = nullptr;
};
