// The built programs, run as a user runs them: stdout, stderr, exit status
// and the bytes of out.wav, checked against reference models. No display is
// given here, so a complete run ends with status 3 after writing out.wav.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/models.h"
#include "tests/scratch_dir.h"
#include "tests/wav_builder.h"

namespace {

using testwav::ReadFile;
using testwav::WriteFile;

const std::string kPrevious = "the previous out.wav";
const std::string kNoDisplay = "no display to show the window \"Waveform\" on";

struct Program {
  const char* name;
  std::string path;
  const char* count_name;
  bool fir;
};
const Program kBiquad{"biquadwav", BIQUADWAV_PATH, "BiquadN", false};
const Program kTap{"tapwav", TAPWAV_PATH, "TapN", true};

std::string Example(const char* name) {
  return ReadFile(std::string(SOURCE_DIR "/examples/") + name);
}

// Deterministic samples covering the whole range of the width.
std::vector<int> Signal(size_t count, int bits, uint32_t seed) {
  std::vector<int> samples;
  const int range = bits == 8 ? 256 : 65536;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    samples.push_back(static_cast<int>((seed >> 8) % range) - range / 2);
  }
  return samples;
}

std::string RandomLines(int count, float scale, uint32_t seed) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    char line[40];
    std::snprintf(line, sizeof line, "%.9g\n",
                  scale * (static_cast<int>(seed >> 9) % 2001 - 1000) / 1000.0);
    text += line;
  }
  return text;
}

// Independent encoding of a filter output: truncate, saturate to 32 bits,
// keep the low bits of the width.
std::string Encode(float value, int bits) {
  long long whole = value != value           ? 0
                    : value >= 2147483648.0f ? 2147483647LL
                    : value < -2147483648.0f ? -2147483648LL
                                             : static_cast<long long>(value);
  if (bits == 8) return std::string(1, static_cast<char>((whole + 128) & 0xFF));
  return testwav::Le16(static_cast<uint16_t>(whole & 0xFFFF));
}

struct Layout {
  uint16_t channels, bits;
  uint32_t rate;
  size_t frames;
};

struct RunSpec {
  std::string coefficients;  // the coefficient file's text
  Layout layout;
  std::vector<int> samples;  // interleaved
};

// What the program must print and write for a complete run.
struct Expected {
  std::string out;
  std::string wav;
};

Expected Model(const Program& program, const RunSpec& run) {
  const std::vector<float> numbers = model::Numbers(run.coefficients);
  model::Fir fir_left{numbers, {}}, fir_right{numbers, {}};
  model::Cascade iir_left = model::CascadeOf(numbers), iir_right = iir_left;
  const Layout& l = run.layout;
  std::string data;
  for (size_t f = 0; f < l.frames; ++f) {
    const float in_left = static_cast<float>(run.samples[f * l.channels]);
    const float out_left = program.fir ? fir_left.Step(in_left) : iir_left.Step(in_left);
    data += Encode(out_left, l.bits);
    if (l.channels == 2) {
      const float in_right = static_cast<float>(run.samples[f * 2 + 1]);
      data += Encode(program.fir ? fir_right.Step(in_right) : iir_right.Step(in_right), l.bits);
    }
  }
  const int count =
      program.fir ? static_cast<int>(numbers.size()) : static_cast<int>((numbers.size() + 4) / 5);
  char text[512];
  std::snprintf(text, sizeof text,
                "sizeof is 4.\n%s = %d\nsamplingfreq is %u.\ntotalbytes is %zu.\nwavesize is "
                "%zu.\nbytes_per_sample is %d.\nmono1_stereo2 is %d.\ntimelength is %f.\n",
                program.count_name, count, l.rate, data.size(), l.frames, l.bits / 8, l.channels,
                static_cast<double>(static_cast<float>(l.frames) / static_cast<float>(l.rate)));
  return {text, testwav::Riff({{"fmt ", testwav::FormatFields(1, l.channels, l.rate, l.bits)},
                               {"data", data}})};
}

class Programs : public ::testing::Test {
 protected:
  // Runs `program` in the scratch directory on c.txt and in.wav.
  Outcome RunOn(const Program& program, const std::string& coefficients, const std::string& wav) {
    WriteFile(dir_ / "c.txt", coefficients);
    WriteFile(dir_ / "in.wav", wav);
    return RunProgram({program.path, "c.txt", "in.wav"}, dir_.path());
  }
  void ExpectPreviousOutputKept() {
    EXPECT_EQ(ReadFile(dir_ / "out.wav"), kPrevious);
    for (const std::string& name : dir_.Names())
      EXPECT_EQ(name.find(".out.wav"), std::string::npos) << name;
  }
  ScratchDir dir_;
};

TEST_F(Programs, FilterEveryLayoutExactlyAsTheModels) {
  const struct {
    const Program& program;
    const char* name;
    std::string coefficients;
  } filters[] = {
      {kBiquad, "two-section low-pass", Example("lowpass_biquad.txt")},
      {kBiquad, "eight sections", RandomLines(40, 0.45f, 3)},
      {kBiquad, "a partly filled second section", "0.5\n0.25\n0\n-0.5\n0\n1\n-1\n"},
      {kBiquad, "gain that wraps", "3.7\n"},
      {kTap, "windowed-sinc low-pass", Example("lowpass_fir.txt")},
      {kTap, "400 taps", RandomLines(400, 0.01f, 5)},
      {kTap, "one tap", "-1\n"},
  };
  const Layout layouts[] = {
      {2, 16, 44100, 1500}, {1, 16, 22050, 450},  {1, 8, 8000, 700}, {2, 8, 11025, 501},
      {2, 16, 48000, 0},    {2, 16, 44100, 9000},  // crosses the 4096-frame block twice
      {1, 8, 8000, 4098}};
  for (const auto& filter : filters) {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(testing::Message() << filter.program.name << ", " << filter.name << ", "
                                      << layout.channels << " ch " << layout.bits << " bit");
      const RunSpec run{filter.coefficients, layout,
                        Signal(layout.frames * layout.channels, layout.bits, layout.rate)};
      const Expected expected = Model(filter.program, run);
      const Outcome outcome =
          RunOn(filter.program, run.coefficients,
                testwav::PcmWav(layout.channels, layout.rate, layout.bits, run.samples));
      EXPECT_EQ(outcome.status, 3);
      EXPECT_EQ(outcome.out, expected.out);
      EXPECT_NE(outcome.err.find(kNoDisplay), std::string::npos) << outcome.err;
      EXPECT_TRUE(ReadFile(dir_ / "out.wav") == expected.wav) << "out.wav differs from the model";
      EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
    }
  }
}

// Subnormal float samples through a filter of gain 1 come out as they went
// in, even in a process started with flush-to-zero and denormals-are-zero
// on, as the start-up code of a -ffast-math link starts it.
TEST_F(Programs, SubnormalsSurviveAProcessStartedToFlushThem) {
#if defined(FLUSH_SUBNORMALS_PATH)
  std::string data;
  uint32_t seed = 17;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t magnitude = (seed >> 5) % 0x7FFFFF + 1;  // below the smallest normal
    data += testwav::Le32(magnitude | (seed & 0x80000000u));
  }
  const std::string wav =
      testwav::Riff({{"fmt ", testwav::FormatFields(3, 1, 48000, 32) + testwav::Le16(0)},
                     {"fact", testwav::Le32(2000)},
                     {"data", data}});
  ChildOptions options;
  options.preload = FLUSH_SUBNORMALS_PATH;
  options.asan_options = "verify_asan_link_order=0";  // the library comes before the runtime
  for (const Program* program : {&kBiquad, &kTap}) {
    SCOPED_TRACE(program->name);
    WriteFile(dir_ / "c.txt", "1\n");
    WriteFile(dir_ / "in.wav", wav);
    const Outcome outcome = RunProgram({program->path, "c.txt", "in.wav"}, dir_.path(), options);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    const std::string out = ReadFile(dir_ / "out.wav");
    ASSERT_GT(out.size(), data.size());
    EXPECT_TRUE(out.substr(out.size() - data.size()) == data) << "samples were flushed to 0";
  }
#else
  GTEST_SKIP() << "flush-to-zero is an x86 setting";
#endif
}

// NaN samples of every kind, quiet and signalling, of either sign, through
// the bundled filters: out.wav holds the models' outputs with every NaN
// written as the one quiet NaN 0x7FC00000.
TEST_F(Programs, EveryNanOutputIsTheOneQuietNan) {
  const uint32_t nans[] = {0x7FC00001u, 0xFFC12345u, 0x7F800001u, 0x7FFFFFFFu, 0xFFBFFFFFu};
  std::vector<float> left, right;
  for (int n = 0; n < 1200; ++n) {
    uint32_t pattern;
    const float tone = static_cast<float>(std::sin(0.03 * n));
    std::memcpy(&pattern, &tone, sizeof pattern);
    if (n % 300 == 7) pattern = nans[n / 300];
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    left.push_back(value);
    right.push_back(n == 1100 ? value : tone);  // the FIR's right output recovers
  }
  auto bits_of = [](float value) {
    uint32_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
  };
  auto bytes_of = [&](float value) {
    return testwav::Le32(std::isnan(value) ? 0x7FC00000u : bits_of(value));
  };
  std::string data;
  for (size_t n = 0; n < left.size(); ++n) {
    data += testwav::Le32(bits_of(left[n])) + testwav::Le32(bits_of(right[n]));
  }
  const std::string wav =
      testwav::Riff({{"fmt ", testwav::FormatFields(3, 2, 48000, 32) + testwav::Le16(0)},
                     {"fact", testwav::Le32(static_cast<uint32_t>(left.size()))},
                     {"data", data}});
  for (const Program* program : {&kBiquad, &kTap}) {
    SCOPED_TRACE(program->name);
    const std::string coefficients =
        Example(program->fir ? "lowpass_fir.txt" : "lowpass_biquad.txt");
    const std::vector<float> numbers = model::Numbers(coefficients);
    model::Fir fir[2] = {{numbers, {}}, {numbers, {}}};
    model::Cascade cascade[2] = {model::CascadeOf(numbers), model::CascadeOf(numbers)};
    std::string expected;
    for (size_t n = 0; n < left.size(); ++n) {
      for (int c = 0; c < 2; ++c) {
        const float x = c == 0 ? left[n] : right[n];
        expected += bytes_of(program->fir ? fir[c].Step(x) : cascade[c].Step(x));
      }
    }
    const Outcome outcome = RunOn(*program, coefficients, wav);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    const std::string out = ReadFile(dir_ / "out.wav");
    ASSERT_GT(out.size(), expected.size());
    EXPECT_TRUE(out.substr(out.size() - expected.size()) == expected)
        << "out.wav differs from the model";
  }
}

TEST_F(Programs, MissingArgumentsAreUsageErrors) {
  const struct {
    const Program& program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {kBiquad,
       {},
       "1st arg must be input file name. (usage: biquadwav COEFFICIENTS.txt INPUT.wav)\n"},
      {kTap, {}, "1st arg must be input file name. (usage: tapwav TAPS.txt INPUT.wav)\n"},
      {kBiquad,
       {"c.txt"},
       "2nd arg must be input WAV file name (usage: biquadwav COEFFICIENTS.txt INPUT.wav).\n"},
      {kTap,
       {"c.txt"},
       "2nd arg must be input WAV file name (usage: tapwav TAPS.txt INPUT.wav).\n"},
  };
  WriteFile(dir_ / "c.txt", "1\n");
  for (const auto& c : cases) {
    std::vector<std::string> argv = {c.program.path};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunProgram(argv, dir_.path());
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, "sizeof is 4.\n");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.txt"});
  }
}

