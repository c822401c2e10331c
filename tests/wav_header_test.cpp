// The input header walk, its refusals, the stream description and the output header.
#include "wav/wav_header.h"

#include <gtest/gtest.h>

#include <string>

#include "app/run_state.h"
#include "tests/memory_stream.h"
#include "tests/wav_builder.h"
#include "wav/header_refusals.h"
#include "wav/output_header.h"
#include "wav/output_size.h"
#include "wav/stream_description.h"

namespace {

using testwav::Be16;
using testwav::Be32;
using testwav::Chunk;
using testwav::FormatFields;
using testwav::FormatFieldsBe;
using testwav::Le16;
using testwav::Le32;
using testwav::Le64;
using testwav::Rf64;
using testwav::Riff;
using testwav::Rifx;

// Describes frames of 4 bytes and a byte rate of 176400. It is the 16-byte base that cases extend,
// cut short or put little-endian into a RIFX file.
const std::string kPcm16Stereo = FormatFields(1, 2, 44100, 16);
// The first letter is read back after the walk to prove where the stream stands. The even length
// needs no pad byte, so it does not disturb the sizes expected below.
const std::string kSamples = "abcdefgh";                       // 8 sample bytes
// The 32-bit size field holds 0xFFFFFFFF, which in an RF64 file sends the reader to the ds64 chunk
// for the real size.
const testwav::Chunk kRf64Data{"data", kSamples, 0xFFFFFFFF};  // its size in the ds64 chunk

// The length is passed explicitly because the bytes contain zeros, and a string built from the
// bare literal would stop at the first one.
const std::string kGuidRest("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

// The extensible format: cbSize 22, valid bits, channel mask, sub-format.
std::string Extensible(uint16_t channels, uint16_t bits, const std::string& sub_format_start,
                       uint16_t valid_bits = 0, const std::string& guid_rest = kGuidRest) {
  // The body is 40 bytes: 16 of format fields, 2 of cbSize and the 22 it counts, namely 2 of valid
  // bits, 4 of mask and 16 of sub-format. `valid_bits` of 0 means the same as `bits`. The mask is
  // 3 whatever the channel count, so the six-channel case declares two speakers.
  return FormatFields(0xFFFE, channels, 48000, bits) + Le16(22) +
         Le16(valid_bits ? valid_bits : bits) + Le32(3) + sub_format_start + guid_rest;
}

// One input and what the walk should make of it. Rows that expect an error leave the later fields
// at their defaults, as the test compares them just for kNone.
struct WalkCase {
  const char* name;
  std::string file;
  HeaderError error;
  uint64_t data_offset = 0;  // checked when the walk succeeds
  uint64_t data_size = 0;
  uint64_t data_available = 0;
  SampleEncoding encoding = SampleEncoding::kPcm16;
};

// Offsets add up from 12 bytes of file header and, for a chunk, 8 of header, its body and a pad
// byte if the body is odd. The canonical file gives 12 + 24 + 8 = 44. A 17-byte format chunk is
// padded to 18 and moves the samples to 46, an extensible one of 40 bytes to 68. A "LIST" of 4
// bytes and a "fact" of 3 take 12 bytes apiece.
std::vector<WalkCase> WalkCases() {
  const Chunk data{"data", kSamples};
  // In RF64 cases the ds64 chunk adds 8 + 28 bytes, so 44 becomes 80, and a table entry adds 12
  // more. The JUNK chunk sized UINT64_MAX hides a complete data chunk in its body: that size plus
  // its pad byte wraps to 0, and a walk that let it wrap would find the hidden chunk instead of
  // ending. The last two rows straddle the byte rate limit at 64-byte frames: 67108863 gives
  // 4294967232, which fits 32 bits, and 67108864 gives exactly 2^32.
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
      {"RF64: the data size from ds64", Rf64({{"fmt ", kPcm16Stereo}, kRf64Data}, 8),
       HeaderError::kNone, 80, 8, 8},
      {"BW64", Rf64({{"fmt ", kPcm16Stereo}, kRf64Data}, 8, 2, {}, "BW64"), HeaderError::kNone, 80,
       8, 8},
      {"RF64 declaring more than 4 GiB", Rf64({{"fmt ", kPcm16Stereo}, kRf64Data}, 1ull << 33),
       HeaderError::kNone, 80, 1ull << 33, 8},
      {"RF64 chunk sized by the ds64 table",
       Rf64({{"fmt ", kPcm16Stereo}, {"LIST", "abcdef", 0xFFFFFFFF}, kRf64Data}, 8, 2,
            {{"LIST", 6}}),
       HeaderError::kNone, 80 + 12 + 14, 8, 8},
      {"RF64 data chunk with a 32-bit size", Rf64({{"fmt ", kPcm16Stereo}, data}, 1000),
       HeaderError::kNone, 80, 8, 8},
      {"RF64 ds64 chunk too short for its sizes: 32-bit ones",
       "RF64" + Le32(0xFFFFFFFF) + "WAVE" +
           Riff({{"ds64", Le64(100)}, {"fmt ", kPcm16Stereo}, data}).substr(12),
       HeaderError::kNone, 60, 8, 8},
      {"RF64 chunk of a size no file holds ends the walk",
       Rf64({{"fmt ", kPcm16Stereo}, {"JUNK", "data" + Le32(8) + kSamples, 0xFFFFFFFF}, data}, 8, 2,
            {{"JUNK", UINT64_MAX}}),
       HeaderError::kNoDataChunk},
      {"ds64 in a RIFF file is another chunk",
       Riff({{"ds64", Le64(0) + Le64(1000)}, {"fmt ", kPcm16Stereo}, data}), HeaderError::kNone, 68,
       8, 8},
      {"empty file", "", HeaderError::kNotRiffWave},
      {"not RIFF", "RIFQ" + Riff({{"fmt ", kPcm16Stereo}, data}).substr(4),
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
      {"a chunk the pipe gives no more of", Riff({{"fmt ", kPcm16Stereo}, {"LIST", "ab", 300}}),
       HeaderError::kNoDataChunk},
      {"8-bit PCM", Riff({{"fmt ", FormatFields(1, 2, 44100, 8)}, data}), HeaderError::kNone, 44, 8,
       8, SampleEncoding::kPcm8},
      {"12 bits sit in 16", Riff({{"fmt ", FormatFields(1, 1, 44100, 12)}, data}),
       HeaderError::kNone, 44, 8, 8, SampleEncoding::kPcm16},
      {"24-bit PCM", Riff({{"fmt ", FormatFields(1, 2, 44100, 24)}, data}), HeaderError::kNone, 44,
       8, 8, SampleEncoding::kPcm24},
      {"20 valid bits in 24", Riff({{"fmt ", Extensible(6, 24, Le16(1), 20)}, data}),
       HeaderError::kNone, 68, 8, 8, SampleEncoding::kPcm24},
      {"32-bit PCM", Riff({{"fmt ", FormatFields(1, 1, 44100, 32)}, data}), HeaderError::kNone, 44,
       8, 8, SampleEncoding::kPcm32},
      {"IEEE float",
       Riff({{"fmt ", FormatFields(3, 2, 44100, 32) + Le16(0)}, {"fact", "abcd"}, data}),
       HeaderError::kNone, 46 + 12, 8, 8, SampleEncoding::kFloat32},
      {"extensible double", Riff({{"fmt ", Extensible(1, 64, Le16(3))}, data}), HeaderError::kNone,
       68, 8, 8, SampleEncoding::kFloat64},
      {"u-law", Riff({{"fmt ", FormatFields(7, 1, 8000, 8)}, data}), HeaderError::kNone, 44, 8, 8,
       SampleEncoding::kMulaw},
      {"extensible A-law", Riff({{"fmt ", Extensible(1, 8, Le16(6))}, data}), HeaderError::kNone,
       68, 8, 8, SampleEncoding::kAlaw},
      {"8 channels", Riff({{"fmt ", FormatFields(1, 8, 44100, 16)}, data}), HeaderError::kNone, 44,
       8, 8},
      // RIFX: every number big-endian; the extensible format's sub-format
      // a 16-bit code and the rest of the GUID, as sox writes it.
      {"RIFX", Rifx({{"fmt ", FormatFieldsBe(1, 2, 44100, 16)}, data}), HeaderError::kNone, 44, 8,
       8},
      {"RIFX with an odd chunk to skip",
       Rifx({{"fmt ", FormatFieldsBe(3, 1, 44100, 64) + Be16(0)}, {"LIST", "abc"}, data}),
       HeaderError::kNone, 58, 8, 8, SampleEncoding::kFloat64},
      {"RIFX extensible 24-bit",
       Rifx({{"fmt ", FormatFieldsBe(0xFFFE, 2, 48000, 24) + Be16(22) + Be16(24) + Be32(3) +
                          Be16(1) + kGuidRest},
             data}),
       HeaderError::kNone, 68, 8, 8, SampleEncoding::kPcm24},
      {"RIFX with little-endian fields", Rifx({{"fmt ", kPcm16Stereo}, data}),
       HeaderError::kCompressed},
      {"RIFX of IMA ADPCM",
       Rifx({{"fmt ", FormatFieldsBe(0x11, 1, 8000, 4) + Be16(2) + Be16(65)}, data}),
       HeaderError::kBigEndian},
      {"RF64 cut inside its ds64 chunk", "RF64" + Le32(0xFFFFFFFF) + "WAVEds64",
       HeaderError::kNoFormatChunk},
      {"G.721 ADPCM", Riff({{"fmt ", FormatFields(0x40, 1, 8000, 4)}, data}),
       HeaderError::kCompressed},
      {"IMA ADPCM, decoded as 16-bit",
       Riff({{"fmt ", Le16(0x11) + Le16(1) + Le32(8000) + Le32(4055) + Le16(36) + Le16(4) +
                          Le16(2) + Le16(65)},
             data}),
       HeaderError::kNone, 48, 8, 8},
      {"IMA ADPCM without its samples per block",
       Riff({{"fmt ", FormatFields(0x11, 1, 8000, 4)}, data}), HeaderError::kUndecodable},
      {"extensible Microsoft ADPCM of 3 bits", Riff({{"fmt ", Extensible(1, 3, Le16(2))}, data}),
       HeaderError::kUndecodable},
      {"extensible MP3", Riff({{"fmt ", Extensible(2, 16, Le16(0x55))}, data}),
       HeaderError::kCompressed},
      {"extensible sub-format of its own",
       Riff({{"fmt ", Extensible(2, 16, Le16(1), 16, std::string(14, 'x'))}, data}),
       HeaderError::kUnknownSubFormat},
      {"extensible cut to 16 bytes", Riff({{"fmt ", FormatFields(0xFFFE, 2, 44100, 16)}, data}),
       HeaderError::kShortFormatChunk},
      {"16-bit float", Riff({{"fmt ", FormatFields(3, 2, 44100, 16)}, data}),
       HeaderError::kUnsupportedBits},
      {"16-bit u-law", Riff({{"fmt ", FormatFields(7, 2, 44100, 16)}, data}),
       HeaderError::kUnsupportedBits},
      {"40 bits", Riff({{"fmt ", FormatFields(1, 2, 44100, 40)}, data}),
       HeaderError::kUnsupportedBits},
      {"0 bits", Riff({{"fmt ", FormatFields(1, 2, 44100, 0)}, data}),
       HeaderError::kUnsupportedBits},
      {"0 channels", Riff({{"fmt ", FormatFields(1, 0, 44100, 16)}, data}),
       HeaderError::kUnsupportedChannels},
      {"9 channels", Riff({{"fmt ", FormatFields(1, 9, 44100, 16)}, data}),
       HeaderError::kUnsupportedChannels},
      {"sample rate 0", Riff({{"fmt ", FormatFields(1, 2, 0, 16)}, data}),
       HeaderError::kNoSampleRate},
      {"sample rate 2^31 - 1", Riff({{"fmt ", FormatFields(1, 1, 0x7FFFFFFF, 8)}, data}),
       HeaderError::kNone, 44, 8, 8, SampleEncoding::kPcm8},
      {"sample rate 2^31", Riff({{"fmt ", FormatFields(1, 1, 0x80000000, 8)}, data}),
       HeaderError::kSampleRateTooHigh},
      {"sample rate 0xFFFFFFFF", Riff({{"fmt ", FormatFields(1, 2, 0xFFFFFFFF, 16)}, data}),
       HeaderError::kSampleRateTooHigh},
      {"the highest byte rate of 64-byte frames",
       Riff({{"fmt ", FormatFields(3, 8, 67108863, 64)}, data}), HeaderError::kNone, 44, 8, 8,
       SampleEncoding::kFloat64},
      {"a byte rate beyond 32 bits", Riff({{"fmt ", FormatFields(3, 8, 67108864, 64)}, data}),
       HeaderError::kSampleRateTooHigh},
  };
}

// The walk over a file, and over the same bytes as a stream it can only
// read forward: the same result, and the stream at the first sample byte.
TEST(HeaderWalk, FindsTheSamplesOrSaysWhyNot) {
  for (const WalkCase& c : WalkCases()) {
    for (bool as_stream : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (as_stream ? ", as a stream" : ""));
      // Built anew for both passes, because the walk moves the stream and the second pass has to
      // start at byte 0.
      ReadStream stream(c.file);
      WavHeader header;
      // kUnknownSize withholds the input's length, so the walk has to find the end by reading. The
      // ASSERT leaves the whole test on a mismatch, since the comparisons below would mean nothing
      // for a file that was unexpectedly refused.
      ASSERT_EQ(ReadWavHeader(stream.get(), as_stream ? kUnknownSize : stream.size(), &header),
                c.error);
      if (c.error != HeaderError::kNone) continue;
      EXPECT_EQ(header.data_offset, c.data_offset);
      EXPECT_EQ(header.data_size, c.data_size);
      // A stream's samples end where it ends when its size is a placeholder.
      const uint64_t input_size = as_stream ? kUnknownSize : stream.size();
      // The output plan is checked here as well, because it turns the declared data size into the
      // number of bytes to expect from the input.
      const OutputSize size = PlanOutputSize(header, input_size, true);
      const uint64_t in_stream = size.runs_to_end ? kUnknownSize : c.data_size;
      // For the case declaring 1000 bytes with 8 present, a known file size cuts the count to 8.
      // As a stream the shortage cannot be seen in advance, so 1000 stands; with `runs_to_end`
      // set, the count is kUnknownSize instead.
      EXPECT_EQ(size.input_bytes, as_stream ? in_stream : c.data_available);
      EXPECT_EQ(header.encoding, c.encoding);
      // Checks the real position and not just the reported offset, since sample reading carries on
      // from wherever the walk leaves the stream.
      EXPECT_EQ(static_cast<uint64_t>(ftello(stream.get())), c.data_offset);
      EXPECT_EQ(std::fgetc(stream.get()), 'a');
    }
  }
}

// Compares whole messages, so a change of wording has to be made here too. Among the format codes,
// 0x55 is described by name while 0x1234, which has none, is shown as four hex digits.
TEST(HeaderWalk, RefusalsNameTheEncodingAndTheWayOut) {
  const struct {
    HeaderError error;
    uint16_t code, bits, channels;
    const char* text;
  } cases[] = {
      {HeaderError::kCompressed, 0x55, 0, 1,
       "MPEG Layer 3 (MP3) is a compressed encoding; convert it to PCM first (sox in.wav -b 16 "
       "pcm.wav)"},
      {HeaderError::kCompressed, 0x1234, 4, 1,
       "has format code 0x1234, an encoding that cannot be filtered; convert it to PCM first (sox "
       "in.wav -b 16 pcm.wav)"},
      {HeaderError::kBigEndian, 0x11, 4, 2,
       "is a big-endian RIFX file of IMA ADPCM, whose blocks are decoded from RIFF files alone; "
       "convert it to little-endian PCM first (sox in.wav -L -b 16 pcm.wav)"},
      {HeaderError::kUnsupportedBits, 3, 16, 2,
       "has 16-bit float samples; only 32- and 64-bit float can be filtered"},
      {HeaderError::kUnsupportedChannels, 1, 16, 9, "has 9 channels; only 1 to 8 can be filtered"},
  };
  for (const auto& c : cases) {
    WavHeader header;
    // The header is filled by hand with the three fields the rows vary; no file is read. A row can
    // therefore hold a combination the walk might refuse for another reason first.
    header.format_code = c.code;
    header.bits_per_sample = c.bits;
    header.channels = c.channels;
    char buffer[256];
    // The returned pointer is what gets compared. The input name "in.wav" appears inside the
    // suggested sox command, so it has to match the one in the expected texts.
    EXPECT_STREQ(DescribeHeaderError(c.error, header, "in.wav", buffer, sizeof buffer), c.text);
  }
}

TEST(HeaderWalk, ReadsTheFormatFields) {
  // The empty data chunk is accepted: a file without samples still has a valid header. One channel
  // of 8 bits makes a 1-byte frame, which is why the byte rate equals the sample rate of 48000.
  ReadStream stream(Riff({{"fmt ", Extensible(1, 8, Le16(1))}, {"data", ""}}));
  WavHeader header;
  ASSERT_EQ(ReadWavHeader(stream.get(), stream.size(), &header), HeaderError::kNone);
  // The code stays 0xFFFE as stored in the file, even though the sub-format says 1; the resolved
  // format is found in `encoding`.
  EXPECT_EQ(header.format_code, 0xFFFE);
  EXPECT_EQ(header.channels, 1);
  EXPECT_EQ(header.sample_rate, 48000u);
  EXPECT_EQ(header.byte_rate, 48000u);
  EXPECT_EQ(header.block_align, 1);
  EXPECT_EQ(header.bits_per_sample, 8);
}

TEST(StreamDescription, FollowsFromTheHeader) {
  using E = SampleEncoding;
  // Inputs come first, then the globals expected from them. `wavesize` counts frames, not bytes,
  // and `timelength` is that count divided by the rate, in seconds.
  struct Case {
    uint16_t channels, bits;
    E encoding;
    uint32_t rate, data_size;
    int32_t yrng;
    int16_t bytes_per_sample;
    uint32_t wavesize;
    float timelength;
  };
  // Frames are the data size divided by channels times bytes per sample, rounded down: 7 bytes of
  // 16-bit mono give 3, and 0xFFFFFFFF bytes of 8-bit stereo give 0x7FFFFFFF. `yrng` follows the
  // encoding rather than the width: u-law takes one byte a sample but has the 10000 of 16-bit PCM,
  // and both float formats have 0. From 16 to 24 and from 24 to 32 bits it grows by a factor of
  // 256.
  const Case cases[] = {
      {2, 16, E::kPcm16, 44100, 4 * 44100, 10000, 2, 44100, 1.0f},  // one second of 16-bit stereo
      {1, 16, E::kPcm16, 8000, 7, 10000, 2, 3, 3.0f / 8000},        // a partial frame is dropped
      {1, 8, E::kPcm8, 8000, 0, 100, 1, 0, 0.0f},
      {2, 8, E::kPcm8, 22050, 0xFFFFFFFF, 100, 1, 0x7FFFFFFF, 2147483647.0f / 22050},
      {6, 24, E::kPcm24, 48000, 18 * 48000, 2560000, 3, 48000, 1.0f},
      {1, 32, E::kPcm32, 48000, 400, 655360000, 4, 100, 100.0f / 48000},
      {2, 32, E::kFloat32, 48000, 800, 0, 4, 100, 100.0f / 48000},
      {3, 64, E::kFloat64, 48000, 2400, 0, 8, 100, 100.0f / 48000},
      {1, 8, E::kMulaw, 8000, 8000, 10000, 1, 8000, 1.0f},
  };
  for (const Case& c : cases) {
    WavHeader header;
    header.channels = c.channels;
    header.bits_per_sample = c.bits;
    header.encoding = c.encoding;
    header.sample_rate = c.rate;
    header.data_size = c.data_size;
    SetStreamDescription(header);
    EXPECT_EQ(yrng, c.yrng);
    EXPECT_EQ(bytes_per_sample, c.bytes_per_sample);
    EXPECT_EQ(wavesize, c.wavesize);
    // The floats are compared exactly, so the table writes its expected times as float divisions
    // of frames by rate, which round the same way. A decimal such as 0.000375 could differ in the
    // last bit.
    EXPECT_EQ(timelength, c.timelength);
    EXPECT_EQ(Fsamp, static_cast<float>(c.rate));
  }
  // The description lives in globals, so without this reset the last row would still be in place
  // for whichever test runs next.
  ResetRunState();
}

// A compressed input is described as the 16-bit stream it decodes to.
TEST(StreamDescription, OfACompressedInputIsItsDecodedStream) {
  // A mono block of 36 bytes has a 4-byte header that carries one sample and 32 bytes of two
  // samples each: 65 frames. The cut stereo block of 16 bytes has 8 of header and 4 a channel, so
  // 1 + 8 = 9 frames, and the first row totals 65 + 65 + 9 = 139. In the last row the data size
  // itself fits 64 bits, but 65 * 300000000000000000 frames do not; the byte total stops at
  // UINT64_MAX and the frame count at half of it, for 2-byte frames.
  const struct {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint64_t data_size;
    uint64_t totalbytes, wavesize;
    int32_t bytes_per_sec;
  } cases[] = {
      // IMA ADPCM blocks of 36 bytes a channel: 65 frames each; a block cut
      // to its header and one group decodes 9.
      {"two stereo blocks and a cut one", 2, 8000, 2 * 72 + 16, 4 * 139, 139, 32000},
      {"mono at the highest rate", 1, 0x7FFFFFFF, 36, 130, 65, -2},  // 0xFFFFFFFE as stored
      // An RF64 size whose frames would wrap around 64 bits saturates.
      {"a size that would wrap", 1, 8000, 36 * 300000000000000000ull, UINT64_MAX, UINT64_MAX / 2,
       16000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WavHeader header;
    header.channels = c.channels;
    // The 4 bits are those of the compressed samples. The checks below expect 16, so the
    // description must come from the decoded form and not from this field.
    header.bits_per_sample = 4;
    header.sample_rate = c.rate;
    header.data_size = c.data_size;
    header.block_coded = true;
    header.block_format.codec = BlockCodec::kImaAdpcm;
    header.block_format.channels = c.channels;
    // The block covers all channels together, 72 bytes in stereo, while `frames_per_block` stays
    // 65 because a frame holds one sample of each channel.
    header.block_format.block_align = 36u * c.channels;
    header.block_format.frames_per_block = 65;
    SetStreamDescription(header);
    EXPECT_EQ(sample_encoding, SampleEncoding::kPcm16);
    EXPECT_EQ(bitlength, 16);
    EXPECT_EQ(bytes_per_sample, 2);
    EXPECT_EQ(chbytes_per_sample, 2 * c.channels);
    // The rate is held in a signed 32-bit global, so 2147483647 frames of 2 bytes read back as -2
    // with the bits unchanged.
    EXPECT_EQ(bytes_per_sec, c.bytes_per_sec);
    EXPECT_EQ(totalbytes, c.totalbytes);
    EXPECT_EQ(wavesize, c.wavesize);
  }
  ResetRunState();
}

// Spells out the expected header byte by byte. The RIFF size is the header length less 8, plus the
// data and any pad byte counted. That base is 36 for the plain 44 bytes, 50 with an 18-byte format
// chunk and a fact chunk, and 60 for the extensible format, or 72 when that has a fact chunk too.
// Reserving room for ds64 adds another 36.
TEST(OutputHeader, KeepsTheInputsEncoding) {
  using E = SampleEncoding;
  // The 2-byte code followed by the shared rest gives the 16-byte sub-format, which has to match
  // byte for byte in the extensible cases.
  const std::string pcm_guid = Le16(1) + kGuidRest, float_guid = Le16(3) + kGuidRest;
  // JUNK and ds64 both have 28-byte bodies, so one can replace the other without moving the
  // samples. With 72 bytes counted besides the data, 0xFFFFFFFE - 72 is the largest size kept as
  // RIFF; one byte more would make the RIFF size 0xFFFFFFFF, the value that marks RF64. The count
  // in ds64 is in frames: 5 << 30 bytes of 4-byte frames are 5 << 28. The fact chunk counts frames
  // as well, so 80 bytes of float stereo give 10.
  const struct {
    const char* name;
    uint16_t code, channels, bits;
    E encoding;
    uint32_t mask;
    uint64_t data_size;
    std::string expected;
    bool reserve_ds64 = false;
    ByteOrder order = ByteOrder::kLittleEndian;
  } cases[] = {
      // 8- and 16-bit mono and stereo: the plain 44 bytes with the input's
      // fields, whatever format chunk the input had.
      {"extensible 16-bit stereo", 0xFFFE, 2, 16, E::kPcm16, 3, 1000,
       "RIFF" + Le32(1036) + "WAVEfmt " + Le32(16) + FormatFields(1, 2, 44100, 16) + "data" +
           Le32(1000)},
      {"12 bits in 16 keep the bits declared", 1, 1, 12, E::kPcm16, 0, 4,
       "RIFF" + Le32(40) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(44100) + Le32(88200) +
           Le16(2) + Le16(12) + "data" + Le32(4)},
      {"odd-sized 8-bit mono counts no pad byte", 1, 1, 8, E::kPcm8, 0, 3,
       "RIFF" + Le32(39) + "WAVEfmt " + Le32(16) + FormatFields(1, 1, 44100, 8) + "data" + Le32(3)},
      {"24-bit stereo", 1, 2, 24, E::kPcm24, 0, 6,
       "RIFF" + Le32(42) + "WAVEfmt " + Le32(16) + FormatFields(1, 2, 44100, 24) + "data" +
           Le32(6)},
      {"odd-sized 24-bit mono counts its pad byte", 1, 1, 24, E::kPcm24, 0, 3,
       "RIFF" + Le32(40) + "WAVEfmt " + Le32(16) + FormatFields(1, 1, 44100, 24) + "data" +
           Le32(3)},
      {"float with a fact chunk", 3, 2, 32, E::kFloat32, 0, 80,
       "RIFF" + Le32(50 + 80) + "WAVEfmt " + Le32(18) + FormatFields(3, 2, 44100, 32) + Le16(0) +
           "fact" + Le32(4) + Le32(10) + "data" + Le32(80)},
      {"u-law", 7, 1, 8, E::kMulaw, 0, 8,
       "RIFF" + Le32(50 + 8) + "WAVEfmt " + Le32(18) + FormatFields(7, 1, 44100, 8) + Le16(0) +
           "fact" + Le32(4) + Le32(8) + "data" + Le32(8)},
      {"six channels keep their mask", 0xFFFE, 6, 16, E::kPcm16, 0x3F, 12,
       "RIFF" + Le32(60 + 12) + "WAVEfmt " + Le32(40) + FormatFields(0xFFFE, 6, 44100, 16) +
           Le16(22) + Le16(16) + Le32(0x3F) + pcm_guid + "data" + Le32(12)},
      {"three plain channels get the extensible format", 1, 3, 16, E::kPcm16, 0, 6,
       "RIFF" + Le32(60 + 6) + "WAVEfmt " + Le32(40) + FormatFields(0xFFFE, 3, 44100, 16) +
           Le16(22) + Le16(16) + Le32(0) + pcm_guid + "data" + Le32(6)},
      {"extensible float stereo", 0xFFFE, 2, 32, E::kFloat32, 3, 8,
       "RIFF" + Le32(72 + 8) + "WAVEfmt " + Le32(40) + FormatFields(0xFFFE, 2, 44100, 32) +
           Le16(22) + Le16(32) + Le32(3) + float_guid + "fact" + Le32(4) + Le32(1) + "data" +
           Le32(8)},
      // Room for 64-bit sizes: a JUNK chunk while the sizes fit 32 bits, the
      // ds64 chunk in its place once they do not.
      {"reserved, the size not yet known", 1, 2, 16, E::kPcm16, 0, kUnknownSize,
       "RIFF" + Le32(0xFFFFFFFF) + "WAVEJUNK" + Le32(28) + std::string(28, '\0') + "fmt " +
           Le32(16) + FormatFields(1, 2, 44100, 16) + "data" + Le32(0xFFFFFFFF),
       true},
      {"reserved and fitting", 1, 2, 16, E::kPcm16, 0, 1000,
       "RIFF" + Le32(1072) + "WAVEJUNK" + Le32(28) + std::string(28, '\0') + "fmt " + Le32(16) +
           FormatFields(1, 2, 44100, 16) + "data" + Le32(1000),
       true},
      {"16-bit stereo past 4 GiB", 1, 2, 16, E::kPcm16, 0, 5ull << 30,
       "RF64" + Le32(0xFFFFFFFF) + "WAVEds64" + Le32(28) + Le64((5ull << 30) + 72) +
           Le64(5ull << 30) + Le64(5ull << 28) + Le32(0) + "fmt " + Le32(16) +
           FormatFields(1, 2, 44100, 16) + "data" + Le32(0xFFFFFFFF),
       true},
      {"the last size that fits", 1, 1, 8, E::kPcm8, 0, 0xFFFFFFFEull - 72,
       "RIFF" + Le32(0xFFFFFFFE) + "WAVEJUNK" + Le32(28) + std::string(28, '\0') + "fmt " +
           Le32(16) + FormatFields(1, 1, 44100, 8) + "data" + Le32(0xFFFFFFFEu - 72),
       true},
      {"the first that does not", 1, 1, 8, E::kPcm8, 0, 0xFFFFFFFFull - 72,
       "RF64" + Le32(0xFFFFFFFF) + "WAVEds64" + Le32(28) + Le64(0xFFFFFFFF) +
           Le64(0xFFFFFFFFull - 72) + Le64(0xFFFFFFFFull - 72) + Le32(0) + "fmt " + Le32(16) +
           FormatFields(1, 1, 44100, 8) + "data" + Le32(0xFFFFFFFF),
       true},
      {"odd 24-bit past 4 GiB: its pad byte, fact-less", 1, 1, 24, E::kPcm24, 0, (3ull << 31) + 3,
       "RF64" + Le32(0xFFFFFFFF) + "WAVEds64" + Le32(28) + Le64((3ull << 31) + 3 + 72 + 1) +
           Le64((3ull << 31) + 3) + Le64((1ull << 31) + 1) + Le32(0) + "fmt " + Le32(16) +
           FormatFields(1, 1, 44100, 24) + "data" + Le32(0xFFFFFFFF),
       true},
      {"float past 4 GiB: the fact chunk's count in ds64", 3, 2, 32, E::kFloat32, 0, 1ull << 33,
       "RF64" + Le32(0xFFFFFFFF) + "WAVEds64" + Le32(28) + Le64((1ull << 33) + 86) +
           Le64(1ull << 33) + Le64(1ull << 30) + Le32(0) + "fmt " + Le32(18) +
           FormatFields(3, 2, 44100, 32) + Le16(0) + "fact" + Le32(4) + Le32(0xFFFFFFFF) + "data" +
           Le32(0xFFFFFFFF),
       true},
      // RIFX: the same big-endian, but for the extensible format.
      {"RIFX 16-bit stereo", 1, 2, 16, E::kPcm16, 0, 1000,
       "RIFX" + Be32(1036) + "WAVEfmt " + Be32(16) + FormatFieldsBe(1, 2, 44100, 16) + "data" +
           Be32(1000),
       false, ByteOrder::kBigEndian},
      {"RIFX extensible 24-bit in six channels", 0xFFFE, 6, 24, E::kPcm24, 0x3F, 18,
       "RIFX" + Be32(36 + 18) + "WAVEfmt " + Be32(16) + FormatFieldsBe(1, 6, 44100, 24) + "data" +
           Be32(18),
       false, ByteOrder::kBigEndian},
      {"RIFX odd-sized u-law counts its pad byte", 7, 1, 8, E::kMulaw, 0, 3,
       "RIFX" + Be32(50 + 4) + "WAVEfmt " + Be32(18) + FormatFieldsBe(7, 1, 44100, 8) + Be16(0) +
           "fact" + Be32(4) + Be32(3) + "data" + Be32(3),
       false, ByteOrder::kBigEndian},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WavHeader header;
    // In big-endian cases the sizes and format fields are expected swapped, while the chunk names
    // keep their order. The extensible RIFX row expects format code 1 in a 16-byte chunk, so its
    // channel mask does not appear in the output.
    header.byte_order = c.order;
    header.format_code = c.code;
    header.extensible = c.code == 0xFFFE;
    header.channel_mask = c.mask;
    header.channels = c.channels;
    header.sample_rate = 44100;
    // The product is divided last, so 12-bit mono gives 12 / 8 = 1 here. The expected header for
    // that row still says 2, the width of the samples as written, and a byte rate of 88200.
    header.block_align = static_cast<uint16_t>(c.channels * c.bits / 8);
    header.byte_rate = 44100u * header.block_align;
    header.bits_per_sample = c.bits;
    header.encoding = c.encoding;
    // Must come before WriteOutputHeader, which is given no header and can learn the format just
    // from the globals set here.
    SetStreamDescription(header);
    WriteStream stream;
    // The data size is an argument of its own, and `header.data_size` is not set in this test.
    // That lets the rows go past 4 GiB, or pass kUnknownSize, without any samples existing.
    ASSERT_TRUE(WriteOutputHeader(stream.get(), c.data_size, c.reserve_ds64));
    EXPECT_EQ(stream.bytes(), c.expected);
  }
  // Clears the format of the last row, a big-endian one, before other tests run.
  ResetRunState();
}

// The plain header's block align and byte rate are those of the samples
// written: the input's own when they agree with its channels and width.
TEST(OutputHeader, DeclaresTheFrameSizeOfItsSamples) {
  // The first two rows declare what the samples need; the others are wrong in one field or in
  // both. The last claims 0xFFFF and 0xFFFFFFFF for 8-bit mono, and the header should say 1 and
  // 44100.
  const struct {
    const char* name;
    uint16_t channels, bits, block_align;
    uint32_t byte_rate;
  } cases[] = {
      {"fields that agree", 2, 16, 4, 4 * 44100},
      {"12 bits in 16 that agree", 1, 12, 2, 2 * 44100},
      {"block align and byte rate 0", 2, 16, 0, 0},
      {"a block align that disagrees", 1, 16, 3, 3 * 44100},
      {"a byte rate that disagrees", 2, 8, 2, 12345},
      {"both too large", 1, 8, 0xFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WavHeader header;
    header.format_code = 1;
    header.channels = c.channels;
    header.sample_rate = 44100;
    header.block_align = c.block_align;
    header.byte_rate = c.byte_rate;
    header.bits_per_sample = c.bits;
    // 12-bit samples are stored in 16 bits, so they take the 16-bit encoding; just the declared
    // bit count stays 12.
    header.encoding = c.bits == 8 ? SampleEncoding::kPcm8 : SampleEncoding::kPcm16;
    SetStreamDescription(header);
    WriteStream stream;
    // Without the third argument no room is kept for a ds64 chunk, so the output is the plain 44
    // bytes and the RIFF size is 36 + 8 = 44.
    ASSERT_TRUE(WriteOutputHeader(stream.get(), 8));
    // Worked out from channels and stored width alone, without the row's `block_align`: 2 channels
    // of 16 bits give 4, and 12-bit mono gives 2. Taking it from the row would let a wrong value
    // copied to the output pass.
    const uint16_t block = static_cast<uint16_t>(c.channels * (c.bits == 8 ? 1 : 2));
    // The byte rate is derived from that same block, so 8-bit stereo expects 88200 in place of the
    // 12345 in its row. The bit count is the one format field besides channels that is repeated
    // from the input.
    EXPECT_EQ(stream.bytes(), "RIFF" + Le32(44) + "WAVEfmt " + Le32(16) + Le16(1) +
                                  Le16(c.channels) + Le32(44100) + Le32(44100 * block) +
                                  Le16(block) + Le16(c.bits) + "data" + Le32(8));
  }
  // The globals describe the last row until this call, and tests that rely on the initial state
  // would otherwise depend on their order.
  ResetRunState();
}

}  // namespace
