// Little-endian field readers and writers on a stdio stream. Readers give 0
// when the whole field does not arrive (the bytes that did are consumed).
// Writers split values into bytes by arithmetic, whatever the host order.
// These are the programs' field I/O on streams, kept as the documented
// interface of this layer; the header code and the stream work on memory
// (LoadLe32 and the rest below, in little-endian order or in a file's own),
// so only tests and tools/make_example_wav call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "wav/byte_order.h"

uint32_t get_ulong(std::FILE* stream);
uint16_t get_ushort(std::FILE* stream);
uint8_t get_ubyte(std::FILE* stream);

// Each writer returns false when the stream did not take all its bytes.
bool put_ulong(uint32_t value, std::FILE* stream);
// The 16-bit two's-complement pattern of a signed sample.
bool put_ushort(int16_t value, std::FILE* stream);
// Writes an 8-bit PCM sample: (value + 128) mod 256, so -128..127 become 0..255.
bool put_ubyte(int16_t value, std::FILE* stream);

// The same encodings on memory, for block streaming.
inline uint32_t LoadLe32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}
inline uint64_t LoadLe64(const uint8_t* bytes) {
  return uint64_t{LoadLe32(bytes)} | uint64_t{LoadLe32(bytes + 4)} << 32;
}
inline uint16_t LoadLe16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
inline void StoreLe32(uint32_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}
inline void StoreLe16(uint16_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

// The same in a file's own byte order: a RIFX file's fields are big-endian.
inline uint16_t Load16(const uint8_t* bytes, ByteOrder order) {
  return order == ByteOrder::kLittleEndian ? LoadLe16(bytes)
                                           : static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
inline uint32_t Load32(const uint8_t* bytes, ByteOrder order) {
  return order == ByteOrder::kLittleEndian ? LoadLe32(bytes)
                                           : uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                                 uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}
inline void Store16(uint16_t value, ByteOrder order, uint8_t* bytes) {
  StoreLe16(value, bytes);
  if (order == ByteOrder::kBigEndian) std::swap(bytes[0], bytes[1]);
}
inline void Store32(uint32_t value, ByteOrder order, uint8_t* bytes) {
  StoreLe32(value, bytes);
  if (order == ByteOrder::kBigEndian) {
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
  }
}

// Reverses the bytes of each `width`-byte sample in the first `size` bytes
// (whole samples): a big-endian file's samples to the little-endian ones the
// sample codecs take, and back.
void ReverseSampleBytes(uint8_t* bytes, size_t size, int width);

inline uint8_t PcmByte(int16_t value) {
  return static_cast<uint8_t>((static_cast<uint16_t>(value) & 0xFF) - 128);
}
