#include "wav/stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/run_state.h"
#include "wav/encodings.h"
#include "wav/progress.h"
#include "wav/wav_header.h"

namespace {

constexpr uint32_t kBatchFrames = 4096;
constexpr int kMaxSampleBytes = 8;  // 64-bit float

// One batch of the stream: its bytes as read and as written, and its
// samples, a row per channel. A row no channel fills stays 0: the right
// input of a mono stream and of the last pair of an odd channel count.
struct Batch {
  uint8_t in_bytes[kBatchFrames * kMaxChannels * kMaxSampleBytes];
  uint8_t out_bytes[kBatchFrames * kMaxChannels * kMaxSampleBytes];
  float in_samples[kMaxChannels][kBatchFrames];
  float out_samples[kMaxChannels][kBatchFrames];
};
Batch batch;

// One stored sample's decoder and encoder, and its width, from the
// encoding's row: direct calls the batch loops below inline.
template <SampleEncoding kEncodingOfRow>
struct Codec {
  static constexpr SampleEncoding kEncoding = kEncodingOfRow;
  static constexpr const EncodingFacts& kFacts = FactsOf(kEncoding);
  static float Decode(const uint8_t* bytes) { return kFacts.decode(bytes); }
  static void Encode(float value, uint8_t* bytes) { kFacts.encode(value, bytes); }
  static constexpr int kSampleBytes = kFacts.sample_bytes;
};

#if defined(__SSE2__)

// Four 16-bit frames at a time; the same values as Decode and Encode.
// Byte order: x86 is little-endian, as the file is.
// Baseline x86-64 only: SSE2 is in every x86-64 processor, so these loops
// need no kernel table and no choice at run time, unlike the engines'
// kernels (one file per instruction set). Truncate, TruncateExactly and the
// byte stores of EncodeWideFramesSse2 are copies of TruncateToInt32 and of
// EncodeSample24/32; Streaming.BatchEncodingMatchesTheSampleEncoder holds
// them to the originals at every lane.

// Truncates toward zero with the saturation of TruncateToInt32: the
// conversion gives 0x80000000 for NaN and for both overflows, which is right
// but for values of 2^31 and more, and for NaN where more than the low 24
// bits are kept.
__m128i Truncate(__m128 values) {
  const __m128i truncated = _mm_cvttps_epi32(values);
  const __m128 too_big = _mm_cmpge_ps(values, _mm_set1_ps(2147483648.0f));
  return _mm_xor_si128(truncated, _mm_castps_si128(too_big));
}

// The low 16 bits, sign-extended, so a saturating pack keeps them as they are.
__m128i Low16(__m128i values) { return _mm_srai_epi32(_mm_slli_epi32(values, 16), 16); }

template <int kChannels>
uint32_t DecodeFrames16Sse2(Batch& b, uint32_t frames) {
  float* const left = b.in_samples[0];
  float* const right = b.in_samples[1];
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    if (kChannels == 2) {
      const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.in_bytes + 4 * i));
      _mm_storeu_ps(left + i, _mm_cvtepi32_ps(Low16(pairs)));
      _mm_storeu_ps(right + i, _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)));
    } else {
      const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.in_bytes + 2 * i));
      _mm_storeu_ps(left + i,
                    _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)));
    }
  }
  return i;
}

template <int kChannels>
uint32_t EncodeFrames16Sse2(Batch& b, uint32_t frames) {
  const float* const left = b.out_samples[0];
  const float* const right = b.out_samples[1];
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128i l = Low16(Truncate(_mm_loadu_ps(left + i)));
    if (kChannels == 2) {
      const __m128i r = Low16(Truncate(_mm_loadu_ps(right + i)));
      const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(b.out_bytes + 4 * i), words);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(b.out_bytes + 2 * i), _mm_packs_epi32(l, l));
    }
  }
  return i;
}

// TruncateToInt32 exactly, NaN giving 0 as the wider widths need.
__m128i TruncateExactly(__m128 values) {
  const __m128 is_number = _mm_cmpord_ps(values, values);
  return _mm_and_si128(Truncate(values), _mm_castps_si128(is_number));
}

// The 24- and 32-bit encoders: each channel's outputs truncated four at a
// time, their low bytes stored into the frames.
template <int kBytes>
uint32_t EncodeWideFramesSse2(Batch& b, uint32_t frames, int channels) {
  uint32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    uint8_t* frame = b.out_bytes + size_t{i} * kBytes * channels;
    for (int c = 0; c < channels; ++c) {
      alignas(16) uint32_t whole[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(whole),
                      TruncateExactly(_mm_loadu_ps(b.out_samples[c] + i)));
      for (int j = 0; j < 4; ++j) {
        uint8_t* sample = frame + (j * channels + c) * kBytes;
        sample[0] = static_cast<uint8_t>(whole[j]);
        sample[1] = static_cast<uint8_t>(whole[j] >> 8);
        sample[2] = static_cast<uint8_t>(whole[j] >> 16);
        if (kBytes == 4) sample[3] = static_cast<uint8_t>(whole[j] >> 24);
      }
    }
  }
  return i;
}

