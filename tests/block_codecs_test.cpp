// The block decoders on blocks small enough to check by hand, the frame
// counts of truncated data, and the format chunks they refuse. The
// comparison with sox and libsndfile on whole files is block_codecs_test.py.
#include "wav/block_codecs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/wav_builder.h"

namespace {

using testwav::Le16;
using testwav::Le32;

// A format chunk body: the 16 common fields, then the extension's size and
// the extension (left out when `extension_size` is negative).
std::string Body(uint16_t code, uint16_t channels, uint16_t align, uint16_t bits,
                 const std::string& extension, int extension_size = -2) {
  // These fields come to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. The two 32-bit rates are the same in
  // every body built here, so cases differ only in the fields the parameters set.
  std::string body =
      Le16(code) + Le16(channels) + Le32(8000) + Le32(4000) + Le16(align) + Le16(bits);
  // With -1 even the two size bytes are missing, which leaves a body of exactly 16 bytes.
  if (extension_size == -1) return body;
  // The default of -2 declares the extension's true length. Another value is written as given and
  // may disagree with the bytes that follow: Le16(65) with a size of 4 makes a 20-byte body whose
  // extension would end at 16 + 2 + 4 = 22.
  const int size = extension_size == -2 ? static_cast<int>(extension.size()) : extension_size;
  return body + Le16(static_cast<uint16_t>(size)) + extension;
}

// An IMA ADPCM format, whose extension is only the frames per block. A block gives one frame from
// its 4-byte headers and 8 frames from each round of 4-byte groups, so `frames` must agree with
// `align`: for 36 bytes in mono, 1 + (36 - 4) * 2 = 65.
std::string Ima(uint16_t channels, uint16_t align, uint16_t frames, uint16_t bits = 4) {
  return Body(kFormatImaAdpcm, channels, align, bits, Le16(frames));
}

// Coefficients are in units of 1/256, applied to sample 1 and sample 2 in that order: pair 1 gives
// (512 * s1 - 256 * s2) >> 8, which is 2 * s1 - s2. The decoding cases name pairs by their index
// here, so reordering the rows changes their expected samples.
const int16_t kStandardPairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                      {240, 0}, {460, -208}, {392, -232}};

// A Microsoft ADPCM format with `pairs` coefficient pairs. A header takes 7 bytes per channel and
// gives two frames, and each later byte holds two nibbles, so 128 bytes in mono hold 2 + (128 - 7)
// * 2 = 244 frames, the value `frames` must have to be accepted.
std::string Ms(uint16_t channels, uint16_t align, uint16_t frames, int pairs = 7,
               uint16_t bits = 4) {
  std::string extension = Le16(frames) + Le16(static_cast<uint16_t>(pairs));
  // The table repeats after seven rows, so counts such as 256 or 257 still come with a full
  // extension. A refusal of the count is then about the count and not about missing bytes.
  for (int i = 0; i < pairs; ++i) {
    extension += Le16(static_cast<uint16_t>(kStandardPairs[i % 7][0])) +
                 Le16(static_cast<uint16_t>(kStandardPairs[i % 7][1]));
  }
  return Body(kFormatMsAdpcm, channels, align, bits, extension);
}

// The defaults are the one shape that is accepted, so a refusal case overrides just the argument
// it is about.
std::string Gsm(uint16_t channels = 1, uint16_t align = 65, uint16_t frames = 320,
                uint16_t bits = 0) {
  return Body(kFormatGsm610, channels, align, bits, Le16(frames));
}

// Takes ints so that values above 127, such as 200 or 0x87, can stand in a braced list without a
// narrowing error; the cast keeps their low 8 bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// Going through uint16_t keeps the two's complement pattern of a negative value: -2 becomes the
// bytes FE FF.
std::string Sample(int16_t value) { return Le16(static_cast<uint16_t>(value)); }

