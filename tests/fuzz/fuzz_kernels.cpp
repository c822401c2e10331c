// Fuzz target, differential: random FIR taps or biquad sections over a
// random signal cut into the blocks the input lists, through every kernel
// this processor supports and through the plain loop. Any bit of difference
// in an output, or in the cascade's state after a block, traps; every NaN
// counts as the one quiet NaN a file receives.
//
// Input: a byte whose low bit picks the engine (1: biquad) and whose next
// bit drops the cascade's right channel; a 4-byte seed of the values; a
// byte, the share of special values (NaN of any payload, infinities,
// subnormals, -0, huge ones) in 256ths; the tap count (2 bytes, 1 to 400)
// or the section count (1 byte, 1 to 8); then 2 bytes per block, its size.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "biquad/cascade.h"
#include "fir/convolve.h"

namespace {

constexpr int kMaxTaps = 400;
constexpr int kMaxFrames = 1 << 14;    // over all blocks
constexpr int kMaxFirBlock = 9000;     // past the segmented kernel's 4096-frame cap
constexpr int kMaxCascadeBlock = 600;  // past every wavefront's ramp
constexpr uint32_t kQuietNan = 0x7FC00000;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Has(size_t bytes) const { return size - at >= bytes; }
  uint32_t Take(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t{data[at++]} << (8 * i);
    return value;
  }
};

// Values of a signal or of coefficients: mostly ordinary ones of `scale`,
// with a share of special ones.
class Values {
 public:
  Values(uint32_t seed, int special_share) : random_(seed), special_share_(special_share) {}
  float Next(float scale) {
    if (static_cast<int>(random_() % 256) < special_share_) return Special();
    return scale * std::uniform_real_distribution<float>(-1.0f, 1.0f)(random_);
  }

 private:
  float Special() {
    const uint32_t r = random_();
    uint32_t pattern;
    switch (r % 6) {
      case 0:  // NaN, quiet or signalling, any sign and payload
        pattern = 0x7F800000u | (r & 0x807FFFFFu) | 1u << 8;
        break;
      case 1:
        pattern = 0x7F800000u | (r & 0x80000000u);  // an infinity
        break;
      case 2:
        pattern = (r >> 3) & 0x807FFFFFu;  // subnormal or 0
        break;
      case 3:
        pattern = 0x80000000u;  // -0
        break;
      case 4:
        pattern = 0x7F000000u | (r & 0x807FFFFFu);  // near the largest float
        break;
      default:
        pattern = 0x00800000u | (r & 0x807FFFFFu);  // near the smallest normal
    }
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
  }

  std::mt19937 random_;
  int special_share_;
};

uint32_t BitsOf(float value) {
  uint32_t pattern;
  std::memcpy(&pattern, &value, sizeof pattern);
  return std::isnan(value) ? kQuietNan : pattern;
}

void ExpectSame(const char* what, const char* kernel, const float* expected, const float* got,
                int count) {
  for (int i = 0; i < count; ++i) {
    if (BitsOf(expected[i]) != BitsOf(got[i])) {
      std::fprintf(stderr, "%s %d: plain %08X, %s %08X\n", what, i, BitsOf(expected[i]), kernel,
                   BitsOf(got[i]));
      __builtin_trap();
    }
  }
}

// The registers of the active sections; a vector kernel steps the others
// too, and the engine puts them back.
void ExpectSameState(int sections, const char* kernel, const biquad::CascadeState& expected,
                     const biquad::CascadeState& got) {
  ExpectSame("cascade x[n-1]", kernel, expected.x1.v, got.x1.v, sections);
  ExpectSame("cascade x[n-2]", kernel, expected.x2.v, got.x2.v, sections);
  ExpectSame("cascade y[n-1]", kernel, expected.y1.v, got.y1.v, sections);
  ExpectSame("cascade y[n-2]", kernel, expected.y2.v, got.y2.v, sections);
}

