// RootStartCheck: a copy run as root starts only with a home folder of root's own. The program's
// own files (the live configuration, the lock, the log, the markers) and what Qt and the system
// libraries keep for it (their settings, caches, runtime folder and temporary files) are made, read
// and written in the home folder and in the folders the environment names for data, configuration,
// cache and temporary files. A copy started as root through sudo, which may keep an account's HOME,
// would do all of that with root's rights in a tree that account controls, where a link the account
// places leads root's reads and writes wherever it names. So before anything is made, opened or read
// there, a copy whose effective user is root looks at each of these folders and at every folder
// above it, as the kernel reaches them: where one is another account's, or other accounts may write
// in it, it does not start.
#pragma once

#include <QString>

class RootStartCheck
{
public:
    // Why this copy may not start with the folders its environment names: the folder, its owner and
    // how to start instead, in two lines. Empty where it may: it does not run as root, or it runs as
    // root with folders of root's own.
    static QString refusal();
    // Tells the refusal in one line on the standard error output and in a box, and gives the exit
    // code of the refused start. The box is shown by a process of its own, whose Qt and system
    // libraries keep whatever they make for it (font caches, settings, the runtime folder, temporary
    // files) in a private folder of root's in the temporary folder, removed again after, also where
    // no box can be shown at all: nothing is made, opened or read in the folders refused.
    static int refuse(int& argc, char** argv, const QString& refusal);
};
