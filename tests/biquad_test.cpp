// The biquad cascade: loading the coefficient file and filtering.
#include "biquad/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/models.h"
#include "tests/scratch_dir.h"
#include "tests/wav_builder.h"

namespace {

// One section, in the order of the brace lists below: y = a0*x + a1*x1 + a2*x2 - b1*y1 - b2*y2.
struct Section {
  float a0, a1, a2, b1, b2;
};

// Sets the engine's global coefficients without a file, then clears the registers so that each
// case starts from silence. Array entries past the new count keep whatever an earlier test left
// there.
void Load(const std::vector<Section>& sections) {
  biquad::BiquadN = static_cast<int>(sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    biquad::a0[i] = sections[i].a0;
    biquad::a1[i] = sections[i].a1;
    biquad::a2[i] = sections[i].a2;
    biquad::b1[i] = sections[i].b1;
    biquad::b2[i] = sections[i].b2;
  }
  biquad::LayOutCoefficients();
  biquad::ClearRegisters();
}

// Runs one frame at a time with a silent right channel. The registers are not cleared here, so the
// state left by the caller takes part in the first outputs.
std::vector<float> FilterLeft(const std::vector<float>& inputs) {
  std::vector<float> outputs;
  for (float x : inputs) {
    float left, right;
    biquad::filter(&left, &right, x, 0.0f);
    outputs.push_back(left);
  }
  return outputs;
}

// The values are worked by hand and compared exactly. One feedback section: 0.5 * 1000 = 500, then
// 0.25 * 1000 + 0.5 * 500 = 500, then halving. A second section that adds its previous input gives
// 500 + 500 = 1000, then 250 + 500 = 750. For b2, frame 2 is 100 - 0.5 * 100 = 50 and frame 3 is
// -0.5 * 200 = -100.
TEST(BiquadCascade, KnownResponses) {
  const struct {
    const char* name;
    std::vector<Section> sections;
    std::vector<float> inputs, outputs;
  } cases[] = {
      {"pass-through", {{1, 0, 0, 0, 0}}, {123, -32768, 32767}, {123, -32768, 32767}},
      {"one feedback section",
       {{0.5f, 0.25f, 0, -0.5f, 0}},
       {1000, 0, 0, 0, 0},
       {500, 500, 250, 125, 62.5f}},
      {"the second section sees the first's output of the same frame",
       {{0.5f, 0.25f, 0, -0.5f, 0}, {1, 1, 0, 0, 0}},
       {1000, 0, 0, 0, 0},
       {500, 1000, 750, 375, 187.5f}},
      {"b2 is subtracted",
       {{1, 2, 1, 0, 0.5f}},
       {100, 0, 0, 0, 0, 0},
       {100, 200, 50, -100, -25, 50}},
      {"single precision: 0.7 * 10 is exactly 7", {{0.7f, 0, 0, 0, 0}}, {10}, {7.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.sections);
    EXPECT_EQ(FilterLeft(c.inputs), c.outputs);
  }
}

TEST(BiquadCascade, MatchesTheDifferenceEquationBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coefficient(-1.0f, 1.0f);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int count = 1; count <= biquad::kMaxSections; ++count) {
    SCOPED_TRACE(count);
    std::vector<Section> sections;
    for (int i = 0; i < count; ++i) {
      // Stable sections: poles inside the unit circle.
      const float r = 0.9f * std::abs(coefficient(random)), b1 = 2 * r * coefficient(random);
      // With b1 = 2 * r * c, |c| at most 1, and b2 = r * r, the poles have radius r, at most 0.9,
      // so the outputs cannot grow without bound over the 2000 frames.
      sections.push_back(
          {coefficient(random), coefficient(random), coefficient(random), b1, r * r});
    }
    Load(sections);
    model::Cascade left;
    for (const Section& s : sections) left.sections.push_back({s.a0, s.a1, s.a2, s.b1, s.b2});
    // Copied before the first Step, so both models start with the same coefficients and the same
    // state.
    model::Cascade right = left;
    for (int n = 0; n < 2000; ++n) {
      float in_left = static_cast<float>(sample(random));
      float in_right = static_cast<float>(sample(random));
      float out_left, out_right;
      biquad::filter(&out_left, &out_right, in_left, in_right);
      // ASSERT rather than EXPECT: feedback carries a wrong output into later frames, so only the
      // first mismatch tells anything.
      ASSERT_EQ(out_left, left.Step(in_left)) << "frame " << n;
      ASSERT_EQ(out_right, right.Step(in_right)) << "frame " << n;
    }
  }
}

TEST(BiquadCascade, ChannelsAreIndependent) {
  Load({{0.5f, 0.25f, 0.125f, -0.5f, 0.25f}, {1, -1, 0.5f, 0.1f, 0.2f}});
  std::vector<float> left, right, same_left, same_right;
  for (int n = 0; n < 50; ++n) {
    float l, r;
    biquad::filter(&l, &r, n % 7 * 100.0f, n % 3 * -50.0f);
    left.push_back(l);
    right.push_back(r);
  }
  // Loading again clears the registers, so the second run differs from the first in its right
  // input alone.
  Load({{0.5f, 0.25f, 0.125f, -0.5f, 0.25f}, {1, -1, 0.5f, 0.1f, 0.2f}});
  for (int n = 0; n < 50; ++n) {
    float l, r;
    biquad::filter(&l, &r, n % 7 * 100.0f, n % 7 * 100.0f);
    same_left.push_back(l);
    same_right.push_back(r);
  }
  EXPECT_EQ(same_left, left);   // the right input never reached the left
  EXPECT_EQ(same_right, left);  // equal inputs, equal outputs
  // Shows that the two runs really had different right channels; otherwise the equalities above
  // would prove little.
  EXPECT_NE(right, left);
}

TEST(BiquadCascade, InactiveSectionsPlayNoPart) {
  Load({{0.5f, 0.25f, 0, -0.5f, 0}});
  // A huge gain in each unused section, and nonzero registers below, would show in the outputs if
  // such a section were run. The change comes after Load, hence the second LayOutCoefficients.
  for (int i = 1; i < biquad::kMaxSections; ++i) biquad::a0[i] = 1e30f;
  biquad::LayOutCoefficients();
  for (biquad::CascadeState* regs : {&biquad::biqregL, &biquad::biqregR}) {
    for (biquad::Lanes* lanes : {&regs->x1, &regs->x2, &regs->y1, &regs->y2}) {
      std::fill(lanes->v + 1, lanes->v + biquad::kMaxSections, 3.0f);
    }
  }
  EXPECT_EQ(FilterLeft({1000, 0, 0}), (std::vector<float>{500, 500, 250}));
  for (const biquad::Lanes& lanes :
       {biquad::biqregL.x1, biquad::biqregL.x2, biquad::biqregL.y1, biquad::biqregL.y2}) {
    // The unused lanes must also come through unchanged, so filtering may not write to them.
    for (int i = 1; i < biquad::kMaxSections; ++i) EXPECT_EQ(lanes.v[i], 3.0f);
  }
}

class BiquadFile : public ::testing::Test {
 protected:
  // Loads the text through a real file and keeps what the loader printed in printed_, whether or
  // not it succeeded.
  bool LoadText(const std::string& text) {
    const std::string path = dir_ / "coefficients.txt";
    testwav::WriteFile(path, text);
    testing::internal::CaptureStdout();
    bool loaded = biquad::TxtLoad(path.c_str());
    printed_ = testing::internal::GetCapturedStdout();
    return loaded;
  }
  ScratchDir dir_;
  std::string printed_;
};

TEST_F(BiquadFile, EntriesFillSectionsInTurn) {
  ASSERT_TRUE(LoadText("0.2929\n0.5858\n0.2929\n0\n0.1716\n1\n-2\n1\n-1.8\n0.81\n"));
  EXPECT_EQ(printed_, "BiquadN = 2\n");
  EXPECT_EQ(biquad::a1[0], 0.5858f);
  EXPECT_EQ(biquad::b2[0], 0.1716f);
  EXPECT_EQ(biquad::b1[1], -1.8f);
  EXPECT_EQ(biquad::b2[1], 0.81f);
  // Sections past the count hold a0 = 1 and b1 = 0, not values left by earlier loads.
  for (int i = 2; i < biquad::kMaxSections; ++i) {
    EXPECT_EQ(biquad::a0[i], 1.0f);
    EXPECT_EQ(biquad::b1[i], 0.0f);
  }
}

TEST_F(BiquadFile, SectionCountFollowsTheEntries) {
  const struct {
    int lines;
    int sections;
  } cases[] = {{1, 1}, {5, 1}, {6, 2}, {7, 2}, {36, 8}, {40, 8}, {45, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string text;
    // Line i holds the value i, so a coefficient tells which line it came from: 7 is the second
    // entry of the second section, its a1.
    for (int i = 1; i <= c.lines; ++i) text += std::to_string(i) + "\n";
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(biquad::BiquadN, c.sections);
    EXPECT_EQ(printed_, "BiquadN = " + std::to_string(c.sections) + "\n");
    if (c.lines == 7) {
      EXPECT_EQ(biquad::a1[1], 7.0f);
      EXPECT_EQ(biquad::a2[1], 0.0f);  // a partly filled section keeps its defaults
    }
  }
}

TEST_F(BiquadFile, ReloadStartsFromTheDefaults) {
  ASSERT_TRUE(LoadText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
  // The first load put 6 and 10 into a0[1] and b2[1]; a loader that wrote only the entries it read
  // would leave them there.
  ASSERT_TRUE(LoadText("0.5\n"));
  EXPECT_EQ(biquad::a0[1], 1.0f);
  EXPECT_EQ(biquad::b2[1], 0.0f);
}

TEST_F(BiquadFile, NoEntryIsRefused) {
  EXPECT_FALSE(LoadText(""));
  // The count is printed even when the load is refused.
  EXPECT_EQ(printed_, "BiquadN = 0\n");
}

TEST(BiquadFileOpen, MissingFileIsReportedOnStdout) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(biquad::TxtLoad("/nonexistent/c.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "/nonexistent/c.txt cannot be opened.\n");
}

}  // namespace
