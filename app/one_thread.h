// The programs run as one thread. The window libraries, which a program
// loads only to show its window, link libraries that start a pool of threads
// while they load, one per processor they may run on: a threaded BLAS that
// opencv_core links, for one, whose threads spin although nothing here calls
// it. Such pools are sized for one processor, and start no thread, when the
// process is narrowed to the processor it runs on while it loads them.
#pragma once

// dlopen(path, flags) with the process narrowed to the processor it runs
// on; its processors are given back afterwards.
void* OpenOnOneProcessor(const char* path, int flags);
