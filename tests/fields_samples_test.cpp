// Little-endian field readers and writers, sample decoding and encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/memory_stream.h"
#include "wav/fields.h"
#include "wav/samples.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FieldReaders, AssembleLittleEndianValues) {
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

TEST(FieldWriters, UbyteOffsetsBy128AndWraps) {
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

}  // namespace
