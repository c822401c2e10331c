// Reading the coefficient and tap files: one entry per line.
#include "app/number_lines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "tests/memory_stream.h"

namespace {

// What one read gave: the entries, cut to the count reported, and the reader's own report.
struct Read {
  std::vector<float> values;
  NumberLines lines;
};

Read ReadText(const std::string& text, int capacity = 40) {
  ReadStream stream(text);
  Read read;
  // The buffer starts as -99, a value no case expects, so an entry counted but never stored fails
  // the comparison instead of passing as 0.
  read.values.assign(capacity, -99.0f);
  read.lines = ReadNumberLines(stream.get(), read.values.data(), capacity);
  read.values.resize(read.lines.count);
  return read;
}

TEST(EntryValue, IsTheLeadingNumberAsAtofReadsIt) {
  // Text without a leading number gives 0. A value beyond float's range becomes infinity, as 1e39
  // does, and one too small for any subnormal becomes 0, as 1e-50 does.
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"0.2929", 0.2929f},
      {"  -1.8", -1.8f},
      {"\t+2", 2.0f},
      {"1e-3", 0.001f},
      {"0.5 volts", 0.5f},
      {"word", 0.0f},
      {"", 0.0f},
      {"0x1p-2", 0.25f},
      {"1e39", INFINITY},
      {"-1e39", -INFINITY},
      {"1e-50", 0.0f},
      {"0.7", 0.7f},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseEntry(c.text), c.value) << c.text;
  }
  // NaN equals nothing, itself included, so it cannot stand in the table compared with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(ParseEntry("nan")));
}

TEST(EntryValue, UsesAFullStopWhateverTheLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
  const char* set = nullptr;
  for (const char* name : comma_locales) {
    // A locale that is not installed gives null and leaves the current one in force, so the next
    // name is tried.
    if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
  }
  const float value = ParseEntry("0.5");
  const float comma = ParseEntry("0,5");
  // The locale belongs to the whole process, and GTEST_SKIP returns from the test, so it is reset
  // before the skip and the checks.
  std::setlocale(LC_ALL, "C");
  if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(comma, 0.0f);
}

TEST(NumberLines, OneLineIsOneEntryWhateverItsLength) {
  const std::string long_number = "0.25" + std::string(60, '0');  // 64 characters
  // The NUL case passes its length, 5, because a plain C string would end at the NUL. The reader
  // gets 4, NUL, 5, line end, 6: the 5 is dropped with the rest of its line, and 6 is still the
  // second entry.
  const struct {
    const char* name;
    std::string text;
    std::vector<float> values;
  } cases[] = {
      {"short lines", "1\n-2\n0.5\n", {1, -2, 0.5f}},
      {"empty lines count as 0", "1\n\n3\n", {1, 0, 3}},
      {"an extra empty line at the end", "1\n\n", {1, 0}},
      {"last line without line end", "1\n2", {1, 2}},
      {"carriage returns", "1\r\n2\r\n", {1, 2}},
      {"a line of 39 characters", std::string(38, ' ') + "7\n8\n", {7, 8}},
      {"a line of 45 characters", "0.5" + std::string(42, 'x') + "\n8\n", {0.5f, 8}},
      {"a 64-character number", long_number + "\n9\n", {0.25f, 9}},
      {"long leading white space", std::string(10000, ' ') + "3\n", {3}},
      {"a NUL byte ends the text",
       std::string("4\0"
                   "5\n6\n",
                   5),
       {4, 6}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = ReadText(c.text);
    EXPECT_EQ(read.values, c.values);
    EXPECT_FALSE(read.lines.more_ignored);
    EXPECT_FALSE(read.lines.line_too_long);
  }
}

TEST(NumberLines, StopsAtCapacityAndNoticesWhatFollows) {
  const struct {
    const char* name;
    std::string tail;
    bool more_ignored;
  } cases[] = {
      {"nothing", "", false},
      {"blank lines", "\n  \n\r\n\t\n", false},
      {"another number", "\n\n5\n", true},
      {"a word", "end", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + "\n";
    Read read = ReadText(text + c.tail);
    // Fatal on a mismatch, since values was cut to the count and index 39 might not exist.
    ASSERT_EQ(read.lines.count, 40);
    EXPECT_EQ(read.values[39], 39.0f);
    EXPECT_EQ(read.lines.more_ignored, c.more_ignored);
  }
}

TEST(NumberLines, RefusesALineLongerThanTheLimit) {
  // The entry before the overlong line still counts.
  Read read = ReadText("1\n" + std::string(kMaxLineBytes + 1, '0'));
  EXPECT_TRUE(read.lines.line_too_long);
  EXPECT_EQ(read.lines.count, 1);
}

TEST(NumberLines, DirectoryReadsAsAReadError) {
  NumberLines lines;
  float values[4];
  // A directory can be opened for reading, so the call returns true and only the read fails.
  ASSERT_TRUE(ReadNumberFile("/", values, 4, &lines));
  EXPECT_EQ(lines.count, 0);
  EXPECT_TRUE(lines.read_failed);
}

}  // namespace