TEST_F(Programs, CommandLineMistakesAreNamed) {
  const std::string wav = testwav::PcmWav(1, 8000, 16, {100, -100});
  auto swapped = [](const Program& program, const std::string& path) {
    return std::string(program.name) + ": " + path +
           " is a WAV file; the coefficient file comes first (usage: " + program.name + " " +
           (program.fir ? "TAPS.txt" : "COEFFICIENTS.txt") + " INPUT.wav)\n";
  };
  auto ignored = [](const Program& program, const std::string& what) {
    return std::string(program.name) + ": warning: " + what + ": ignored; one WAV file per run\n" +
           program.name + ": " + kNoDisplay + "; out.wav is written\n";
  };
  const struct {
    const char* name;
    const Program& program;
    std::vector<std::string> args;
    int status;       // 1: refused, out.wav untouched; 3: filtered as without the mistake
    std::string out;  // a refusal's stdout after "sizeof is 4.\n"
    std::string err;
  } cases[] = {
      {"WAV file first", kBiquad, {"in.wav", "c.txt"}, 1, "", swapped(kBiquad, "in.wav")},
      {"WAV file first", kTap, {"in.wav", "c.txt"}, 1, "", swapped(kTap, "in.wav")},
      {"RIFX file first", kBiquad, {"rifx.wav", "in.wav"}, 1, "", swapped(kBiquad, "rifx.wav")},
      {"RF64 file first", kBiquad, {"rf64.wav", "in.wav"}, 1, "", swapped(kBiquad, "rf64.wav")},
      {"WAV file first, and a third",
       kBiquad,
       {"in.wav", "c.txt", "extra.wav"},
       1,
       "",
       swapped(kBiquad, "in.wav")},
      {"a third argument",
       kBiquad,
       {"c.txt", "in.wav", "extra.wav"},
       3,
       "",
       ignored(kBiquad, "extra.wav")},
      {"three more",
       kTap,
       {"c.txt", "in.wav", "a.wav", "b.wav", "c.wav"},
       3,
       "",
       ignored(kTap, "a.wav (and 2 more)")},
  };
  WriteFile(dir_ / "c.txt", "1\n");
  WriteFile(dir_ / "in.wav", wav);
  WriteFile(dir_ / "rifx.wav", "RIFX" + wav.substr(4));
  WriteFile(dir_ / "rf64.wav", "RF64" + wav.substr(4));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program.name << ", " << c.name);
    WriteFile(dir_ / "out.wav", kPrevious);
    std::vector<std::string> argv = {c.program.path};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunProgram(argv, dir_.path());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    if (c.status == 3) {
      EXPECT_EQ(outcome.out, Model(c.program, {"1\n", {1, 16, 8000, 2}, {100, -100}}).out);
      EXPECT_EQ(ReadFile(dir_ / "out.wav"), wav);
    } else {
      EXPECT_EQ(outcome.out, "sizeof is 4.\n" + c.out);
      ExpectPreviousOutputKept();
    }
  }
}

TEST_F(Programs, UnusableCoefficientFilesEndWithStatus1BeforeTheWavIsRead) {
  std::filesystem::create_directory(dir_ / "folder");
  const struct {
    const Program& program;
    const char* path;
    std::string out;
    std::string err;  // what stderr must hold
  } cases[] = {
      {kBiquad, "missing.txt", "sizeof is 4.\nmissing.txt cannot be opened.\n", ""},
      {kTap, "missing.txt", "sizeof is 4.\nmissing.txt cannot be opened.\n", ""},
      {kBiquad, "empty.txt", "sizeof is 4.\nBiquadN = 0\n",
       "biquadwav: empty.txt: holds no coefficient\n"},
      {kTap, "empty.txt", "sizeof is 4.\nTapN = 0\n", "tapwav: empty.txt: holds no tap\n"},
      {kBiquad, "folder", "sizeof is 4.\nBiquadN = 0\n",
       "biquadwav: folder: cannot be read: Is a directory\n"},
      {kTap, "folder", "sizeof is 4.\nTapN = 0\n",
       "tapwav: folder: cannot be read: Is a directory\n"},
  };
  WriteFile(dir_ / "empty.txt", "");
  WriteFile(dir_ / "out.wav", kPrevious);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program.name << " " << c.path);
    // The WAV path is a directory: reading it would fail differently.
    const Outcome outcome = RunProgram({c.program.path, c.path, "folder"}, dir_.path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    ExpectPreviousOutputKept();
  }
}

TEST_F(Programs, UnusableWavFilesEndWithStatus1AndLeaveOutWavAlone) {
  using testwav::Chunk;
  using testwav::FormatFields;
  const std::string data = testwav::SampleBytes(16, {1, 2, 3, 4});
  std::filesystem::create_directory(dir_ / "folder");
  const std::string raw_data =
      "in.wav: is not a RIFF/WAVE file and begins with no header of a sound format; if it holds "
      "raw samples, tell sox their layout (for 16-bit stereo at 44.1 kHz: sox -t raw -r 44100 -e "
      "signed -b 16 -c 2 in.wav pcm.wav)";
  const char* mp3 =
      "in.wav: is an MP3 file, not a WAV file; convert it to WAV first (ffmpeg -i in.wav -c:a "
      "pcm_s16le pcm.wav)";
  const char* aiff =
      "in.wav: is an AIFF file, not a WAV file; convert it to WAV first (sox in.wav pcm.wav)";
  const struct {
    const char* name;
    std::string wav;  // written to in.wav unless a path is given
    const char* path;
    const char* complaint;  // the end of the stderr line
  } cases[] = {
      {"missing", "", "missing.wav", "missing.wav: cannot be opened: No such file or directory"},
      {"a directory", "", "folder", "folder: is not a regular file or a pipe"},
      {"a device", "", "/dev/zero", "/dev/zero: is not a regular file or a pipe"},
      {"empty", "", "in.wav", "in.wav: is empty"},
      {"text", "hello, world\n", "in.wav", raw_data.c_str()},
      {"raw samples of all ones", std::string(16, '\xFF'), "in.wav", raw_data.c_str()},
      {"RIFF, not WAVE", "RIFF" + testwav::Le32(4) + "AVI ", "in.wav",
       "in.wav: is not a RIFF/WAVE file"},
      {"RIFF/WAVE cut short", "RIFF" + testwav::Le32(4) + "WAV", "in.wav",
       "in.wav: is not a RIFF/WAVE file"},
      {"FLAC", std::string("fLaC\0\0\0\x22", 8), "in.wav",
       "in.wav: is a FLAC file, not a WAV file; convert it to WAV first (sox in.wav pcm.wav)"},
      {"MP3 with an ID3 tag", std::string("ID3\x04\0\0\0\0\0\x0A", 10), "in.wav", mp3},
      {"MP3 frames", "\xFF\xFB\x90\x64" + std::string(8, '\0'), "in.wav", mp3},
      {"Ogg", std::string("OggS\0\x02\0\0", 8), "in.wav",
       "in.wav: is an Ogg file, not a WAV file; convert it to WAV first (sox in.wav pcm.wav)"},
      {"AIFF", "FORM" + testwav::Le32(4) + "AIFF", "in.wav", aiff},
      {"AIFF-C", "FORM" + testwav::Le32(4) + "AIFC", "in.wav", aiff},
      {"CAF", std::string("caff\0\x01\0\0", 8), "in.wav",
       "in.wav: is a Core Audio (CAF) file, not a WAV file; convert it to WAV first (sox in.wav "
       "pcm.wav)"},
      {"G.721 ADPCM", testwav::Riff({{"fmt ", FormatFields(0x40, 1, 8000, 4)}, {"data", data}}),
       "in.wav",
       "in.wav: G.721 ADPCM is a compressed encoding; convert it to PCM first (sox in.wav -b 16 "
       "pcm.wav)"},
      {"IMA ADPCM of 3 bits",
       testwav::Riff(
           {{"fmt ", FormatFields(0x11, 1, 8000, 3) + testwav::Le16(2) + testwav::Le16(1)},
            {"data", data}}),
       "in.wav", "in.wav: has 3-bit IMA ADPCM samples; only 4-bit can be decoded"},
      {"big-endian IMA ADPCM",
       testwav::Rifx({{"fmt ", testwav::FormatFieldsBe(0x11, 1, 8000, 4) + testwav::Be16(2) +
                                   testwav::Be16(65)},
                      {"data", data}}),
       "in.wav",
       "in.wav: is a big-endian RIFX file of IMA ADPCM, whose blocks are decoded from RIFF files "
       "alone; convert it to little-endian PCM first (sox in.wav -L -b 16 pcm.wav)"},
      {"16-bit float", testwav::Riff({{"fmt ", FormatFields(3, 1, 8000, 16)}, {"data", data}}),
       "in.wav", "in.wav: has 16-bit float samples; only 32- and 64-bit float can be filtered"},
      {"9 channels", testwav::Riff({{"fmt ", FormatFields(1, 9, 8000, 16)}, {"data", data}}),
       "in.wav", "in.wav: has 9 channels; only 1 to 8 can be filtered"},
      {"sample rate 0", testwav::Riff({{"fmt ", FormatFields(1, 1, 0, 16)}, {"data", data}}),
       "in.wav", "in.wav: has a sample rate of 0; it cannot be played or filtered"},
      {"sample rate 2^31",
       testwav::Riff({{"fmt ", FormatFields(1, 1, 0x80000000, 16)}, {"data", data}}), "in.wav",
       "in.wav: has a sample rate of 2147483648; the highest that fits the header's fields at 2 "
       "bytes a frame is 2147483647"},
      {"a byte rate beyond 32 bits",
       testwav::Riff({{"fmt ", FormatFields(3, 8, 100000000, 64)}, {"data", data}}), "in.wav",
       "in.wav: has a sample rate of 100000000; the highest that fits the header's fields at 64 "
       "bytes a frame is 67108863"},
      {"no data chunk", testwav::Riff({{"fmt ", FormatFields(1, 1, 8000, 16)}, {"LIST", "abcd"}}),
       "in.wav", "in.wav: has no data chunk"},
      {"huge chunk size",
       testwav::Riff({{"fmt ", FormatFields(1, 1, 8000, 16)}, {"LIST", "ab", 0xFFFFFFFF}}),
       "in.wav", "in.wav: has no data chunk"},
      {"format chunk size 0xFFFFFFFF",
       testwav::Riff({{"fmt ", FormatFields(1, 1, 8000, 16), 0xFFFFFFFF}, {"data", data}}),
       "in.wav", "in.wav: has no data chunk"},
      {"format chunk of 14 bytes",
       testwav::Riff({{"fmt ", FormatFields(1, 1, 8000, 16).substr(0, 14)}, {"data", data}}),
       "in.wav", "in.wav: has a format chunk of 14 bytes, too short for its 16 bytes of fields"},
  };
  WriteFile(dir_ / "c.txt", "1\n");
  WriteFile(dir_ / "out.wav", kPrevious);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "in.wav", c.wav);
    const Outcome outcome = RunProgram({kBiquad.path, "c.txt", c.path}, dir_.path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "sizeof is 4.\nBiquadN = 1\n");
    EXPECT_EQ(outcome.err, std::string("biquadwav: ") + c.complaint + "\n");
    ExpectPreviousOutputKept();
  }
}

// Copies in.wav into the FIFO in.fifo from a child process, which is killed
// with the object if the program never reads the FIFO.
std::unique_ptr<ChildProcess> FeedFifo(const ScratchDir& dir) {
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "exec cat in.wav >in.fifo"}, dir.path());
}

