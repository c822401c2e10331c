// The display and the window module.
#pragma once

#include <string>

// True when a display can be opened for the window; the connection stays
// open until the process ends.
bool DisplayAvailable();

// Loads the window module and shows the run's plots in the window "Waveform"
// until a key is pressed. False, with the reason in `why`, when the module
// cannot be loaded or run.
bool ShowPlotsInWindow(std::string* why);
