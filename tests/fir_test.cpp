// The FIR engine: loading the tap file and filtering through the ring buffer.
#include "fir/fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/models.h"
#include "tests/scratch_dir.h"
#include "tests/wav_builder.h"

namespace {

// Checks the FIR filter against outputs worked by hand and against a convolution model, then the
// loader that reads taps from text. The engine keeps its taps, tap count and history in globals,
// so a filter test first calls SetTaps, which zeroes the unused taps and clears the history, and
// then feeds frames one by one through FilterFrames. The list must fit in fir::hh, as the copy has
// no bounds check. The TapFile tests load into an array of their own, yet read the count from the
// shared TapN.
void SetTaps(const std::vector<float>& taps) {
  fir::TapN = static_cast<int>(taps.size());
  std::fill(std::begin(fir::hh), std::end(fir::hh), 0.0f);
  std::copy(taps.begin(), taps.end(), fir::hh);
  fir::ClearHistory();
}

struct Outputs {
  std::vector<float> left, right;
};

// The left signal sets the frame count; the right one must be at least as long, since it is
// indexed unchecked.
Outputs FilterFrames(const std::vector<float>& left, const std::vector<float>& right) {
  Outputs out;
  for (size_t n = 0; n < left.size(); ++n) {
    float l, r;
    fir::filter(&l, &r, left[n], right[n]);
    out.left.push_back(l);
    out.right.push_back(r);
  }
  return out;
}

std::vector<float> Convolve(const std::vector<float>& taps, const std::vector<float>& x) {
  model::Fir fir{taps, {}};
  std::vector<float> y;
  for (float sample : x) y.push_back(fir.Step(sample));
  return y;
}

TEST(FirFilter, ImpulseGivesTheTapsInFileOrderThenZero) {
  SetTaps({0.5f, -0.25f, 0.125f, 3});
  std::vector<float> impulse(7, 0.0f);
  impulse[0] = 1;
  EXPECT_EQ(FilterFrames(impulse, impulse).left,
            (std::vector<float>{0.5f, -0.25f, 0.125f, 3, 0, 0, 0}));
}

TEST(FirFilter, OneTapScalesAndTurnsMinusZeroIntoPlusZero) {
  SetTaps({-0.5f});
  Outputs out = FilterFrames({4, 0, -2}, {0, 0, 0});
  // Float equality takes -0 and +0 as equal, so this comparison cannot see the sign of the middle
  // output; the signbit check does.
  EXPECT_EQ(out.left, (std::vector<float>{-2, 0, 1}));
  EXPECT_FALSE(std::signbit(out.left[1]));  // -0.5 * 0 is -0, and +0 + -0 is +0
}

TEST(FirFilter, MatchesTheConvolutionBitForBit) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> tap(-1.0f, 1.0f);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  // Fewer frames than taps, one wrap, many wraps, and the 400-tap limit.
  const struct {
    int taps, frames;
  } cases[] = {{1, 10}, {2, 9}, {7, 5}, {31, 100}, {399, 1000}, {400, 1201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taps);
    std::vector<float> taps(c.taps), left(c.frames), right(c.frames);
    for (float& t : taps) t = tap(random);
    for (int n = 0; n < c.frames; ++n) {
      left[n] = static_cast<float>(sample(random));
      right[n] = static_cast<float>(sample(random));
    }
    // Also drops the inputs of the case before, which would otherwise leak into the first outputs
    // of this one.
    SetTaps(taps);
    Outputs out = FilterFrames(left, right);
    EXPECT_EQ(out.left, Convolve(taps, left));
    EXPECT_EQ(out.right, Convolve(taps, right));
  }
}

// The oldest of 400 inputs still counts, the one before it no longer.
TEST(FirFilter, FourHundredTapsReachBack399Frames) {
  SetTaps(std::vector<float>(400, 1.0f));
  // With 400 taps of 1 the impulse gives 1 in frames 0 to 399 and 0 from 400 on; 801 frames make
  // index 800, a second full pass later, readable.
  std::vector<float> impulse(801, 0.0f);
  impulse[0] = 1;
  const std::vector<float> out = FilterFrames(impulse, impulse).left;
  EXPECT_EQ(out[399], 1.0f);
  EXPECT_EQ(out[400], 0.0f);
  EXPECT_EQ(out[800], 0.0f);
}

TEST(FirFilter, MonoRightChannelStaysZero) {
  SetTaps({0.5f, 0.5f});
  EXPECT_EQ(FilterFrames({3, 5, 7}, {0, 0, 0}).right, (std::vector<float>{0, 0, 0}));
}

class TapFile : public ::testing::Test {
 protected:
  bool LoadText(const std::string& text) {
    const std::string path = dir_ / "taps.txt";
    testwav::WriteFile(path, text);
    // Zeroed before each load, so that an entry the loader did not write reads as 0 and not as a
    // tap of the previous case.
    std::fill(std::begin(taps_), std::end(taps_), 0.0f);
    testing::internal::CaptureStdout();
    bool loaded = fir::TxtLoad(path.c_str(), taps_);
    printed_ = testing::internal::GetCapturedStdout();
    return loaded;
  }
  float taps_[fir::kMaxTaps];
  ScratchDir dir_;
  std::string printed_;
};

TEST_F(TapFile, CountsTapsUpTo400) {
  const struct {
    int lines, taps;
  } cases[] = {{1, 1}, {399, 399}, {400, 400}, {401, 400}, {1000, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += std::to_string(i) + "e-3\n";
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(fir::TapN, c.taps);
    EXPECT_EQ(printed_, "TapN = " + std::to_string(c.taps) + "\n");
    EXPECT_EQ(taps_[c.taps - 1], static_cast<float>(c.taps * 1e-3));
    // A full array has no entry after the last tap to look at.
    if (c.taps < fir::kMaxTaps) {
      EXPECT_EQ(taps_[c.taps], 0.0f);
    }
  }
}

TEST_F(TapFile, NoTapIsRefused) {
  EXPECT_FALSE(LoadText(""));
  EXPECT_EQ(printed_, "TapN = 0\n");
}

}  // namespace