#endif

// The first frames a vector loop took care of: 16-bit mono and stereo, and
// the encoding of 24 and 32 bits.
template <typename C, int kChannels>
uint32_t DecodeFast(Batch& b, uint32_t frames) {
#if defined(__SSE2__)
  if constexpr (C::kEncoding == SampleEncoding::kPcm16 && kChannels != 0) {
    return DecodeFrames16Sse2<kChannels>(b, frames);
  }
#endif
  (void)frames;
  return 0;
}

template <typename C, int kChannels>
uint32_t EncodeFast(Batch& b, uint32_t frames, int channels) {
#if defined(__SSE2__)
  if constexpr (C::kEncoding == SampleEncoding::kPcm16 && kChannels != 0) {
    return EncodeFrames16Sse2<kChannels>(b, frames);
  }
  if constexpr (C::kEncoding == SampleEncoding::kPcm24 || C::kEncoding == SampleEncoding::kPcm32) {
    return EncodeWideFramesSse2<C::kSampleBytes>(b, frames, channels);
  }
#endif
  (void)frames;
  (void)channels;
  return 0;
}

// kChannels is the channel count for mono and stereo, 0 for any other,
// which `channels` then gives.
template <typename C, int kChannels>
void DecodeFrames(Batch& b, uint32_t frames, int channels) {
  if (kChannels != 0) channels = kChannels;
  for (uint32_t i = DecodeFast<C, kChannels>(b, frames); i < frames; ++i) {
    const uint8_t* frame = b.in_bytes + size_t{i} * C::kSampleBytes * channels;
    for (int c = 0; c < channels; ++c) b.in_samples[c][i] = C::Decode(frame + c * C::kSampleBytes);
  }
}

template <typename C, int kChannels>
void EncodeFrames(Batch& b, uint32_t frames, int channels) {
  if (kChannels != 0) channels = kChannels;
  for (uint32_t i = EncodeFast<C, kChannels>(b, frames, channels); i < frames; ++i) {
    uint8_t* frame = b.out_bytes + size_t{i} * C::kSampleBytes * channels;
    for (int c = 0; c < channels; ++c) C::Encode(b.out_samples[c][i], frame + c * C::kSampleBytes);
  }
}

struct Layout {
  int channels;
  int sample_bytes;
  int frame_bytes;
  float (*decode_sample)(const uint8_t* bytes);
  void (*decode)(Batch& b, uint32_t frames, int channels);
  void (*encode)(Batch& b, uint32_t frames, int channels);
};

template <typename C>
Layout LayoutOf(int channels) {
  Layout layout{channels, C::kSampleBytes, C::kSampleBytes * channels, C::Decode, nullptr, nullptr};
  switch (channels) {
    case 1:
      layout.decode = DecodeFrames<C, 1>;
      layout.encode = EncodeFrames<C, 1>;
      break;
    case 2:
      layout.decode = DecodeFrames<C, 2>;
      layout.encode = EncodeFrames<C, 2>;
      break;
    default:
      layout.decode = DecodeFrames<C, 0>;
      layout.encode = EncodeFrames<C, 0>;
  }
  return layout;
}

// The batch codecs of every encoding, instantiated from its row, in the
// order of the enumerators.
template <size_t... kEncodings>
Layout LayoutOfEncoding(SampleEncoding encoding, int channels, std::index_sequence<kEncodings...>) {
  static constexpr Layout (*kLayouts[])(int) = {
      LayoutOf<Codec<static_cast<SampleEncoding>(kEncodings)>>...};
  return kLayouts[static_cast<int>(encoding)](channels);
}

Layout StreamLayout() {
  return LayoutOfEncoding(sample_encoding, mono1_stereo2,
                          std::make_index_sequence<kEncodingCount>());
}

// The state of every channel pair but the live one, whose state is in the
// engine: swapping pairs copies the live pair's out and the next one's in.
class ChannelPairs {
 public:
  explicit ChannelPairs(PairStateFn pair_state) : pair_state_(pair_state) {
    std::memset(saved_, 0, sizeof saved_);
  }
  void GoOnWith(int pair) {
    if (pair == live_ || pair_state_ == nullptr) return;
    const PairState state = pair_state_();
    std::memcpy(saved_[live_][0], state.left, state.bytes);
    std::memcpy(saved_[live_][1], state.right, state.bytes);
    std::memcpy(state.left, saved_[pair][0], state.bytes);
    std::memcpy(state.right, saved_[pair][1], state.bytes);
    live_ = pair;
  }

 private:
  PairStateFn pair_state_;
  int live_ = 0;
  unsigned char saved_[kMaxChannelPairs][2][kMaxPairStateBytes];
};

