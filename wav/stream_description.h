// The stream description of the run state, from the input's header.
#pragma once

#include "wav/wav_header.h"

// Fills the stream description of the run state from the header.
void SetStreamDescription(const WavHeader& header);