// Parses a format and decodes blocks, each from a buffer of exactly its own
// size, so that a read past a block is a fault under AddressSanitizer.
class BlockDecoding : public ::testing::Test {
 protected:
  // Each call builds a new decoder, so nothing decoded earlier in a test affects what follows. It
  // returns void because ASSERT_EQ needs that, and the refusal is streamed only when the assertion
  // fails, that is, when it is not null.
  void Parse(uint16_t code, const std::string& body) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    const char* refusal = ParseBlockFormat(code, bytes.data(), bytes.size(), &format_);
    ASSERT_EQ(refusal, nullptr) << refusal;
    decoder_ = std::make_unique<BlockDecoder>(format_);
  }
  std::vector<int16_t> Decode(const std::string& block) {
    const std::vector<uint8_t> bytes(block.begin(), block.end());
    // Room for a whole block, even if the block passed in is shorter. The filler makes a frame
    // that is counted but never written show up as 12345 in the comparison.
    std::vector<int16_t> frames(size_t{format_.frames_per_block} * format_.channels, 12345);
    const uint32_t count = decoder_->Decode(bytes.data(), bytes.size(), frames.data());
    // The decoder's own count must agree with the count worked out from the size alone, since
    // callers can use the latter to tell a length before decoding.
    EXPECT_EQ(count, FramesInBlock(format_, bytes.size()));
    // Cuts the buffer to the frames reported, so short blocks compare by length as well as by
    // value, and a dropped block returns an empty vector.
    frames.resize(size_t{count} * format_.channels);
    return frames;
  }

  BlockFormat format_;
  std::unique_ptr<BlockDecoder> decoder_;
};

// `block` may be shorter than the block size in `format`; the expected frames are then those the
// bytes present can give.
struct BlockCase {
  const char* what;
  uint16_t code;
  std::string format;
  std::string block;
  std::vector<int16_t> frames;  // interleaved
};

// The first group of an IMA ADPCM channel: 8 nibbles, low nibble first.
std::string ImaGroup(std::initializer_list<int> nibbles) {
  // Nibbles not given become 0, which is not silence: a zero nibble still adds an eighth of the
  // step and lowers the index by one. That is why {7, 15} is followed by six more changing samples
  // in the expected output.
  std::vector<int> n(nibbles);
  n.resize(8);
  std::string group;
  // The earlier nibble goes in the low half, so {7, 15} starts with the byte 0xF7.
  for (int i = 0; i < 8; i += 2) group += static_cast<char>(n[i] | n[i + 1] << 4);
  return group;
}

// Four bytes: the sample, which is also the block's first output frame, the step index, and a zero
// byte. The index is an int so that values beyond the table's end at 88 can be written.
std::string ImaHeader(int16_t sample, int step_index) {
  return Sample(sample) + Bytes({step_index, 0});
}

// A mono Microsoft ADPCM header: predictor, delta, sample 1, sample 2.
std::string MsHeader(int predictor, int16_t delta, int16_t s1, int16_t s2) {
  // Seven bytes for one channel. Sample 2 is the older one and is output first. Blocks of several
  // channels can't be made by joining these headers, because they store each field for all
  // channels before the next field; those cases spell out the bytes.
  return Bytes({predictor}) + Sample(delta) + Sample(s1) + Sample(s2);
}

