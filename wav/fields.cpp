/*
 * Passes each field through a byte array of its exact width, so a stream call moves it whole or
 * reports failure; samples already in memory are reversed in place.
 */
#include "wav/fields.h"

#include <algorithm>

namespace {

// Reads one item of `width` bytes; false when it did not arrive whole.
bool ReadItem(std::FILE* stream, uint8_t* bytes, size_t width) {
  return std::fread(bytes, width, 1, stream) == 1;
}

bool WriteItem(const uint8_t* bytes, size_t width, std::FILE* stream) {
  return std::fwrite(bytes, width, 1, stream) == 1;
}

}  // namespace

// A stored 0 and a failed read return the same value; feof or ferror on the stream tells them
// apart.
uint32_t get_ulong(std::FILE* stream) {
  uint8_t bytes[4];
  return ReadItem(stream, bytes, 4) ? LoadLe32(bytes) : 0;
}

uint16_t get_ushort(std::FILE* stream) {
  uint8_t bytes[2];
  return ReadItem(stream, bytes, 2) ? LoadLe16(bytes) : 0;
}

uint8_t get_ubyte(std::FILE* stream) {
  uint8_t byte;
  return ReadItem(stream, &byte, 1) ? byte : 0;
}

bool put_ulong(uint32_t value, std::FILE* stream) {
  uint8_t bytes[4];
  StoreLe32(value, bytes);
  return WriteItem(bytes, 4, stream);
}

bool put_ushort(int16_t value, std::FILE* stream) {
  uint8_t bytes[2];
  StoreLe16(static_cast<uint16_t>(value), bytes);
  return WriteItem(bytes, 2, stream);
}

bool put_ubyte(int16_t value, std::FILE* stream) {
  uint8_t byte = PcmByte(value);
  return WriteItem(&byte, 1, stream);
}

void ReverseSampleBytes(uint8_t* bytes, size_t size, int width) {
  // Single bytes have no order, and a width of 0 would never advance the loop.
  if (width < 2) return;
  // A partial sample at the end stays as it is: with size 7 and width 3, byte 6 is untouched.
  for (uint8_t* sample = bytes; sample + width <= bytes + size; sample += width) {
    std::reverse(sample, sample + width);
  }
}