// Each pair of channels through the engine with the pair's own state.
void FilterChannels(Batch& b, int channels, uint32_t frames, BatchFilterFn filter_block,
                    ChannelPairs& pairs) {
  const int pair_count = (channels + 1) / 2;
  for (int pair = 0; pair < pair_count; ++pair) {
    pairs.GoOnWith(pair);
    const bool has_right = 2 * pair + 1 < channels;
    filter_block(b.in_samples[2 * pair], has_right ? b.in_samples[2 * pair + 1] : nullptr,
                 b.out_samples[2 * pair], has_right ? b.out_samples[2 * pair + 1] : nullptr,
                 static_cast<int>(frames));
  }
}

// Counts the batch's outputs that the file cannot hold as they are. The
// first pass is one the compiler vectorizes; only a batch that has such an
// output is looked at sample by sample.
void CheckRange(const Batch& b, const EncodingFacts& range, int channels, uint64_t first_frame,
                uint32_t frames, StreamResult* result) {
  int any = 0;
  for (int c = 0; c < channels; ++c) {
    for (uint32_t i = 0; i < frames; ++i) {
      const float v = b.out_samples[c][i];
      any |= (v >= range.above) | (v <= range.below) | (v != v);
    }
  }
  if (any == 0) return;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const float v = b.out_samples[c][i];
      if (!std::isfinite(v)) {
        if (result->not_finite++ == 0) result->first_not_finite = first_frame + i;
      } else if (!(v < range.above && v > range.below)) {
        if (result->wrapped++ == 0) result->first_wrapped = first_frame + i;
      }
    }
  }
}

// Keeps the first channel's input and output of the stream's first frames,
// and the last frame's first two channels as the current sample pair.
void Capture(const Batch& b, uint64_t first, uint32_t frames) {
  for (uint32_t i = 0; i < frames && first + i < kCaptureFrames; ++i) {
    iw[first + i] = b.in_samples[0][i];
    ow[first + i] = b.out_samples[0][i];
  }
  if (frames > 0) {
    InDataL = b.in_samples[0][frames - 1];
    InDataR = b.in_samples[1][frames - 1];
    OutDataL = b.out_samples[0][frames - 1];
    OutDataR = b.out_samples[1][frames - 1];
  }
}

}  // namespace

StreamResult StreamSamples(SampleSource& in, std::FILE* out, uint64_t frames,
                           BatchFilterFn filter_block, PairStateFn pair_state) {
  Batch& b = batch;
  const Layout layout = StreamLayout();
  const EncodingFacts& range = FactsOf(sample_encoding);
  const bool big_endian = byte_order == ByteOrder::kBigEndian;
  for (int c = layout.channels; c < kMaxChannels; ++c) {
    std::fill(std::begin(b.in_samples[c]), std::end(b.in_samples[c]), 0.0f);
  }
  ChannelPairs pairs(pair_state);
  Progress progress(frames == kUnknownSize ? 0 : frames);  // no share of an unknown length
  StreamResult result;
  uint64_t frames_left = frames;
  while (frames_left > 0) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(frames_left, kBatchFrames));
    const size_t bytes_wanted = size_t{wanted} * layout.frame_bytes;
    const size_t bytes_read = in.Read(b.in_bytes, bytes_wanted);
    if (bytes_read < bytes_wanted && in.failed()) {
      result.read_failed = true;
      result.read_errno = errno;
      break;
    }
    const uint32_t whole = static_cast<uint32_t>(bytes_read / layout.frame_bytes);
    const size_t bytes_out = size_t{whole} * layout.frame_bytes;

    // A big-endian file's samples go through the codecs in little-endian order.
    if (big_endian) ReverseSampleBytes(b.in_bytes, bytes_read, layout.sample_bytes);
    layout.decode(b, whole, layout.channels);
    FilterChannels(b, layout.channels, whole, filter_block, pairs);
    layout.encode(b, whole, layout.channels);
    if (big_endian) ReverseSampleBytes(b.out_bytes, bytes_out, layout.sample_bytes);
    CheckRange(b, range, layout.channels, result.frames, whole, &result);
    Capture(b, result.frames, whole);
    if (std::fwrite(b.out_bytes, 1, bytes_out, out) != bytes_out) {
      result.write_failed = true;
      result.write_errno = errno;
      break;
    }
    result.bytes_read += bytes_read;
    result.frames += whole;
    result.bytes_written += bytes_out;
    frames_left -= whole;
    progress.Update(result.frames);

    if (bytes_read < bytes_wanted) {
      // A frame cut after its first sample is neither filtered nor written,
      // but that sample still reaches the capture.
      if (layout.channels > 1 && bytes_read - bytes_out >= size_t(layout.sample_bytes)) {
        InDataL = layout.decode_sample(b.in_bytes + bytes_out);
        if (result.frames < kCaptureFrames) iw[result.frames] = InDataL;
      }
      result.ended_early = true;
      break;
    }
  }
  return result;
}