std::vector<int> BlockSizes(Input& in, int largest) {
  std::vector<int> sizes;
  int total = 0;
  while (in.Has(2)) {
    const int size = static_cast<int>(in.Take(2) % (largest + 1));
    if (total + size > kMaxFrames) break;
    sizes.push_back(size);
    total += size;
  }
  return sizes;
}

// Each block a call of its own over one signal, the taps - 1 inputs before
// the block's first read from where they lie.
void CompareConvolutions(Input& in, Values& values) {
  if (!in.Has(2)) return;
  const int taps = 1 + static_cast<int>(in.Take(2) % kMaxTaps);
  const std::vector<int> sizes = BlockSizes(in, kMaxFirBlock);
  int frames = 0;
  for (int size : sizes) frames += size;
  std::vector<float> h(taps), signal(taps - 1 + frames);
  for (float& tap : h) tap = values.Next(1.0f);
  for (float& x : signal) x = values.Next(32768.0f);

  const fir::ConvolveKernel* kernels;
  const int count = fir::AvailableConvolveKernels(&kernels);
  std::vector<float> plain(frames), other(frames);
  for (int k = 0; k < count; ++k) {
    std::vector<float>& out = k == 0 ? plain : other;
    int done = 0;
    for (int size : sizes) {
      kernels[k].run(h.data(), taps, signal.data() + done, out.data() + done, size);
      done += size;
    }
    if (k > 0) {
      ExpectSame("FIR output", kernels[k].name(), plain.data(), other.data(), frames);
    }
  }
}

// The blocks in turn, each carrying the state the one before left.
void CompareCascades(Input& in, Values& values, bool stereo) {
  if (!in.Has(1)) return;
  biquad::CascadeCoefficients c{};
  c.sections = 1 + static_cast<int>(in.Take(1) % biquad::kLanes);
  for (int i = 0; i < c.sections; ++i) {
    for (biquad::Lanes* lanes : {&c.a0, &c.a1, &c.a2, &c.b1, &c.b2})
      lanes->v[i] = values.Next(1.0f);
  }
  const std::vector<int> sizes = BlockSizes(in, kMaxCascadeBlock);
  int frames = 0;
  for (int size : sizes) frames += size;
  std::vector<float> in_left(frames), in_right(frames);
  for (int n = 0; n < frames; ++n) {
    in_left[n] = values.Next(32768.0f);
    in_right[n] = values.Next(32768.0f);
  }

  const biquad::CascadeKernel* kernels;
  const int count = biquad::AvailableCascadeKernels(&kernels);
  std::vector<float> plain(2 * frames), other(2 * frames);
  std::vector<biquad::CascadeState> plain_states;
  for (int k = 0; k < count; ++k) {
    std::vector<float>& out = k == 0 ? plain : other;
    biquad::CascadeState left{}, right{};
    int done = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
      kernels[k].run(c, &left, stereo ? &right : nullptr, in_left.data() + done,
                     stereo ? in_right.data() + done : nullptr, out.data() + done,
                     stereo ? out.data() + frames + done : nullptr, sizes[b]);
      done += sizes[b];
      const biquad::CascadeState states[2] = {left, right};
      if (k == 0) {
        plain_states.insert(plain_states.end(), states, states + 2);
      } else {
        ExpectSameState(c.sections, kernels[k].name(), plain_states[2 * b], left);
        ExpectSameState(c.sections, kernels[k].name(), plain_states[2 * b + 1], right);
      }
    }
    if (k > 0) {
      ExpectSame("cascade output", kernels[k].name(), plain.data(), other.data(), 2 * frames);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  if (!in.Has(6)) return 0;
  const uint32_t choice = in.Take(1);
  const bool cascade = choice & 1, stereo = !(choice & 2);
  const uint32_t seed = in.Take(4);
  Values values(seed, static_cast<int>(in.Take(1)));
  if (cascade) {
    CompareCascades(in, values, stereo);
  } else {
    CompareConvolutions(in, values);
  }
  return 0;
}
