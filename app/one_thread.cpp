#include "app/one_thread.h"

#include <dlfcn.h>
#include <sched.h>

namespace {

// Narrows the process to the processor it runs on; true when it did (not
// when it had one processor only, nor on failure).
bool NarrowToThisProcessor(const cpu_set_t& processors) {
  const int current = sched_getcpu();
  if (current < 0 || !CPU_ISSET(current, &processors) || CPU_COUNT(&processors) == 1) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(current, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace

void* OpenOnOneProcessor(const char* path, int flags) {
  cpu_set_t processors;
  const bool narrowed = sched_getaffinity(0, sizeof processors, &processors) == 0 &&
                        NarrowToThisProcessor(processors);
  void* library = dlopen(path, flags);
  if (narrowed) sched_setaffinity(0, sizeof processors, &processors);
  return library;
}
