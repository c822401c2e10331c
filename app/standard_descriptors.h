// Standard input, output and error that a caller closed (prog <&- 2>&-).
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens takes its number: messages written to a closed
// stderr would otherwise go into out.wav. Ends the process with status 2
// (the output cannot be written) when /dev/null cannot be opened: no file
// could be made safely.
void OpenClosedStandardDescriptors();

// Whether `fd` was one of those closed at start: what is open on it now is
// the null device, which an output named by that number must not take.
bool ClosedAtStart(int fd);