// The warnings of one run: stderr without the line about the display.
std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    if (line.find(kNoDisplay) == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// From a file and from a FIFO: an input that ends before its data size is
// warned about, but from a stream not when the size is a placeholder that a
// writer unable to seek back leaves.
TEST_F(Programs, OutWavDeclaresTheSampleBytesActuallyWritten) {
  const std::string samples = testwav::SampleBytes(16, {100, -200, 300});
  const std::string samples24 = testwav::SampleBytes(24, {100, -200, 300});
  const struct {
    const char* name;
    uint16_t bits;
    int64_t declared;
    std::string bytes;   // the data chunk's bytes in the file
    int64_t ends_after;  // the bytes the warning counts; -1: no warning
    bool placeholder;    // read to the end of the input, without a warning
  } cases[] = {
      {"complete", 16, 6, samples, -1, false},
      {"a partial frame at the end", 16, 7, samples + "\x7f", -1, false},
      {"input ends early", 16, 1000, samples, 6, false},
      {"input ends inside a frame", 16, 1000, samples + "\x7f", 7, false},
      {"data size 0xFFFFFFFF", 16, 0xFFFFFFFF, samples, 6, true},
      {"data size 0x7FFFF000", 16, 0x7FFFF000, samples, 6, true},
      // Beyond the plain header, an odd data chunk is followed by its pad byte.
      {"24-bit, odd", 24, 9, samples24, -1, false},
      {"24-bit, input ends early", 24, 1000, samples24, 9, false},
  };
  WriteFile(dir_ / "c.txt", "2\n");
  ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  for (const char* input : {"in.wav", "in.fifo"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << input << ", " << c.name);
      const std::string format = testwav::FormatFields(1, 1, 8000, c.bits);
      WriteFile(dir_ / "in.wav",
                testwav::Riff({{"fmt ", format}, {"data", c.bytes, c.declared, false}}));
      const bool fifo = std::string(input) == "in.fifo";
      const std::unique_ptr<ChildProcess> writer = fifo ? FeedFifo(dir_) : nullptr;
      const Outcome outcome = RunProgram({kBiquad.path, "c.txt", input}, dir_.path());
      EXPECT_EQ(outcome.status, 3);
      EXPECT_NE(outcome.out.find("totalbytes is " + std::to_string(c.declared) + ".\n"),
                std::string::npos);
      const bool warned = c.ends_after >= 0 && !c.placeholder;
      const std::string warning = std::string("biquadwav: warning: ") + input +
                                  ": the data chunk declares " + std::to_string(c.declared) +
                                  " bytes, but the file ends after " +
                                  std::to_string(c.ends_after) + "; out.wav holds the " +
                                  std::to_string(3 * c.bits / 8) + " sample bytes read\n";
      EXPECT_EQ(outcome.err.find(warning) != std::string::npos, warned) << outcome.err;
      EXPECT_EQ(Warnings(outcome.err).size(), warned ? 1u : 0u) << outcome.err;
      // A stream of no known length gets room for 64-bit sizes ahead of its format.
      std::vector<testwav::Chunk> chunks = {
          {"fmt ", format}, {"data", testwav::SampleBytes(c.bits, {200, -400, 600})}};
      if (fifo && c.placeholder) chunks.insert(chunks.begin(), {"JUNK", std::string(28, '\0')});
      EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::Riff(chunks));
    }
  }
}

// A data chunk whose size is a placeholder runs to the end of the input, the
// RF64 ones too; out.wav then declares what was written. A data size of 0
// that the RIFF size has chunks follow is an empty data chunk.
TEST_F(Programs, PlaceholderSizesAreReadToTheEndOfTheInput) {
  const std::string format = testwav::FormatFields(1, 1, 8000, 16);
  const std::string samples = testwav::SampleBytes(16, {100, -200, 300, -400});
  // The RIFF size as a writer that cannot seek back leaves it: unknown.
  const auto unknown_riff_size = [](std::string wav) {
    if (wav.compare(0, 4, "RF64") == 0) return wav.replace(20, 8, testwav::Le64(0));
    return wav.replace(4, 4, testwav::Le32(0xFFFFFFFF));
  };
  const std::string halved = testwav::SampleBytes(16, {50, -100, 150, -200});
  const struct {
    const char* name;
    std::string wav;
    uint64_t declared;                   // as the size line prints it
    std::string from_stream, from_file;  // the samples written
  } cases[] = {
      // A file's data size of 0 is no samples, as sox and libsndfile read it.
      {"data size 0", unknown_riff_size(testwav::Riff({{"fmt ", format}, {"data", samples, 0}})), 0,
       halved, ""},
      {"RF64, ds64 data size 0",
       unknown_riff_size(testwav::Rf64({{"fmt ", format}, {"data", samples, 0xFFFFFFFF}}, 0)), 0,
       halved, halved},
      {"RF64, ds64 data size 2^64 - 1",
       unknown_riff_size(
           testwav::Rf64({{"fmt ", format}, {"data", samples, 0xFFFFFFFF}}, UINT64_MAX)),
       UINT64_MAX, halved, halved},
      {"an empty data chunk, a chunk behind it",
       testwav::Riff({{"fmt ", format}, {"data", "", 0}, {"LIST", samples}}), 0, "", ""},
  };
  WriteFile(dir_ / "c.txt", "0.5\n");
  ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  for (const char* input : {"in.wav", "in.fifo"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << input << ", " << c.name);
      const bool fifo = std::string(input) == "in.fifo";
      WriteFile(dir_ / "in.wav", c.wav);
      const std::unique_ptr<ChildProcess> writer = fifo ? FeedFifo(dir_) : nullptr;
      const Outcome outcome = RunProgram({kBiquad.path, "c.txt", input}, dir_.path());
      EXPECT_EQ(outcome.status, 3);
      EXPECT_NE(outcome.out.find("totalbytes is " + std::to_string(c.declared) + ".\n"),
                std::string::npos);
      // A file's data size of 0 leaves what follows unread, and says so.
      const bool unread = !fifo && c.declared == 0 && !c.from_stream.empty() && c.from_file.empty();
      EXPECT_EQ(Warnings(outcome.err).size(), unread ? 1u : 0u) << outcome.err;
      if (unread) {
        EXPECT_NE(outcome.err.find("biquadwav: warning: in.wav: the data chunk declares 0 bytes, "
                                   "so the 8 bytes after it are not filtered"),
                  std::string::npos)
            << outcome.err;
      }
      // Room for 64-bit sizes: for a stream of no known length, and an RF64 input.
      const std::string& written = fifo ? c.from_stream : c.from_file;
      const bool reserved = fifo ? !written.empty() : c.wav.compare(0, 4, "RF64") == 0;
      std::vector<testwav::Chunk> chunks = {{"fmt ", format}, {"data", written}};
      if (reserved) chunks.insert(chunks.begin(), {"JUNK", std::string(28, '\0')});
      EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::Riff(chunks));
    }
  }
}

TEST_F(Programs, CoefficientLinesAreWholeEntriesAndExtraLinesAreWarnedAbout) {
  const std::string wav = testwav::PcmWav(1, 8000, 16, {1000, 0, 0});
  const std::string long_line = "0.5" + std::string(60, ' ') + "half\n";
  std::string forty, forty_five;
  for (int i = 0; i < 40; ++i) forty += "1\n";
  forty_five = forty + "2\n2\n2\n2\n2\n";

  Outcome outcome = RunOn(kBiquad, long_line + "0.5\n", wav);
  EXPECT_EQ(ReadFile(dir_ / "out.wav"),
            testwav::PcmWav(1, 8000, 16, {500, 500, 0}));  // a0 = 0.5, a1 = 0.5
  EXPECT_EQ(outcome.err.find("warning"), std::string::npos);

  const Outcome exact = RunOn(kBiquad, forty, wav);
  outcome = RunOn(kBiquad, forty_five, wav);
  EXPECT_EQ(outcome.out, exact.out);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.err.find("biquadwav: warning: c.txt: only the first 40 coefficients are read"),
            std::string::npos)
      << outcome.err;

  std::string four_hundred;
  for (int i = 0; i < 401; ++i) four_hundred += "0.001\n";
  outcome = RunOn(kTap, four_hundred, wav);
  EXPECT_NE(outcome.out.find("TapN = 400\n"), std::string::npos);
  EXPECT_NE(outcome.err.find("tapwav: warning: c.txt: only the first 400 taps are read"),
            std::string::npos)
      << outcome.err;
}

std::vector<int> Tone(size_t frames, double amplitude) {
  std::vector<int> samples;
  for (size_t n = 0; n < frames; ++n) {
    samples.push_back(static_cast<int>(amplitude * std::sin(0.05 * static_cast<double>(n))));
  }
  return samples;
}

