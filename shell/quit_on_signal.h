// Ending the program cleanly on SIGTERM, SIGINT and SIGHUP, so windows close, the music
// stops and its temporary file is removed as on a normal exit.
#pragma once

class QCoreApplication;

// The signals ask the application's event loop to quit; the handler itself only writes a
// byte to a pipe that the loop watches.
void quitOnSignals(QCoreApplication& app);
