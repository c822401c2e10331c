#include "app/one_thread.h"

#include <sched.h>

namespace {

cpu_set_t started_with;
bool narrowed = false;

// Runs from .preinit_array: before the initialisers of every shared
// library, which the environment cannot reach in time (a threaded BLAS reads
// its thread count while it loads). Nothing is narrowed when the process may
// run on one processor only, or when the processors cannot be read.
void NarrowToThisProcessor(int, char**, char**) {
  if (sched_getaffinity(0, sizeof started_with, &started_with) != 0) return;
  const int current = sched_getcpu();
  if (current < 0 || !CPU_ISSET(current, &started_with) || CPU_COUNT(&started_with) == 1) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(current, &one);
  narrowed = sched_setaffinity(0, sizeof one, &one) == 0;
}

__attribute__((section(".preinit_array"),
               used)) void (*const narrow_at_start)(int, char**, char**) = NarrowToThisProcessor;

}  // namespace

void RestoreProcessors() {
  if (narrowed) sched_setaffinity(0, sizeof started_with, &started_with);
  narrowed = false;
}
