// Every block kernel against the independent models, bit for bit: random
// inputs, every section and tap count, blocks of every awkward size, and
// state carried from block to block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "biquad/biquad.h"
#include "fir/fir.h"
#include "tests/models.h"

namespace {

struct Signal {
  std::vector<float> left, right;
};

// Integer samples with a few non-finite and subnormal values mixed in when
// `special` is set.
Signal RandomSignal(std::mt19937& random, int frames, bool special) {
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 199);
  const float specials[] = {std::numeric_limits<float>::infinity(), -0.0f,
                            std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1e-45f};
  Signal s;
  for (int n = 0; n < frames; ++n) {
    for (std::vector<float>* channel : {&s.left, &s.right}) {
      const int p = pick(random);
      channel->push_back(special && p < 5 ? specials[p] : static_cast<float>(sample(random)));
    }
  }
  return s;
}

// Bit patterns, so signed zeros compare too. Every NaN counts as one: which
// NaN operand an instruction passes on depends on the operand order the
// compiler picks, and no NaN reaches a file or the plot as anything but 0.
std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const float value = std::isnan(values[i]) ? std::numeric_limits<float>::quiet_NaN() : values[i];
    std::memcpy(&bits[i], &value, sizeof value);
  }
  return bits;
}

std::vector<uint32_t> Bits(std::initializer_list<float> values) {
  return Bits(std::vector<float>(values));
}

// Block sizes that cut the signal at awkward places.
const std::vector<int> kBlockSizes = {1, 2, 3, 7, 8, 9, 31, 33, 64, 250, 1500};

// Without `right`, the blocks have no right channel (null pointers).
template <typename BlockFn>
Signal RunInBlocks(const Signal& in, BlockFn block, bool right = true) {
  const int frames = static_cast<int>(in.left.size());
  Signal out{std::vector<float>(frames), std::vector<float>(frames)};
  int done = 0;
  for (size_t b = 0; done < frames; ++b) {
    const int size = std::min(kBlockSizes[b % kBlockSizes.size()], frames - done);
    block(in.left.data() + done, right ? in.right.data() + done : nullptr, out.left.data() + done,
          right ? out.right.data() + done : nullptr, size);
    done += size;
  }
  return out;
}

template <typename BlockFn>
Signal RunInBlocksOf(int block_size, const Signal& in, BlockFn block) {
  const int frames = static_cast<int>(in.left.size());
  Signal out{std::vector<float>(frames), std::vector<float>(frames)};
  for (int done = 0; done < frames; done += block_size) {
    const int size = std::min(block_size, frames - done);
    block(in.left.data() + done, in.right.data() + done, out.left.data() + done,
          out.right.data() + done, size);
  }
  return out;
}

template <typename Model>
void ExpectModelOutputs(const Signal& in, const Signal& out, Model& left, Model& right) {
  std::vector<float> expected_left, expected_right;
  for (size_t n = 0; n < in.left.size(); ++n) {
    expected_left.push_back(left.Step(in.left[n]));
    expected_right.push_back(right.Step(in.right[n]));
  }
  EXPECT_EQ(Bits(out.left), Bits(expected_left));
  EXPECT_EQ(Bits(out.right), Bits(expected_right));
}

template <typename FrameFn>
Signal RunPerFrame(const Signal& in, FrameFn frame) {
  Signal out;
  for (size_t n = 0; n < in.left.size(); ++n) {
    float l, r;
    frame(&l, &r, in.left[n], in.right[n]);
    out.left.push_back(l);
    out.right.push_back(r);
  }
  return out;
}

void LoadRandomCascade(std::mt19937& random, int sections) {
  std::uniform_real_distribution<float> c(-1.0f, 1.0f);
  biquad::BiquadN = sections;
  for (int i = 0; i < biquad::kMaxSections; ++i) {
    const float radius = 0.95f * std::abs(c(random));
    biquad::a0[i] = c(random);
    biquad::a1[i] = c(random);
    biquad::a2[i] = c(random);
    biquad::b1[i] = 2 * radius * c(random);
    biquad::b2[i] = radius * radius;
  }
  biquad::LayOutCoefficients();
}

// The model cascade of the loaded sections.
model::Cascade ModelCascade() {
  std::vector<float> entries;
  for (int i = 0; i < biquad::BiquadN; ++i) {
    entries.insert(entries.end(),
                   {biquad::a0[i], biquad::a1[i], biquad::a2[i], biquad::b1[i], biquad::b2[i]});
  }
  return model::CascadeOf(entries);
}

