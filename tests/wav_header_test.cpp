// The input header walk, the stream description and the output header.
#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <string>

#include "app/run_state.h"
#include "tests/memory_stream.h"
#include "tests/wav_builder.h"

namespace {

using testwav::Chunk;
using testwav::FormatFields;
using testwav::Le16;
using testwav::Le32;
using testwav::Riff;

const std::string kPcm16Stereo = FormatFields(1, 2, 44100, 16);
const std::string kSamples = "abcdefgh";  // 8 sample bytes

// The extensible format: cbSize 22, valid bits, channel mask, sub-format.
std::string Extensible(uint16_t channels, uint16_t bits, const std::string& sub_format_start) {
  const std::string guid_rest("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return FormatFields(0xFFFE, channels, 48000, bits) + Le16(22) + Le16(bits) + Le32(3) +
         sub_format_start + guid_rest;
}

struct WalkCase {
  const char* name;
  std::string file;
  HeaderError error;
  uint64_t data_offset = 0;  // checked when the walk succeeds
  uint32_t data_size = 0;
  uint64_t data_available = 0;
};

std::vector<WalkCase> WalkCases() {
  const Chunk data{"data", kSamples};
  return {
      {"canonical", Riff({{"fmt ", kPcm16Stereo}, data}), HeaderError::kNone, 44, 8, 8},
      {"format size 18", Riff({{"fmt ", kPcm16Stereo + Le16(0)}, data}), HeaderError::kNone, 46, 8,
       8},
      {"odd format size skips its pad byte", Riff({{"fmt ", kPcm16Stereo + "x"}, data}),
       HeaderError::kNone, 46, 8, 8},
      {"extensible PCM", Riff({{"fmt ", Extensible(2, 16, Le16(1))}, data}), HeaderError::kNone, 68,
       8, 8},
      {"LIST and odd fact chunk skipped",
       Riff({{"fmt ", kPcm16Stereo}, {"LIST", "abcd"}, {"fact", "xyz"}, data}), HeaderError::kNone,
       44 + 12 + 12, 8, 8},
      {"DATA in capitals is another chunk", Riff({{"fmt ", kPcm16Stereo}, {"DATA", "1234"}, data}),
       HeaderError::kNone, 56, 8, 8},
      {"a chunk before the format chunk", Riff({{"JUNK", "1234"}, {"fmt ", kPcm16Stereo}, data}),
       HeaderError::kNone, 56, 8, 8},
      {"data shorter than declared", Riff({{"fmt ", kPcm16Stereo}, {"data", kSamples, 1000}}),
       HeaderError::kNone, 44, 1000, 8},
      {"data size 0xFFFFFFFF", Riff({{"fmt ", kPcm16Stereo}, {"data", kSamples, 0xFFFFFFFF}}),
       HeaderError::kNone, 44, 0xFFFFFFFF, 8},
      {"empty file", "", HeaderError::kNotRiffWave},
      {"not RIFF", "RIFX" + Riff({{"fmt ", kPcm16Stereo}, data}).substr(4),
       HeaderError::kNotRiffWave},
      {"not WAVE", "RIFF" + Le32(4) + "AVI ", HeaderError::kNotRiffWave},
      {"only the RIFF header", "RIFF" + Le32(4) + "WAVE", HeaderError::kNoFormatChunk},
      {"data before format", Riff({data, {"fmt ", kPcm16Stereo}}), HeaderError::kNoFormatChunk},
      {"format chunk of 14 bytes", Riff({{"fmt ", kPcm16Stereo.substr(0, 14)}, data}),
       HeaderError::kShortFormatChunk},
      {"file ends inside the format chunk", Riff({{"fmt ", kPcm16Stereo.substr(0, 10), 16}}),
       HeaderError::kNoDataChunk},
      {"no data chunk", Riff({{"fmt ", kPcm16Stereo}, {"LIST", "abcd"}}),
       HeaderError::kNoDataChunk},
      {"chunk size beyond the file", Riff({{"fmt ", kPcm16Stereo}, {"LIST", "ab", 0xFFFFFFFF}}),
       HeaderError::kNoDataChunk},
      {"IEEE float", Riff({{"fmt ", FormatFields(3, 2, 44100, 32)}, data}), HeaderError::kNotPcm},
      {"extensible float", Riff({{"fmt ", Extensible(2, 32, Le16(3))}, data}),
       HeaderError::kNotPcm},
      {"extensible cut to 16 bytes", Riff({{"fmt ", FormatFields(0xFFFE, 2, 44100, 16)}, data}),
       HeaderError::kNotPcm},
      {"24 bits", Riff({{"fmt ", FormatFields(1, 2, 44100, 24)}, data}),
       HeaderError::kUnsupportedBits},
      {"12 bits", Riff({{"fmt ", FormatFields(1, 1, 44100, 12)}, data}),
       HeaderError::kUnsupportedBits},
      {"0 channels", Riff({{"fmt ", FormatFields(1, 0, 44100, 16)}, data}),
       HeaderError::kUnsupportedChannels},
      {"3 channels", Riff({{"fmt ", FormatFields(1, 3, 44100, 16)}, data}),
       HeaderError::kUnsupportedChannels},
  };
}

TEST(HeaderWalk, FindsTheSamplesOrSaysWhyNot) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.name);
    ReadStream stream(c.file);
    WavHeader header;
    ASSERT_EQ(ReadWavHeader(stream.get(), stream.size(), &header), c.error);
    if (c.error != HeaderError::kNone) continue;
    EXPECT_EQ(header.data_offset, c.data_offset);
    EXPECT_EQ(header.data_size, c.data_size);
    EXPECT_EQ(header.data_available, c.data_available);
    EXPECT_EQ(static_cast<uint64_t>(ftello(stream.get())), c.data_offset);
    EXPECT_EQ(std::fgetc(stream.get()), 'a');
  }
}

