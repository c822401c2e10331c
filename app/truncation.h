// How a float becomes an integer wherever the programs need one: the
// samples written and the plot's offsets.
#pragma once

#include <cmath>
#include <cstdint>

// Truncation toward zero, saturating at the 32-bit range; NaN gives 0.
inline int32_t TruncateToInt32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}
