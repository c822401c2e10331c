// The sample streaming loop with stand-in engines.
#include "wav/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "tests/memory_stream.h"
#include "tests/wav_builder.h"
#include "wav/samples.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

// One frame as Record received it. `right` is 0 when the engine got a null right input, so
// `has_right` is what tells a mono call from a stereo call with a silent right channel.
struct Call {
  float left, right;
  bool has_right;
};
// Record appends one entry per frame, not per engine call, so the size counts filtered frames even
// when the stream arrives in several blocks.
std::vector<Call> calls;

// Hands the floats on unchanged, so a test of it sees just decoding and encoding. With a null
// `in_right` it leaves `out_right` alone.
void CopyThrough(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  std::copy(in_left, in_left + frames, out_left);
  if (in_right) std::copy(in_right, in_right + frames, out_right);
}

// Records its inputs; outputs the left input plus a half and the right
// input negated, so the two channels can be told apart in the output.
void Record(const float* in_left, const float* in_right, float* out_left, float* out_right,
            int frames) {
  for (int n = 0; n < frames; ++n) {
    calls.push_back({in_left[n], in_right ? in_right[n] : 0.0f, in_right != nullptr});
    out_left[n] = in_left[n] + 0.5f;
    if (in_right) out_right[n] = -in_right[n];
  }
}

// Output values that probe the encoder: fractions, wrap-around, the edges
// of the 32-bit range, infinities and NaN.
const float kProbes[] = {
    0.0f,     -0.0f,    1.9f,      -1.9f,    -0.7f,         127.5f,        128.0f, -129.0f,
    32767.9f, 32768.0f, -32769.0f, 65536.5f, 2147483520.0f, 2147483648.0f, 3.0e9f, -2147483648.0f,
    -3.0e9f,  INFINITY, -INFINITY, NAN,      -NAN,          1e-40f,        5.0f};
constexpr int kProbeCount = sizeof kProbes / sizeof kProbes[0];
// With 23 probes, the one at index 0 lands on frames 0, 23, 46 and 69 over four repeats, which are
// offsets 0, 3, 2 and 1 in a group of four. An even count would revisit the same offsets and leave
// some untested.
static_assert(kProbeCount % 2 == 1, "an odd count shifts the probes through every lane");

// Outputs the probe whose index is the input sample, on both channels, the
// right one reversed.
void ProbeOutputs(const float* in_left, const float* in_right, float* out_left, float* out_right,
                  int frames) {
  for (int n = 0; n < frames; ++n) {
    // Integer samples decode to their own value, so the cast gives back the index. The inputs must
    // stay within 0 to 22; for the right channel, index 0 picks the last probe, 5.0.
    out_left[n] = kProbes[static_cast<int>(in_left[n])];
    if (in_right) out_right[n] = kProbes[kProbeCount - 1 - static_cast<int>(in_right[n])];
  }
}

// Runs one data chunk through StreamSamples and keeps the output and the input position for the
// test. The description and the captures `iw` and `ow` are globals, so the run state is reset on
// both sides of a test.
class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    calls.clear();
  }
  void TearDown() override { ResetRunState(); }

  // Streams `data` as the data chunk of a file with this layout, declaring
  // `declared` bytes (default: all of them).
  StreamResult Stream(uint16_t channels, uint16_t bits, const std::string& data,
                      BatchFilterFn filter, int64_t declared = -1) {
    WavHeader header;
    header.byte_order = order_;
    header.channels = channels;
    header.bits_per_sample = bits;
    const SampleEncoding by_width[] = {SampleEncoding::kPcm8, SampleEncoding::kPcm16,
                                       SampleEncoding::kPcm24, SampleEncoding::kPcm32};
    // `bits` must be 8, 16, 24 or 32 to stay inside the table: 24 / 8 - 1 is 2, the entry for
    // kPcm24.
    header.encoding = by_width[bits / 8 - 1];
    header.sample_rate = 8000;
    header.data_size =
        declared < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declared);
    // Has to come before StreamSamples, because it computes the global `wavesize`, the frame count
    // handed over below.
    SetStreamDescription(header);
    ReadStream in(data);
    StreamResult result = StreamSamples(in.get(), out_->get(), wavesize, filter);
    // The position in the input after streaming shows how many bytes were taken, including whether
    // bytes behind the chunk were touched.
    consumed_ = static_cast<size_t>(ftell(in.get()));
    return result;
  }

  // Held by pointer so that a test looping over layouts can swap in an empty stream for its next
  // case.
  std::unique_ptr<WriteStream> out_ = std::make_unique<WriteStream>();
  size_t consumed_ = 0;
  ByteOrder order_ = ByteOrder::kLittleEndian;
};

