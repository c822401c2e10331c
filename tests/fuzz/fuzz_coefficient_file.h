// Shared by the coefficient-file fuzz targets: the input becomes a file that
// the loader opens by path, held in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// A path to a memory file holding `data`; the same file is reused.
inline std::string MemoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("coefficients", 0);
  ftruncate(fd, 0);
  pwrite(fd, data, size, 0);
  return "/proc/self/fd/" + std::to_string(fd);
}
