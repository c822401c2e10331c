// Why a file cannot be filtered, in one line with a way forward.
#pragma once

#include "wav/wav_header.h"

// The text for a refusal, to follow "<path>: ": "is not a RIFF/WAVE file".
const char* DescribeHeaderError(HeaderError error, const WavHeader& header, const char* path,
                                char* buffer, int buffer_size);
