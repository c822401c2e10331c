/*
 * Builds the --help text from the encoding and codec tables and prints it on stdout.
 * InputEncodings gathers the distinct families of kEncodingRows, has FamilyText word each one and
 * appends the block codecs grouped by channel limit. PrintHelp sets that text between the engine's
 * usage and summary and the fixed paragraphs on output, options and exit statuses. A new table row
 * therefore shows up in the help without a change here.
 */
#include "app/help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "wav/block_codecs.h"
#include "wav/encodings.h"
#include "wav/wav_header.h"

namespace {

// "a", "a or b", "a, b or c".
std::string JoinWithOr(const std::vector<std::string>& items) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += i + 1 == items.size() ? " or " : ", ";
    joined += items[i];
  }
  return joined;
}

std::string ChannelRange(int max_channels) {
  if (max_channels == 1) return "mono";
  if (max_channels == 2) return "mono or stereo";
  return "1 to " + std::to_string(max_channels) + " channels";
}

// One family of the encoding table: "8-, 16-, 24- or 32-bit PCM" where the
// width tells the rows apart, "u-law or A-law" where their names do.
std::string FamilyText(const char* family) {
  std::vector<std::string> widths, names;
  // Stays true only while every row of the family bears the family's own name; one differing name
  // switches the whole family to being listed by names.
  bool named_by_width = true;
  for (const EncodingFacts& row : kEncodingRows) {
    if (std::string(row.family) != family) continue;
    widths.push_back(std::to_string(row.max_bits) + "-");
    names.push_back(row.name);
    named_by_width = named_by_width && std::string(row.name) == family;
  }
  if (!named_by_width) return JoinWithOr(names);
  // Only the last width gets the unit: "8-", "16-" and "24-bit PCM" join to "8-, 16- or 24-bit
  // PCM". back() needs at least one matching row, which holds because InputEncodings takes each
  // family from the same table.
  widths.back() += "bit " + std::string(family);
  return JoinWithOr(widths);
}

// "IMA ADPCM or Microsoft ADPCM (1 to 8 channels)", grouped by channels.
std::string BlockCodecText() {
  std::vector<std::string> groups;
  std::vector<int> done;
  for (const BlockCodecRow& row : kBlockCodecRows) {
    bool seen = false;
    for (int channels : done) seen = seen || channels == row.max_channels;
    if (seen) continue;
    done.push_back(row.max_channels);
    std::vector<std::string> names;
    // Searches the whole table again, so codecs with the same channel limit share a group even
    // when their rows are not adjacent; `done` keeps that limit from opening a second group.
    for (const BlockCodecRow& other : kBlockCodecRows) {
      if (other.max_channels == row.max_channels) names.push_back(other.name);
    }
    groups.push_back(JoinWithOr(names) + " (" + ChannelRange(row.max_channels) + ")");
  }
  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) text += (i > 0 ? ", " : "") + groups[i];
  return text;
}

}  // namespace

std::string InputEncodings() {
  std::vector<std::string> families;
  for (const EncodingFacts& row : kEncodingRows) {
    bool seen = false;
    // Compares the text, not the pointers, and keeps the families in the order of their first
    // rows.
    for (const std::string& family : families) seen = seen || family == row.family;
    if (!seen) families.push_back(row.family);
  }
  std::string text;
  // The comma after the last family stays, since "of" and the channel range follow it.
  for (const std::string& family : families) text += FamilyText(family.c_str()) + ", ";
  return text + "of " + ChannelRange(kMaxChannels) + "; " + BlockCodecText() + ", decoded";
}

void PrintHelp(const FilterEngine& engine) {
  PrintUsage(stdout, engine);
  std::printf("%s", engine.summary);
  const std::string inputs =
      "INPUT.wav: " + InputEncodings() +
      "; RIFF, big-endian RIFX (the decoded ones excepted), RF64 or BW64; a pipe too (sox in.flac "
      "-t wav - | " +
      engine.program_name + " " + engine.file_argument + " /dev/stdin).";
  PrintWrapped(stdout, inputs.c_str(), 0, 2);
  PrintWrapped(
      stdout,
      "Writes out.wav in the working directory, in the input's format (a compressed input as "
      "16-bit PCM), and shows input and output in the window \"Waveform\" until a key is "
      "pressed. With -o - the WAV goes to stdout and the lines printed there to stderr.",
      0, 2);
  PrintOptionHelp(stdout);
  std::printf(
      "Options may stand before, between or after the files; -- ends them.\n"
      "Exit status: 0 a key was pressed (with --no-window: the output is written); 1 an input\n"
      "  cannot be used; 2 the output or the picture cannot be written; 3 the output is written\n"
      "  but no window can be shown; 255 an argument is missing or an option is wrong. With -d,\n"
      "  the highest status of the inputs when one was not written.\n");
}
