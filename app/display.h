// The display the window is shown on.
#pragma once

// True when a display can be opened for the window; the connection stays
// open until the process ends.
bool DisplayAvailable();
