// Little-endian field readers and writers, sample decoding and encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/memory_stream.h"
#include "tests/wav_builder.h"
#include "wav/fields.h"
#include "wav/samples.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FieldReaders, AssembleLittleEndianValues) {
  // The length is given because the data holds a zero byte, where a plain literal would end. The
  // reads take 4, 2, 2 and 1 of the 9 bytes, so the fifth read meets the end and must give 0.
  ReadStream stream(std::string("\x01\x02\x03\x04\x00\x80\xFF\xFF\x7F", 9));
  EXPECT_EQ(get_ulong(stream.get()), 0x04030201u);
  EXPECT_EQ(get_ushort(stream.get()), 32768u);
  EXPECT_EQ(get_ushort(stream.get()), 65535u);
  EXPECT_EQ(get_ubyte(stream.get()), 0x7Fu);
  EXPECT_EQ(get_ubyte(stream.get()), 0u);
}

TEST(FieldReaders, ShortReadGivesZeroAndConsumesThePartialField) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain pointer type, and the narrower readers are
    // widened to fit it.
    uint32_t (*read)(std::FILE*);
    std::string bytes;
  };
  const Case cases[] = {
      {"ulong from 3 bytes", [](std::FILE* f) { return get_ulong(f); }, "\x11\x22\x33"},
      {"ushort from 1 byte", [](std::FILE* f) { return uint32_t{get_ushort(f)}; }, "\x11"},
      {"ubyte at end", [](std::FILE* f) { return uint32_t{get_ubyte(f)}; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadStream stream(c.bytes);
    EXPECT_EQ(c.read(stream.get()), 0u);
    // Checking for EOF tells a reader that swallowed the partial field from one that put its bytes
    // back: after the failed 4-byte read, none of the 3 bytes may remain.
    EXPECT_EQ(std::fgetc(stream.get()), EOF);  // the partial bytes are gone
    EXPECT_EQ(c.read(stream.get()), 0u);       // and it stays 0 at the end
  }
}

TEST(FieldWriters, SplitValuesLowByteFirst) {
  struct Case {
    const char* name;
    bool (*write)(std::FILE*);
    std::string bytes;
  };
  // 300 is 0x012C, so it is written 2C 01 00 00. Negative values go out in two's complement:
  // -32768 is 0x8000, written 00 80. Expected strings with zero bytes need an explicit length.
  const Case cases[] = {
      {"ulong 16", [](std::FILE* f) { return put_ulong(16, f); }, std::string("\x10\0\0\0", 4)},
      {"ulong 300", [](std::FILE* f) { return put_ulong(300, f); }, std::string("\x2C\x01\0\0", 4)},
      {"ulong max", [](std::FILE* f) { return put_ulong(0xFFFFFFFF, f); }, "\xFF\xFF\xFF\xFF"},
      {"ushort 1", [](std::FILE* f) { return put_ushort(1, f); }, std::string("\x01\0", 2)},
      {"ushort -1", [](std::FILE* f) { return put_ushort(-1, f); }, "\xFF\xFF"},
      {"ushort -32768", [](std::FILE* f) { return put_ushort(-32768, f); },
       std::string("\0\x80", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStream stream;
    EXPECT_TRUE(c.write(stream.get()));
    EXPECT_EQ(stream.bytes(), c.bytes);
  }
}

TEST(FieldsInByteOrder, RifxFieldsAreBigEndian) {
  const uint8_t bytes[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(Load16(bytes, ByteOrder::kLittleEndian), 0x0201u);
  EXPECT_EQ(Load16(bytes, ByteOrder::kBigEndian), 0x0102u);
  EXPECT_EQ(Load32(bytes, ByteOrder::kLittleEndian), 0x04030201u);
  EXPECT_EQ(Load32(bytes, ByteOrder::kBigEndian), 0x01020304u);
  for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
    uint8_t stored[4];
    Store32(0x01020304u, order, stored);
    EXPECT_EQ(Load32(stored, order), 0x01020304u);
    // A store and a load that shared the same wrong order would still agree with each other, so
    // the first stored byte is checked as well: the high byte 0x01 for big-endian, the low byte
    // 0x04 for little-endian.
    EXPECT_EQ(stored[0], order == ByteOrder::kBigEndian ? 0x01 : 0x04);
    Store16(0xFF80, order, stored);
    EXPECT_EQ(Load16(stored, order), 0xFF80u);
    EXPECT_EQ(stored[0], order == ByteOrder::kBigEndian ? 0xFF : 0x80);
  }
}

// A big-endian file's samples turn into the little-endian ones the codecs
// take, whole samples only: a sample cut short stays as it is.
TEST(FieldsInByteOrder, ReversesEachWholeSample) {
  // With width 3, "abcdefgh" holds two whole samples, which become "cba" and "fed", and the
  // trailing "gh" stays. Width 1 has nothing to reverse.
  const struct {
    int width;
    std::string in, out;
  } cases[] = {
      {1, "abc", "abc"},
      {2, "abcde", "badce"},
      {3, "abcdefgh", "cbafedgh"},
      {8, "abcdefghij", "hgfedcbaij"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    std::string bytes = c.in;
    ReverseSampleBytes(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size(), c.width);
    EXPECT_EQ(bytes, c.out);
  }
}

TEST(FieldWriters, UbyteOffsetsBy128AndWraps) {
  // The byte is the value plus 128, modulo 256. So -129 gives -1, which wraps to 0xFF, and 255
  // gives 383, which wraps to 0x7F.
  const struct {
    int16_t value;
    uint8_t byte;
  } cases[] = {{-128, 0x00}, {-1, 0x7F},   {0, 0x80},   {1, 0x81},  {127, 0xFF},
               {128, 0x00},  {-129, 0xFF}, {255, 0x7F}, {256, 0x80}};
  for (const auto& c : cases) {
    WriteStream stream;
    put_ubyte(c.value, stream.get());
    EXPECT_EQ(stream.bytes(), std::string(1, static_cast<char>(c.byte))) << c.value;
  }
}

TEST(SampleDecoding, BothWidths) {
  // Plain literals suffice despite their zero bytes, because a decoder reads a fixed width and
  // never looks for a terminator. 8-bit samples are offset by 128, so 0x80 is silence, while
  // 16-bit samples are signed.
  const struct {
    const char* bytes;
    bool sixteen;
    float value;
  } cases[] = {{"\x00\x80", true, -32768.0f}, {"\xFF\x7F", true, 32767.0f},
               {"\xFF\xFF", true, -1.0f},     {"\x00\x00", true, 0.0f},
               {"\x00", false, -128.0f},      {"\x80", false, 0.0f},
               {"\xFF", false, 127.0f}};
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
    EXPECT_EQ(c.sixteen ? DecodeSample16(bytes) : DecodeSample8(bytes), c.value);
  }
}

TEST(SampleEncoding, TruncatesTowardZeroAndWrapsWithoutClipping) {
  // The patterns follow from truncating to a 32-bit integer that saturates, then keeping the low
  // bits. 32768.0f becomes 0x8000, whose low byte 0x00 plus the 128 offset is 0x80. 3.0e9f
  // saturates to 0x7FFFFFFF, leaving 0xFFFF and, with the offset, 0x7F. -3.0e9f saturates to
  // 0x80000000, whose low bits are zero. NaN of either sign counts as 0.
  const struct {
    float value;
    uint16_t sixteen;  // the 16-bit sample's bit pattern
    uint8_t eight;     // the 8-bit sample's byte
  } cases[] = {
      {1.9f, 0x0001, 0x81},      {-1.9f, 0xFFFF, 0x7F},    {-0.7f, 0x0000, 0x80},
      {0.4f, 0x0000, 0x80},      {32767.9f, 0x7FFF, 0x7F}, {32768.0f, 0x8000, 0x80},
      {-32769.0f, 0x7FFF, 0x7F}, {127.5f, 0x007F, 0xFF},   {128.0f, 0x0080, 0x00},
      {-128.0f, 0xFF80, 0x00},   {-129.0f, 0xFF7F, 0xFF},  {kInf, 0xFFFF, 0x7F},
      {3.0e9f, 0xFFFF, 0x7F},    {-kInf, 0x0000, 0x80},    {-3.0e9f, 0x0000, 0x80},
      {kNaN, 0x0000, 0x80},      {-kNaN, 0x0000, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    uint8_t bytes[2];
    EncodeSample16(c.value, bytes);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, c.sixteen);
    EncodeSample8(c.value, bytes);
    EXPECT_EQ(bytes[0], c.eight);
  }
}

TEST(SampleDecoding, WiderEncodings) {
  const double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
  // A float has 24 significant bits, so 2^24 + 1 lies halfway between 16777216 and 16777218 and
  // goes to the even 16777216, while 2^24 + 3 goes up to 16777220. Doubles are built low word
  // first: 0x47F00000 as the high word is 2^128, just past the float range. U-law has two codes
  // for zero, 0xFF and 0x7F, while A-law has none: its smallest values are 8 and -8.
  const struct {
    const char* name;
    std::string bytes;
    float (*decode)(const uint8_t*);
    float value;
  } cases[] = {
      {"24-bit -1", "\xFF\xFF\xFF", DecodeSample24, -1.0f},
      {"24-bit minimum", std::string("\x00\x00\x80", 3), DecodeSample24, -8388608.0f},
      {"24-bit maximum", "\xFF\xFF\x7F", DecodeSample24, 8388607.0f},
      {"32-bit maximum rounds to 2^31", "\xFF\xFF\xFF\x7F", DecodeSample32, 2147483648.0f},
      {"32-bit 2^24 + 1 rounds to even", std::string("\x01\x00\x00\x01", 4), DecodeSample32,
       16777216.0f},
      {"32-bit 2^24 + 3 rounds to even", std::string("\x03\x00\x00\x01", 4), DecodeSample32,
       16777220.0f},
      {"float as stored", std::string("\x00\x00\xC0\xBF", 4), DecodeFloat32, -1.5f},
      {"double rounds to nearest", testwav::Le32(0x55555555) + testwav::Le32(0x3FD55555),
       DecodeFloat64, static_cast<float>(1.0 / 3)},
      {"double beyond float is infinite", testwav::Le32(0) + testwav::Le32(0x47F00000),
       DecodeFloat64, kInf},
      {"u-law 0x00", std::string(1, '\x00'), DecodeMulaw, -32124.0f},
      {"u-law 0x80", "\x80", DecodeMulaw, 32124.0f},
      {"u-law 0xFF", "\xFF", DecodeMulaw, 0.0f},
      {"u-law 0x7F", "\x7F", DecodeMulaw, 0.0f},
      {"A-law 0xAA", "\xAA", DecodeAlaw, 32256.0f},
      {"A-law 0x2A", "\x2A", DecodeAlaw, -32256.0f},
      {"A-law 0xD5", "\xD5", DecodeAlaw, 8.0f},
      {"A-law 0x55", "\x55", DecodeAlaw, -8.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.value);
  }
  // NaN compares unequal to everything, itself included, so it cannot be a row of the table above.
  uint8_t nan[8];
  std::memcpy(nan, &kDoubleNaN, sizeof nan);  // x86 and the file are both little-endian
  EXPECT_TRUE(std::isnan(DecodeFloat64(nan)));
}

TEST(SampleEncoding, WiderEncodingsTruncateAndWrapOrSaturate) {
  // 24-bit output wraps: 8388608 is 0x800000, the lowest sample. 32-bit output saturates:
  // 2147483648.0f gives 0x7FFFFFFF, and the 24-bit pattern is then the low three bytes of that,
  // 0xFFFFFF.
  const struct {
    float value;
    uint32_t pcm24;  // the 24-bit pattern
    uint32_t pcm32;
  } cases[] = {
      {1.9f, 0x000001, 0x00000001},        {-1.9f, 0xFFFFFF, 0xFFFFFFFF},
      {8388607.5f, 0x7FFFFF, 0x007FFFFF},  {8388608.0f, 0x800000, 0x00800000},
      {-8388609.0f, 0x7FFFFF, 0xFF7FFFFF}, {2147483648.0f, 0xFFFFFF, 0x7FFFFFFF},
      {kInf, 0xFFFFFF, 0x7FFFFFFF},        {-kInf, 0x000000, 0x80000000},
      {-3.0e9f, 0x000000, 0x80000000},     {kNaN, 0x000000, 0x00000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    uint8_t bytes[8];
    EncodeSample24(c.value, bytes);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16, static_cast<int>(c.pcm24));
    EncodeSample32(c.value, bytes);
    EXPECT_EQ(LoadLe32(bytes), c.pcm32);
  }
  // Float samples are written as they are, infinities, -0 and subnormals
  // included; every NaN, of any sign and payload, as the one quiet NaN.
  const struct {
    // The input is given as bits, since NaN payloads cannot be told apart by value. 0x00000001 is
    // the smallest subnormal float, 2^-149, which is a normal double: its exponent field is 1023 -
    // 149 = 874, or 0x36A.
    uint32_t pattern;
    uint32_t float32;
    uint64_t float64;
  } floats[] = {
      {0xFF800000u, 0xFF800000u, 0xFFF0000000000000u},
      {0x80000000u, 0x80000000u, 0x8000000000000000u},
      {0x00000001u, 0x00000001u, 0x36A0000000000000u},
      {0x7FC00000u, 0x7FC00000u, 0x7FF8000000000000u},
      {0x7FC01234u, 0x7FC00000u, 0x7FF8000000000000u},
      {0xFFC00000u, 0x7FC00000u, 0x7FF8000000000000u},
      {0x7F800001u, 0x7FC00000u, 0x7FF8000000000000u},  // signalling
      {0xFFFFFFFFu, 0x7FC00000u, 0x7FF8000000000000u},
  };
  for (const auto& c : floats) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pattern);
    float value;
    std::memcpy(&value, &c.pattern, sizeof value);
    uint8_t bytes[8];
    EncodeFloat32(value, bytes);
    EXPECT_EQ(LoadLe32(bytes), c.float32);
    EncodeFloat64(value, bytes);
    // The halves are widened to 64 bits before the shift, as shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ(uint64_t{LoadLe32(bytes)} | uint64_t{LoadLe32(bytes + 4)} << 32, c.float64);
  }
}

TEST(SampleEncoding, G711CodesComeBackThroughTheirLinearValues) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t byte = static_cast<uint8_t>(code);
    // 0x7F and 0xFF both decode to 0, and the encoder answers 0 with 0xFF, so 0x7F is the one
    // u-law code that does not come back. A-law values are all distinct, so every code must
    // return.
    EXPECT_EQ(LinearToMulaw(MulawToLinear(byte)), code == 0x7F ? 0xFF : code) << code;
    EXPECT_EQ(LinearToAlaw(AlawToLinear(byte)), code) << code;
  }
  // Beyond the largest code's value the largest code stays.
  EXPECT_EQ(LinearToMulaw(32767), 0x80);
  EXPECT_EQ(LinearToMulaw(-32768), 0x00);
  // 32767 is above 32256, the value of 0xAA, and -32768 is below -32256, the value of 0x2A, so
  // both must clamp and not wrap.
  EXPECT_EQ(LinearToAlaw(32767), 0xAA);
  EXPECT_EQ(LinearToAlaw(-32768), 0x2A);
}

}  // namespace
