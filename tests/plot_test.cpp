// The waveform plot: labels, trace offsets and what lands on the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/run_state.h"
#include "app/window.h"
#include "plot/wave_draw.h"
#include "wav/encodings.h"

namespace {

// An integer encoding's scale, as its row gives it.
void SetScale(int32_t range) {
  yrng = range;
  plot_full_scale = static_cast<float>(range);
}

class Plot : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
};

TEST_F(Plot, Labels) {
  const struct {
    int32_t range;
    float rate;
    const char *top, *bottom, *half, *full;
  } cases[] = {
      {10000, 44100, "  10000", "-10000", " 0.0057", " 0.0113"},
      {100, 8000, "    100", "  -100", " 0.0312", " 0.0625"},  // 0.03125 rounds to even
      {10000, 0, "  10000", "-10000", "    inf", "    inf"},   // no input: Fsamp stays 0
  };
  for (const auto& c : cases) {
    SetScale(c.range);
    Fsamp = c.rate;
    PlotLabels labels = FormatPlotLabels();
    EXPECT_STREQ(labels.top, c.top);
    EXPECT_STREQ(labels.bottom, c.bottom);
    EXPECT_STREQ(labels.half_time, c.half);
    EXPECT_STREQ(labels.full_time, c.full);
  }
}

TEST_F(Plot, OffsetScalesTruncatesAndClamps) {
  const struct {
    int32_t range;
    float sample;
    int offset;
  } cases[] = {
      {10000, 99, 0},        {10000, 100, -1},     {10000, 150, -1},     {10000, -150, 1},
      {10000, 10000, -100},  {10000, 32767, -100}, {10000, -32768, 100}, {100, 1, -1},
      {100, -37, 37},        {100, 127, -100},     {100, -128, 100},     {100, INFINITY, -100},
      {100, -INFINITY, 100}, {100, NAN, 0},        {10000, 0, 0},
  };
  for (const auto& c : cases) {
    SetScale(c.range);
    EXPECT_EQ(PlotOffset(c.sample), c.offset) << c.range << " " << c.sample;
  }
}

// Colour of one canvas pixel as (blue, green, red).
cv::Vec3b At(const cv::Mat& canvas, int x, int y) { return canvas.at<cv::Vec3b>(y, x); }

TEST_F(Plot, FramesAndTracesLandWhereTheyShould) {
  const cv::Vec3b grey(100, 100, 100), red(0, 0, 255), blue(255, 0, 0), white(255, 255, 255);
  for (int k = 0; k < kCaptureFrames; ++k) {
    iw[k] = 5000;    // half way up
    ow[k] = -20000;  // clamped to the bottom edge
  }
  Fsamp = 44100;
  cv::Mat canvas = NewCanvas();
  DrawPlots(canvas);

  // Frame corners: input x 80..580, y 60..260; output y 310..510.
  for (auto [x, y] : {std::pair{80, 60},
                      {580, 60},
                      {80, 260},
                      {580, 260},
                      {80, 310},
                      {580, 510},
                      {205, 200},
                      {330, 200},
                      {455, 200}}) {
    EXPECT_EQ(At(canvas, x, y), grey) << x << "," << y;
  }
  EXPECT_EQ(At(canvas, 81, 110), red);    // the trace paints over the left edge's neighbour
  EXPECT_EQ(At(canvas, 579, 110), red);   // last point at x0 + 499
  EXPECT_EQ(At(canvas, 580, 110), grey);  // the right edge stays grey
  EXPECT_EQ(At(canvas, 300, 510), blue);  // the output trace lies on the bottom edge
  EXPECT_EQ(At(canvas, 300, 160), grey);  // the zero line
  EXPECT_EQ(At(canvas, 700, 30), white);
}

TEST_F(Plot, LabelsAreDrawnInBlackOutsideTheFrame) {
  Fsamp = 44100;
  cv::Mat canvas = NewCanvas();
  DrawPlots(canvas);
  // Something black in each label's neighbourhood, e.g. the "[s]" at (640, 275).
  auto has_black = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(canvas, x, y) == cv::Vec3b(0, 0, 0)) return true;
    return false;
  };
  EXPECT_TRUE(has_black(10, 40, 75, 55));      // "  10000"
  EXPECT_TRUE(has_black(10, 240, 75, 255));    // "-10000"
  EXPECT_TRUE(has_black(640, 262, 670, 278));  // "[s]"
  EXPECT_TRUE(has_black(90, 262, 100, 278));   // time "0"
  EXPECT_FALSE(has_black(85, 65, 575, 255));   // nothing black inside the frame
}

// A file converted from 16 bits to a wider encoding is plotted as the 16-bit
// file is: the same traces and frame, only the amplitude labels in its own
// units, which stay clear of the frame.
TEST_F(Plot, WiderFilesLookLikeThe16BitFileTheyCameFrom) {
  auto draw = [](SampleEncoding encoding, int32_t range, float scale) {
    ResetRunState();
    sample_encoding = encoding;
    plot_full_scale = FactsOf(encoding).plot_full_scale;
    amplitude_labels = FactsOf(encoding).labels;
    yrng = range;
    Fsamp = 44100;
    for (int k = 0; k < kCaptureFrames; ++k) {
      iw[k] = scale * static_cast<float>((k * 997) % 65536 - 32768);
      ow[k] = scale * static_cast<float>((k * 37) % 20001 - 10000);
    }
    cv::Mat canvas = NewCanvas();
    DrawPlots(canvas);
    return canvas;
  };
  const cv::Mat sixteen = draw(SampleEncoding::kPcm16, 10000, 1.0f);
  const struct {
    const char* name;
    SampleEncoding encoding;
    int32_t range;
    float scale;
    const char *top, *bottom;
  } cases[] = {
      {"24-bit", SampleEncoding::kPcm24, 2560000, 256.0f, "2.56M", "-2.56M"},
      {"32-bit", SampleEncoding::kPcm32, 655360000, 65536.0f, "655.4M", "-655.4M"},
      {"float", SampleEncoding::kFloat32, 0, 1.0f / 32768, "0.3052", "-0.3052"},
      {"double", SampleEncoding::kFloat64, 0, 1.0f / 32768, "0.3052", "-0.3052"},
  };
  const cv::Rect labels(0, 0, 78, 570);  // the amplitude labels' column
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat wide = draw(c.encoding, c.range, c.scale);
    const PlotLabels text = FormatPlotLabels();
    EXPECT_STREQ(text.top, c.top);
    EXPECT_STREQ(text.bottom, c.bottom);
    cv::Mat same;
    cv::compare(wide, sixteen, same, cv::CMP_EQ);
    same(labels).setTo(255);
    EXPECT_EQ(cv::countNonZero(same.reshape(1)), same.total() * 3) << "differs outside the labels";
    bool inked = false;
    for (int y = 0; y < wide.rows; ++y) {
      for (int x = 0; x < labels.width; ++x) inked |= At(wide, x, y) == cv::Vec3b(0, 0, 0);
      // Nothing of a label in the three columns before the frame.
      for (int x = 77; x < 80; ++x) EXPECT_NE(At(wide, x, y), cv::Vec3b(0, 0, 0)) << x << "," << y;
    }
    EXPECT_TRUE(inked);
  }
}

}  // namespace
