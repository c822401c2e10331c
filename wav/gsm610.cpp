#include "wav/gsm610.h"

#include <gsm.h>

#include <cstring>

#include "wav/fields.h"

namespace {

// GSM 6.10 as WAV stores it (libgsm's WAV49 option): a block of 65 bytes is
// two frames of 160 samples, packed into 32.5 bytes each. libgsm keeps the
// decoder's state from frame to frame, across blocks too.

constexpr uint32_t kGsmBlockBytes = 65;
constexpr uint32_t kGsmFrameSamples = 160;
constexpr size_t kGsmSecondFrame = 33;  // where libgsm takes up the second frame

}  // namespace

namespace gsm610 {

const char* ParseFormat(const uint8_t* body, uint32_t, BlockFormat* format) {
  if (format->block_align != kGsmBlockBytes) {
    return Refuse(format, "has GSM 6.10 blocks of %u bytes; only %u can be decoded",
                  format->block_align, kGsmBlockBytes);
  }
  const uint32_t declared = LoadLe16(body + kExtensionStart);
  if (declared != 2 * kGsmFrameSamples) {
    return Refuse(format, "declares %u frames per GSM 6.10 block; only %u can be decoded", declared,
                  2 * kGsmFrameSamples);
  }
  format->frames_per_block = 2 * kGsmFrameSamples;
  return nullptr;
}

// sox drops a block cut short (libsndfile gives a whole block's frames for it).
uint32_t FramesInBlock(const BlockFormat&, size_t size) {
  return size == kGsmBlockBytes ? 2 * kGsmFrameSamples : 0;
}

void* OpenDecoder() {
  gsm state = gsm_create();
  int wav49 = 1;
  if (state != nullptr) gsm_option(state, GSM_OPT_WAV49, &wav49);
  return state;
}

void CloseDecoder(void* state) {
  if (state != nullptr) gsm_destroy(static_cast<gsm>(state));
}

uint32_t DecodeBlock(const BlockFormat&, void* state, const uint8_t* bytes, uint32_t frames,
                     int16_t* out) {
  if (state == nullptr) return 0;  // libgsm had no memory for its state
  // libgsm reads from a writable buffer. A block decodes the same whatever
  // the spare byte holds (checked on random blocks): it only pads.
  gsm_byte block[kGsmBlockBytes + 1] = {};
  std::memcpy(block, bytes, kGsmBlockBytes);
  gsm_decode(static_cast<gsm>(state), block, out);
  gsm_decode(static_cast<gsm>(state), block + kGsmSecondFrame, out + kGsmFrameSamples);
  return frames;
}

}  // namespace gsm610