// The warnings about out.wav that the models predict for a mono file:
// outputs past the sample range, then outputs that are not finite. 8- and
// 16-bit outputs wrap around, 32-bit ones saturate.
std::vector<std::string> OutputWarnings(const Program& program, const std::string& coefficients,
                                        const std::vector<int>& samples, int bits) {
  const std::vector<float> numbers = model::Numbers(coefficients);
  model::Fir fir{numbers, {}};
  model::Cascade cascade = model::CascadeOf(numbers);
  const float above = bits == 8 ? 128.0f : bits == 16 ? 32768.0f : 2147483648.0f;
  const float below = bits == 8 ? -129.0f : bits == 16 ? -32769.0f : -2147483904.0f;
  size_t wrapped = 0, first_wrapped = 0, not_finite = 0, first_not_finite = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    const float x = static_cast<float>(samples[n]);
    const float y = program.fir ? fir.Step(x) : cascade.Step(x);
    if (!std::isfinite(y)) {
      if (not_finite++ == 0) first_not_finite = n;
    } else if (y >= above || y <= below) {
      if (wrapped++ == 0) first_wrapped = n;
    }
  }
  std::vector<std::string> warnings;
  if (wrapped > 0) {
    warnings.push_back("out.wav: " + std::to_string(wrapped) + " samples passed the " +
                       std::to_string(bits) + "-bit range and " +
                       (bits == 32 ? "were saturated" : "wrapped around") + " (first at frame " +
                       std::to_string(first_wrapped) + "); lower the filter's gain");
  }
  if (not_finite > 0) {
    warnings.push_back("out.wav: " + std::to_string(not_finite) +
                       " samples of the filter's output were infinite or not a number (first at "
                       "frame " +
                       std::to_string(first_not_finite) +
                       "), written as 0 (not a number) or the largest value (infinity); check "
                       "the coefficients");
  }
  return warnings;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Programs, WarnsAboutLikelyMistakesAndOnlyAboutThem) {
  const std::vector<int> tone = Tone(3000, 10000), quiet = Tone(3000, 100);
  const std::string tone16 = testwav::PcmWav(1, 8000, 16, tone);
  const std::string tone8 = testwav::PcmWav(1, 8000, 8, quiet);
  const std::string more = "holds more than one number; only the first is used";
  const std::string none = "holds no number and is read as 0";
  const std::string flipped = "0.01\n0.02\n0.01\n1.8\n-0.81\n";
  // A pole at z = -1: b1 = 1 + b2, on the edge of the stable triangle.
  const std::string pole_at_minus_one = "1\n0\n0\n1.5\n0.5\n";
  // Quiet past the first block of 4096 frames, then loud.
  std::vector<int> late = Tone(5000, 100);
  const std::vector<int> loud = Tone(2000, 10000);
  late.insert(late.end(), loud.begin(), loud.end());
  // 1 + 2^-15 takes -32768 to exactly -32769, one step past the range.
  const std::string one_step = "1.000030517578125\n";
  const std::vector<int> full_scale = {-32768, 0, 100};
  const std::vector<int> loud32 = Tone(3000, 1.5e9);
  const struct {
    const Program& program;
    const char* name;
    std::string coefficients, wav;
    std::vector<std::string> warnings;  // the start of each line after "<program>: warning: "
  } cases[] = {
      {kBiquad, "the bundled low-pass", Example("lowpass_biquad.txt"), tone16, {}},
      {kTap, "the bundled low-pass", Example("lowpass_fir.txt"), tone16, {}},
      {kBiquad,
       "annotations after the numbers",
       "0.5 half\n0.25 # a1\n1e-3\n0x1p-2\t\n-0\r\n",
       tone16,
       {}},
      {kBiquad,
       "numpy.savetxt of sos rows",
       "1 2 1 1 -1.8 0.81\n1 2 1 1 -1.6 0.64\n",
       tone16,
       {"c.txt: line 1 (and 1 more) " + more}},
      {kTap, "taps on one line", "0.1, 0.2, 0.3\n", tone16, {"c.txt: line 1 " + more}},
      {kTap, "a decimal comma", "0.5\n0,25\n", tone16, {"c.txt: line 2 " + more}},
      {kTap, "semicolons", "0.5;0.25\n", tone16, {"c.txt: line 1 " + more}},
      {kTap,
       "a second number without a leading zero",
       "0.5 .25\n",
       tone16,
       {"c.txt: line 1 " + more}},
      {kBiquad, "a comment line", "# low-pass\n1\n", tone16, {"c.txt: line 1 " + none}},
      {kTap, "blank lines", "0.5\n\n0.25\n\n", tone16, {"c.txt: line 2 (and 1 more) " + none}},
      {kBiquad, "feedback signs flipped", flipped, tone16,
       Joined({"c.txt: section 1 is unstable (b1 = 1.8, b2 = -0.81"},
              OutputWarnings(kBiquad, flipped, tone, 16))},
      {kBiquad,
       "the second section unstable",
       "1\n0\n0\n0\n0\n1\n0\n0\n0\n1\n",
       tone16,
       {"c.txt: section 2 is unstable (b1 = 0, b2 = 1"}},
      {kBiquad, "a pole on the unit circle at z = -1", pole_at_minus_one, tone16,
       Joined({"c.txt: section 1 is unstable (b1 = 1.5, b2 = 0.5"},
              OutputWarnings(kBiquad, pole_at_minus_one, tone, 16))},
      {kBiquad, "gain that wraps 16 bits", "3.7\n", tone16,
       OutputWarnings(kBiquad, "3.7\n", tone, 16)},
      {kBiquad, "gain that wraps after the first block", "3.7\n",
       testwav::PcmWav(1, 8000, 16, late), OutputWarnings(kBiquad, "3.7\n", late, 16)},
      {kTap, "an output of exactly -32769", one_step, testwav::PcmWav(1, 8000, 16, full_scale),
       OutputWarnings(kTap, one_step, full_scale, 16)},
      {kTap, "gain that wraps 8 bits", "1.5\n0.5\n", tone8,
       OutputWarnings(kTap, "1.5\n0.5\n", quiet, 8)},
      {kBiquad, "gain that saturates 32 bits", "2\n", testwav::PcmWav(1, 8000, 32, loud32),
       OutputWarnings(kBiquad, "2\n", loud32, 32)},
      {kTap, "a tap that is not a number", "0.5\nnan\n", tone16,
       OutputWarnings(kTap, "0.5\nnan\n", tone, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program.name << ", " << c.name);
    const Outcome outcome = RunOn(c.program, c.coefficients, c.wav);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    const std::vector<std::string> warnings = Warnings(outcome.err);
    EXPECT_EQ(warnings.size(), c.warnings.size()) << outcome.err;
    for (size_t i = 0; i < std::min(warnings.size(), c.warnings.size()); ++i) {
      const std::string prefix = std::string(c.program.name) + ": warning: ";
      EXPECT_EQ(warnings[i].substr(0, prefix.size() + c.warnings[i].size()),
                prefix + c.warnings[i]);
    }
  }
}

// Options as GNU tools take them: before, between or after the two files,
// "--" ending them; a wrong one is a usage error of one line.
TEST_F(Programs, OptionsStandAnywhereAndAWrongOneIsAUsageError) {
  WriteFile(dir_ / "c.txt", "2\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -200}));
  const std::string filtered = testwav::PcmWav(1, 8000, 16, {200, -400});
  const std::string usage =
      " (usage: biquadwav [-o FILE] [-d DIR] [--no-window] COEFFICIENTS.txt INPUT.wav)\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* written;  // the file that gets the output; null: none
    std::string err;
  } cases[] = {
      {"-o before", {"-o", "a.wav", "c.txt", "in.wav"}, 3, "a.wav", ""},
      {"--output between", {"c.txt", "--output", "a.wav", "in.wav"}, 3, "a.wav", ""},
      {"--output= after", {"c.txt", "in.wav", "--output=a.wav"}, 3, "a.wav", ""},
      {"--no-window: status 0", {"--no-window", "c.txt", "in.wav"}, 0, "out.wav", ""},
      {"both, after", {"c.txt", "in.wav", "--no-window", "-o", "b.wav"}, 0, "b.wav", ""},
      {"-- ends the options", {"--no-window", "--", "c.txt", "in.wav"}, 0, "out.wav", ""},
      {"unknown long option",
       {"--nowindow", "c.txt", "in.wav"},
       255,
       nullptr,
       "biquadwav: unknown option --nowindow" + usage},
      {"unknown short option",
       {"c.txt", "-x", "in.wav"},
       255,
       nullptr,
       "biquadwav: unknown option -x" + usage},
      {"-o without its file",
       {"c.txt", "in.wav", "-o"},
       255,
       nullptr,
       "biquadwav: -o needs a file name" + usage},
      {"--output without its file",
       {"c.txt", "in.wav", "--output"},
       255,
       nullptr,
       "biquadwav: --output needs a file name" + usage},
      {"--plot without its file",
       {"c.txt", "in.wav", "--plot"},
       255,
       nullptr,
       "biquadwav: --plot needs a file name" + usage},
      {"unknown letter in a cluster, named alone",
       {"-nw", "c.txt", "in.wav"},
       255,
       nullptr,
       "biquadwav: unknown option -n" + usage},
      {"-d without its directory",
       {"c.txt", "in.wav", "-d"},
       255,
       nullptr,
       "biquadwav: -d needs a directory" + usage},
      {"-o and -d together",
       {"-o", "a.wav", "--output-dir=.", "c.txt", "in.wav"},
       255,
       nullptr,
       "biquadwav: --output and --output-dir cannot be given together" + usage},
      {"a value given to an option that takes none",
       {"--no-window=yes", "c.txt", "in.wav"},
       255,
       nullptr,
       "biquadwav: --no-window takes no value" + usage},
      {"-h is --help", {"c.txt", "-h", "in.wav"}, 0, nullptr, ""},
      {"--help among files", {"c.txt", "--help", "in.wav"}, 0, nullptr, ""},
      // A wrong option is an error wherever it stands, --help or not.
      {"--help, then an unknown option",
       {"--help", "--bogus"},
       255,
       nullptr,
       "biquadwav: unknown option --bogus" + usage},
      {"an unknown option, then --help",
       {"--bogus", "--help"},
       255,
       nullptr,
       "biquadwav: unknown option --bogus" + usage},
      {"--version, then an unknown option",
       {"--version", "c.txt", "--bogus"},
       255,
       nullptr,
       "biquadwav: unknown option --bogus" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"out.wav", "a.wav", "b.wav"}) std::filesystem::remove(dir_ / name);
    std::vector<std::string> argv = {kBiquad.path};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunProgram(argv, dir_.path());
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.status != 3) {
      EXPECT_EQ(outcome.err, c.err);
    }
    for (const char* name : {"out.wav", "a.wav", "b.wav"}) {
      const bool expected = c.written != nullptr && std::string(name) == c.written;
      EXPECT_EQ(std::filesystem::exists(dir_ / name), expected) << name;
      if (expected) {
        EXPECT_EQ(ReadFile(dir_ / name), filtered);
      }
    }
  }
}

// -o for batches: eight runs at once in one directory, each with a file of
// its own, give the bytes one run alone gives; a file in a directory that
// does not exist is an error, and the directory is not made.
TEST_F(Programs, OutputFilesOfRunsAtOnceAreThoseOfOneRun) {
  WriteFile(dir_ / "c.txt", "0.5\n0.25\n0\n-0.5\n0.1\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 100000, 16, 7)));
  ASSERT_EQ(RunProgram({kBiquad.path, "--no-window", "c.txt", "in.wav"}, dir_.path()).status, 0);
  const std::string alone = ReadFile(dir_ / "out.wav");
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{kBiquad.path, "--no-window", "-o",
                                 "run" + std::to_string(i) + ".wav", "c.txt", "in.wav"},
        dir_.path()));
  }
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Outcome outcome = runs[i]->Wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(dir_ / ("run" + std::to_string(i) + ".wav")), alone);
  }

  const Outcome missing = RunProgram(
      {kBiquad.path, "--no-window", "-o", "no/such.wav", "c.txt", "in.wav"}, dir_.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "biquadwav: no/such.wav: cannot be written: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

// A picture named as one of the run's own files would replace it once the
// output is written: the input or the coefficients, lost to a PNG, or the
// output just made. It is refused before anything is read or written.
TEST_F(Programs, PlotPictureNamedAsAFileOfTheRunIsRefused) {
  const std::string input = testwav::PcmWav(1, 8000, 16, {100, -200});
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {"the input",
       {"--plot", "in.wav"},
       "in.wav: cannot be written: it would replace the input in.wav"},
      {"the coefficient file",
       {"--plot", "./c.txt"},
       "./c.txt: cannot be written: it would replace the coefficient file c.txt"},
      {"out.wav, not there yet",
       {"--plot", "out.wav"},
       "out.wav: cannot be written: it would replace the output out.wav"},
      {"-o's file, by another spelling",
       {"-o", "x.wav", "--plot", "./x.wav"},
       "./x.wav: cannot be written: it would replace the output x.wav"},
      {"stdout",
       {"--plot", "-"},
       "-: cannot be written: it would go to standard output; name a PNG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : dir_.Names()) std::filesystem::remove(dir_ / name);
    WriteFile(dir_ / "c.txt", "2\n");
    WriteFile(dir_ / "in.wav", input);
    std::vector<std::string> argv = {kTap.path, "--no-window", "c.txt", "in.wav"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunProgram(argv, dir_.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, std::string("tapwav: ") + c.err + "\n");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav"}));
    EXPECT_EQ(ReadFile(dir_ / "in.wav"), input);
    EXPECT_EQ(ReadFile(dir_ / "c.txt"), "2\n");
  }
}

// --plot writes the picture with or without a display and with --no-window,
// by the output's rules: one that cannot be written ends the run with
// status 2 once out.wav is complete, leaving the previous picture and no
// temporary file.
TEST_F(Programs, PlotPictureIsWrittenAsTheOutputIs) {
  const std::string kPreviousPicture = "the previous picture";
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, Signal(1000, 16, 3)));
  ASSERT_EQ(RunProgram({kBiquad.path, "--no-window", "c.txt", "in.wav"}, dir_.path()).status, 0);
  const std::string filtered = ReadFile(dir_ / "out.wav");
  std::filesystem::create_directory(dir_ / "dir.png");
  constexpr long kLimit = 4096;  // holds out.wav (2044 bytes), not the picture
  const struct {
    const char* name;
    std::vector<std::string> args;
    long file_size_limit;
    int status;
    const char* err;  // null: not checked
    bool drawn;       // plot.png holds the picture; else still the previous one
  } cases[] = {
      {"no display",
       {"--plot", "plot.png", "c.txt", "in.wav"},
       -1,
       3,
       "biquadwav: no display to show the window \"Waveform\" on; out.wav and plot.png are "
       "written\n",
       true},
      {"--no-window", {"--no-window", "c.txt", "in.wav", "--plot=plot.png"}, -1, 0, "", true},
      {"a directory that does not exist",
       {"--no-window", "--plot", "no/such.png", "c.txt", "in.wav"},
       -1,
       2,
       "biquadwav: no/such.png: cannot be written: No such file or directory\n",
       false},
      {"a directory in its place",
       {"--plot", "dir.png", "c.txt", "in.wav"},
       -1,
       2,
       "biquadwav: dir.png: cannot be written: Is a directory\n",
       false},
      {"a full disk",
       {"--no-window", "--plot", "plot.png", "c.txt", "in.wav"},
       kLimit,
       2,
       "biquadwav: plot.png: cannot be written: File too large\n",
       false},
      {"an input that cannot be opened",
       {"--no-window", "--plot", "plot.png", "c.txt", "none.wav"},
       -1,
       1,
       nullptr,
       false},
  };
  std::string picture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "out.wav");
    WriteFile(dir_ / "plot.png", kPreviousPicture);
    std::vector<std::string> argv = {kBiquad.path};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildOptions options;
    options.file_size_limit = c.file_size_limit;
    options.ignore_sigxfsz = true;
    const Outcome outcome = RunProgram(argv, dir_.path(), options);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.err != nullptr) {
      EXPECT_EQ(outcome.err, c.err);
    }
    if (c.status == 1) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
    } else {
      EXPECT_EQ(ReadFile(dir_ / "out.wav"), filtered);
    }
    const std::string written = ReadFile(dir_ / "plot.png");
    if (!c.drawn) {
      EXPECT_EQ(written, kPreviousPicture);
    } else if (picture.empty()) {
      picture = written;
      EXPECT_EQ(picture.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
      EXPECT_GT(picture.size(), static_cast<size_t>(kLimit));
    } else {
      EXPECT_EQ(written, picture) << "the same run, the same picture";
    }
    std::vector<std::string> names = {"c.txt", "dir.png", "in.wav", "out.wav", "plot.png"};
    if (c.status == 1) names.erase(names.begin() + 3);
    EXPECT_EQ(dir_.Names(), names) << "no temporary file left";
  }
}

