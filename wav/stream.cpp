#include "wav/stream.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "app/run_state.h"
#include "wav/progress.h"
#include "wav/samples.h"

namespace {

constexpr uint32_t kBlockFrames = 4096;
constexpr int kMaxFrameBytes = 4;  // stereo, 16 bits

uint8_t in_bytes[kBlockFrames * kMaxFrameBytes];
uint8_t out_bytes[kBlockFrames * kMaxFrameBytes];
float in_left[kBlockFrames], in_right[kBlockFrames];
float out_left[kBlockFrames], out_right[kBlockFrames];

template <int kSampleBytes>
float Decode(const uint8_t* bytes) {
  return kSampleBytes == 2 ? DecodeSample16(bytes) : DecodeSample8(bytes);
}

template <int kSampleBytes>
void Encode(float value, uint8_t* bytes) {
  if (kSampleBytes == 2) {
    EncodeSample16(value, bytes);
  } else {
    EncodeSample8(value, bytes);
  }
}

template <int kSampleBytes, int kChannels>
void DecodeFrames(uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* frame = in_bytes + i * kSampleBytes * kChannels;
    in_left[i] = Decode<kSampleBytes>(frame);
    if (kChannels == 2) in_right[i] = Decode<kSampleBytes>(frame + kSampleBytes);
  }
}

template <int kSampleBytes, int kChannels>
void EncodeFrames(uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    uint8_t* frame = out_bytes + i * kSampleBytes * kChannels;
    Encode<kSampleBytes>(out_left[i], frame);
    if (kChannels == 2) Encode<kSampleBytes>(out_right[i], frame + kSampleBytes);
  }
}

struct Layout {
  bool stereo;
  int sample_bytes;
  int frame_bytes;
  void (*decode)(uint32_t frames);
  void (*encode)(uint32_t frames);
};

template <int kSampleBytes, int kChannels>
Layout LayoutOf() {
  return {kChannels == 2, kSampleBytes, kSampleBytes * kChannels,
          DecodeFrames<kSampleBytes, kChannels>, EncodeFrames<kSampleBytes, kChannels>};
}

// Every channel count but 1 streams as left/right pairs; every width but 2
// bytes as 8-bit samples (the header walk lets only 1 or 2 channels of 8 or
// 16 bits through).
Layout StreamLayout() {
  const bool stereo = mono1_stereo2 != 1, wide = bytes_per_sample == 2;
  if (wide) return stereo ? LayoutOf<2, 2>() : LayoutOf<2, 1>();
  return stereo ? LayoutOf<1, 2>() : LayoutOf<1, 1>();
}

// Keeps the left input and output of the stream's first frames, and the
// last frame as the current sample pair.
void Capture(uint64_t first, uint32_t frames) {
  for (uint32_t i = 0; i < frames && first + i < kCaptureFrames; ++i) {
    iw[first + i] = in_left[i];
    ow[first + i] = out_left[i];
  }
  if (frames > 0) {
    InDataL = in_left[frames - 1];
    InDataR = in_right[frames - 1];
    OutDataL = out_left[frames - 1];
    OutDataR = out_right[frames - 1];
  }
}

}  // namespace

StreamResult StreamSamples(std::FILE* in, std::FILE* out, BlockFilterFn filter_block) {
  const Layout layout = StreamLayout();
  if (!layout.stereo) std::fill(std::begin(in_right), std::end(in_right), 0.0f);
  Progress progress(wavesize);
  StreamResult result;
  uint64_t frames_left = wavesize;
  while (frames_left > 0) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(frames_left, kBlockFrames));
    const size_t bytes_wanted = size_t{wanted} * layout.frame_bytes;
    const size_t bytes_read = std::fread(in_bytes, 1, bytes_wanted, in);
    const uint32_t whole = static_cast<uint32_t>(bytes_read / layout.frame_bytes);
    const size_t bytes_out = size_t{whole} * layout.frame_bytes;

    layout.decode(whole);
    filter_block(in_left, in_right, out_left, out_right, static_cast<int>(whole));
    layout.encode(whole);
    Capture(result.frames, whole);
    if (std::fwrite(out_bytes, 1, bytes_out, out) != bytes_out) {
      result.write_failed = true;
      result.write_errno = errno;
      break;
    }
    result.frames += whole;
    result.bytes_written += bytes_out;
    frames_left -= whole;
    progress.Update(result.frames);

    if (bytes_read < bytes_wanted) {
      // A stereo frame cut after its left sample is neither filtered nor
      // written, but its left sample still reaches the capture.
      if (layout.stereo && bytes_read - bytes_out >= size_t(layout.sample_bytes)) {
        in_bytes[0] = in_bytes[bytes_out];
        in_bytes[1] = in_bytes[bytes_out + 1];
        InDataL = layout.sample_bytes == 2 ? DecodeSample16(in_bytes) : DecodeSample8(in_bytes);
        if (result.frames < kCaptureFrames) iw[result.frames] = InDataL;
      }
      result.ended_early = true;
      break;
    }
  }
  return result;
}
