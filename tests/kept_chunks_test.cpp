// The chunks the header walk and the walk after the data keep for
// --keep-metadata, and the output header that carries them.
#include "wav/kept_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_state.h"
#include "tests/memory_stream.h"
#include "tests/wav_builder.h"
#include "wav/output_header.h"
#include "wav/stream_description.h"
#include "wav/wav_header.h"

namespace {

using testwav::Chunk;
using testwav::FormatFields;
using testwav::Le32;
using testwav::Le64;
using testwav::Rf64;
using testwav::Riff;
using Reason = DroppedChunk::Reason;

const std::string kPcm16Stereo = FormatFields(1, 2, 44100, 16);

// A chunk as the output carries it: its header, its body and a zero pad
// byte behind an odd body.
std::string Carried(const std::string& tag, const std::string& body) {
  return tag + Le32(static_cast<uint32_t>(body.size())) + body +
         (body.size() % 2 ? std::string(1, '\0') : "");
}

const std::string kInfo = "INFO" + Carried("INAM", "Title") + Carried("IART", "Someone");
const std::string kBext(602, 'b');
const std::string kOdd = "odd";

struct KeepCase {
  const char* name;
  std::string file;
  std::string before, after;  // the chunks the output carries
  std::vector<Reason> dropped = {};
};

std::vector<KeepCase> KeepCases() {
  const Chunk data{"data", "abcdefgh"};
  const Chunk odd_data{"data", "abcdefghij" + std::string(1, 'k')};  // 11 bytes and a pad byte
  return {
      {"LIST, bext and an odd chunk before the data, one before the format chunk",
       Riff({{"LIST", kInfo}, {"fmt ", kPcm16Stereo}, {"bext", kBext}, {"zzzz", kOdd}, data}),
       Carried("LIST", kInfo) + Carried("bext", kBext) + Carried("zzzz", kOdd), ""},
      {"bookkeeping is not carried",
       Riff({{"JUNK", "1234"},
             {"fmt ", kPcm16Stereo},
             {"fact", Le32(2)},
             {"PAD ", "xyz"},
             {"ds64", Le64(1) + Le64(2)},
             {"fmt ", kPcm16Stereo},
             {"iXML", "<x/>"},
             data,
             {"JUNK", "after"},
             {"data", "more"}}),
       Carried("iXML", "<x/>"), ""},
      {"chunks after the data, behind its pad byte",
       Riff({{"fmt ", kPcm16Stereo}, odd_data, {"cue ", Le32(0)}, {"LIST", kInfo}}), "",
       Carried("cue ", Le32(0)) + Carried("LIST", kInfo)},
      {"the last chunk's pad byte left out at the end",
       Riff({{"fmt ", kPcm16Stereo}, data, {"inst", "1234567", -1, false}}), "",
       Carried("inst", "1234567")},
      {"a pad byte not 0 is written as 0",
       Riff({{"fmt ", kPcm16Stereo}, {"zzzz", kOdd, -1, false}}).substr(0, 36 + 11) + "\xff" +
           "data" + Le32(8) + "abcdefgh",
       Carried("zzzz", kOdd), ""},
      {"a chunk cut short after the data",
       Riff({{"fmt ", kPcm16Stereo}, data, {"smpl", "1234"}, {"axml", "<a/>", 1000}}),
       "",
       Carried("smpl", "1234"),
       {Reason::kCutShort}},
      {"the end inside a chunk header",
       Riff({{"fmt ", kPcm16Stereo}, data, {"smpl", "1234"}}) + "LIS",
       "",
       Carried("smpl", "1234"),
       {Reason::kCutHeader}},
      {"RF64: a chunk sized by the ds64 table gets its 32-bit size",
       Rf64({{"fmt ", kPcm16Stereo}, {"LIST", kInfo, 0xFFFFFFFF}, {"data", "abcdefgh", 0xFFFFFFFF}},
            8, 2, {{"LIST", kInfo.size()}}),
       Carried("LIST", kInfo), ""},
  };
}

// The walk over a file, and over the same bytes as a stream; after it, the
// stream at the first sample byte as without a keeper, then the walk after
// the data from behind the samples.
TEST(KeptChunks, TheWalksKeepTheChunksBesideTheSamples) {
  for (const KeepCase& c : KeepCases()) {
    for (bool as_stream : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (as_stream ? ", as a stream" : ""));
      ReadStream stream(c.file);
      const uint64_t size = as_stream ? kUnknownSize : stream.size();
      KeptChunks kept(stream.get(), as_stream);
      WavHeader header;
      ASSERT_EQ(ReadWavHeader(stream.get(), size, &header, &kept), HeaderError::kNone);
      ASSERT_EQ(static_cast<uint64_t>(ftello(stream.get())), header.data_offset);
      std::string samples(header.data_size, '\0');
      ASSERT_EQ(std::fread(&samples[0], 1, samples.size(), stream.get()), samples.size());
      const uint64_t data_end = header.data_offset + header.data_size + (header.data_size & 1);
      ASSERT_TRUE(kept.WalkAfterData(data_end, size, header.data_offset + header.data_size));

      std::vector<Reason> dropped;
      for (const DroppedChunk& d : kept.dropped()) dropped.push_back(d.reason);
      EXPECT_EQ(dropped, c.dropped);
      EXPECT_EQ(kept.Bytes(), c.before.size() + c.after.size());
      EXPECT_EQ(kept.AnyAfterData(), !c.after.empty());
      WriteStream before, after;
      ASSERT_TRUE(kept.WriteBeforeData(before.get()));
      ASSERT_TRUE(kept.WriteAfterData(after.get()));
      EXPECT_EQ(before.bytes(), c.before);
      EXPECT_EQ(after.bytes(), c.after);
    }
  }
}

