// ConfigurationText: the text of a configuration file held apart from the file, and a settings
// object that reads exactly that text from a private copy in the temporary folder. Checking a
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
    explicit ConfigurationText(const QByteArray& bytes);
    ~ConfigurationText();

    ConfigurationText(const ConfigurationText&) = delete;
    ConfigurationText& operator=(const ConfigurationText&) = delete;

    // Why the private copy could not be written, or an empty text; settings() needs a copy.
    QString problem() const { return copyProblem; }
    const QByteArray& bytes() const { return text; }
    QSettings& settings();

private:
    QByteArray text;
    QString copyProblem;
    QTemporaryFile copy;
    // Declared after the copy, so that it is gone before the copy is removed.
    std::unique_ptr<QSettings> reader;
};
