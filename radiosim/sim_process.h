// The serving process of radiosim: stop signals and paced waits, shared by
// both radios' loops.
#pragma once

namespace radiosim {

// SIGINT, SIGTERM and SIGHUP ask the serving loop to end (no SA_RESTART: a
// wait in progress ends at once); SIGPIPE is ignored.
void InstallStopSignals();
bool StopRequested();

// Sleeps ms, ending early once a stop is requested.
void PauseMs(int ms);

}  // namespace radiosim
