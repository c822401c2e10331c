// The messages for an output that cannot be written.
#pragma once

class OutputFile;

// Reports that out.wav cannot be written, for the reason `error` (an errno
// value). When the working directory refuses the new file, names it.
void ReportOutputFailure(int error);

// The same for `path`, another file written by the output's rules.
void ReportWriteFailure(const char* path, int error);

// Reports that the output is another user's file in a sticky directory,
// which this user may write into but not replace (OutputReplaceable).
void ReportOutputNotReplaceable();
void ReportNotReplaceable(const char* path);  // the same for `path`

// Reports why `output` could not be created for `path`: the link it would
// not follow, or the reason `error`.
void ReportCreateFailure(const char* path, const OutputFile& output, int error);
