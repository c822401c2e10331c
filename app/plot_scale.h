// How the plot labels its full scale; each sample encoding's row says which.
#pragma once

// In fixed columns (8 and 16 bits), in millions aligned to the frame (24
// and 32 bits), or as a fraction of 1 aligned to the frame (float).
enum class AmplitudeLabels { kColumns, kMillions, kFraction };