TEST(KeptChunks, ACutChunkNamesItself) {
  ReadStream stream(Riff({{"fmt ", kPcm16Stereo}, {"data", "abcd"}, {"a\x01z!", "12", 10}}));
  KeptChunks kept(stream.get(), false);
  WavHeader header;
  ASSERT_EQ(ReadWavHeader(stream.get(), stream.size(), &header, &kept), HeaderError::kNone);
  ASSERT_TRUE(kept.WalkAfterData(header.data_offset + 4, stream.size()));
  ASSERT_EQ(kept.dropped().size(), 1u);
  EXPECT_STREQ(kept.dropped()[0].tag, "a?z!");
  EXPECT_EQ(kept.dropped()[0].size, 10u);
  EXPECT_EQ(kept.dropped()[0].available, 2u);
}

// Sets the run state of 16-bit stereo.
void Pcm16Stereo() {
  WavHeader header;
  header.format_code = 1;
  header.channels = 2;
  header.sample_rate = 44100;
  header.block_align = 4;
  header.byte_rate = 4 * 44100;
  header.bits_per_sample = 16;
  SetStreamDescription(header);
}

// A keeper holding, as from a stream, a LIST chunk before the data and an
// odd one after it.
struct HeldChunks {
  ReadStream stream{Riff({{"fmt ", kPcm16Stereo}, {"LIST", kInfo}, {"data", ""}, {"zzzz", kOdd}})};
  KeptChunks kept{stream.get(), true};
  HeldChunks() {
    WavHeader header;
    ReadWavHeader(stream.get(), kUnknownSize, &header, &kept);
    kept.WalkAfterData(header.data_offset, kUnknownSize, header.data_offset);
  }
};

TEST(OutputHeader, CarriesTheKeptChunks) {
  Pcm16Stereo();
  const std::string format = "fmt " + Le32(16) + kPcm16Stereo;
  const std::string list = Carried("LIST", kInfo), odd = Carried("zzzz", kOdd);
  const uint64_t kept_bytes = list.size() + odd.size();
  const struct {
    const char* name;
    uint64_t data_size;
    bool reserve_ds64;
    std::string expected;
  } cases[] = {
      // Chunks follow the data: an odd one gets its pad byte, even in the
      // plain header.
      {"odd data", 7, false,
       "RIFF" + Le32(static_cast<uint32_t>(36 + kept_bytes + 8)) + "WAVE" + format + list + "data" +
           Le32(7)},
      {"past 4 GiB", 5ull << 30, true,
       "RF64" + Le32(0xFFFFFFFF) + "WAVEds64" + Le32(28) + Le64((5ull << 30) + 72 + kept_bytes) +
           Le64(5ull << 30) + Le64(5ull << 28) + Le32(0) + format + list + "data" +
           Le32(0xFFFFFFFF)},
      {"the last size that fits 32 bits", 0xFFFFFFFEull - 72 - kept_bytes, true,
       "RIFF" + Le32(0xFFFFFFFE) + "WAVEJUNK" + Le32(28) + std::string(28, '\0') + format + list +
           "data" + Le32(static_cast<uint32_t>(0xFFFFFFFEull - 72 - kept_bytes))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldChunks held;
    WriteStream stream;
    ASSERT_TRUE(WriteOutputHeader(stream.get(), c.data_size, c.reserve_ds64, &held.kept));
    EXPECT_EQ(stream.bytes(), c.expected);
    // Written again over itself, once the samples are out, it moves past
    // the chunks it wrote.
    ASSERT_EQ(fseeko(stream.get(), 0, SEEK_SET), 0);
    ASSERT_TRUE(WriteOutputHeader(stream.get(), c.data_size, c.reserve_ds64, &held.kept));
    EXPECT_EQ(stream.bytes(), c.expected);
  }
  ResetRunState();
}

TEST(OutputHeader, PadsTheDataOnlyWhereChunksFollowIt) {
  Pcm16Stereo();
  EXPECT_EQ(PadBytes(7), 0u);  // the plain header, as it always was
  EXPECT_EQ(PadBytes(7, true), 1u);
  EXPECT_EQ(PadBytes(8, true), 0u);
  EXPECT_EQ(PadBytes(kUnknownSize, true), 0u);
  ResetRunState();
}

}  // namespace