// Expected values can be followed by hand. In the first nibble case, 15 at step 16 subtracts 2 + 4
// + 8 + 16 = 30, taking 11 to -19; the next zero nibble at step 34 adds 34 >> 3 = 4, giving -15.
// In the low clamp case, nibble 8 means -8 and scales the delta by 768: 768 * 1000 >> 8 = 3000, so
// nibble 7 then gives -32768 + 7 * 3000 = -11768.
TEST_F(BlockDecoding, DecodesBlocksCheckedByHand) {
  const std::string ima = Ima(1, 36, 65);
  const std::string ms = Ms(1, 128, 244);
  const BlockCase cases[] = {
      {"IMA: a block header alone is its sample",
       kFormatImaAdpcm,
       ima,
       ImaHeader(-1234, 5),
       {-1234}},
      // Step 7: nibble 7 adds 7/8 + 7/4 + 7/2 + 7 truncated term by term, 0 + 1 + 3 + 7
      // (the product 15 * 7 / 8 would be 13); the index goes 0, 8, 16, 15, ...
      {"IMA: each nibble adds the shifted steps",
       kFormatImaAdpcm,
       ima,
       ImaHeader(0, 0) + ImaGroup({7, 15}),
       {0, 11, -19, -15, -12, -9, -6, -4, -2}},
      {"IMA: a step index beyond 88 starts at 0",
       kFormatImaAdpcm,
       ima,
       ImaHeader(0, 200) + ImaGroup({7, 15}),
       {0, 11, -19, -15, -12, -9, -6, -4, -2}},
      {"IMA: sums clamp to 16 bits",
       kFormatImaAdpcm,
       ima,
       ImaHeader(32000, 88) + ImaGroup({7, 15, 15}),
       {32000, 32767, -28669, -32768, -28673, -24949, -21564, -18487, -15689}},
      {"IMA stereo: a header and a group per channel in turn",
       kFormatImaAdpcm,
       Ima(2, 72, 65),
       ImaHeader(100, 0) + ImaHeader(-100, 0) + ImaGroup({}) + ImaGroup({1, 1, 1, 1, 1, 1, 1, 1}),
       {100, -100, 100, -99, 100, -98, 100, -97, 100, -96, 100, -95, 100, -94, 100, -93, 100, -92}},
      // Nibble 1 adds 1 to a sample at step 7, nibble 9 takes 1 away.
      {"IMA, 3 channels: a header and a group per channel in turn",
       kFormatImaAdpcm,
       Ima(3, 108, 65),
       ImaHeader(100, 0) + ImaHeader(-100, 0) + ImaHeader(7, 0) + ImaGroup({}) +
           ImaGroup({1, 1, 1, 1, 1, 1, 1, 1}) + ImaGroup({9, 9, 9, 9, 9, 9, 9, 9}),
       {100, -100, 7,   100, -99, 6,   100, -98, 5,   100, -97, 4,   100, -96,
        3,   100,  -95, 2,   100, -94, 1,   100, -93, 0,   100, -92, -1}},
      {"MS: a header alone is sample 2, then sample 1",
       kFormatMsAdpcm,
       ms,
       MsHeader(0, 16, 300, -200),
       {-200, 300}},
      // Pair 3 is {192, 64}: -192 >> 8 is -1, where -192 / 256 would be 0.
      {"MS: the prediction rounds toward minus infinity",
       kFormatMsAdpcm,
       ms,
       MsHeader(3, 16, -1, 0) + Bytes({0x00}),
       {0, -1, -1, -1}},
      // 230 * 16 >> 8 is 14, raised to 16.
      {"MS: the delta stays at 16 or above",
       kFormatMsAdpcm,
       ms,
       MsHeader(2, 16, 0, 0) + Bytes({0x11}),
       {0, 0, 16, 16}},
      {"MS: the header's delta is taken as it stands",
       kFormatMsAdpcm,
       ms,
       MsHeader(2, -100, 0, 0) + Bytes({0x11}),
       {0, 0, -100, 16}},
      {"MS: a predictor beyond the table takes pair 0",
       kFormatMsAdpcm,
       ms,
       MsHeader(9, 16, 1000, 0) + Bytes({0x00}),
       {0, 1000, 1000, 1000}},
      // Pair 1 predicts 2 s1 - s2; after nibble 7 the delta is 614 * 1000 >> 8 = 2398.
      {"MS: sums clamp to 16 bits, high",
       kFormatMsAdpcm,
       ms,
       MsHeader(1, 1000, 32767, 32767) + Bytes({0x78}),
       {32767, 32767, 32767, 13583}},
      {"MS: sums clamp to 16 bits, low",
       kFormatMsAdpcm,
       ms,
       MsHeader(1, 1000, -32768, -32768) + Bytes({0x87}),
       {-32768, -32768, -32768, -11768}},
      {"MS stereo: fields per channel in turn, nibbles high first",
       kFormatMsAdpcm,
       Ms(2, 256, 244),
       Bytes({2, 2}) + Sample(16) + Sample(100) + Sample(1) + Sample(2) + Sample(3) + Sample(4) +
           Bytes({0x1F}),
       {3, 4, 1, 2, 16, -100}},
      // Pair 2 predicts 0: each sample is its nibble times its channel's delta.
      // The nibbles run on across bytes; the fourth, of a frame the block
      // does not hold whole, is left.
      {"MS, 3 channels: fields per channel in turn, nibbles across bytes",
       kFormatMsAdpcm,
       Ms(3, 384, 244),
       Bytes({2, 2, 2}) + Sample(16) + Sample(32) + Sample(48) + Sample(1) + Sample(2) + Sample(3) +
           Sample(4) + Sample(5) + Sample(6) + Bytes({0x12, 0x3F}),
       {4, 5, 6, 1, 2, 3, 16, 64, 144}},
  };
  // Parsing anew for each case gives it a fresh decoder, so the cases can be reordered or added to
  // freely.
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parse(c.code, c.format);
    EXPECT_EQ(Decode(c.block), c.frames);
  }
}

