#include "wav/stream.h"

#include <algorithm>
#include <cerrno>

#include "app/run_state.h"
#include "wav/samples.h"

namespace {

constexpr uint32_t kBlockFrames = 4096;
constexpr int kMaxFrameBytes = 4;  // stereo, 16 bits

using Decoder = float (*)(const uint8_t*);
using Encoder = void (*)(float, uint8_t*);

struct Layout {
  bool stereo;
  int sample_bytes;
  int frame_bytes;
  Decoder decode;
  Encoder encode;
};

Layout StreamLayout() {
  Layout layout;
  layout.stereo = mono1_stereo2 != 1;
  layout.sample_bytes = bytes_per_sample == 2 ? 2 : 1;
  layout.frame_bytes = layout.sample_bytes * (layout.stereo ? 2 : 1);
  layout.decode = bytes_per_sample == 2 ? DecodeSample16 : DecodeSample8;
  layout.encode = bytes_per_sample == 2 ? EncodeSample16 : EncodeSample8;
  return layout;
}

// Filters `count` whole frames from `in_bytes` into `out_bytes`; `first` is
// the index of the first of them in the stream.
void FilterFrames(const Layout& layout, FilterFn filter, uint64_t first, uint32_t count,
                  const uint8_t* in_bytes, uint8_t* out_bytes) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t k = first + i;
    const uint8_t* in = in_bytes + i * layout.frame_bytes;
    uint8_t* out = out_bytes + i * layout.frame_bytes;
    InDataL = layout.decode(in);
    if (layout.stereo) InDataR = layout.decode(in + layout.sample_bytes);
    if (k < kCaptureFrames) iw[k] = InDataL;
    filter(&OutDataL, &OutDataR, InDataL, InDataR);
    layout.encode(OutDataL, out);
    if (layout.stereo) layout.encode(OutDataR, out + layout.sample_bytes);
    if (k < kCaptureFrames) ow[k] = OutDataL;
  }
}

}  // namespace

StreamResult StreamSamples(std::FILE* in, std::FILE* out, FilterFn filter) {
  const Layout layout = StreamLayout();
  static uint8_t in_block[kBlockFrames * kMaxFrameBytes];
  static uint8_t out_block[kBlockFrames * kMaxFrameBytes];
  StreamResult result;
  uint64_t frames_left = wavesize;
  while (frames_left > 0 && !result.write_failed) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(frames_left, kBlockFrames));
    const size_t bytes_wanted = size_t{wanted} * layout.frame_bytes;
    const size_t bytes_read = std::fread(in_block, 1, bytes_wanted, in);
    const uint32_t whole = static_cast<uint32_t>(bytes_read / layout.frame_bytes);

    FilterFrames(layout, filter, result.frames, whole, in_block, out_block);
    const size_t bytes_out = size_t{whole} * layout.frame_bytes;
    if (std::fwrite(out_block, 1, bytes_out, out) != bytes_out) {
      result.write_failed = true;
      result.write_errno = errno;
    }
    result.frames += whole;
    result.bytes_written += bytes_out;
    frames_left -= whole;

    if (bytes_read < bytes_wanted) {
      // A stereo frame cut after its left sample is neither filtered nor
      // written, but its left sample still reaches the capture.
      const uint64_t k = result.frames;
      if (layout.stereo && bytes_read - bytes_out >= size_t(layout.sample_bytes)) {
        InDataL = layout.decode(in_block + bytes_out);
        if (k < kCaptureFrames) iw[k] = InDataL;
      }
      result.ended_early = true;
      break;
    }
  }
  return result;
}
