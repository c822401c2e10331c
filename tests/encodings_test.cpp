// Each encoding's row as the stream and the header messages use it.
#include "wav/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "tests/memory_stream.h"
#include "wav/header_refusals.h"
#include "wav/stream.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

// A filter that changes nothing, so any difference between input and output bytes comes from
// decoding, encoding or the stream itself. A null in_right means there is no right channel, and
// out_right is then left untouched.
void CopyThrough(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  std::copy(in_left, in_left + frames, out_left);
  if (in_right) std::copy(in_right, in_right + frames, out_right);
}

struct Extreme {
  std::string bytes;  // one stored sample
  float value;        // what it decodes to
};
// Looked up by encoding, so the table's order is free. The samples become successive frames when
// the test builds a stream from them.
struct Extremes {
  SampleEncoding encoding;
  std::vector<Extreme> samples;
};

// The lowest and highest sample of each encoding, and its zero where that
// is not all zero bytes.
const Extremes kExtremes[] = {
    {SampleEncoding::kPcm8, {{std::string("\x00", 1), -128.0f}, {"\xFF", 127.0f}, {"\x80", 0.0f}}},
    {SampleEncoding::kPcm16, {{std::string("\x00\x80", 2), -32768.0f}, {"\xFF\x7F", 32767.0f}}},
    {SampleEncoding::kPcm24,
     {{std::string("\x00\x00\x80", 3), -8388608.0f}, {"\xFF\xFF\x7F", 8388607.0f}}},
    {SampleEncoding::kPcm32,
     {{std::string("\x00\x00\x00\x80", 4), -2147483648.0f}, {"\xFF\xFF\xFF\x7F", 2147483648.0f}}},
    {SampleEncoding::kFloat32,
     {{std::string("\x00\x00\x80\xFF", 4), -INFINITY},
      {"\xFF\xFF\x7F\x7F", 3.40282347e38f},
      {std::string("\x01\x00\x00\x00", 4), 1e-45f}}},
    {SampleEncoding::kFloat64,
     {{std::string("\x00\x00\x00\xE0\xFF\xFF\xEF\xC7", 8), -3.40282347e38f},
      {std::string("\x00\x00\x00\xE0\xFF\xFF\xEF\x47", 8), 3.40282347e38f},
      {std::string("\x00\x00\x00\x00\x00\x00\xF0\xBF", 8), -1.0f}}},
    {SampleEncoding::kMulaw, {{std::string("\x00", 1), -32124.0f}, {"\x80", 32124.0f}}},
    {SampleEncoding::kAlaw, {{"\x2A", -32256.0f}, {"\xAA", 32256.0f}}},
};

// The stream's description and the iw buffer are globals that outlive a test, so the run state is
// reset on both sides of each one.
class EncodingRows : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
};

// Every row decodes its extremes to their values and encodes them back, on
// its own and through the stream, at every channel layout the stream
// treats apart.
TEST_F(EncodingRows, RoundTripTheirExtremes) {
  for (const EncodingFacts& row : kEncodingRows) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(row.encoding));
    const auto cases = std::find_if(std::begin(kExtremes), std::end(kExtremes),
                                    [&](const Extremes& e) { return e.encoding == row.encoding; });
    // The loop runs over the program's own rows, so a row added there without extremes here stops
    // the test instead of passing unchecked.
    ASSERT_NE(cases, std::end(kExtremes)) << "an encoding without extremes to test";
    for (const Extreme& sample : cases->samples) {
      ASSERT_EQ(sample.bytes.size(), size_t(row.sample_bytes));
      const auto* bytes = reinterpret_cast<const uint8_t*>(sample.bytes.data());
      EXPECT_EQ(row.decode(bytes), sample.value);
      uint8_t back[8] = {};
      row.encode(row.decode(bytes), back);
      // Only the row's own width is compared, as `back` has room for the widest sample. The 32-bit
      // maximum is the delicate case: 2147483647 decodes to 2147483648.0f, since a float cannot
      // hold it, and must still encode to FF FF FF 7F.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(back), row.sample_bytes), sample.bytes);
    }
    // One channel has no right side, two fill the filter's pair, and three leave one that
    // CopyThrough has no argument for but that must still reach the output.
    for (uint16_t channels : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << channels << " channels");
      std::string data;
      for (const Extreme& sample : cases->samples) {
        // Each channel of a frame repeats the same sample, so frames equal samples: two 16-bit
        // extremes over 3 channels make 12 bytes and 2 frames.
        for (int c = 0; c < channels; ++c) data += sample.bytes;
      }
      WavHeader header;
      header.channels = channels;
      header.bits_per_sample = static_cast<uint16_t>(row.max_bits);
      header.encoding = row.encoding;
      header.sample_rate = 8000;
      header.data_size = static_cast<uint32_t>(data.size());
      SetStreamDescription(header);
      ReadStream in(data);
      WriteStream out;
      const StreamResult result = StreamSamples(in.get(), out.get(), wavesize, CopyThrough);
      EXPECT_EQ(result.frames, cases->samples.size());
      EXPECT_EQ(out.bytes(), data);
      for (size_t i = 0; i < cases->samples.size(); ++i) {
        // iw must hold the decoded input by frame. With equal channels the expected value is the
        // same whichever channel it keeps.
        EXPECT_EQ(iw[i], cases->samples[i].value) << "frame " << i;
      }
    }
  }
}

// The widths a refusal offers are its family's rows.
TEST_F(EncodingRows, WidthRefusalsListTheFamilysRows) {
  // For PCM, 0 and 33 lie just outside the range of 1 to 32. Codes 6 and 7 are one family and must
  // give the same list of widths.
  const struct {
    uint16_t code, bits;
    const char* text;
  } cases[] = {
      {1, 0, "has 0-bit PCM samples; only PCM of 1 to 32 bits can be filtered"},
      {1, 33, "has 33-bit PCM samples; only PCM of 1 to 32 bits can be filtered"},
      {3, 48, "has 48-bit float samples; only 32- and 64-bit float can be filtered"},
      {6, 16, "has 16-bit G.711 samples; only 8-bit u-law and A-law can be filtered"},
      {7, 4, "has 4-bit G.711 samples; only 8-bit u-law and A-law can be filtered"},
  };
  for (const auto& c : cases) {
    for (bool extensible : {false, true}) {
      WavHeader header;
      // In the extensible form the format code is 0xFFFE for every case, so the family in the
      // message can come only from sub_format.
      header.format_code = extensible ? 0xFFFE : c.code;
      header.extensible = extensible;
      header.sub_format = c.code;
      header.bits_per_sample = c.bits;
      header.channels = 1;
      char buffer[256];
      EXPECT_STREQ(DescribeHeaderError(HeaderError::kUnsupportedBits, header, "in.wav", buffer,
                                       sizeof buffer),
                   c.text);
    }
  }
}

}  // namespace
