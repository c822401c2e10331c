// The byte layout of RIFF/WAVE headers that the header walk and the output
// header share.
#pragma once

#include <cstdint>

#include "wav/format_codes.h"

constexpr uint32_t kPcmFieldsSize = 16;
constexpr uint32_t kExtensibleSize = 40;  // the 16 PCM fields, 24 bytes of extension
constexpr uint32_t kRiffHeaderSize = 12;  // "RIFF", size, "WAVE"
constexpr uint32_t kChunkHeaderSize = 8;
// An RF64 file's ds64 chunk: the RIFF, data and sample-count sizes in 64
// bits and the length of its table; the 32-bit fields they stand for hold
// kRf64Size32.
constexpr uint32_t kDs64Size = 28;
constexpr uint32_t kRf64Size32 = 0xFFFFFFFF;

// Every standard sub-format GUID is its format code followed by these 14 bytes.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
