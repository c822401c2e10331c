// make_seeds DIR
// Writes the seed corpora of the fuzz targets: DIR/wav, DIR/coefficients,
// DIR/kernels and DIR/block_codecs.
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wav_builder.h"
#include "wav/block_codecs.h"

namespace fs = std::filesystem;
using namespace testwav;

// Writes small inputs, one file per named case, into four directories under the one argument; any
// other argument count returns 2. Each WAV seed starts with a biquad cascade, because fuzz_wav
// reads one before the file proper. Three loops write WAV seeds and share the counter that rotates
// through the cascades, so adding a case changes the cascade of those after it. The kernel and
// block codec seeds follow the byte layouts their targets parse, and each block codec case is
// written a second time as a WAV file.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path root = argv[1];
  fs::create_directories(root / "wav");
  fs::create_directories(root / "coefficients");
  fs::create_directories(root / "kernels");
  fs::create_directories(root / "block_codecs");
  const std::vector<int> samples = {0, 100, -100, 32767, -32768, 5, -5, 77};
  const std::string pcm16 = FormatFields(1, 2, 44100, 16);
  // The extension declares 22 bytes: 2 for the valid bits, 4 for the channel mask, 2 for the
  // sub-format code and the 14 that complete its GUID.
  const std::string extensible =
      FormatFields(0xFFFE, 1, 48000, 16) + Le16(22) + Le16(16) + Le32(4) + Le16(1) +
      std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // The length is given because the bytes begin with a zero, which would otherwise end the string
  // at once.
  const std::string guid_rest("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  auto extensible_of = [&](uint16_t code, uint16_t channels, uint16_t bits) {
    return FormatFields(0xFFFE, channels, 48000, bits) + Le16(22) + Le16(bits) + Le32(0x3F) +
           Le16(code) + guid_rest;
  };
  // 18 bytes: three stereo frames of 24 bits. The first 16 make two stereo frames of 32-bit
  // floats, which is the count the fact chunk of float_fact states.
  const std::string bytes24 = std::string("\x01\x02\x80\xff\xff\x7f", 6) + "abcdefghijkl";
  // A third value in a chunk is the size its header declares in place of the real one: truncated
  // claims 1000 data bytes and has 16. In the RF64 files 0xFFFFFFFF refers the reader to the ds64
  // chunk; for rf64 that gives 16 bytes and 4 frames, at 4 bytes a frame.
  const std::vector<std::pair<std::string, std::string>> wavs = {
      {"pcm24", Riff({{"fmt ", FormatFields(1, 2, 48000, 24)}, {"data", bytes24}})},
      {"pcm32", Riff({{"fmt ", FormatFields(1, 1, 48000, 32)}, {"data", bytes24}})},
      {"float_fact", Riff({{"fmt ", FormatFields(3, 2, 48000, 32) + Le16(0)},
                           {"fact", Le32(2)},
                           {"data", bytes24.substr(0, 16)}})},
      {"double6", Riff({{"fmt ", extensible_of(3, 6, 64)}, {"data", bytes24 + bytes24}})},
      {"ulaw", Riff({{"fmt ", FormatFields(7, 1, 8000, 8) + Le16(0)},
                     {"fact", Le32(5)},
                     {"data", "\x00\x7f\x80\xff\x55"}})},
      {"alaw3", Riff({{"fmt ", extensible_of(6, 3, 8)}, {"data", "\xd5\x55\x2a\xaa\x00\x80"}})},
      {"adpcm", Riff({{"fmt ", FormatFields(0x11, 1, 8000, 4)}, {"data", "abcd"}})},
      {"rifx", Rifx({{"fmt ", FormatFieldsBe(1, 1, 8000, 16)}, {"data", "\x00\x01\xff\xfe"}})},
      // As sox -B writes 24 bits: the extensible format, its sub-format a
      // big-endian 16-bit code.
      {"rifx24", Rifx({{"fmt ", FormatFieldsBe(0xFFFE, 2, 48000, 24) + Be16(22) + Be16(24) +
                                    Be32(3) + Be16(1) + guid_rest},
                       {"fact", Be32(2)},
                       {"data", bytes24.substr(0, 12)}})},
      {"rifx_double", Rifx({{"fmt ", FormatFieldsBe(3, 1, 48000, 64) + Be16(0)},
                            {"LIST", "odd"},
                            {"data", bytes24.substr(0, 16)}})},
      {"rifx_ima",
       Rifx({{"fmt ", FormatFieldsBe(0x11, 1, 8000, 4) + Be16(2) + Be16(65)}, {"data", "abcd"}})},
      {"stereo16", PcmWav(2, 44100, 16, samples)},
      {"mono8", PcmWav(1, 8000, 8, {0, 1, -1, 127, -128})},
      {"extensible", Riff({{"fmt ", extensible}, {"data", SampleBytes(16, samples)}})},
      {"chunks", Riff({{"JUNK", "abc"},
                       {"fmt ", pcm16 + Le16(0)},
                       {"LIST", "INFOxxxx"},
                       {"DATA", "1234"},
                       {"data", SampleBytes(16, samples)}})},
      {"truncated", Riff({{"fmt ", pcm16}, {"data", SampleBytes(16, samples), 1000}})},
      {"rf64", Rf64({{"fmt ", pcm16}, {"data", SampleBytes(16, samples), 0xFFFFFFFF}}, 16, 4)},
      {"bw64_table", Rf64({{"fmt ", FormatFields(3, 2, 48000, 32) + Le16(0)},
                           {"fact", Le32(0xFFFFFFFF)},
                           {"LIST", "INFOxxxx", 0xFFFFFFFF},
                           {"data", bytes24.substr(0, 16), 0xFFFFFFFF}},
                          16, 2, {{"LIST", 8}, {"JUNK", 1ull << 40}}, "BW64")},
      {"rf64_placeholder",
       Rf64({{"fmt ", FormatFields(1, 1, 8000, 8)}, {"data", "\x01\x80\xff", 0xFFFFFFFF}}, 0)},
  };
  // fuzz_wav's cascade before each file, in turn: a gain of 1, one of 3.7
  // that wraps 8 and 16 bits, and a resonant low-pass section behind a gain.
  auto q13 = [](double value) { return Le16(static_cast<uint16_t>(std::lround(value * 8192))); };
  // Laid out as LoadCascade reads it: the section count less 1, then a0, a1, a2, b1 and b2 of each
  // section as 16-bit 8192ths. 3.7 becomes 30310, and -1.9 becomes -15565, stored as 49971 and
  // read back as negative through int16_t. Values must stay from -4 to just under 4 to fit.
  const std::string cascades[] = {
      std::string(1, '\0') + q13(1) + q13(0) + q13(0) + q13(0) + q13(0),
      std::string(1, '\0') + q13(3.7) + q13(0) + q13(0) + q13(0) + q13(0),
      std::string(1, '\1') + q13(2) + q13(0) + q13(0) + q13(0) + q13(0) + q13(0.25) + q13(0.5) +
          q13(0.25) + q13(-1.9) + q13(0.95),
  };
  size_t turn = 0;
  for (const auto& [name, bytes] : wavs) {
    WriteFile((root / "wav" / name).string(), cascades[turn++ % std::size(cascades)] + bytes);
  }

  // Chunks beside the samples, kept (the cascade's first byte with its top
  // bit set): before the format chunk and the data, after an odd data
  // chunk, one the end cuts short, one sized by a ds64 table.
  const std::string info = "INFO" + std::string("INAM") + Le32(5) + "Title" + '\0';
  // One cue point: the count, then 24 bytes that place point 1 at sample 4 of the data chunk.
  const std::string cue = Le32(1) + Le32(1) + Le32(4) + "data" + Le32(0) + Le32(0) + Le32(4);
  // The info text is 18 bytes long, its odd-sized title padded by a zero. In keep_rf64_float the
  // LIST before the data takes that size from the ds64 table, while the one after the data states
  // its own. In keep_cut the last chunk declares 1000 bytes and has 4.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"keep_broadcast", Riff({{"LIST", info},
                               {"fmt ", pcm16},
                               {"bext", std::string(602, 'b')},
                               {"iXML", "<BWFXML/>"},
                               {"JUNK", "1234"},
                               {"data", SampleBytes(16, samples)},
                               {"cue ", cue},
                               {"LIST", "adtl" + std::string("labl") + Le32(6) + Le32(1) + "m1"}})},
      {"keep_odd_data", Riff({{"fmt ", FormatFields(1, 1, 8000, 8)},
                              {"data", "\x01\x80\xff"},
                              {"inst", "1234567"},
                              {"zzzz", "odd", -1, false}})},
      {"keep_cut", Riff({{"fmt ", pcm16},
                         {"data", SampleBytes(16, samples)},
                         {"smpl", std::string(36, '\0')},
                         {"axml", "<a/>", 1000}})},
      {"keep_rf64_float", Rf64({{"fmt ", FormatFields(3, 2, 48000, 32) + Le16(0)},
                                {"fact", Le32(2)},
                                {"LIST", info, 0xFFFFFFFF},
                                {"data", bytes24.substr(0, 16), 0xFFFFFFFF},
                                {"LIST", info}},
                               16, 2, {{"LIST", info.size()}})},
      {"keep_rifx", Rifx({{"fmt ", FormatFieldsBe(1, 2, 8000, 24)},
                          {"LIST", info},
                          {"data", bytes24.substr(0, 12)},
                          {"zzzz", "odd"}})},
  };
  // These names share DIR/wav with the table above and the block codec cases below, so a name must
  // be unique across all three.
  for (const auto& [name, bytes] : kept) {
    std::string cascade = cascades[turn++ % std::size(cascades)];
    // The section count survives the added bit, because LoadCascade takes the byte modulo 8: 0x81
    // still means two sections.
    cascade[0] = static_cast<char>(cascade[0] | 0x80);
    WriteFile((root / "wav" / name).string(), cascade + bytes);
  }

  // fuzz_kernels: every tap count on either side of the kernels' branches
  // (128 taps and up segmented; groups of four taps and the rest), every
  // section count with and without a right channel, over blocks of sizes
  // on either side of each loop's step: 16 and 64 outputs, segments of 8
  // rows, the 4096-frame segment cap, the wavefront's ramps.
  auto blocks = [](std::initializer_list<int> sizes) {
    // Two little-endian bytes per size, as BlockSizes in fuzz_kernels takes them.
    std::string bytes;
    for (int size : sizes) bytes += Le16(static_cast<uint16_t>(size));
    return bytes;
  };
  const std::string fir_blocks =
      blocks({1, 15, 16, 17, 63, 64, 65, 71, 72, 129, 200, 4095, 4096, 4097, 8200, 0, 3});
  // None exceeds the 600-frame limit, so the target's modulo leaves them as written, and their
  // sum, 868 frames, is far below its total cap. The empty block near the end must leave the state
  // intact for the 7 frames after it.
  const std::string cascade_blocks = blocks({1, 2, 3, 5, 20, 21, 22, 24, 64, 100, 599, 0, 7});
  for (int taps : {1, 2, 3, 4, 5, 8, 127, 128, 129, 130, 131, 255, 400}) {
    // The share of special values in 256ths: none, or about 3 in 100.
    for (int special : {0, 8}) {
      // The zero first byte picks the FIR engine; then come the seed, the special share and the
      // tap count less 1, since the target adds 1 back: 399 stands for 400 taps.
      WriteFile((root / "kernels" / ("fir" + std::to_string(taps) + "_" + std::to_string(special)))
                    .string(),
                std::string(1, '\0') + Le32(static_cast<uint32_t>(taps * 7919)) +
                    std::string(1, static_cast<char>(special)) +
                    Le16(static_cast<uint16_t>(taps - 1)) + fir_blocks);
    }
  }
  for (int sections = 1; sections <= 8; ++sections) {
    for (int mono : {0, 1}) {
      // The low bit picks the cascade and the next one drops the right channel, so the first byte
      // is 1 for stereo and 3 for mono. The section count is stored less 1.
      WriteFile(
          (root / "kernels" / ("cascade" + std::to_string(sections) + (mono ? "_mono" : "_stereo")))
              .string(),
          std::string(1, static_cast<char>(1 | mono << 1)) +
              Le32(static_cast<uint32_t>(sections * 104729)) + std::string(1, '\4') +
              std::string(1, static_cast<char>(sections - 1)) + cascade_blocks);
    }
  }

  // fuzz_block_codecs: a format chunk of each block codec, mono, stereo and
  // more channels, then two whole blocks and a truncated one of bytes that
  // run through every value.
  auto block_format = [](uint16_t channels, uint16_t align, uint16_t bits, std::string extension) {
    // The format code is left 0 because fuzz_block_codecs takes it from the row byte; the WAV copy
    // below fills it in.
    return Le16(0) + Le16(channels) + Le32(8000) + Le32(4000) + Le16(align) + Le16(bits) +
           Le16(static_cast<uint16_t>(extension.size())) + extension;
  };
  // The number of coefficient pairs; it must match the 14 values, 7 pairs, that the loop appends.
  // Negative ones wrap into 16 bits, -256 as 65280.
  std::string ms_pairs = Le16(7);
  for (int pair : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
    ms_pairs += Le16(static_cast<uint16_t>(pair));
  }
  // The first extension field is the frames per block and has to agree with the block size. For
  // ima_mono, 36 bytes less a 4-byte header leave 64 nibbles, plus the header's sample: 65. For
  // ms_stereo, 64 less two 7-byte headers leave 100 nibbles, 50 per channel, plus 2 header
  // samples: 52. In ima_3ch_part_group 28 bytes remain, two 12-byte groups and 4 bytes over, so
  // 17. The ms_8ch_headers block is all headers, 8 times 7 bytes, which gives 2.
  const struct {
    const char* name;
    int row;  // in kBlockCodecRows: IMA ADPCM, Microsoft ADPCM, GSM 6.10
    std::string body;
  } block_formats[] = {
      {"ima_mono", 0, block_format(1, 36, 4, Le16(65))},
      {"ima_stereo", 0, block_format(2, 72, 4, Le16(65))},
      {"ms_mono", 1, block_format(1, 64, 4, Le16(116) + ms_pairs)},
      {"ms_stereo", 1, block_format(2, 64, 4, Le16(52) + ms_pairs)},
      {"ima_6ch", 0, block_format(6, 72, 4, Le16(17))},
      {"ima_3ch_part_group", 0, block_format(3, 40, 4, Le16(17))},
      {"ms_5ch", 1, block_format(5, 60, 4, Le16(12) + ms_pairs)},
      {"ms_8ch_headers", 1, block_format(8, 56, 4, Le16(2) + ms_pairs)},
      {"gsm", 2, block_format(1, 65, 0, Le16(320))},
  };
  for (const auto& f : block_formats) {
    // The block size sits after the code, channels and two rates: 2 + 2 + 4 + 4 = 12. The sizes
    // here stay below 128, so the sign of char plays no part.
    const uint16_t align = static_cast<uint16_t>(f.body[12] | f.body[13] << 8);
    std::string blocks;
    // Two and a half blocks; for gsm that is 162 bytes, the last block cut to 32. As 73 is odd,
    // the low byte does not repeat within 256 steps.
    for (int i = 0; i < 2 * align + align / 2; ++i) blocks += static_cast<char>(i * 73 + 5);
    WriteFile((root / "block_codecs" / f.name).string(),
              std::string(1, static_cast<char>(f.row)) +
                  Le16(static_cast<uint16_t>(f.body.size())) + f.body + blocks);
    // The same as a WAV file for fuzz_wav, behind its cascade.
    std::string format = f.body;
    // Done on a copy, after the codec seed is written; only the two bytes of the code change, so
    // the rest of the body stays the same in both files.
    format.replace(0, 2, Le16(kBlockCodecRows[f.row].format_code));
    WriteFile((root / "wav" / f.name).string(),
              cascades[turn++ % std::size(cascades)] +
                  Riff({{"fmt ", format}, {"fact", Le32(1)}, {"data", blocks}}));
  }

  // two_sections has ten numbers, five per section. The text in forms mixes CRLF, hexadecimal,
  // inf, nan, a blank line, a word and trailing text, and ends without a newline. long_line has a
  // 100-digit number, beyond the range of float, and a value behind 60 spaces.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"two_sections", "0.2929\n0.5858\n0.2929\n0\n0.1716\n1\n-2\n1\n-1.8\n0.81\n"},
      {"forms", " 1e-3\r\n-0x1p-2\ninf\nnan\n\nword\n0.5 trailing\n+7"},
      {"long_line", std::string(100, '9') + "\n" + std::string(60, ' ') + "0.25\n"},
  };
  for (const auto& [name, text] : texts) WriteFile((root / "coefficients" / name).string(), text);
  return 0;
}
