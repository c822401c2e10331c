#include "biquad/biquad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "app/number_lines.h"
#include "app/report.h"

namespace biquad {

float a0[kMaxSections];
float a1[kMaxSections];
float a2[kMaxSections];
float b1[kMaxSections];
float b2[kMaxSections];
int BiquadN;

float biqregL[kRegisters];
float biqregR[kRegisters];

namespace {

// The registers of every channel pair; the live pair's are in use in
// biqregL and biqregR, and its entry here is stale.
float pair_regs[kMaxChannelPairs][2][kRegisters];
int live_pair = 0;

// Every section starts as a pass-through: a0 = 1, the rest 0.
void SetDefaults() {
  std::fill(std::begin(a0), std::end(a0), 1.0f);
  std::fill(std::begin(a1), std::end(a1), 0.0f);
  std::fill(std::begin(a2), std::end(a2), 0.0f);
  std::fill(std::begin(b1), std::end(b1), 0.0f);
  std::fill(std::begin(b2), std::end(b2), 0.0f);
}

// Entry k of the file sets coefficient k mod 5 of section k / 5.
void StoreEntries(const float* entries, int count) {
  float* const coefficient_of_slot[kCoefficientsPerSection] = {a0, a1, a2, b1, b2};
  for (int k = 0; k < count; ++k) {
    coefficient_of_slot[k % kCoefficientsPerSection][k / kCoefficientsPerSection] = entries[k];
  }
}

// One channel through the active sections; `reg` is that channel's registers.
float FilterChannel(float* reg, float in) {
  if (BiquadN < 1) return in;  // nothing loaded: no section to pass through
  float section_out[kMaxSections];
  for (int i = 0; i < BiquadN; ++i) {
    float* s = reg + kCoefficientsPerSection * i;
    s[0] = i == 0 ? in : section_out[i - 1];
    section_out[i] = a0[i] * s[0] + a1[i] * s[1] + a2[i] * s[2] - b1[i] * s[3] - b2[i] * s[4];
  }
  for (int i = 0; i < BiquadN; ++i) {
    float* s = reg + kCoefficientsPerSection * i;
    s[4] = s[3];
    s[3] = section_out[i];
    s[2] = s[1];
    s[1] = s[0];
  }
  return section_out[BiquadN - 1];
}

CascadeCoefficients ActiveCoefficients() {
  CascadeCoefficients c{};
  c.sections = BiquadN;
  for (int i = 0; i < BiquadN; ++i) {
    c.a0.v[i] = a0[i];
    c.a1.v[i] = a1[i];
    c.a2.v[i] = a2[i];
    c.b1.v[i] = b1[i];
    c.b2.v[i] = b2[i];
  }
  return c;
}

CascadeState StateOf(const float* reg) {
  CascadeState s{};
  for (int i = 0; i < BiquadN; ++i) {
    const float* slot = reg + kCoefficientsPerSection * i;
    s.x1.v[i] = slot[1];
    s.x2.v[i] = slot[2];
    s.y1.v[i] = slot[3];
    s.y2.v[i] = slot[4];
  }
  return s;
}

// Slot 0 holds the last input, as after a call of filter.
void StoreState(const CascadeState& s, float* reg) {
  for (int i = 0; i < BiquadN; ++i) {
    float* slot = reg + kCoefficientsPerSection * i;
    slot[0] = slot[1] = s.x1.v[i];
    slot[2] = s.x2.v[i];
    slot[3] = s.y1.v[i];
    slot[4] = s.y2.v[i];
  }
}

// A section's poles lie inside the unit circle exactly when |b2| < 1 and
// |b1| < 1 + b2; otherwise its output grows until it overflows.
bool Unstable(int i) { return std::fabs(b2[i]) >= 1 || std::fabs(b1[i]) >= 1 + b2[i]; }

void WarnAboutUnstableSections(const char* path) {
  for (int i = 0; i < BiquadN; ++i) {
    if (!Unstable(i)) continue;
    const int b1_line = kCoefficientsPerSection * i + 4;
    ReportWarning(
        "%s: section %d is unstable (b1 = %g, b2 = %g: poles on or outside the unit circle); its "
        "output grows until it overflows. The feedback terms are subtracted: if "
        "they come from a tool that stores them negated (CMSIS-DSP's -a1, -a2), flip the signs "
        "of lines %d and %d",
        path, i + 1, static_cast<double>(b1[i]), static_cast<double>(b2[i]), b1_line,
        b1_line + 1);
  }
}

}  // namespace

bool TxtLoad(const char* path) {
  float entries[kRegisters];
  NumberLines lines;
  if (!ReadNumberFile(path, entries, kRegisters, &lines)) return false;
  SetDefaults();
  StoreEntries(entries, lines.count);
  BiquadN = lines.count == 0 ? 0 : (lines.count - 1) / kCoefficientsPerSection + 1;
  std::printf("BiquadN = %d\n", BiquadN);
  if (!ReportNumberLines(path, lines, "coefficient")) return false;
  WarnAboutUnstableSections(path);
  return true;
}

void ClearRegisters() {
  std::fill(std::begin(biqregL), std::end(biqregL), 0.0f);
  std::fill(std::begin(biqregR), std::end(biqregR), 0.0f);
  std::fill(&pair_regs[0][0][0], &pair_regs[0][0][0] + sizeof pair_regs / sizeof(float), 0.0f);
  live_pair = 0;
}

void SelectPair(int pair) {
  if (pair == live_pair) return;
  std::copy(std::begin(biqregL), std::end(biqregL), pair_regs[live_pair][0]);
  std::copy(std::begin(biqregR), std::end(biqregR), pair_regs[live_pair][1]);
  std::copy(pair_regs[pair][0], pair_regs[pair][0] + kRegisters, biqregL);
  std::copy(pair_regs[pair][1], pair_regs[pair][1] + kRegisters, biqregR);
  live_pair = pair;
}

void filter(float* out_left, float* out_right, float in_left, float in_right) {
  *out_left = FilterChannel(biqregL, in_left);
  *out_right = FilterChannel(biqregR, in_right);
}

void FilterBlockWith(CascadeFn run, const float* in_left, const float* in_right, float* out_left,
                     float* out_right, int frames) {
  if (BiquadN < 1 || frames < 1) {
    float unused;
    for (int n = 0; n < frames; ++n) {
      filter(&out_left[n], in_right ? &out_right[n] : &unused, in_left[n],
             in_right ? in_right[n] : 0.0f);
    }
    return;
  }
  const CascadeCoefficients c = ActiveCoefficients();
  CascadeState left = StateOf(biqregL), right = StateOf(biqregR);
  run(c, &left, in_right ? &right : nullptr, in_left, in_right, out_left, out_right, frames);
  StoreState(left, biqregL);
  if (in_right) StoreState(right, biqregR);
}

void FilterBlock(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  FilterBlockWith(ChosenCascadeKernel().run, in_left, in_right, out_left, out_right, frames);
}

}  // namespace biquad
