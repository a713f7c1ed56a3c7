// Checks a configuration file (.oconf) as a whole before anything of it is used: the file must be a
// regular file and a readable INI file of bounded size in UTF-8 (or Latin-1; UTF-8 throughout when
// it begins with the UTF-8 byte-order mark), its DEVICES entries complete and usable and no two of
// them named for the same groups (deviceGroupPrefix), its texts within the limits of
// ConfigurationFormat and plain: no group, key or value holds a control or format character
// (ConfigurationFormat::isControlCharacter), written as it is or as an escape, so that what the
// file says is what a board gets; no value is in a form the settings class makes an object of
// (judged before it reads the text); the output file prefix follows the rule the caller gives. The
// text is read as ConfigurationEncoding says: a leading UTF-8 byte-order mark is no part of it.
// Opens and reads the file once and only; knows nothing of the main window, so that any file can be
// run through it on its own.
#pragma once

#include "ConfigurationFormat.h"
#include "ConfigurationText.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace ConfigurationFileCheck {

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxBoardNumber = 99;

// One board listed in DEVICES.
struct BoardEntry
{
    int number = 0;
    QString name;
    QString typeText;
    int typeCode = -1;
    QString argument;
    bool namedByUrl = false;  // the name is the board's own URL: the board is opened unnamed
};

// What the check needs to know of connections, board names and output file names.
struct Rules
{
    // The board URL of a connection type code and argument (empty for an unknown code).
    std::function<QString(int typeCode, const QString& argument)> deviceUrl;
    // Why a given board name cannot be used, empty when it can.
    std::function<QString(const QString& name)> nameProblem;
    // Why a connection argument cannot be used, empty when it can.
    std::function<QString(const QString& argument)> argumentProblem;
    // Why an output file prefix (OUTPUT/prefix) cannot be used, empty when it can.
    std::function<QString(const QString& prefix)> prefixProblem;
};

struct Result
{
    bool accepted = false;
    QString reason;               // why the file was refused
    // The file could not be judged: no working copy of its text can be written (the reason names
    // the folder). The file itself may well be valid.
    bool workingCopyFailed = false;
    QVector<BoardEntry> boards;   // in ascending board number
    // The text of an accepted file as it was checked, for the load to go on from: the file itself
    // may have changed since.
    std::shared_ptr<ConfigurationText> text;
};

// The first value of a text for the settings class (ConfigurationEncoding::settingsText) that the
// settings class would make an object of, read with its escapes, quotes and list commas and named by
// its key; else an empty text. The text is only looked at, so nothing of it is made into anything:
// judge any settings text with it before the settings class reads it.
QString typedValueProblem(const QByteArray& settingsText);

// The working copy of the text goes to workingFolder, the program's own folder unless a test says.
Result check(const QString& path, const Rules& rules,
             const QString& workingFolder = ConfigurationFormat::configFolder());

} // namespace ConfigurationFileCheck