// The registers of the active sections against the model's state.
void ExpectRegisters(const biquad::CascadeState& regs, const model::Cascade& cascade) {
  for (size_t i = 0; i < cascade.sections.size(); ++i) {
    const model::Section& s = cascade.sections[i];
    EXPECT_EQ(Bits({regs.x1.v[i], regs.x2.v[i], regs.y1.v[i], regs.y2.v[i]}),
              Bits({s.x1, s.x2, s.y1, s.y2}))
        << "section " << i;
  }
}

// The registers of the sections beyond BiquadN, which no kernel may touch.
constexpr float kSentinel = 1234.5f;
void FillInactiveRegisters(float value) {
  for (biquad::CascadeState* regs : {&biquad::biqregL, &biquad::biqregR}) {
    for (biquad::Lanes* lanes : {&regs->x1, &regs->x2, &regs->y1, &regs->y2}) {
      std::fill(lanes->v + biquad::BiquadN, lanes->v + biquad::kMaxSections, value);
    }
  }
}
void ExpectInactiveRegisters(float value) {
  for (const biquad::CascadeState* regs : {&biquad::biqregL, &biquad::biqregR}) {
    for (const biquad::Lanes* lanes : {&regs->x1, &regs->x2, &regs->y1, &regs->y2}) {
      for (int i = biquad::BiquadN; i < biquad::kMaxSections; ++i) {
        EXPECT_EQ(lanes->v[i], value) << "section " << i;
      }
    }
  }
}

TEST(BlockPaths, EveryCascadeKernelMatchesTheModel) {
  const biquad::CascadeKernel* kernels;
  const int count = biquad::AvailableCascadeKernels(&kernels);
  std::mt19937 random(21);
  for (int sections = 1; sections <= biquad::kMaxSections; ++sections) {
    for (bool special : {false, true}) {
      LoadRandomCascade(random, sections);
      const Signal in = RandomSignal(random, 3000, special);
      for (int p = 0; p < count; ++p) {
        SCOPED_TRACE(testing::Message() << kernels[p].name() << ", " << sections << " sections"
                                        << (special ? ", special values" : ""));
        biquad::ClearRegisters();
        FillInactiveRegisters(kSentinel);
        model::Cascade left = ModelCascade(), right = left;
        const Signal out = RunInBlocks(
            in, [&](auto... args) { biquad::FilterBatchWith(kernels[p].run, args...); });
        ExpectModelOutputs(in, out, left, right);
        ExpectRegisters(biquad::biqregL, left);
        ExpectRegisters(biquad::biqregR, right);
        ExpectInactiveRegisters(kSentinel);
      }
    }
  }
}

TEST(BlockPaths, EveryConvolutionKernelMatchesTheModel) {
  const fir::ConvolveKernel* kernels;
  const int count = fir::AvailableConvolveKernels(&kernels);
  std::mt19937 random(22);
  std::uniform_real_distribution<float> tap(-1.0f, 1.0f);
  for (int taps = 1; taps <= fir::kMaxTaps; ++taps) {
    const bool special = taps % 50 == 0;
    fir::TapN = taps;
    for (int k = 0; k < fir::kMaxTaps; ++k) fir::hh[k] = k < taps ? tap(random) : 0.0f;
    // Long enough for the history to pass through twice.
    const Signal in = RandomSignal(random, 2 * taps + 90, special);
    const Signal more = RandomSignal(random, 5, false);
    for (int p = 0; p < count; ++p) {
      SCOPED_TRACE(testing::Message() << kernels[p].name() << ", " << taps << " taps");
      fir::ClearHistory();
      model::Fir left{std::vector<float>(fir::hh, fir::hh + taps), {}}, right = left;
      auto run = [&](auto... args) { fir::FilterBatchWith(kernels[p].run, args...); };
      ExpectModelOutputs(in, RunInBlocks(in, run), left, right);
      // The history goes on from where the blocks left it.
      ExpectModelOutputs(more, RunInBlocks(more, run), left, right);
      if (HasFailure()) return;
    }
  }
}

