// GSM 6.10 blocks: the block codec row's functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wav/block_format.h"

namespace gsm610 {

// libgsm's decoder, whose state runs on across blocks; null when it has no
// memory for it, and then no block decodes.
void* OpenDecoder();
void CloseDecoder(void* state);

// The fields of its own in a format chunk whose common fields are parsed.
const char* ParseFormat(const uint8_t* body, uint32_t extension_bytes, BlockFormat* format);
// Frames a block of `size` bytes decodes to (size <= block_align).
uint32_t FramesInBlock(const BlockFormat& format, size_t size);
// Decodes `frames` frames (at most FramesInBlock's) of a block; returns them.
uint32_t DecodeBlock(const BlockFormat& format, void* state, const uint8_t* bytes, uint32_t frames,
                     int16_t* out);

}  // namespace gsm610