TEST_F(Programs, HelpAndVersionAnswerOnStdout) {
  for (const Program* program : {&kBiquad, &kTap}) {
    SCOPED_TRACE(program->name);
    const Outcome help = RunProgram({program->path, "--help"}, dir_.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.find(std::string("usage: ") + program->name +
                            " [-o FILE] [-d DIR] [--no-window] " +
                            (program->fir ? "TAPS.txt" : "COEFFICIENTS.txt") + " INPUT.wav\n"),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
    EXPECT_NE(help.out.find("-d, --output-dir DIR"), std::string::npos) << help.out;
    // The inputs a user may hand it, compressed ones too, and what those become.
    for (const char* input : {"32-bit PCM", "64-bit float", "A-law", "IMA ADPCM", "Microsoft ADPCM",
                              "GSM 6.10", "16-bit PCM)", "RIFX"}) {
      EXPECT_NE(help.out.find(input), std::string::npos) << input << " in\n" << help.out;
    }
    const Outcome version = RunProgram({program->path, "--version"}, dir_.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(program->name) + " 1.0.0\n");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
  }
}

TEST_F(Programs, OutWavThatCannotBeWrittenEndsWithStatus2) {
  std::filesystem::create_directory(dir_ / "out.wav");
  const Outcome outcome = RunOn(kBiquad, "1\n", testwav::PcmWav(1, 8000, 16, {1, 2}));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "biquadwav: out.wav: cannot be written: Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out.wav"));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
}

TEST_F(Programs, UnwritableWorkingDirectoryEndsWithStatus2) {
  namespace fs = std::filesystem;
  WriteFile(dir_ / "c.txt", "1\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {1, 2}));
  // Readable and enterable by everyone, writable by nobody; root runs the
  // program as the user nobody, for whom that holds too.
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // The build directory may lie where nobody cannot pass (a clone under
  // /root): nobody runs a copy of the program from a directory open to all.
  ScratchDir programs;
  fs::permissions(programs.path(), fs::perms(0755));
  fs::copy_file(kBiquad.path, programs / "biquadwav");
  ChildOptions options;
  options.as_nobody = true;
  const Outcome outcome =
      RunProgram({programs / "biquadwav", "c.txt", "in.wav"}, dir_.path(), options);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "biquadwav: out.wav cannot be written in " +
                             fs::canonical(dir_.path()).string() +
                             ": Permission denied; run from a directory you may write\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav"}));
}

TEST_F(Programs, FullDiskEndsWithStatus2AndKeepsThePreviousOutWav) {
  // RLIMIT_FSIZE stands in for a full disk: writes past it fail with EFBIG.
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 100000, 16, 4)));
  WriteFile(dir_ / "out.wav", kPrevious);
  // The limit holds for the captured stdout and stderr too: keep it above
  // what they take.
  const struct {
    long limit;
    bool ignored;  // SIGXFSZ ignored by the caller already
  } cases[] = {{100, true}, {4096, true}, {65536, true}, {300000, true}, {4096, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << (c.ignored ? ", SIGXFSZ ignored" : ""));
    ChildOptions options;
    options.file_size_limit = c.limit;
    options.ignore_sigxfsz = c.ignored;
    const Outcome outcome = RunProgram({kBiquad.path, "c.txt", "in.wav"}, dir_.path(), options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("biquadwav: out.wav: cannot be written: File too large\n"),
              std::string::npos)
        << outcome.err;
    ExpectPreviousOutputKept();
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
  }
}

constexpr const char* kStrace = "/usr/bin/strace";

// `program` ARGS in `dir` under strace, which traces the system calls on
// `path` with `options` (-e ...), for at most 20 s: a hang fails.
Outcome UnderStrace(const Program& program, const std::filesystem::path& dir,
                    const std::string& path, const std::vector<std::string>& options,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/timeout",   "20", kStrace, "-o", "/dev/null", "-P",
                                   (dir / path).string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(program.path);
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions child;
  child.asan_options = "detect_leaks=0";  // LeakSanitizer cannot run under ptrace
  return RunProgram(argv, dir.string(), child);
}

Outcome BiquadwavUnderStrace(const std::filesystem::path& dir, const std::string& path,
                             const std::vector<std::string>& options,
                             const std::vector<std::string>& args) {
  return UnderStrace(kBiquad, dir, path, options, args);
}

// A read of the input that fails is no end of the input: the run ends with
// status 1 and the previous out.wav. strace makes the nth read fail.
TEST_F(Programs, ReadErrorsEndWithStatus1AndKeepThePreviousOutWav) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  const struct {
    const char* name;
    bool fifo;
    const char* failing_read;
    const char* out;  // stdout: ends before the stream lines when the header cannot be read
  } cases[] = {
      {"a file, in its header", false, "1", "sizeof is 4.\nBiquadN = 1\n"},
      {"a file, in its samples", false, "2", nullptr},
      {"a FIFO, in its header", true, "1", "sizeof is 4.\nBiquadN = 1\n"},
      {"a FIFO, in its samples", true, "2", nullptr},
  };
  // More than the input's 256 KiB buffer: the samples need a second read.
  WriteFile(dir_ / "c.txt", "1\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 100000, 16, 4)));
  ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "out.wav", kPrevious);
    const char* input = c.fifo ? "in.fifo" : "in.wav";
    const std::unique_ptr<ChildProcess> writer = c.fifo ? FeedFifo(dir_) : nullptr;
    const Outcome outcome = BiquadwavUnderStrace(
        dir_.path(), input,
        {"-e", "trace=read", "-e", std::string("inject=read:error=EIO:when=") + c.failing_read},
        {"c.txt", input});
    EXPECT_EQ(outcome.status, 1);
    if (c.out != nullptr) {
      EXPECT_EQ(outcome.out, c.out);
    }
    EXPECT_EQ(outcome.err,
              std::string("biquadwav: ") + input + ": cannot be read: Input/output error\n");
    ExpectPreviousOutputKept();
  }
}

// A read of the coefficient file that fails, however many lines came
// before it: the lines behind it would move up, so the run ends with status
// 1 and the previous out.wav. Read 1 is the look at whether it is a WAV
// file, read 2 the first 4 KiB of its lines.
TEST_F(Programs, CoefficientReadErrorsEndWithStatus1AndKeepThePreviousOutWav) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  // 40 lines of more than 4 KiB for biquadwav, all of which it reads; 45
  // where the error hits the lines it only looks through.
  auto padded_lines = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(100, ' ') + "0.5\n";
    return text;
  };
  const struct {
    const Program& program;
    std::string text;
    const char* failing_read;
    const char* name;
  } cases[] = {
      {kTap, RandomLines(400, 0.01f, 3), "2", "the first lines"},
      {kTap, RandomLines(400, 0.01f, 3), "3", "after 4 KiB of taps"},
      {kBiquad, padded_lines(40), "2", "the first lines"},
      {kBiquad, padded_lines(40), "3", "in the last section"},
      {kBiquad, padded_lines(45), "3", "in the lines after the 40th"},
  };
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {1, 2, 3}));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program.name << ", " << c.name);
    ASSERT_GT(c.text.size(), 4096u);
    WriteFile(dir_ / "c.txt", c.text);
    WriteFile(dir_ / "out.wav", kPrevious);
    const Outcome outcome = UnderStrace(
        c.program, dir_.path(), "c.txt",
        {"-e", "trace=read", "-e", std::string("inject=read:error=EIO:when=") + c.failing_read},
        {"c.txt", "in.wav"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              std::string(c.program.name) + ": c.txt: cannot be read: Input/output error\n");
    EXPECT_EQ(outcome.out.find("samplingfreq"), std::string::npos) << "the WAV file was read";
    ExpectPreviousOutputKept();
  }
}

// A FIFO's writer may come, write and go while the program is still
// looking at what the input is: the program reads what it left, instead of
// waiting for another writer for ever. strace holds the program after its
// first look, long enough for the writer to finish.
TEST_F(Programs, AFifoWhoseWriterHasGoneIsReadWhole) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  WriteFile(dir_ / "c.txt", "2\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -200, 300}));
  ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  const std::unique_ptr<ChildProcess> writer = FeedFifo(dir_);
  const Outcome outcome = BiquadwavUnderStrace(
      dir_.path(), "in.fifo",
      {"-e", "trace=fstat,newfstatat", "-e", "inject=fstat,newfstatat:delay_exit=500000"},
      {"c.txt", "in.fifo"});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::PcmWav(1, 8000, 16, {200, -400, 600}));
}

TEST_F(Programs, HostileCoefficientFilesEndPromptly) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  const struct {
    const char* name;
    const char* path;  // instead of c.txt when set
    std::string text;
    int status;
    const char* complaint;  // in stderr
  } cases[] = {
      {"/dev/zero", "/dev/zero", "", 1, "/dev/zero: a line is longer than 1048576 bytes; not a "},
      {"a 2 MiB line", nullptr, "1\n" + std::string(2 << 20, '7'), 1,
       "c.txt: a line is longer than 1048576 bytes; not a "},
      {"a line of 1 MiB", nullptr, std::string((1 << 20) - 1, ' ') + "\n", 3, kNoDisplay.c_str()},
      {"binary bytes", nullptr, binary, 3, kNoDisplay.c_str()},
  };
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {1, 2, 3}));
  for (const Program* program : {&kBiquad, &kTap}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << program->name << ", " << c.name);
      WriteFile(dir_ / "out.wav", kPrevious);
      WriteFile(dir_ / "c.txt", c.text);
      const Outcome outcome =
          RunProgram({program->path, c.path ? c.path : "c.txt", "in.wav"}, dir_.path());
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_NE(outcome.err.find(c.complaint), std::string::npos) << outcome.err;
      if (c.status == 1) ExpectPreviousOutputKept();
    }
  }
}

TEST_F(Programs, ClosedStdoutLeavesNoTemporaryFile) {
  // The warning about the short input flushes stdout while out.wav is being
  // written; with nobody reading stdout that raises SIGPIPE.
  const std::string wav =
      testwav::Riff({{"fmt ", testwav::FormatFields(1, 1, 8000, 16)}, {"data", "\x01\x02", 1000}});
  WriteFile(dir_ / "c.txt", "1\n");
  WriteFile(dir_ / "in.wav", wav);
  WriteFile(dir_ / "out.wav", kPrevious);
  ChildOptions options;
  options.stdout_to_closed_pipe = true;
  const Outcome outcome = RunProgram({kBiquad.path, "c.txt", "in.wav"}, dir_.path(), options);
  EXPECT_EQ(outcome.signal, SIGPIPE);
  ExpectPreviousOutputKept();
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
}