// Each `width`-byte sample of `bytes` in the other byte order.
std::string Reversed(std::string bytes, int width) {
  // Bytes behind the last whole group keep their place, and a width of 1 changes nothing.
  for (size_t at = 0; at + width <= bytes.size(); at += width) {
    std::reverse(bytes.begin() + at, bytes.begin() + at + width);
  }
  return bytes;
}

TEST_F(Streaming, CopyingEngineReproducesTheSamples) {
  const struct { uint16_t channels, bits; } layouts[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
  const std::vector<int> samples = {0, 1, -1, 127, -128, 100, -100, 5};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(testing::Message() << layout.channels << " ch " << layout.bits << " bit");
    std::vector<int> wide = samples;
    // The 16-bit extremes do not fit the 8-bit layouts. Adding two keeps the count even, so stereo
    // data still ends on a whole frame.
    if (layout.bits == 16) wide.insert(wide.end(), {32767, -32768});
    const std::string data = testwav::SampleBytes(layout.bits, wide);
    out_ = std::make_unique<WriteStream>();
    StreamResult result = Stream(layout.channels, layout.bits, data, CopyThrough);
    EXPECT_EQ(out_->bytes(), data);
    EXPECT_EQ(result.bytes_written, data.size());
    EXPECT_FALSE(result.ended_early);
  }
}

// Streams the probes through ProbeOutputs and expects the bytes that the one-sample encoders give
// for the same floats, in both byte orders and with one to three channels.
TEST_F(Streaming, BatchEncodingMatchesTheSampleEncoder) {
  for (uint16_t channels : {1, 2, 3}) {
    for (uint16_t bits : {8, 16, 24, 32}) {
      SCOPED_TRACE(testing::Message() << channels << " ch " << bits << " bit");
      auto encode = [bits](float value) {
        void (*const encoders[])(float, uint8_t*) = {EncodeSample8, EncodeSample16, EncodeSample24,
                                                     EncodeSample32};
        uint8_t bytes[4];
        encoders[bits / 8 - 1](value, bytes);
        return std::string(reinterpret_cast<char*>(bytes), bits / 8);
      };
      // Every probe at every offset within a group of four frames: the
      // probe count is odd.
      std::vector<int> samples;
      std::string expected;
      for (int repeat = 0; repeat < 4; ++repeat) {
        for (int index = 0; index < kProbeCount; ++index) {
          samples.push_back(index);
          expected += encode(kProbes[index]);
          if (channels >= 2) {
            samples.push_back(index);
            expected += encode(kProbes[kProbeCount - 1 - index]);
          }
          if (channels == 3) {  // the third channel pair's left: again the probe
            samples.push_back(index);
            expected += encode(kProbes[index]);
          }
        }
      }
      for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
        SCOPED_TRACE(order == ByteOrder::kBigEndian ? "big-endian" : "little-endian");
        // Little-endian runs use width 1, which makes Reversed a no-op, so the same two lines
        // serve both orders.
        const int width = order == ByteOrder::kBigEndian ? bits / 8 : 1;
        out_ = std::make_unique<WriteStream>();
        order_ = order;
        Stream(channels, bits, Reversed(testwav::SampleBytes(bits, samples), width), ProbeOutputs);
        EXPECT_EQ(out_->bytes(), Reversed(expected, width));
      }
    }
  }
}

TEST_F(Streaming, MonoPassesNoRightChannelAndWritesOnlyTheLeft) {
  // Adding a half gives 10.5, -19.5 and 30.5. Truncation toward zero turns -19.5 into -19, where
  // rounding down would give -20.
  Stream(1, 16, testwav::SampleBytes(16, {10, -20, 30}), Record);
  ASSERT_EQ(calls.size(), 3u);
  for (const Call& call : calls) EXPECT_FALSE(call.has_right);
  EXPECT_EQ(InDataR, 0.0f);
  EXPECT_EQ(out_->bytes(), testwav::SampleBytes(16, {10, -19, 30}));  // truncated x + 0.5
  EXPECT_EQ(iw[1], -20.0f);
  EXPECT_EQ(ow[1], -19.5f);  // the float result, before truncation
}

