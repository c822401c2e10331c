// The programs run as one thread. Libraries that the image library links
// start a pool of threads while they initialise, one per processor the
// process may run on: a threaded BLAS that opencv_core links, for one, whose
// threads spin although nothing here calls it. Before any library
// initialises, the process is narrowed to the processor it runs on, so such
// pools are sized for one and start no thread; each program gives its
// processors back first thing in main.
#pragma once

// Gives the process back the processors it was started with.
void RestoreProcessors();