// Standard descriptors the caller closed: the files the run opens must not
// take their numbers, or the messages meant for them go into out.wav.
TEST_F(Programs, ClosedStandardDescriptorsKeepMessagesOutOfOutWav) {
  const struct {
    const char* redirections;  // for the shell that starts the program
    bool stdout_open, stderr_open;
  } cases[] = {
      {"<&- 2>&-", true, false},
      {"2>&-", true, false},
      {">&-", false, true},
      {"<&- >&- 2>&-", false, false},
  };
  // The sample that wraps around is warned about on stderr while out.wav
  // is open.
  WriteFile(dir_ / "c.txt", "4\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {10000, -100, 50}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirections);
    std::filesystem::remove(dir_ / "out.wav");
    const Outcome outcome =
        RunProgram({"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirections,
                    kBiquad.path, "c.txt", "in.wav", "--no-window"},
                   dir_.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::PcmWav(1, 8000, 16, {40000 - 65536, -400, 200}));
    EXPECT_EQ(outcome.out.rfind("sizeof is 4.\nBiquadN = 1\n", 0) == 0, c.stdout_open)
        << outcome.out;
    EXPECT_EQ(outcome.err.empty(), !c.stderr_open) << outcome.err;
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
  }
}

TEST_F(Programs, FiltersOutWavInPlace) {
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "out.wav", testwav::PcmWav(2, 8000, 8, {100, -100, 50, 7}));
  const Outcome outcome = RunProgram({kBiquad.path, "c.txt", "out.wav"}, dir_.path());
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::PcmWav(2, 8000, 8, {50, -50, 25, 3}));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "out.wav"}));
}

// out.wav as a link into a collection: the file it leads to is replaced,
// the link stays, and a replaced file keeps its permission bits.
TEST_F(Programs, WritesThroughALinkedOutWavAndKeepsPermissions) {
  namespace fs = std::filesystem;
  const std::string wav = testwav::PcmWav(1, 8000, 16, {100, -100, 50});
  const std::string filtered = testwav::PcmWav(1, 8000, 16, {50, -50, 25});
  const struct {
    const char* name;
    const char* link;  // what out.wav points to; null: a regular out.wav
    const char* target;
    bool exists;
    fs::perms perms;
  } cases[] = {
      {"relative link", "songs/song.wav", "songs/song.wav", true, fs::perms(0640)},
      {"link to a file still to be made", "songs/new.wav", "songs/new.wav", false, fs::perms(0)},
      {"link through a link", "songs/again.wav", "songs/song.wav", true, fs::perms(0600)},
      {"regular out.wav", nullptr, "out.wav", true, fs::perms(0604)},
  };
  fs::create_directory(dir_ / "songs");
  fs::create_symlink("song.wav", dir_ / "songs/again.wav");
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", wav);
  const mode_t mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "out.wav");
    if (c.link != nullptr) fs::create_symlink(c.link, dir_ / "out.wav");
    if (c.exists) {
      WriteFile(dir_ / c.target, kPrevious);
      fs::permissions(dir_ / c.target, c.perms);
    }
    const Outcome outcome = RunProgram({kBiquad.path, "c.txt", "in.wav"}, dir_.path());
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(fs::is_symlink(dir_ / "out.wav"), c.link != nullptr);
    EXPECT_EQ(ReadFile(dir_ / c.target), filtered);
    EXPECT_EQ(fs::status(dir_ / c.target).permissions(), c.exists ? c.perms : fs::perms(0644));
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".out.wav"), std::string::npos);
    }
  }
  umask(mask);
}

// A chain of links to out.wav's file is followed as far as the kernel
// follows one, 40 links, and refused as it is beyond.
TEST_F(Programs, OutWavLinkChainsEndWhereTheKernelsDo) {
  namespace fs = std::filesystem;
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -100, 50}));
  for (const int links : {39, 40, 41}) {
    SCOPED_TRACE(testing::Message() << links << " links");
    ScratchDir chain;
    // out.wav -> l1 -> ... -> l<links - 1> -> song.wav
    for (int i = 0; i < links; ++i) {
      const std::string name = i == 0 ? "out.wav" : "l" + std::to_string(i);
      const std::string next = i == links - 1 ? "song.wav" : "l" + std::to_string(i + 1);
      fs::create_symlink(next, chain / name);
    }
    WriteFile(chain / "song.wav", kPrevious);
    struct stat status;
    const bool kernel_follows = stat((chain / "out.wav").c_str(), &status) == 0;
    ASSERT_EQ(kernel_follows, links <= 40) << std::strerror(errno);

    const Outcome outcome =
        RunProgram({kBiquad.path, dir_ / "c.txt", dir_ / "in.wav"}, chain.path());
    if (kernel_follows) {
      EXPECT_EQ(outcome.status, 3) << outcome.err;
      EXPECT_EQ(ReadFile(chain / "song.wav"), testwav::PcmWav(1, 8000, 16, {50, -50, 25}));
    } else {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err,
                "biquadwav: out.wav: cannot be written: Too many levels of symbolic links\n");
      EXPECT_EQ(ReadFile(chain / "song.wav"), kPrevious);
    }
    EXPECT_TRUE(fs::is_symlink(chain / "out.wav"));
    EXPECT_EQ(chain.Names().size(), static_cast<size_t>(links + 1)) << "a temporary file is left";
  }
}

// A replaced file keeps its owner and group where the process may give
// them, and never its set-ID bits; another user's file becomes the
// runner's. Its other hard links keep the old contents. Run as root, and
// as nobody (belonging to the group users too) by setpriv.
TEST_F(Programs, ReplacedOutWavKeepsItsOwnerButNotItsSetIdBits) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kRoot = 0, kNobody = 65534;
  constexpr gid_t kNogroup = 65534, kUsers = 100;
  const struct {
    const char* name;
    bool as_nobody;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    uid_t kept_uid;
    gid_t kept_gid;
    mode_t kept_mode;
  } cases[] = {
      {"nobody's file, by root", false, kNobody, kNogroup, 0644, kNobody, kNogroup, 0644},
      {"a set-user-ID file, by root", false, kRoot, kRoot, 04755, kRoot, kRoot, 0755},
      {"nobody's set-ID file, by root", false, kNobody, kUsers, 06775, kNobody, kUsers, 0775},
      {"root's file, by nobody", true, kRoot, kRoot, 0666, kNobody, kNogroup, 0666},
      {"root's file of nobody's group, by nobody", true, kRoot, kUsers, 0666, kNobody, kUsers,
       0666},
  };
  // nobody runs a copy of the program from a directory open to all.
  ScratchDir programs;
  fs::permissions(programs.path(), fs::perms(0755));
  fs::copy_file(kBiquad.path, programs / "biquadwav");
  fs::permissions(dir_.path(), fs::perms(0755));
  fs::create_directory(dir_ / "songs");
  fs::permissions(dir_ / "songs", fs::perms(0777));
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -100, 50}));
  const std::string out = dir_ / "songs/out.wav";
  const std::string other_link = dir_ / "songs/kept.wav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    fs::remove(other_link);
    WriteFile(out, kPrevious);
    ASSERT_EQ(link(out.c_str(), other_link.c_str()), 0);
    ASSERT_EQ(chown(out.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    std::vector<std::string> argv = {programs / "biquadwav", "../c.txt", "../in.wav"};
    if (c.as_nobody) {
      argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--groups=" + std::to_string(kUsers)});
    }
    const Outcome outcome = RunProgram(argv, dir_ / "songs");
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(ReadFile(out), testwav::PcmWav(1, 8000, 16, {50, -50, 25}));
    struct stat status;
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.kept_uid);
    EXPECT_EQ(status.st_gid, c.kept_gid);
    EXPECT_EQ(status.st_mode & 07777, c.kept_mode);
    EXPECT_EQ(ReadFile(other_link), kPrevious) << "written into the old file";
  }
}

// In a sticky directory only a file's owner or the directory's owner may
// replace the file, though others may write into it: such an output, or
// such a --plot picture, is refused at once, before the input is read, with
// that reason. Run as nobody by setpriv.
TEST_F(Programs, OutWavThatTheStickyRuleKeepsIsRefusedBeforeTheInputIsRead) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody and give files to users";
  constexpr uid_t kRoot = 0, kNobody = 65534;
  const std::string refused =
      "biquadwav: stk/t.wav: cannot be replaced: it belongs to another user, and stk is a sticky "
      "directory, in which only the owner of a file or of the directory may replace it; name "
      "another file\n";
  const std::string refused_behind_link =
      "biquadwav: out.wav: cannot be replaced: the file it leads to, stk/t.wav, belongs to another "
      "user, and stk is a sticky directory, in which only the owner of a file or of the directory "
      "may replace it; name another file\n";
  const struct {
    const char* name;
    uid_t file_owner, directory_owner;
    bool through_link;             // out.wav, in the working directory, leads to stk/t.wav
    bool picture;                  // stk/t.wav is the --plot picture, the output out.wav
    const std::string* complaint;  // null: replaced
  } cases[] = {
      {"root's file in root's directory", kRoot, kRoot, false, false, &refused},
      {"through a link", kRoot, kRoot, true, false, &refused_behind_link},
      {"nobody's file", kNobody, kRoot, false, false, nullptr},
      {"in nobody's directory", kRoot, kNobody, false, false, nullptr},
      {"the picture, root's file", kRoot, kRoot, false, true, &refused},
      {"the picture, nobody's file", kNobody, kRoot, false, true, nullptr},
  };
  ScratchDir programs;
  fs::permissions(programs.path(), fs::perms(0755));
  fs::copy_file(kBiquad.path, programs / "biquadwav");
  fs::permissions(dir_.path(), fs::perms(0777));
  fs::create_directory(dir_ / "stk");
  fs::permissions(dir_ / "stk", fs::perms(01777));
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -100, 50}));
  const std::string target = dir_ / "stk/t.wav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    fs::remove(dir_ / "out.wav");
    WriteFile(target, kPrevious);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chown(target.c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(chown((dir_ / "stk").c_str(), c.directory_owner, c.directory_owner), 0);
    if (c.through_link) fs::create_symlink("stk/t.wav", dir_ / "out.wav");
    const Outcome outcome =
        RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    programs / "biquadwav", "c.txt", "in.wav", c.picture ? "--plot" : "-o",
                    c.through_link ? "out.wav" : "stk/t.wav"},
                   dir_.path());
    if (c.complaint != nullptr) {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, *c.complaint);
      EXPECT_EQ(outcome.out, "sizeof is 4.\nBiquadN = 1\n") << "the input was read";
      EXPECT_EQ(ReadFile(target), kPrevious);
    } else if (c.picture) {
      EXPECT_EQ(outcome.status, 3) << outcome.err;
      EXPECT_EQ(ReadFile(target).rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    } else {
      EXPECT_EQ(outcome.status, 3) << outcome.err;
      EXPECT_EQ(ReadFile(target), testwav::PcmWav(1, 8000, 16, {50, -50, 25}));
    }
    const bool out_wav_here = c.through_link || (c.picture && c.complaint == nullptr);
    EXPECT_EQ(dir_.Names().size(), out_wav_here ? 4u : 3u) << "a temporary file is left";
    EXPECT_EQ(fs::directory_iterator(dir_ / "stk")->path().filename(), "t.wav");
  }
}

