#include "app/display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "app/one_thread.h"
#include "app/run_state.h"
#include "app/window_request.h"

namespace {

// The directory this program's file is in, with a slash, or "".
std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

// The module beside the program (a build tree), else where installing put
// it relative to the program's directory: the first of them that exists.
// Null, with the reason in `why`, when it does not load.
void* LoadWindowModule(std::string* why) {
  const std::string directory = ProgramDirectory();
  if (directory.empty()) {
    *why = "the program's own path cannot be read from /proc/self/exe";
    return nullptr;
  }
  for (const std::string& path : {directory + WINDOW_MODULE_NAME,
                                  directory + WINDOW_MODULE_FROM_BINDIR "/" WINDOW_MODULE_NAME}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = OpenOnOneProcessor(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) *why = dlerror();
    return module;
  }
  *why =
      "no " WINDOW_MODULE_NAME " beside the program or in " + directory + WINDOW_MODULE_FROM_BINDIR;
  return nullptr;
}

}  // namespace

bool DisplayAvailable() {
  // The GUI library aborts the process when it finds no display, so ask X
  // first. The connection stays open: an X server whose last client leaves
  // resets, refusing connections for a moment, and the GUI library's would
  // come in that moment.
  static Display* const display = XOpenDisplay(nullptr);
  return display != nullptr;
}

bool ShowPlotsInWindow(std::string* why) {
  void* module = LoadWindowModule(why);
  if (module == nullptr) return false;
  const auto show = reinterpret_cast<ShowWaveformWindowFn>(dlsym(module, kShowWindowSymbol));
  if (show == nullptr) {
    *why = dlerror();
    return false;
  }
  const WindowRequest request = {
      static_cast<int32_t>(sizeof(WindowRequest)), iw, ow, dotn, yrng, Fsamp,
      static_cast<int32_t>(sample_encoding)};
  if (show(&request) != 0) {
    *why = "the window module does not match this program";
    return false;
  }
  return true;
}
