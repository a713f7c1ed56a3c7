// ConnectionHistory: the addresses and names of earlier connections that the connection dialog
// offers for completion, from the INI file ".Ostrel2.ini" (group "Connection", keys IP_ADDRESS0 to
// IP_ADDRESS4 and NAME0 to NAME4), which the program only reads. The file is opened once, without
// waiting, and read whole only when it is a regular file of a sensible size; it is judged as a
// configuration is, so that no value in it is made into an object, and the settings class then reads
// that text from a working copy, as it reads a configuration's.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ConnectionHistory
{
public:
    static constexpr int kEntries = 5;
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // An entry is empty where the file or its key is missing, or the file cannot be read; every entry
    // is empty where a value of the file is in a form the settings class makes an object of.
    // workingFolder: where the working copy of the text is written (beside the live configuration).
    static ConnectionHistory read(const QString& path, const QString& workingFolder);
    static ConnectionHistory fromText(const QByteArray& text, const QString& workingFolder);

    QStringList addresses;  // kEntries of them, entry n from IP_ADDRESSn
    QStringList names;      // kEntries of them, entry n from NAMEn
};
