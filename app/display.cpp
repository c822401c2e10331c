#include "app/display.h"

#include <X11/Xlib.h>

bool DisplayAvailable() {
  // The GUI library aborts the process when it finds no display, so ask X
  // first. The connection stays open: an X server whose last client leaves
  // resets, refusing connections for a moment, and the GUI library's would
  // come in that moment.
  static Display* const display = XOpenDisplay(nullptr);
  return display != nullptr;
}