// libgsm's state runs on from block to block: the same block decodes
// otherwise the second time, as it does in sox and libsndfile.
TEST_F(BlockDecoding, GsmKeepsItsStateAcrossBlocks) {
  std::string block;
  // A fixed pattern, cut to its low 8 bits, fills one whole 65-byte block the same way on every
  // run.
  for (int i = 0; i < 65; ++i) block += static_cast<char>(i * 37 + 11);
  Parse(kFormatGsm610, Gsm());
  const std::vector<int16_t> first = Decode(block);
  const std::vector<int16_t> second = Decode(block);
  // One 65-byte block holds two GSM frames of 160 samples each.
  ASSERT_EQ(first.size(), 320u);
  EXPECT_NE(first, second);
  // A new decoder starts from the initial state, so the first result must come back. This shows
  // that the difference above comes from carried state and not from chance.
  Parse(kFormatGsm610, Gsm());
  EXPECT_EQ(Decode(block), first);
  // Unlike the ADPCM formats, which give the frames a short block still holds, GSM gives none when
  // even one byte is missing.
  EXPECT_TRUE(Decode(block.substr(0, 64)).empty()) << "a GSM block cut short is dropped";
}

// `data_bytes` is the length of the sample data alone; no samples are needed, as the count follows
// from the format and this length.
struct FramesCase {
  const char* what;
  uint16_t code;
  std::string format;
  uint64_t data_bytes;
  uint64_t frames;
};

// The last block counts only whole rounds over its channels. With 35 of 36 bytes in mono IMA, the
// 31 after the header hold 7 whole groups, so 3 * 65 + 1 + 7 * 8 = 252. In MS with 3 channels, 23
// bytes are a 21-byte header and 4 nibbles, enough for one more frame: 244 + 2 + 1 = 247.
TEST(BlockFrames, WholeBlocksAndATruncatedLastOneAsFarAsItGoes) {
  const FramesCase cases[] = {
      {"IMA, whole blocks", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36, 195},
      {"IMA, less than a header", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36 + 3, 195},
      {"IMA, a header", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36 + 4, 196},
      {"IMA, a header and a group cut short", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36 + 7, 196},
      {"IMA, a header and a group", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36 + 8, 204},
      {"IMA, a block short of a byte", kFormatImaAdpcm, Ima(1, 36, 65), 3 * 36 + 35, 252},
      {"IMA stereo, a header", kFormatImaAdpcm, Ima(2, 72, 65), 72 + 8, 66},
      {"IMA stereo, a header and a group of one channel", kFormatImaAdpcm, Ima(2, 72, 65), 72 + 12,
       66},
      {"MS, whole blocks", kFormatMsAdpcm, Ms(1, 128, 244), 3 * 128, 732},
      {"MS, less than a header", kFormatMsAdpcm, Ms(1, 128, 244), 3 * 128 + 6, 732},
      {"MS, a header", kFormatMsAdpcm, Ms(1, 128, 244), 3 * 128 + 7, 734},
      {"MS, a header and a byte", kFormatMsAdpcm, Ms(1, 128, 244), 3 * 128 + 8, 736},
      {"MS stereo, a header and a byte", kFormatMsAdpcm, Ms(2, 256, 244), 256 + 15, 247},
      {"IMA, 3 channels, a group of two channels", kFormatImaAdpcm, Ima(3, 108, 65), 108 + 20, 66},
      {"IMA, 3 channels, a block of a header and part of a group", kFormatImaAdpcm, Ima(3, 20, 1),
       2 * 20, 2},
      {"MS, 3 channels, a header and two bytes", kFormatMsAdpcm, Ms(3, 384, 244), 384 + 23, 247},
      {"GSM, whole blocks", kFormatGsm610, Gsm(), 4 * 65, 1280},
      {"GSM, a block short of a byte", kFormatGsm610, Gsm(), 4 * 65 + 64, 1280},
      {"IMA, nothing", kFormatImaAdpcm, Ima(1, 36, 65), 0, 0},
  };
  for (const FramesCase& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFormat format;
    const std::vector<uint8_t> body(c.format.begin(), c.format.end());
    ASSERT_EQ(ParseBlockFormat(c.code, body.data(), body.size(), &format), nullptr);
    EXPECT_EQ(DecodedFrames(format, c.data_bytes), c.frames);
  }
}