TEST(HeaderWalk, ReadsTheFormatFields) {
  ReadStream stream(Riff({{"fmt ", Extensible(1, 8, Le16(1))}, {"data", ""}}));
  WavHeader header;
  ASSERT_EQ(ReadWavHeader(stream.get(), stream.size(), &header), HeaderError::kNone);
  EXPECT_EQ(header.format_code, 0xFFFE);
  EXPECT_EQ(header.channels, 1);
  EXPECT_EQ(header.sample_rate, 48000u);
  EXPECT_EQ(header.byte_rate, 48000u);
  EXPECT_EQ(header.block_align, 1);
  EXPECT_EQ(header.bits_per_sample, 8);
}

TEST(StreamDescription, FollowsFromTheHeader) {
  struct Case {
    uint16_t channels, bits;
    uint32_t rate, data_size;
    int32_t yrng;
    int16_t bytes_per_sample;
    uint32_t wavesize;
    float timelength;
  };
  const Case cases[] = {
      {2, 16, 44100, 4 * 44100, 10000, 2, 44100, 1.0f},  // one second of 16-bit stereo
      {1, 16, 8000, 7, 10000, 2, 3, 3.0f / 8000},        // a partial frame is dropped
      {1, 8, 8000, 0, 100, 1, 0, 0.0f},
      {2, 8, 22050, 0xFFFFFFFF, 100, 1, 0x7FFFFFFF, 2147483647.0f / 22050},
  };
  for (const Case& c : cases) {
    WavHeader header;
    header.channels = c.channels;
    header.bits_per_sample = c.bits;
    header.sample_rate = c.rate;
    header.data_size = c.data_size;
    SetStreamDescription(header);
    EXPECT_EQ(yrng, c.yrng);
    EXPECT_EQ(bytes_per_sample, c.bytes_per_sample);
    EXPECT_EQ(wavesize, c.wavesize);
    EXPECT_EQ(timelength, c.timelength);
    EXPECT_EQ(Fsamp, static_cast<float>(c.rate));
  }
  ResetRunState();
}

TEST(OutputHeader, IsPlainPcmWithTheInputsFields) {
  WavHeader header;
  header.format_code = 0xFFFE;
  header.channels = 2;
  header.sample_rate = 44100;
  header.byte_rate = 176400;
  header.block_align = 4;
  header.bits_per_sample = 16;
  SetStreamDescription(header);
  WriteStream stream;
  ASSERT_TRUE(WriteOutputHeader(stream.get(), 1000));
  EXPECT_EQ(stream.bytes(), "RIFF" + Le32(1036) + "WAVEfmt " + Le32(16) +
                                FormatFields(1, 2, 44100, 16) + "data" + Le32(1000));
  ResetRunState();
}

}  // namespace
