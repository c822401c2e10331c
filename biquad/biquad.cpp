/*
 * Turns a coefficient file into the per-section arrays, copies the active sections into the lane
 * layout the kernels read, and runs blocks of frames through a kernel. Kernels see only that
 * laid-out copy, so a change to the arrays reaches the output only after LayOutCoefficients. The
 * delay registers carry over from one block to the next, and loading new coefficients leaves them
 * as they are; ClearRegisters starts a fresh signal.
 */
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

CascadeState biqregL;
CascadeState biqregR;

static_assert(sizeof(CascadeState) <= kMaxPairStateBytes, "a channel pair's registers");

namespace {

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
  // Entry 7, for example, has slot 7 % 5 = 2 and section 7 / 5 = 1, so it sets a2[1]. A count of
  // at most kMaxEntries keeps the section index below kMaxSections.
  float* const coefficient_of_slot[kCoefficientsPerSection] = {a0, a1, a2, b1, b2};
  for (int k = 0; k < count; ++k) {
    coefficient_of_slot[k % kCoefficientsPerSection][k / kCoefficientsPerSection] = entries[k];
  }
}

// The active sections' coefficients, a lane each, as the kernels read them.
CascadeCoefficients laid_out;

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
        path, i + 1, static_cast<double>(b1[i]), static_cast<double>(b2[i]), b1_line, b1_line + 1);
  }
}

}  // namespace

bool TxtLoad(const char* path) {
  float entries[kMaxEntries];
  NumberLines lines;
  if (!ReadNumberFile(path, entries, kMaxEntries, &lines)) return false;
  // Defaults go in first, so that a file ending in mid-section leaves the rest of that section at
  // pass-through values, not at those of an earlier load.
  SetDefaults();
  StoreEntries(entries, lines.count);
  // Rounds up to whole sections: 5 lines give 4 / 5 + 1 = 1, 7 lines give 6 / 5 + 1 = 2. Zero
  // needs its own case, since -1 / 5 truncates to 0 and would give one section.
  BiquadN = lines.count == 0 ? 0 : (lines.count - 1) / kCoefficientsPerSection + 1;
  LayOutCoefficients();
  std::printf("BiquadN = %d\n", BiquadN);
  if (!ReportNumberLines(path, lines, "coefficient")) return false;
  WarnAboutUnstableSections(path);
  return true;
}

void LayOutCoefficients() {
  laid_out = CascadeCoefficients{};
  laid_out.sections = BiquadN;
  for (int i = 0; i < BiquadN; ++i) {
    laid_out.a0.v[i] = a0[i];
    laid_out.a1.v[i] = a1[i];
    laid_out.a2.v[i] = a2[i];
    laid_out.b1.v[i] = b1[i];
    laid_out.b2.v[i] = b2[i];
  }
}

void ClearRegisters() { biqregL = biqregR = CascadeState{}; }

PairState LivePairState() { return {&biqregL, &biqregR, sizeof(CascadeState)}; }

void filter(float* out_left, float* out_right, float in_left, float in_right) {
  FilterBatch(&in_left, &in_right, out_left, out_right, 1);
}

void FilterBatchWith(CascadeFn run, const float* in_left, const float* in_right, float* out_left,
                     float* out_right, int frames) {
  if (BiquadN < 1) {  // no section: nothing but the input to pass on
    std::copy(in_left, in_left + frames, out_left);
    if (in_right) std::copy(in_right, in_right + frames, out_right);
    return;
  }
  // A null right state goes with null right pointers, so a mono block leaves biqregR untouched.
  run(laid_out, &biqregL, in_right ? &biqregR : nullptr, in_left, in_right, out_left, out_right,
      frames);
}

void FilterBatch(const float* in_left, const float* in_right, float* out_left, float* out_right,
                 int frames) {
  FilterBatchWith(ChosenCascadeKernel().run, in_left, in_right, out_left, out_right, frames);
}

}  // namespace biquad