// The refusal's text is compared in full, so a change of wording in the parser needs the same
// change here.
struct RefusalCase {
  uint16_t code;
  std::string body;
  const char* refusal;  // null: decoded
};

// Accepted shapes stand beside near misses. Blocks of 110 bytes in 3 channels pass with 65 frames,
// as (110 - 12) / 12 leaves 8 whole rounds and 2 spare bytes, while 38 bytes in mono are refused
// for not being a multiple of 4. A 40000-byte MS block holds 79988 frames, more than the 16-bit
// field can declare.
TEST(BlockFormats, RefusesWhatTheReferenceDecodersRefuse) {
  const RefusalCase cases[] = {
      {kFormatImaAdpcm, Ima(1, 36, 65), nullptr},
      {kFormatImaAdpcm, Ima(2, 2048, 2041), nullptr},
      {kFormatImaAdpcm, Ima(1, 4, 1), nullptr},
      {kFormatImaAdpcm, Ima(1, 36, 65).substr(0, 15),
       "has a format chunk of 15 bytes, too short for its 16 bytes of fields"},
      {kFormatImaAdpcm, Ima(1, 36, 65, 3),
       "has 3-bit IMA ADPCM samples; only 4-bit can be decoded"},
      {kFormatImaAdpcm, Ima(0, 36, 65),
       "has 0 channels of IMA ADPCM; only 1 to 8 channels can be decoded"},
      {kFormatImaAdpcm, Ima(3, 108, 65), nullptr},
      {kFormatImaAdpcm, Ima(8, 2048, 505), nullptr},
      {kFormatImaAdpcm, Ima(9, 36 * 9, 65),
       "has 9 channels of IMA ADPCM; only 1 to 8 channels can be decoded"},
      // Of more than two channels, sox takes the groups that fit.
      {kFormatImaAdpcm, Ima(3, 12, 1), nullptr},
      {kFormatImaAdpcm, Ima(3, 110, 65), nullptr},
      {kFormatImaAdpcm, Ima(3, 11, 1),
       "has IMA ADPCM blocks of 11 bytes, fewer than the 12 of their headers (4 per channel)"},
      {kFormatImaAdpcm, Ima(3, 110, 73),
       "declares 73 frames per IMA ADPCM block; its 110-byte blocks hold 65"},
      {kFormatImaAdpcm, Body(kFormatImaAdpcm, 1, 36, 4, "", -1),
       "has a format chunk whose IMA ADPCM extension of 0 bytes is too short for its fields"},
      {kFormatImaAdpcm, Body(kFormatImaAdpcm, 1, 36, 4, Le16(65), 1),
       "has a format chunk whose IMA ADPCM extension of 1 bytes is too short for its fields"},
      {kFormatImaAdpcm, Body(kFormatImaAdpcm, 1, 36, 4, Le16(65), 4),
       "has a format chunk whose IMA ADPCM extension of 4 bytes runs past the chunk's 20 bytes"},
      {kFormatImaAdpcm, Ima(1, 38, 69),
       "has IMA ADPCM blocks of 38 bytes, not a multiple of 4 (4 per channel)"},
      {kFormatImaAdpcm, Ima(2, 4, 1),
       "has IMA ADPCM blocks of 4 bytes, not a multiple of 8 (4 per channel)"},
      {kFormatImaAdpcm, Ima(1, 36, 57),
       "declares 57 frames per IMA ADPCM block; its 36-byte blocks hold 65"},
      {kFormatMsAdpcm, Ms(1, 128, 244), nullptr},
      {kFormatMsAdpcm, Ms(2, 129, 117), nullptr},
      {kFormatMsAdpcm, Ms(1, 128, 244, 256), nullptr},
      {kFormatMsAdpcm, Ms(1, 128, 244, 7, 8),
       "has 8-bit Microsoft ADPCM samples; only 4-bit can be decoded"},
      {kFormatMsAdpcm, Ms(1, 9, 6),
       "has Microsoft ADPCM blocks of 9 bytes; the shortest that can be decoded in mono is 10"},
      {kFormatMsAdpcm, Ms(2, 25, 13),
       "has Microsoft ADPCM blocks of 25 bytes; the shortest that can be decoded in stereo is 26"},
      {kFormatMsAdpcm, Ms(1, 128, 243),
       "declares 243 frames per Microsoft ADPCM block; its 128-byte blocks hold 244"},
      {kFormatMsAdpcm, Ms(3, 21, 2), nullptr},
      {kFormatMsAdpcm, Ms(8, 4096, 1012), nullptr},
      {kFormatMsAdpcm, Ms(3, 20, 2),
       "has Microsoft ADPCM blocks of 20 bytes; the shortest that can be decoded in 3 channels is "
       "21"},
      // sox decodes as many frames as such a block declares; no encoder
      // writes one.
      {kFormatMsAdpcm, Ms(3, 384, 243),
       "declares 243 frames per Microsoft ADPCM block; its 384-byte blocks hold 244"},
      {kFormatMsAdpcm, Ms(9, 1024, 2),
       "has 9 channels of Microsoft ADPCM; only 1 to 8 channels can be decoded"},
      {kFormatMsAdpcm, Ms(1, 40000, 0),
       "declares 0 frames per Microsoft ADPCM block; its 40000-byte blocks hold 79988"},
      {kFormatMsAdpcm, Body(kFormatMsAdpcm, 1, 128, 4, Le16(244)),
       "has a format chunk whose Microsoft ADPCM extension of 2 bytes is too short for its "
       "fields"},
      {kFormatMsAdpcm, Ms(1, 128, 244, 6),
       "has 6 Microsoft ADPCM coefficient pairs; only 7 to 256 can be decoded"},
      {kFormatMsAdpcm, Ms(1, 128, 244, 257),
       "has 257 Microsoft ADPCM coefficient pairs; only 7 to 256 can be decoded"},
      {kFormatMsAdpcm, Body(kFormatMsAdpcm, 1, 128, 4, Le16(244) + Le16(8) + std::string(28, 0)),
       "has a format chunk whose Microsoft ADPCM extension of 32 bytes is too short for its 8 "
       "coefficient pairs"},
      {kFormatGsm610, Gsm(), nullptr},
      {kFormatGsm610, Gsm(2), "has 2 channels of GSM 6.10; only mono can be decoded"},
      {kFormatGsm610, Gsm(1, 65, 320, 16),
       "declares 16 bits per GSM 6.10 sample; only 0 can be decoded"},
      {kFormatGsm610, Gsm(1, 130), "has GSM 6.10 blocks of 130 bytes; only 65 can be decoded"},
      {kFormatGsm610, Gsm(1, 65, 160),
       "declares 160 frames per GSM 6.10 block; only 320 can be decoded"},
      {0x0001, Ima(1, 36, 65), "has format code 0x0001, which no block decoder takes"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.refusal ? c.refusal : "decoded");
    BlockFormat format;
    const std::vector<uint8_t> body(c.body.begin(), c.body.end());
    // The code passed in decides the format, not the one stored in the body: the 0x0001 case has
    // an IMA body and is still refused.
    const char* refusal = ParseBlockFormat(c.code, body.data(), body.size(), &format);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, nullptr) << refusal;
    } else {
      EXPECT_STREQ(refusal, c.refusal);
      // A refusal must also leave the format counting no frames, here for 4096 bytes of data, so
      // that a caller can't take a length from a half-filled format.
      EXPECT_EQ(DecodedFrames(format, 4096), 0u) << "a refused format decodes";
    }
  }
}

// Eight pairs, one more than the usual seven, show that the count and the entries are taken from
// the chunk and not from a built-in table.
TEST(BlockFormats, ReadsTheMicrosoftAdpcmTable) {
  std::string extension = Le16(244) + Le16(8);
  // Values differ from pair to pair and between the two columns, so a shifted index or swapped
  // columns would show. The negative first column checks that entries are read as signed.
  for (int i = 0; i < 8; ++i) extension += Le16(static_cast<uint16_t>(-i)) + Le16(100 + i);
  const std::string body = Body(kFormatMsAdpcm, 1, 128, 4, extension);
  BlockFormat format;
  ASSERT_EQ(ParseBlockFormat(kFormatMsAdpcm, reinterpret_cast<const uint8_t*>(body.data()),
                             body.size(), &format),
            nullptr);
  EXPECT_EQ(format.coefficient_count, 8);
  // The last pair sits at the very end of the extension, so reading it correctly means that the
  // whole table was walked at the right stride.
  EXPECT_EQ(format.coefficients[7][0], -7);
  EXPECT_EQ(format.coefficients[7][1], 107);
  EXPECT_EQ(format.frames_per_block, 244u);
}

}  // namespace
