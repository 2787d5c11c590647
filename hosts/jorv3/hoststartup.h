#ifndef JORV_HOSTSTARTUP_H
#define JORV_HOSTSTARTUP_H

#include "hostoptions.h"

namespace jvl {

// Opens the debug file if asked, installs the host's message handler and writes the
// banner. Call once, after the options are parsed.
void StartHostLog(const HostOptions &options);

// Daemon mode from the application object to the end of the event loop: names, paths,
// single-instance lock, stop signals, daemon loader, event loop, shut-down. Returns the
// process's exit code: 1 when the lock is held, else the event loop's result.
int RunDaemonHost(int &argc, char **argv, const HostOptions &options);

// Window mode from the application object to the end of the event loop: names, paths,
// single-instance lock, main window (which loads the peers and the plug-in list), the
// held-back log lines, full screen, event loop, shut-down. Returns 1 when the lock is
// held, else the event loop's result.
int RunWindowHost(int &argc, char **argv, const HostOptions &options);

} // namespace jvl

#endif // JORV_HOSTSTARTUP_H
