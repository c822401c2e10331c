// Google Benchmark figures for the filter engines' block operations, per
// kernel, per section or tap count, for stereo and mono blocks: frames per
// second. The label names the kernel; "chosen" marks the one the programs
// run on this processor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "biquad/biquad.h"
#include "fir/fir.h"

namespace {

constexpr int kFrames = 4096;

struct Block {
  std::vector<float> in_left, in_right, out_left, out_right;
  Block() : in_left(kFrames), in_right(kFrames), out_left(kFrames), out_right(kFrames) {
    for (int n = 0; n < kFrames; ++n) {
      in_left[n] = static_cast<float>(n * 37 % 2000 - 1000);
      in_right[n] = static_cast<float>(n * 91 % 2000 - 1000);
    }
  }
};

std::string Label(const char* kernel, bool chosen) {
  return std::string(kernel) + (chosen ? " (chosen)" : "");
}

void Cascade(benchmark::State& state) {
  const biquad::CascadeKernel* paths;
  biquad::AvailableCascadeKernels(&paths);
  const biquad::CascadeFn run = paths[state.range(0)].run;
  biquad::BiquadN = static_cast<int>(state.range(1));
  for (int i = 0; i < biquad::kMaxSections; ++i) {
    biquad::a0[i] = 0.1f, biquad::a1[i] = 0.2f, biquad::a2[i] = 0.1f;
    biquad::b1[i] = -1.2f, biquad::b2[i] = 0.5f;
  }
  biquad::ClearRegisters();
  Block b;
  const bool stereo = state.range(2) == 2;
  for (auto _ : state) {
    biquad::FilterBlockWith(run, b.in_left.data(), stereo ? b.in_right.data() : nullptr,
                            b.out_left.data(), stereo ? b.out_right.data() : nullptr, kFrames);
  }
  state.SetLabel(Label(paths[state.range(0)].name(), run == biquad::ChosenCascadeKernel().run));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void Convolution(benchmark::State& state) {
  const fir::ConvolveKernel* paths;
  fir::AvailableConvolveKernels(&paths);
  const fir::ConvolveFn convolve = paths[state.range(0)].run;
  fir::TapN = static_cast<int>(state.range(1));
  for (int k = 0; k < fir::kMaxTaps; ++k) fir::hh[k] = 0.001f * static_cast<float>(k);
  fir::ClearHistory();
  Block b;
  const int channels = static_cast<int>(state.range(2));
  for (auto _ : state) {
    fir::FilterBlockWith(convolve, b.in_left.data(), channels == 2 ? b.in_right.data() : nullptr,
                         b.out_left.data(), channels == 2 ? b.out_right.data() : nullptr, kFrames);
  }
  state.SetLabel(Label(paths[state.range(0)].name(), convolve == fir::ChosenConvolveKernel().run));
  state.SetItemsProcessed(state.iterations() * kFrames);
  // Multiply-adds of every channel filtered.
  state.counters["MAC/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * channels * fir::TapN,
                         benchmark::Counter::kIsRate);
}

void CascadeArgs(benchmark::internal::Benchmark* b) {
  const biquad::CascadeKernel* paths;
  const int count = biquad::AvailableCascadeKernels(&paths);
  for (int p = 0; p < count; ++p)
    for (int channels : {2, 1})
      for (int sections : {1, 2, 4, 8}) b->Args({p, sections, channels});
}

void ConvolutionArgs(benchmark::internal::Benchmark* b) {
  const fir::ConvolveKernel* paths;
  const int count = fir::AvailableConvolveKernels(&paths);
  for (int p = 0; p < count; ++p)
    for (int channels : {2, 1})
      for (int taps : {16, 64, 128, 255, 400}) b->Args({p, taps, channels});
}

}  // namespace

BENCHMARK(Cascade)->Apply(CascadeArgs);
BENCHMARK(Convolution)->Apply(ConvolutionArgs);
BENCHMARK_MAIN();
