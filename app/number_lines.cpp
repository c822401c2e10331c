#include "app/number_lines.h"

#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "app/c_locale.h"
#include "app/report.h"

namespace {

// Only the first kKeptChars characters after the leading white space are
// parsed; a number written with more characters than that is not expected.
constexpr int kKeptChars = 4095;

// White space that atof skips before a number, the line end excluded.
bool IsInlineSpace(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

enum class LineResult { kLine, kEnd, kTooLong, kReadFailed };

// Reads one line up to and including its '\n' (or to end of file) and keeps
// the start of its text from the first non-blank character on. A read error
// ends the reading where it hit: the stream would go on behind the bytes it
// lost, in the middle of a line.
LineResult ReadLine(std::FILE* file, char (&text)[kKeptChars + 1]) {
  int kept = 0;
  long length = 0;
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (++length > kMaxLineBytes) return LineResult::kTooLong;
    if (c == '\n') break;
    if (kept == 0 && IsInlineSpace(c)) continue;
    if (kept < kKeptChars) text[kept++] = static_cast<char>(c);
  }
  if (c == EOF && std::ferror(file)) return LineResult::kReadFailed;
  text[kept] = '\0';
  return length == 0 ? LineResult::kEnd : LineResult::kLine;
}

// True when the rest of the file holds something other than white space
// (false when a read fails first).
bool RestHasText(std::FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c != '\n' && !IsInlineSpace(c)) return true;
  }
  return false;
}

void NoteReadError(NumberLines* lines) {
  lines->read_failed = true;
  lines->read_errno = errno;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` starts like a number: a digit, or a sign or point before one.
// ("inf" and "nan" are left out here: after a number they are more likely
// the start of a word.)
bool StartsLikeANumber(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  if (*text == '.') ++text;
  return IsDigit(*text);
}

const char* SkipBlanks(const char* text) {
  while (IsInlineSpace(*text)) ++text;
  return text;
}

// After the number that ends at `rest`: another one, behind blanks or one
// comma or semicolon. A word or a "# note" is an annotation.
bool AnotherNumberFollows(const char* rest) {
  rest = SkipBlanks(rest);
  if (*rest == ',' || *rest == ';') rest = SkipBlanks(rest + 1);
  return StartsLikeANumber(rest);
}

}  // namespace

float ParseEntry(const char* text) {
  return static_cast<float>(strtod_l(text, nullptr, CLocale()));
}

NumberLines ReadNumberLines(std::FILE* file, float* values, int capacity) {
  NumberLines lines;
  static char text[kKeptChars + 1];
  while (lines.count < capacity) {
    LineResult result = ReadLine(file, text);
    if (result == LineResult::kTooLong) {
      lines.line_too_long = true;
      return lines;
    }
    if (result == LineResult::kReadFailed) {
      NoteReadError(&lines);
      return lines;
    }
    if (result == LineResult::kEnd) break;
    char* rest = nullptr;
    values[lines.count++] = static_cast<float>(strtod_l(text, &rest, CLocale()));
    if (rest == text) {
      lines.no_number.Add(lines.count);
    } else if (AnotherNumberFollows(rest)) {
      lines.more_numbers.Add(lines.count);
    }
  }
  if (lines.count == capacity) lines.more_ignored = RestHasText(file);
  if (std::ferror(file)) NoteReadError(&lines);
  return lines;
}

bool ReadNumberFile(const char* path, float* values, int capacity, NumberLines* result) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::printf("%s cannot be opened.\n", path);
    return false;
  }
  *result = ReadNumberLines(file, values, capacity);
  std::fclose(file);
  return true;
}

namespace {

void ReportSuspect(const char* path, const SuspectLines& lines, const char* what) {
  if (lines.count == 0) return;
  if (lines.count == 1) {
    ReportWarning("%s: line %d %s", path, lines.first, what);
  } else {
    ReportWarning("%s: line %d (and %d more) %s", path, lines.first, lines.count - 1, what);
  }
}

}  // namespace

bool ReportNumberLines(const char* path, const NumberLines& lines, const char* entry_name) {
  if (lines.line_too_long) {
    ReportError("%s: a line is longer than %ld bytes; not a %s file", path, kMaxLineBytes,
                entry_name);
    return false;
  }
  // However many lines came before it: those after it are lost, and every
  // one would take another's place.
  if (lines.read_failed) {
    ReportError("%s: cannot be read: %s", path, std::strerror(lines.read_errno));
    return false;
  }
  if (lines.count == 0) {
    ReportError("%s: holds no %s", path, entry_name);
    return false;
  }
  if (lines.more_ignored) {
    ReportWarning("%s: only the first %d %ss are read; the lines after them are ignored", path,
                  lines.count, entry_name);
  }
  ReportSuspect(path, lines.more_numbers,
                "holds more than one number; only the first is used (one number per line, with a "
                "full stop as decimal point)");
  ReportSuspect(path, lines.no_number,
                "holds no number and is read as 0 (every line counts, comments and blank lines "
                "too)");
  return true;
}