TEST_F(Streaming, StereoFramesKeepTheirChannels) {
  // The second frame gives -29.5 on the left, stored as -29, and -40 on the right; swapped
  // channels would change both the calls and the bytes.
  Stream(2, 8, testwav::SampleBytes(8, {10, 20, -30, 40}), Record);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].left, -30.0f);
  EXPECT_EQ(calls[1].right, 40.0f);
  EXPECT_EQ(out_->bytes(), testwav::SampleBytes(8, {10, -20, -29, -40}));
}

TEST_F(Streaming, StereoCutAfterALeftSampleDropsTheFrameButCapturesItsLeft) {
  // The 8 declared bytes are two frames, but the input holds 6: one whole frame and the left
  // sample 3. That sample reaches `iw` while `ow` stays 0, since the engine does not run on the
  // cut frame.
  StreamResult result = Stream(2, 16, testwav::SampleBytes(16, {1, 2, 3}), Record, 8);
  EXPECT_TRUE(result.ended_early);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(out_->bytes(), testwav::SampleBytes(16, {1, -2}));
  EXPECT_EQ(iw[1], 3.0f);
  EXPECT_EQ(ow[1], 0.0f);
}

TEST_F(Streaming, BigEndianStereoCutAfterALeftSampleCapturesItsValue) {
  order_ = ByteOrder::kBigEndian;
  // Two 6-byte frames are declared and 10 bytes supplied. The left sample -3 is complete, and 0x7F
  // is the first byte of a right sample that is cut off.
  const std::string data = Reversed(testwav::SampleBytes(24, {1, 2, -3}), 3) + "\x7F";
  StreamResult result = Stream(2, 24, data, Record, 12);
  EXPECT_TRUE(result.ended_early);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].left, 1.0f);
  EXPECT_EQ(calls[0].right, 2.0f);
  EXPECT_EQ(iw[1], -3.0f);
}

TEST_F(Streaming, ReadsOnlyWholeFramesOfTheDataChunk) {
  // 7 declared bytes of 16-bit mono are 3 frames; the 7th byte and
  // whatever follows the chunk stay unread.
  std::string data = testwav::SampleBytes(16, {1, 2, 3}) + "\x09" + "LIST";
  StreamResult result = Stream(1, 16, data, Record, 7);
  EXPECT_FALSE(result.ended_early);
  EXPECT_EQ(result.bytes_written, 6u);
  EXPECT_EQ(consumed_, 6u);
}

TEST_F(Streaming, InputEndingEarlyStopsAtTheLastWholeFrame) {
  // Five bytes hold two 16-bit samples and one stray byte, which is not written out.
  StreamResult result = Stream(1, 16, testwav::SampleBytes(16, {1, 2}) + "\x01", Record, 100);
  EXPECT_TRUE(result.ended_early);
  EXPECT_EQ(result.frames, 2u);
  EXPECT_EQ(out_->bytes().size(), 4u);
}

TEST_F(Streaming, CapturesTheFirst500FramesAndFiltersTheRest) {
  std::vector<int> samples;
  // The values run from -100 to 99 and so fit 8 bits; the sample at index 499 is 99 - 100 = -1.
  for (int i = 0; i < 9000; ++i) samples.push_back(i % 200 - 100);
  StreamResult result = Stream(1, 8, testwav::SampleBytes(8, samples), Record);
  EXPECT_EQ(result.frames, 9000u);  // more than one block
  EXPECT_EQ(calls.size(), 9000u);
  EXPECT_EQ(iw[499], static_cast<float>(samples[499]));
  EXPECT_EQ(ow[499], samples[499] + 0.5f);
}

TEST_F(Streaming, ShortFileLeavesTheRestOfTheCaptureAtZero) {
  // Two frames fill entries 0 and 1 of the captures. The zeros behind them depend on the reset in
  // SetUp.
  Stream(1, 16, testwav::SampleBytes(16, {7, 8}), Record);
  EXPECT_EQ(iw[1], 8.0f);
  EXPECT_EQ(iw[2], 0.0f);
  EXPECT_EQ(ow[2], 0.0f);
}

TEST_F(Streaming, NoFramesNoCalls) {
  StreamResult result = Stream(2, 16, "", Record);
  EXPECT_EQ(result.frames, 0u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(out_->bytes(), "");
}

}  // namespace
