// Steps a user takes on the main window's configuration, shared by the configuration-file tests:
// connecting a board through the connection dialog, setting a value in the manual controller,
// changing a field of a board's dialog or of another form, replaying a settings script, saving
// through Save and a run started and stopped; with what they are checked by: the log view, a
// board's call record, a board's value as the library reads it and the read-write parameters of
// its node tree.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class Ostrel2;
class VEXADevice;
class QWidget;

namespace configsteps {

// The text of the window's log view.
QString logView(Ostrel2& window);

// Every value write and command the board at url received, one a line (the stand-in's call record).
QString callRecord(const QString& url);

// A board's parameter as the board holds it, read through the device library; empty when the read fails.
QString boardValue(const VEXADevice* board, const QString& path);

void writeFile(const QString& path, const QByteArray& bytes);

// The paths of every read-write parameter of a board's node tree, as the library names them,
// found by walking the tree from its root.
QStringList readWriteParameters(quint64 handle);

// Connects a second-generation board through the connection dialog (Ethernet, address and name),
// as the user does; the boxes shown meanwhile are answered by the buttons given in turn. Returns
// the texts of the boxes answered.
QStringList connectThroughTheDialog(Ostrel2& window, const QString& address, const QString& name,
                                    const QStringList& buttons = {"OK", "OK"});
// The same for a first-generation board on its USB link linkNumber.
QStringList connectFirstGenerationThroughTheDialog(Ostrel2& window, int linkNumber, const QString& name,
                                                   const QStringList& buttons = {"OK", "OK"});

// Sets a value as the user does in the board's configuration dialog: "reclen" or "pretrg" box, in µs.
void setInBoardDialog(Ostrel2& window, VEXADevice* board, const QString& box, double microseconds);

// Changes a field of a form as the user does, the field named by its object name: a number box
// takes the number, a combo box the item of that text, a list the item of that text ticked or
// unticked in turn, a button is clicked (value unused). The field must be shown and enabled and
// must take the value. Returns what went wrong, or an empty text.
QString changeField(QWidget& form, const QString& field, const QString& value);

// The same in a board's configuration dialog, opened for the change and closed after it.
QString changeInBoardDialog(Ostrel2& window, VEXADevice* board, const QString& field, const QString& value);

// Sets a value as the user does in the manual controller: board, typed path, value, Execute.
void setInManualController(Ostrel2& window, VEXADevice* board, const QString& path, const QString& value);

// Replays a settings script of the given lines, written to path; the error box, if any, is answered.
void replayScript(Ostrel2& window, const QString& path, const QByteArrayList& lines);

// Saves the live configuration through Save, as the user does, to path; the box must say it was saved.
void saveThroughSave(Ostrel2& window, const QString& path);

// Starts a run of the boards connected and stops it once it has begun.
void runOnce(Ostrel2& window);

} // namespace configsteps