// What a FIFO holds: read without waiting, its writer gone.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// A FIFO or a device as out.wav, or behind its link, is written into: it
// stays what it is, and a FIFO's reader gets the whole file, whose header
// declares the input's size when the input ends early (there is no going
// back to it). The FIFO cases, or the null device's (`devices`), which
// only root may make.
void ExpectWrittenIntoAsAStream(const ScratchDir& dir, bool devices) {
  namespace fs = std::filesystem;
  const std::string samples = testwav::SampleBytes(16, {100, -100, 50});
  const std::string filtered = testwav::PcmWav(1, 8000, 16, {50, -50, 25});
  std::string declaring_1000 = filtered;
  declaring_1000.replace(4, 4, testwav::Le32(1036));
  declaring_1000.replace(40, 4, testwav::Le32(1000));
  // A stream of no known length: the sizes a writer that cannot seek back
  // leaves, and room for 64-bit ones.
  const std::string declaring_unknown =
      "RIFF" + testwav::Le32(0xFFFFFFFF) + "WAVEJUNK" + testwav::Le32(28) + std::string(28, '\0') +
      filtered.substr(12, 28) + testwav::Le32(0xFFFFFFFF) + filtered.substr(44);
  const struct {
    const char* name;
    const char* link;  // what out.wav points to; null: out.wav is the target itself
    bool fifo;         // the target is a FIFO, else the null device
    int64_t declared;  // the input's data size
    std::string received;
    bool from_fifo = false;  // the input comes through a FIFO
  } cases[] = {
      {"a FIFO", nullptr, true, 6, filtered},
      {"a link to a FIFO", "sub/pipe", true, 6, filtered},
      {"a FIFO, the input ending early", nullptr, true, 1000, declaring_1000},
      {"a FIFO, from a stream of placeholder size", nullptr, true, 0x7FFFF000, declaring_unknown,
       true},
      // A file runs to its end from a placeholder too, but its size is known.
      {"a FIFO, from a file of placeholder size", nullptr, true, 0xFFFFFFFF, filtered},
      {"a null device", nullptr, false, 6, ""},
      {"a link to a null device", "sub/pipe", false, 6, ""},
  };
  fs::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  WriteFile(dir / "c.txt", "0.5\n");
  for (const auto& c : cases) {
    if (c.fifo == devices) continue;
    SCOPED_TRACE(c.name);
    WriteFile(dir / "in.wav", testwav::Riff({{"fmt ", testwav::FormatFields(1, 1, 8000, 16)},
                                             {"data", samples, c.declared, false}}));
    const std::string target = dir / (c.link != nullptr ? c.link : "out.wav");
    fs::remove(dir / "out.wav");
    fs::remove(target);
    if (c.link != nullptr) fs::create_symlink(c.link, dir / "out.wav");
    const int made = c.fifo ? mkfifo(target.c_str(), 0644)
                            : mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3));
    ASSERT_EQ(made, 0) << std::strerror(errno);
    // Open before the run, so that the program's open finds a reader.
    const int reader = c.fifo ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const std::unique_ptr<ChildProcess> writer = c.from_fifo ? FeedFifo(dir) : nullptr;
    const Outcome outcome =
        RunProgram({kBiquad.path, "c.txt", c.from_fifo ? "in.fifo" : "in.wav"}, dir.path());
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    if (c.fifo) {
      EXPECT_TRUE(Drain(reader) == c.received) << "the FIFO's reader got other bytes";
      close(reader);
    }
    const fs::file_status status = fs::symlink_status(target);
    EXPECT_EQ(status.type(), c.fifo ? fs::file_type::fifo : fs::file_type::character);
    EXPECT_EQ(fs::is_symlink(dir / "out.wav"), c.link != nullptr);
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"c.txt", "in.fifo", "in.wav", "out.wav", "sub"}));
  }
}

TEST_F(Programs, FifoAsOutWavIsWrittenIntoAsAStream) { ExpectWrittenIntoAsAStream(dir_, false); }

TEST_F(Programs, DeviceAsOutWavIsWrittenIntoAsAStream) {
  const std::string probe = dir_ / "probe";
  if (mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node (mknod needs root): " << std::strerror(errno);
  }
  unlink(probe.c_str());
  ExpectWrittenIntoAsAStream(dir_, true);
}

constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";

// A run that sees fs.protected_symlinks as `value` while the machine keeps
// its own: a file holding the value bound over the setting for the child.
ChildOptions SeeingProtectedSymlinks(const ScratchDir& settings, const std::string& value) {
  const std::string file = settings / ("protected_symlinks=" + value);
  WriteFile(file, value + "\n");
  ChildOptions options;
  options.bound_over_proc = {{file, kProtectedSymlinks}};
  return options;
}

// A link in a sticky world-writable directory that belongs to another user
// (and not to the directory's owner) is one the kernel does not follow when
// the rule is on; the program refuses it as the kernel would.
TEST_F(Programs, OutWavLinksAreFollowedOnlyWhereTheKernelWould) {
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links and directories to nobody";
  ScratchDir settings;
  const Outcome probe = RunProgram({"/bin/cat", kProtectedSymlinks}, settings.path(),
                                   SeeingProtectedSymlinks(settings, "0"));
  if (probe.status != 0 || probe.out != "0\n") {
    GTEST_SKIP() << "fs.protected_symlinks cannot be bound over here: " << probe.err;
  }
  // The kernel's own decision is the machine's setting, which stays as it is.
  const std::string machine_setting = ReadFile(kProtectedSymlinks);
  const struct {
    const char* directory;  // where out.wav is
    const char* setting;
    uid_t link_owner;
    bool followed;
  } cases[] = {
      {"sticky", "1", kNobody, false}, {"sticky", "0", kNobody, true},
      {"sticky", "1", 0, true},        {"sticky-nobodys", "1", kNobody, true},
      {"open", "1", kNobody, true},    {"sticky-closed", "1", kNobody, true},
  };
  const struct {
    const char* name;
    mode_t mode;
  } directories[] = {
      {"sticky", 01777}, {"sticky-nobodys", 01777}, {"open", 0777}, {"sticky-closed", 01755}};
  for (const auto& d : directories) {
    fs::create_directory(dir_ / d.name);
    chmod((dir_ / d.name).c_str(), d.mode);
  }
  ASSERT_EQ(chown((dir_ / "sticky-nobodys").c_str(), kNobody, kNobody), 0);
  WriteFile(dir_ / "c.txt", "0.5\n");
  WriteFile(dir_ / "in.wav", testwav::PcmWav(1, 8000, 16, {100, -100, 50}));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.directory << ", rule " << c.setting << ", link of uid " << c.link_owner);
    const std::string link = dir_ / (std::string(c.directory) + "/out.wav");
    WriteFile(dir_ / "victim.wav", kPrevious);
    fs::remove(link);
    fs::create_symlink("../victim.wav", link);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    if (machine_setting == std::string(c.setting) + "\n") {
      const int opened = open(link.c_str(), O_RDONLY);
      EXPECT_EQ(opened >= 0, c.followed) << "the kernel decides otherwise";
      if (opened >= 0) close(opened);
    }

    const Outcome outcome = RunProgram({kBiquad.path, "../c.txt", "../in.wav"}, dir_ / c.directory,
                                       SeeingProtectedSymlinks(settings, c.setting));
    EXPECT_EQ(outcome.status, c.followed ? 3 : 2) << outcome.err;
    EXPECT_EQ(ReadFile(dir_ / "victim.wav") == kPrevious, !c.followed);
    EXPECT_EQ(fs::read_symlink(link), "../victim.wav");
    if (!c.followed) {
      EXPECT_EQ(outcome.err,
                "biquadwav: out.wav: cannot be written: the link out.wav is in a sticky "
                "world-writable directory and belongs to neither this user nor the directory's "
                "owner, so it is not followed (fs.protected_symlinks)\n");
    }
  }
}

TEST_F(Programs, PathsLongerThan255BytesAreUsedWhole) {
  std::string deep = dir_.path();
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(120, static_cast<char>('a' + i));
    std::filesystem::create_directory(deep);
  }
  WriteFile(deep + "/coefficients.txt", "2\n");
  WriteFile(deep + "/input.wav", testwav::PcmWav(1, 8000, 16, {1, 2}));
  ASSERT_GT(deep.size() + 17, 255u);
  const Outcome outcome =
      RunProgram({kBiquad.path, deep + "/coefficients.txt", deep + "/input.wav"}, dir_.path());
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(ReadFile(dir_ / "out.wav"), testwav::PcmWav(1, 8000, 16, {2, 4}));
}

// Every signal whose default action ends the process, sent while out.wav
// is being written, ends it so and leaves the previous out.wav and no
// temporary file. The input comes through a FIFO that stalls after its
// first samples, so that the run is still writing when the signal comes.
TEST_F(Programs, SignalsThatEndTheRunLeaveThePreviousOutWavAndNoTemporaryFile) {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,  SIGPIPE, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2,  SIGIO,   SIGPWR,
                              SIGXCPU,   SIGXFSZ, SIGSYS,  SIGTRAP,  SIGABRT, SIGSEGV,
                              SIGBUS,    SIGFPE,  SIGILL,  SIGRTMIN, SIGRTMAX};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  const std::string header = testwav::Riff(
      {{"fmt ", testwav::FormatFields(1, 1, 8000, 16)}, {"data", "", 2000000, false}});
  const std::string first_samples = testwav::SampleBytes(16, Signal(1000, 16, 5));
  WriteFile(dir_ / "c.txt", "0.5\n");
  ASSERT_EQ(mkfifo((dir_ / "in.fifo").c_str(), 0600), 0);
  ChildOptions options;
  // The sanitizers' own handlers would end the process by exit instead.
  options.asan_options =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  for (const int signal_number : signals) {
    SCOPED_TRACE(strsignal(signal_number));
    WriteFile(dir_ / "out.wav", kPrevious);
    // Read and write: open without waiting for the reader, and the FIFO
    // stays open, with nothing more in it, while the program reads.
    const int fifo = open((dir_ / "in.fifo").c_str(), O_RDWR);
    ASSERT_GE(fifo, 0);
    const std::string start = header + first_samples;
    ASSERT_EQ(write(fifo, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // No core file in the directory.
    ChildProcess child(
        {"/bin/sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\"", kBiquad.path, "c.txt", "in.fifo"},
        dir_.path(), options);
    bool temporary_exists = false;
    for (int i = 0; i < 2000 && !temporary_exists; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const std::string& name : dir_.Names()) {
        if (name.rfind(".out.wav", 0) == 0) temporary_exists = true;
      }
    }
    EXPECT_TRUE(temporary_exists);
    child.Signal(signal_number);
    const Outcome outcome = child.Wait();
    close(fifo);
    EXPECT_EQ(outcome.signal, signal_number) << outcome.err;
    ExpectPreviousOutputKept();
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.fifo", "out.wav"}));
  }
}

