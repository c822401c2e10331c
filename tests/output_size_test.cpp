// What the output's header declares and how much of the input is read,
// from the facts of the input's header and the kind of input.
#include "wav/output_size.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/memory_stream.h"
#include "tests/wav_builder.h"
#include "wav/kept_chunks.h"
#include "wav/output_header.h"

namespace {

using testwav::FormatFields;
using testwav::Le32;
using testwav::Le64;
using testwav::Rf64;
using testwav::Riff;

const std::string kPcm16Stereo = FormatFields(1, 2, 44100, 16);
const std::string kSamples = "abcdefgh";                       // 8 sample bytes
const testwav::Chunk kRf64Data{"data", kSamples, 0xFFFFFFFF};  // its size in the ds64 chunk

// The facts of a canonical 16-bit stereo header declaring `data_size`,
// whose RIFF size ends with the data.
WavHeader Pcm16Stereo(uint64_t data_size) {
  WavHeader h;
  h.channels = 2;
  h.block_align = 4;
  h.bits_per_sample = 16;
  h.encoding = SampleEncoding::kPcm16;
  h.data_offset = 44;
  h.data_size = data_size;
  h.riff_size = 36 + data_size;
  return h;
}

WavHeader With(WavHeader h, void (*change)(WavHeader*)) {
  change(&h);
  return h;
}

constexpr uint64_t kStream = kUnknownSize;
constexpr uint64_t kUnknown = kUnknownSize;

TEST(OutputSize, FollowsFromTheHeaderAndTheInput) {
  const struct {
    const char* name;
    WavHeader header;
    uint64_t input_size;  // kStream for a stream
    uint64_t frames_to_read, input_bytes, declared;
    bool room_for_64_bits;
    bool runs_to_end = false, ends_before_declared = false;
    uint64_t unread_bytes = 0;
  } cases[] = {
      {"a whole file", Pcm16Stereo(1000), 1044, 250, 1000, 1000, false},
      {"a file cut short: read to its end, the size it declares", Pcm16Stereo(1000), 544, 250, 500,
       1000, false, false, true},
      {"a stream, taken at its word", Pcm16Stereo(1000), kStream, 250, 1000, 1000, false},
      {"a partial frame: the plain header declares it", Pcm16Stereo(1001), 1045, 250, 1001, 1001,
       false},
      {"24-bit stereo declares whole frames",
       With(Pcm16Stereo(1001), [](WavHeader* h) { h->encoding = SampleEncoding::kPcm24; }), 1045,
       166, 1001, 996, false},
      {"ffmpeg's 0xFFFFFFFF in a file: the samples it holds",
       With(Pcm16Stereo(0xFFFFFFFF), [](WavHeader* h) { h->riff_size = 0xFFFFFFFF; }), 1044,
       kUnknown, 1000, 1000, false, true},
      {"ffmpeg's 0xFFFFFFFF through a stream: unknown, with room",
       With(Pcm16Stereo(0xFFFFFFFF), [](WavHeader* h) { h->riff_size = 0xFFFFFFFF; }), kStream,
       kUnknown, kUnknown, kUnknown, true, true},
      {"sox's 0x7FFFF000 with a chunk behind it: taken at its word",
       With(Pcm16Stereo(0x7FFFF000), [](WavHeader* h) { h->riff_size += 8; }), 1044, 0x7FFFF000 / 4,
       1000, 0x7FFFF000, false, false, true},
      {"a file's 0: no samples, the bytes after it reported", Pcm16Stereo(0), 1044, 0, 0, 0, false,
       false, false, 1000},
      {"a stream's 0: to its end", Pcm16Stereo(0), kStream, kUnknown, kUnknown, kUnknown, true,
       true},
      {"a RIFX stream's 0: to its end, without room (RF64 is little-endian)",
       With(Pcm16Stereo(0), [](WavHeader* h) { h->byte_order = ByteOrder::kBigEndian; }), kStream,
       kUnknown, kUnknown, kUnknown, false, true},
      {"a file past 4 GiB keeps room", Pcm16Stereo(5ull << 30), 44 + (5ull << 30), 5ull << 28,
       5ull << 30, 5ull << 30, true},
      {"the largest data size a RIFF header holds", Pcm16Stereo(kMaxRiffDataSize - 3),
       44 + kMaxRiffDataSize, (kMaxRiffDataSize - 3) / 4, kMaxRiffDataSize - 3,
       kMaxRiffDataSize - 3, false},
      {"a truncated file within 32 bits keeps none", Pcm16Stereo(6ull << 30), 1044, 6ull << 28,
       1000, 6ull << 30, false, false, true},
      {"a stream declaring more than 4 GiB keeps room", Pcm16Stereo(6ull << 30), kStream,
       6ull << 28, 6ull << 30, 6ull << 30, true},
      {"an RF64 input keeps room", With(Pcm16Stereo(1000), [](WavHeader* h) { h->rf64 = true; }),
       1044, 250, 1000, 1000, true},
      {"an RF64 size no output holds is declared unknown",
       With(Pcm16Stereo(UINT64_MAX - 100),
            [](WavHeader* h) {
              h->rf64 = h->data_size_from_ds64 = true;
              h->riff_size = 0;
            }),
       kStream, (UINT64_MAX - 100) / 4, UINT64_MAX - 100, kUnknown, true},
      {"IMA ADPCM: the bytes it decodes to",
       With(Pcm16Stereo(2 * 36 + 16),
            [](WavHeader* h) {
              h->channels = 1;
              h->block_coded = true;
              h->block_format.codec = BlockCodec::kImaAdpcm;
              h->block_format.channels = 1;
              h->block_format.block_align = 36;
              h->block_format.frames_per_block = 65;
            }),
       44 + 2 * 36 + 16, 2 * 65 + 25, 2 * 36 + 16, 2 * (2 * 65 + 25), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputSize size = PlanOutputSize(c.header, c.input_size, true);
    EXPECT_EQ(size.frames_to_read, c.frames_to_read);
    EXPECT_EQ(size.input_bytes, c.input_bytes);
    EXPECT_EQ(size.declared, c.declared);
    EXPECT_EQ(size.room_for_64_bits, c.room_for_64_bits);
    EXPECT_EQ(size.runs_to_end, c.runs_to_end);
    EXPECT_EQ(size.ends_before_declared, c.ends_before_declared);
    EXPECT_EQ(size.unread_bytes, c.unread_bytes);
  }
}

TEST(OutputSize, IsRevisedWhereTheOutputCanSeek) {
  EXPECT_TRUE(PlanOutputSize(Pcm16Stereo(8), 52, true).revise_header);
  EXPECT_FALSE(PlanOutputSize(Pcm16Stereo(8), 52, false).revise_header);
}

// `file` with the RIFF size `size` (an RF64 file: in its ds64 chunk).
std::string WithRiffSize(std::string file, uint64_t size) {
  if (file.compare(0, 4, "RF64") == 0) return file.replace(20, 8, Le64(size));
  return file.replace(4, 4, Le32(static_cast<uint32_t>(size)));
}

// The sizes writers that cannot seek back leave, with a RIFF size as they
// leave it (unknown, or ending with the data): the samples run to the end of
// the input, a stream's or a file's, but for a file's data size of 0. Any
// other size, or a RIFF size that counts chunks behind the data, is taken at
// its word.
TEST(OutputSize, PlaceholderSizesRunToTheEndOfTheInput) {
  const std::string stereo16 = kPcm16Stereo, six24 = FormatFields(1, 6, 48000, 24);
  const auto riff = [&](const std::string& format, uint64_t data_size, uint64_t riff_size) {
    return WithRiffSize(Riff({{"fmt ", format}, {"data", kSamples, int64_t(data_size)}}),
                        riff_size);
  };
  const auto rf64 = [&](uint64_t data_size, uint64_t riff_size) {
    return WithRiffSize(Rf64({{"fmt ", stereo16}, kRf64Data}, data_size), riff_size);
  };
  const uint64_t sox = 0x7FFFF000 + 36;  // sox's RIFF size: its data size's, with the header
  const struct {
    const char* name;
    std::string file;
    bool from_stream, from_file;  // whether it runs to the end
  } cases[] = {
      {"0, RIFF size unknown", riff(stereo16, 0, 0xFFFFFFFF), true, false},
      {"0, RIFF size ending with the header", riff(stereo16, 0, 36), true, false},
      {"0, a chunk behind it", riff(stereo16, 0, 36 + 8), false, false},
      {"0xFFFFFFFF", riff(stereo16, 0xFFFFFFFF, 0xFFFFFFFF), true, true},
      {"0x7FFFF000", riff(stereo16, 0x7FFFF000, sox), true, true},
      {"0x7FFFF000 cut to whole 18-byte frames",
       riff(six24, 0x7FFFF000 - 0x7FFFF000 % 18, sox - 0x7FFFF000 % 18), true, true},
      {"0x7FFFF000 less one frame", riff(stereo16, 0x7FFFEFFC, sox - 4), false, false},
      {"a real size", riff(stereo16, 8, 44), false, false},
      {"RF64, ds64 size 0, ds64 RIFF size 0", rf64(0, 0), true, true},
      {"RF64, ds64 size 0, a chunk behind it", rf64(0, 72 + 8), false, false},
      {"RF64, ds64 size 2^64 - 1", rf64(UINT64_MAX, UINT64_MAX), true, true},
      {"RF64, ds64 size 0xFFFFFFFF", rf64(0xFFFFFFFF, 0), false, false},
      // The ds64 size counts only where the 32-bit field hands over to it.
      {"RF64, a 32-bit data size of 0",
       WithRiffSize(Rf64({{"fmt ", stereo16}, {"data", kSamples, 0}}, 8), 0), true, false},
  };
  for (const auto& c : cases) {
    for (bool as_stream : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (as_stream ? ", as a stream" : ""));
      ReadStream stream(c.file);
      WavHeader header;
      ASSERT_EQ(ReadWavHeader(stream.get(), as_stream ? kUnknownSize : stream.size(), &header),
                HeaderError::kNone);
      const bool to_end = as_stream ? c.from_stream : c.from_file;
      const OutputSize size =
          PlanOutputSize(header, as_stream ? kUnknownSize : stream.size(), true);
      EXPECT_EQ(size.runs_to_end, to_end);
      if (!as_stream && to_end) {
        EXPECT_EQ(size.input_bytes, 8u);
      }
    }
  }
}

// The kept chunks count towards the 4 GiB past which the output needs room
// for 64-bit sizes.
TEST(OutputSize, KeepsRoomForTheKeptChunks) {
  WavHeader h = Pcm16Stereo(kMaxRiffDataSize - 1000);
  const uint64_t input_size = h.data_offset + h.data_size;
  EXPECT_FALSE(PlanOutputSize(h, input_size, true, 1000).room_for_64_bits);
  EXPECT_TRUE(PlanOutputSize(h, input_size, true, 1001).room_for_64_bits);
  // A stream's chunks after the data are yet to come: the most they may be.
  ReadStream stream(Riff({{"fmt ", kPcm16Stereo}, {"data", "abcd"}}));
  KeptChunks kept(stream.get(), true);
  EXPECT_GE(kept.MostBytes(), kMostHeld);
  h.data_size = kMaxRiffDataSize - kMostHeld;
  EXPECT_TRUE(PlanOutputSize(h, kUnknownSize, true, kept.MostBytes()).room_for_64_bits);
  h.data_size = 1 << 20;
  EXPECT_FALSE(PlanOutputSize(h, kUnknownSize, true, kept.MostBytes()).room_for_64_bits);
}

}  // namespace