// Blocks longer than the FIR's internal chunk and than the stream's 4096-frame
// block, against the independent models: a later chunk must see the inputs
// of the chunk before it.
TEST(BlockPaths, LongBlocksFilterAsTheModels) {
  std::mt19937 random(23);
  std::uniform_real_distribution<float> coefficient(-1.0f, 1.0f);
  const Signal in = RandomSignal(random, 20000, false);
  for (int block : {2049, 4097, 9000}) {
    for (int taps : {37, 400}) {
      SCOPED_TRACE(testing::Message() << taps << " taps, blocks of " << block);
      fir::TapN = taps;
      for (int k = 0; k < taps; ++k) fir::hh[k] = coefficient(random);
      fir::ClearHistory();
      model::Fir left{std::vector<float>(fir::hh, fir::hh + taps), {}}, right = left;
      const Signal out = RunInBlocksOf(block, in, fir::FilterBatch);
      ExpectModelOutputs(in, out, left, right);
    }
    for (int sections : {1, 8}) {
      SCOPED_TRACE(testing::Message() << sections << " sections, blocks of " << block);
      LoadRandomCascade(random, sections);
      biquad::ClearRegisters();
      std::vector<float> entries;
      for (int i = 0; i < sections; ++i) {
        entries.insert(entries.end(),
                       {biquad::a0[i], biquad::a1[i], biquad::a2[i], biquad::b1[i], biquad::b2[i]});
      }
      model::Cascade left = model::CascadeOf(entries), right = left;
      const Signal out = RunInBlocksOf(block, in, biquad::FilterBatch);
      ExpectModelOutputs(in, out, left, right);
    }
  }
}

// A block without a right channel filters its left as a silent right
// beside it would leave it, in every kernel.
TEST(BlockPaths, BlocksWithoutARightChannelFilterTheLeftAlike) {
  std::mt19937 random(24);
  std::uniform_real_distribution<float> tap(-1.0f, 1.0f);
  Signal in = RandomSignal(random, 3000, true);
  std::fill(in.right.begin(), in.right.end(), 0.0f);
  const fir::ConvolveKernel* fir_paths;
  for (int p = 0, count = fir::AvailableConvolveKernels(&fir_paths); p < count; ++p) {
    for (int taps : {0, 1, 37, 400}) {
      SCOPED_TRACE(testing::Message() << fir_paths[p].name() << ", " << taps << " taps");
      fir::TapN = taps;
      for (int k = 0; k < taps; ++k) fir::hh[k] = tap(random);
      fir::ClearHistory();
      const Signal expected = RunPerFrame(in, fir::filter);
      fir::ClearHistory();
      const Signal out = RunInBlocks(
          in, [&](auto... args) { fir::FilterBatchWith(fir_paths[p].run, args...); }, false);
      EXPECT_EQ(Bits(out.left), Bits(expected.left));
    }
  }
  const biquad::CascadeKernel* cascade_paths;
  for (int p = 0, count = biquad::AvailableCascadeKernels(&cascade_paths); p < count; ++p) {
    for (int sections : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message()
                   << cascade_paths[p].name() << ", " << sections << " sections");
      LoadRandomCascade(random, sections);
      biquad::ClearRegisters();
      const Signal expected = RunPerFrame(in, biquad::filter);
      const biquad::CascadeState expected_left = biquad::biqregL;
      biquad::ClearRegisters();
      const Signal out = RunInBlocks(
          in, [&](auto... args) { biquad::FilterBatchWith(cascade_paths[p].run, args...); }, false);
      EXPECT_EQ(Bits(out.left), Bits(expected.left));
      EXPECT_EQ(std::memcmp(&biquad::biqregL, &expected_left, sizeof expected_left), 0);
    }
  }
}

// The widest instruction set this processor has, asked of it directly.
InstructionSet WidestSetHere() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") ? InstructionSet::kAvx2 : InstructionSet::kSse2;
#else
  return InstructionSet::kPlain;
#endif
}

// Which kernels run here, printed for the log, and that they are those of
// the widest set this processor has; the plain loop is always there.
TEST(KernelTable, TheProgramsRunTheWidestSupportedKernels) {
  const biquad::CascadeKernel* cascades;
  ASSERT_GE(biquad::AvailableCascadeKernels(&cascades), 1);
  const fir::ConvolveKernel* convolutions;
  ASSERT_GE(fir::AvailableConvolveKernels(&convolutions), 1);
  EXPECT_EQ(cascades[0].set, InstructionSet::kPlain);
  EXPECT_EQ(convolutions[0].set, InstructionSet::kPlain);
  EXPECT_EQ(biquad::ChosenCascadeKernel().set, WidestSetHere());
  EXPECT_EQ(fir::ChosenConvolveKernel().set, WidestSetHere());
  std::printf("kernels run here: cascade %s, convolution %s\n",
              biquad::ChosenCascadeKernel().name(), fir::ChosenConvolveKernel().name());
  ::testing::Test::RecordProperty("cascade_kernel", biquad::ChosenCascadeKernel().name());
  ::testing::Test::RecordProperty("convolution_kernel", fir::ChosenConvolveKernel().name());
}

}  // namespace
