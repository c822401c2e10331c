// An output that is standard output ("-"), or a pipe named by its
// descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N), is written into as
// a stream. Where the output is standard output, every line the run would
// print there goes to stderr instead, in the same words, so that stdout
// holds exactly the WAV.
#pragma once

// Prepares the output `path` names (the -o value) before anything is
// printed; nothing to do for any other path. False after reporting why the
// stream cannot be taken.
bool TakeOutputStream(const char* path);
