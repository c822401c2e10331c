#include "wav/stream.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

// Four 16-bit frames at a time; the same values as Decode and Encode.
// Byte order: x86 is little-endian, as the file is.

// Truncates toward zero with the saturation of TruncateToInt32: the
// conversion gives 0x80000000 for NaN and for both overflows, which is right
// but for values of 2^31 and more.
__m128i Truncate(__m128 values) {
  const __m128i truncated = _mm_cvttps_epi32(values);
  const __m128 too_big = _mm_cmpge_ps(values, _mm_set1_ps(2147483648.0f));
  return _mm_xor_si128(truncated, _mm_castps_si128(too_big));
}

// The low 16 bits, sign-extended, so a saturating pack keeps them as they are.
__m128i Low16(__m128i values) { return _mm_srai_epi32(_mm_slli_epi32(values, 16), 16); }

template <int kChannels>
uint32_t DecodeFramesSse2(uint32_t frames) {
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    if (kChannels == 2) {
      const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_bytes + 4 * i));
      _mm_storeu_ps(in_left + i, _mm_cvtepi32_ps(Low16(pairs)));
      _mm_storeu_ps(in_right + i, _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)));
    } else {
      const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in_bytes + 2 * i));
      _mm_storeu_ps(in_left + i,
                    _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)));
    }
  }
  return i;
}

template <int kChannels>
uint32_t EncodeFramesSse2(uint32_t frames) {
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128i left = Low16(Truncate(_mm_loadu_ps(out_left + i)));
    if (kChannels == 2) {
      const __m128i right = Low16(Truncate(_mm_loadu_ps(out_right + i)));
      const __m128i words =
          _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out_bytes + 4 * i), words);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out_bytes + 2 * i), _mm_packs_epi32(left, left));
    }
  }
  return i;
}

#endif

template <int kSampleBytes, int kChannels>
void DecodeFrames(uint32_t frames) {
  uint32_t i = 0;
#if defined(__SSE2__)
  if (kSampleBytes == 2) i = DecodeFramesSse2<kChannels>(frames);
#endif
  for (; i < frames; ++i) {
    const uint8_t* frame = in_bytes + i * kSampleBytes * kChannels;
    in_left[i] = Decode<kSampleBytes>(frame);
    if (kChannels == 2) in_right[i] = Decode<kSampleBytes>(frame + kSampleBytes);
  }
}

template <int kSampleBytes, int kChannels>
void EncodeFrames(uint32_t frames) {
  uint32_t i = 0;
#if defined(__SSE2__)
  if (kSampleBytes == 2) i = EncodeFramesSse2<kChannels>(frames);
#endif
  for (; i < frames; ++i) {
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
        const uint8_t* left = in_bytes + bytes_out;
        InDataL = layout.sample_bytes == 2 ? DecodeSample16(left) : DecodeSample8(left);
        if (result.frames < kCaptureFrames) iw[result.frames] = InDataL;
      }
      result.ended_early = true;
      break;
    }
  }
  return result;
}
