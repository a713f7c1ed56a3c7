// ScriptedFileChooser: answers the main window's file questions without a dialog. Each question
// takes the next queued answer (none left: cancelled) and is kept with its caption and filter.
#pragma once

#include "app/FileChooser.h"
#include "app/Ostrel2.h"

#include <QStringList>

#include <memory>

class ScriptedFileChooser : public FileChooser
{
public:
    // Puts a new chooser in the window's place and returns it; the window owns it.
    static ScriptedFileChooser& installIn(Ostrel2& window)
    {
        auto chooser = std::make_unique<ScriptedFileChooser>();
        ScriptedFileChooser& installed = *chooser;
        window.fileChooser = std::move(chooser);
        return installed;
    }

    QString openFileName(QWidget*, const QString& caption, const QString& filter) override
    {
        return ask(caption, filter);
    }
    QStringList openFileNames(QWidget*, const QString& caption, const QString& filter) override
    {
        const QString answer = ask(caption, filter);
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    QString saveFileName(QWidget*, const QString& caption, const QString& filter) override
    {
        return ask(caption, filter);
    }

    QStringList answers;   // one per question; several files of one question joined by '\n'
    QStringList captions;
    QStringList filters;

private:
    QString ask(const QString& caption, const QString& filter)
    {
        captions << caption;
        filters << filter;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
