// The message for an out.wav that cannot be written.
#pragma once

// Reports that out.wav cannot be written, for the reason `error` (an errno
// value). When the working directory refuses the new file, names it.
void ReportOutputFailure(int error);

// Reports that the output is another user's file in a sticky directory,
// which this user may write into but not replace (OutputReplaceable).
void ReportOutputNotReplaceable();
