// Reads a text file of one number per line, as both coefficient files are.
//
// A line is one entry, whatever its length; its value is the leading number
// as atof reads it in the C locale ("0.5", " -1e-3", "0x1p-2", "inf"), and a
// line without one (blank, a word) gives 0. The double is rounded to float.
#pragma once

#include <cstdio>

// Lines of one kind that are probably a mistake: how many, and the first.
struct SuspectLines {
  int count = 0;
  int first = 0;  // line number, from 1
  void Add(int line) {
    if (count++ == 0) first = line;
  }
};

struct NumberLines {
  int count = 0;               // entries stored, at most the capacity
  bool more_ignored = false;   // a non-blank line followed the last stored entry
  bool read_failed = false;    // reading ended on a read error, not end of file
  int read_errno = 0;          // errno of that read error
  bool line_too_long = false;  // a line passed kMaxLineBytes: not a text file of numbers
  // Among the stored entries: lines whose number is followed by another,
  // after blanks, a comma or a semicolon (several numbers on a line, or a
  // decimal comma), and lines without a number (blank lines, comments).
  SuspectLines more_numbers;
  SuspectLines no_number;
};

// Lines longer than this are refused: the file is not a coefficient file
// (a device such as /dev/zero would otherwise be read forever).
constexpr long kMaxLineBytes = 1 << 20;

// Reads entries from the current position of `file` into values[0..capacity).
NumberLines ReadNumberLines(std::FILE* file, float* values, int capacity);

// The value of one entry's text, as described above.
float ParseEntry(const char* text);

// Opens a coefficient file and reads it. Prints "<path> cannot be opened.\n"
// on stdout and returns false when it cannot be opened.
bool ReadNumberFile(const char* path, float* values, int capacity, NumberLines* result);

// The stderr messages that follow the count line: a refusal when the file
// could not be read to the end it needed or held nothing usable (returns
// false), warnings for ignored and suspect lines.
bool ReportNumberLines(const char* path, const NumberLines& lines, const char* entry_name);
