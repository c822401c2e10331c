// The programs run as one thread. Some libraries that the window library
// links start a pool of threads while they load, one per processor they may
// run on: a threaded BLAS that opencv_core links, for one, whose threads
// spin although nothing here calls it. Before any library initialises, the
// process is narrowed to the processor it runs on, so such pools are sized
// for one and start no thread; the program puts its processors back first
// thing.
#pragma once

// Gives the process back the processors it was started with.
void RestoreProcessors();
