// ConfigurationText: the text of a configuration file held apart from the file, and a settings
// object that reads exactly that text from a private working copy beside the live configuration
// (wherever that could be kept, in the program's own folder or in the temporary folder). Checking a
// file, loading it and taking it over as the live configuration then all see one and the same
// text, whatever becomes of the file meanwhile.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryFile>

#include <memory>

class ConfigurationText
{
public:
    // bytes: the text as the settings class is to read it (ConfigurationEncoding::settingsText);
    // folder: where the working copy is written, created when missing.
    ConfigurationText(const QByteArray& bytes, const QString& folder);
    ~ConfigurationText();

    ConfigurationText(const ConfigurationText&) = delete;
    ConfigurationText& operator=(const ConfigurationText&) = delete;

    // Why the working copy could not be written (naming the folder and what would let it be
    // written), or an empty text; settings() needs a copy.
    QString problem() const { return copyProblem; }
    const QByteArray& bytes() const { return text; }
    QSettings& settings();

private:
    bool writeCopy(const QString& folder);

    QByteArray text;
    QString copyProblem;
    QTemporaryFile copy;
    // Declared after the copy, so that it is gone before the copy is removed.
    std::unique_ptr<QSettings> reader;
};
