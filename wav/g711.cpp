// G.711 u-law and A-law, as ITU-T G.711 defines the codes: a sign bit, a
// 3-bit segment (exponent) and a 4-bit step within the segment, the whole
// byte inverted (u-law) or with its even bits inverted (A-law).
#include "wav/samples.h"

namespace {

constexpr int kMulawBias = 0x84;    // 132: shifts every segment to start on a power of two
constexpr int kMulawClip14 = 8158;  // biased, the top of the last segment: 0x1FFF
constexpr uint8_t kAlawToggle = 0x55;

}  // namespace

int16_t MulawToLinear(uint8_t code) {
  const int bits = static_cast<uint8_t>(~code);
  const int segment = (bits >> 4) & 7;
  const int magnitude = ((((bits & 0x0F) << 3) + kMulawBias) << segment) - kMulawBias;
  return static_cast<int16_t>(bits & 0x80 ? -magnitude : magnitude);
}

uint8_t LinearToMulaw(int16_t value) {
  // u-law codes 14-bit values: the 16-bit value shifted down, rounding
  // toward minus infinity, then split into sign and magnitude.
  const int value14 = value >> 2;
  const int sign = value14 < 0 ? 0x80 : 0;
  int magnitude = value14 < 0 ? -value14 : value14;
  if (magnitude > kMulawClip14) magnitude = kMulawClip14;
  magnitude += kMulawBias >> 2;
  int segment = 0;
  while (segment < 7 && magnitude >= (0x40 << segment)) ++segment;
  const int step = (magnitude >> (segment + 1)) & 0x0F;
  return static_cast<uint8_t>(~(sign | segment << 4 | step));
}

int16_t AlawToLinear(uint8_t code) {
  const int bits = code ^ kAlawToggle;
  const int segment = (bits >> 4) & 7;
  int magnitude = ((bits & 0x0F) << 4) + 8;  // the middle of the step
  if (segment > 0) magnitude = (magnitude + 0x100) << (segment - 1);
  return static_cast<int16_t>(bits & 0x80 ? magnitude : -magnitude);
}

uint8_t LinearToAlaw(int16_t value) {
  // A-law is symmetric around -1/2: a negative value is coded as -value - 1.
  const int sign = value >= 0 ? 0x80 : 0;
  const int magnitude = (value >= 0 ? int{value} : -int{value} - 1) >> 3;  // 13-bit scale
  int segment = 0;
  while (segment < 7 && magnitude >= (0x20 << segment)) ++segment;
  const int step = segment == 0 ? (magnitude >> 1) & 0x0F : (magnitude >> segment) & 0x0F;
  return static_cast<uint8_t>((sign | segment << 4 | step) ^ kAlawToggle);
}