TEST_F(Programs, InterruptLeavesThePreviousOutWavAndNoTemporaryFile) {
  // 400 taps over two minutes of stereo: long enough to interrupt.
  std::vector<int> samples = Signal(2 * 44100 * 120, 16, 9);
  WriteFile(dir_ / "c.txt", RandomLines(400, 0.01f, 1));
  WriteFile(dir_ / "in.wav", testwav::PcmWav(2, 44100, 16, samples));
  WriteFile(dir_ / "out.wav", kPrevious);
  ChildProcess child({kTap.path, "c.txt", "in.wav"}, dir_.path());
  auto temporary_exists = [&] {
    for (const std::string& name : dir_.Names()) {
      if (name.rfind(".out.wav", 0) == 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 2000 && !temporary_exists(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(temporary_exists());
  child.Signal(SIGINT);
  const Outcome outcome = child.Wait();
  EXPECT_EQ(outcome.signal, SIGINT);
  ExpectPreviousOutputKept();
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav", "out.wav"}));
}

// Each line of `text` with `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What follows the first two lines: the start-up line and the count line.
std::string AfterTheCountLine(const std::string& out) {
  const size_t first = out.find('\n');
  const size_t second = first == std::string::npos ? first : out.find('\n', first + 1);
  return second == std::string::npos ? "" : out.substr(second + 1);
}

// With -d every input is filtered as a run of its own filters it, from the
// state a fresh process starts with: the same bytes, the same lines on
// stdout, in order, and the same messages, with the refused and missing
// inputs named without stopping the others. Loud inputs come before quiet
// and short ones, so that filter history, captured frames or a channel
// layout left over would show.
TEST_F(Programs, OutputDirFiltersEachInputAsARunOfItsOwn) {
  using testwav::FormatFields;
  using testwav::Riff;
  auto floats = [](const std::vector<int>& samples) {
    std::string bytes;
    for (int sample : samples) {
      const float value = static_cast<float>(sample) / 40000.0f;
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      bytes += testwav::Le32(bits);
    }
    return bytes;
  };
  const struct {
    const char* name;
    std::string wav;  // none: the input does not exist
  } inputs[] = {
      {"loud.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 9000, 16, 1))},
      {"short.wav", testwav::PcmWav(1, 8000, 8, Signal(300, 8, 2))},
      {"g721.wav", Riff({{"fmt ", FormatFields(0x40, 1, 8000, 4)}, {"data", "\x12\x34"}})},
      {"six.wav", Riff({{"fmt ", FormatFields(1, 6, 48000, 24)},
                        {"data", testwav::SampleBytes(24, Signal(6 * 5000, 16, 3))}})},
      {"missing.wav", ""},
      {"float.wav", Riff({{"fmt ", FormatFields(3, 1, 22050, 32) + testwav::Le16(0)},
                          {"fact", testwav::Le32(700)},
                          {"data", floats(Signal(700, 16, 4))}})},
      {"cut.wav", Riff({{"fmt ", FormatFields(1, 2, 44100, 16)},
                        {"data", testwav::SampleBytes(16, Signal(2 * 450, 16, 5)), 4000}})},
      {"again.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 9000, 16, 1))},
  };
  const struct {
    const Program& program;
    std::string coefficients;
  } filters[] = {
      {kBiquad, "3.7\n0.5\n0.25\n-0.5\n0.1\n0.8\n0.1\n0\n0.3\n0\n"},  // a gain that wraps
      {kTap, "3\n" + RandomLines(399, 0.01f, 5)},
  };
  std::vector<std::string> names;
  for (const auto& input : inputs) {
    if (!input.wav.empty()) WriteFile(dir_ / input.name, input.wav);
    names.push_back(input.name);
  }
  std::filesystem::create_directory(dir_ / "out");
  std::filesystem::create_directory(dir_ / "single");
  for (const auto& filter : filters) {
    SCOPED_TRACE(filter.program.name);
    WriteFile(dir_ / "c.txt", filter.coefficients);
    std::vector<std::string> argv = {filter.program.path, "--no-window", "-d", "out", "c.txt"};
    argv.insert(argv.end(), names.begin(), names.end());
    const Outcome batch = RunProgram(argv, dir_.path());
    EXPECT_EQ(batch.status, 1);

    std::string out, err;
    for (const auto& input : inputs) {
      SCOPED_TRACE(input.name);
      const std::string single_output = std::string("single/") + input.name;
      const Outcome single =
          RunProgram({filter.program.path, "--no-window", "-o", single_output, "c.txt", input.name},
                     dir_.path());
      if (out.empty())
        out = single.out.substr(0, single.out.size() - AfterTheCountLine(single.out).size());
      out += AfterTheCountLine(single.out);
      err += Replaced(single.err, "single/", "out/");
      const bool written = std::filesystem::exists(dir_ / single_output);
      EXPECT_EQ(written, single.status == 0);
      EXPECT_EQ(std::filesystem::exists(dir_ / ("out/" + std::string(input.name))), written);
      if (written) {
        EXPECT_TRUE(ReadFile(dir_ / ("out/" + std::string(input.name))) ==
                    ReadFile(dir_ / single_output))
            << "the batch wrote other bytes";
      }
    }
    EXPECT_EQ(batch.out, out);
    EXPECT_EQ(batch.err, err);
    EXPECT_NE(err.find("wrapped around"), std::string::npos) << "a warning the batch repeats";
    for (const char* directory : {"out", "single"}) std::filesystem::remove_all(dir_ / directory);
    std::filesystem::create_directory(dir_ / "out");
    std::filesystem::create_directory(dir_ / "single");
  }
}

// With -d, --plot names a directory, in which each input written gets its
// picture as NAME.png: the one a run of its own draws. A picture that
// cannot be written is that input's failure alone.
TEST_F(Programs, OutputDirWritesEachInputsPicture) {
  namespace fs = std::filesystem;
  WriteFile(dir_ / "c.txt", "0.25\n0.25\n");
  WriteFile(dir_ / "a.wav", testwav::PcmWav(2, 44100, 16, Signal(2 * 3000, 16, 1)));
  WriteFile(dir_ / "b.wav", testwav::PcmWav(1, 8000, 8, Signal(300, 8, 2)));
  WriteFile(dir_ / "c.wav", testwav::PcmWav(1, 8000, 16, Signal(900, 16, 3)));
  for (const char* directory : {"out", "pictures", "pictures/b.wav.png"}) {
    fs::create_directory(dir_ / directory);
  }
  const Outcome batch = RunProgram({kBiquad.path, "--no-window", "-d", "out", "--plot", "pictures",
                                    "c.txt", "a.wav", "b.wav", "c.wav"},
                                   dir_.path());
  EXPECT_EQ(batch.status, 2);
  EXPECT_EQ(batch.err, "biquadwav: pictures/b.wav.png: cannot be written: Is a directory\n");
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    SCOPED_TRACE(name);
    const Outcome single = RunProgram(
        {kBiquad.path, "--no-window", "-o", "single.wav", "--plot", "single.png", "c.txt", name},
        dir_.path());
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(ReadFile(dir_ / ("out/" + std::string(name))) == ReadFile(dir_ / "single.wav"));
    if (std::string(name) != "b.wav") {
      EXPECT_TRUE(ReadFile(dir_ / ("pictures/" + std::string(name) + ".png")) ==
                  ReadFile(dir_ / "single.png"))
          << "not the picture of a run of its own";
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "pictures/b.wav.png"));
  EXPECT_EQ(fs::directory_iterator(dir_ / "pictures/b.wav.png"), fs::directory_iterator());

  // A picture that would replace an input of the run refuses that input
  // before anything is written.
  const std::string input_named_as_a_picture = ReadFile(dir_ / "a.wav");
  WriteFile(dir_ / "a.wav.png", input_named_as_a_picture);
  const Outcome clash = RunProgram(
      {kBiquad.path, "--no-window", "-d", "out", "--plot", ".", "c.txt", "a.wav", "a.wav.png"},
      dir_.path());
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(clash.err.find("biquadwav: a.wav: not filtered: its picture ./a.wav.png would "
                           "replace the input a.wav.png\n"),
            std::string::npos)
      << clash.err;
  EXPECT_EQ(ReadFile(dir_ / "a.wav.png"), input_named_as_a_picture);
}

// The inputs -d cannot filter are refused before anything is written, each
// with a line of its own, and the others are filtered; a directory that is
// not there refuses the run.
TEST_F(Programs, OutputDirRefusesBeforeAnythingIsWritten) {
  namespace fs = std::filesystem;
  const std::string wav = testwav::PcmWav(1, 8000, 16, {100, -100, 50});
  const std::string filtered = testwav::PcmWav(1, 8000, 16, {50, -50, 25});
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::string> written;  // the outputs made, all others left as they were
  } cases[] = {
      {"a directory that does not exist",
       {"-d", "none", "c.txt", "a.wav"},
       2,
       "biquadwav: none: cannot be written into: No such file or directory; the output "
       "directory must exist\n",
       {}},
      {"a picture directory that does not exist",
       {"-d", "out", "--plot", "none", "c.txt", "a.wav"},
       2,
       "biquadwav: none: cannot be written into: No such file or directory; the picture "
       "directory must exist\n",
       {}},
      {"a file for a directory",
       {"-d", "a.wav", "c.txt", "b.wav"},
       2,
       "biquadwav: a.wav: cannot be written into: Not a directory; the output directory must "
       "exist\n",
       {}},
      {"two inputs of one name",
       {"-d", "out", "c.txt", "a.wav", "b.wav", "sub/a.wav"},
       1,
       "biquadwav: a.wav: not filtered: sub/a.wav has the same name; both would be written to "
       "out/a.wav\n"
       "biquadwav: sub/a.wav: not filtered: a.wav has the same name; both would be written to "
       "out/a.wav\n",
       {"out/b.wav"}},
      {"the output is the input",
       {"-d", ".", "c.txt", "a.wav", "sub/c.wav"},
       1,
       "biquadwav: a.wav: not filtered: its output ./a.wav would replace the input a.wav\n",
       {"c.wav"}},
      {"the output leads to another input",
       {"-d", "links", "c.txt", "b.wav", "a.wav"},
       1,
       "biquadwav: a.wav: not filtered: its output links/a.wav would replace the input b.wav\n",
       {"links/b.wav"}},
      {"the output is the coefficient file",
       {"-d", ".", "c.txt", "sub/c.txt", "sub/c.wav"},
       1,
       "biquadwav: sub/c.txt: not filtered: its output ./c.txt would replace the coefficient "
       "file c.txt\n",
       {"c.wav"}},
      {"a name that is no file's",
       {"-d", "out/", "c.txt", "sub/", "sub/..", "b.wav"},
       1,
       "biquadwav: sub/: not filtered: its name gives no file to write in out/\n"
       "biquadwav: sub/..: not filtered: its name gives no file to write in out/\n",
       {"out/b.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* directory : {"out", "sub", "links"}) fs::remove_all(dir_ / directory);
    fs::remove(dir_ / "c.wav");
    for (const char* directory : {"out", "sub", "links"}) fs::create_directory(dir_ / directory);
    WriteFile(dir_ / "c.txt", "0.5\n");
    for (const char* name : {"a.wav", "b.wav", "sub/a.wav", "sub/c.wav", "sub/c.txt"}) {
      WriteFile(dir_ / name, wav);
    }
    fs::create_symlink("../b.wav", dir_ / "links/a.wav");
    std::vector<std::string> argv = {kBiquad.path, "--no-window"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunProgram(argv, dir_.path());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), dir_.path()).string();
      const bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      if (name == "c.txt") {
        EXPECT_EQ(ReadFile(entry.path()), "0.5\n");
      } else {
        EXPECT_TRUE(ReadFile(entry.path()) == (written ? filtered : wav)) << name;
      }
    }
    for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
}

// -o - writes the WAV to stdout, here a file: exactly the bytes a file run
// writes, and every line the run prints, warnings included, on stderr in
// the same words. An input that ends early keeps the header that went out
// first, as a stream's reader gets it.
TEST_F(Programs, DashWritesTheWavToStdoutAndTheLinesToStderr) {
  const std::string whole = testwav::PcmWav(2, 8000, 16, Signal(2 * 5000, 16, 3));
  std::string cut = whole.substr(0, whole.size() - 100);
  const struct {
    const char* name;
    std::string wav;
    std::string coefficients;
    bool kept_header;  // the file run rewrites the header, stdout keeps it
  } cases[] = {
      {"a whole file", whole, Example("lowpass_biquad.txt"), false},
      {"samples that wrap", whole, "3.7\n", false},
      {"a file that ends early", cut, "0.5\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "c.txt", c.coefficients);
    WriteFile(dir_ / "in.wav", c.wav);
    const Outcome file_run =
        RunProgram({kBiquad.path, "--no-window", "c.txt", "in.wav"}, dir_.path());
    ASSERT_EQ(file_run.status, 0);
    std::string expected = ReadFile(dir_ / "out.wav");
    std::filesystem::remove(dir_ / "out.wav");
    if (c.kept_header) {
      expected.replace(4, 4, whole.substr(4, 4));
      expected.replace(40, 4, whole.substr(40, 4));
    }
    for (const char* option : {"-o-", "--output=-"}) {
      SCOPED_TRACE(option);
      const Outcome outcome =
          RunProgram({kBiquad.path, "--no-window", option, "c.txt", "in.wav"}, dir_.path());
      EXPECT_EQ(outcome.status, 0);
      EXPECT_TRUE(outcome.out == expected) << "stdout is not the WAV a file run writes";
      EXPECT_EQ(outcome.err, file_run.out + Replaced(file_run.err, "out.wav", "standard output"));
      EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.txt", "in.wav"}));
    }
  }
}

}  // namespace
