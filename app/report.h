// Messages on standard error: one line each, prefixed with the program name.
#pragma once

// The name put before every message ("biquadwav", "tapwav").
void SetProgramName(const char* name);
const char* ProgramName();

// "<program>: <text>\n"
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<program>: warning: <text>\n"
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
