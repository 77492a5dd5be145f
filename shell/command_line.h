// The program's command line: what a start asks for.
#pragma once

#include <QString>
#include <QStringList>

struct StartRequest {
    enum Kind {
        kHelp,
        kVersion,
        kHandOff,     // one path: hand it to the running instance (or start one for it)
        kInterface,   // start the user interface with mode and path
    } kind = kInterface;
    QString mode;     // "-d", "-w" or empty
    QString path;
};

// The arguments after the program name.
StartRequest parseCommandLine(const QStringList& arguments);

extern const char* const kUsageText;
extern const char* const kVersionText;
