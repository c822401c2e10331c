// Google Benchmark figures for the filter engines' block operations, per
// kernel, per section or tap count, for stereo and mono blocks: frames per
// second. The label names the kernel; "chosen" marks the one the programs
// run on this processor. Then the processor's peak of separate vector
// multiplies and adds, and the chosen FIR kernel's multiply-adds at 400
// taps, stereo, as a fraction of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/kernel_table.h"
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
  biquad::LayOutCoefficients();
  biquad::ClearRegisters();
  Block b;
  const bool stereo = state.range(2) == 2;
  for (auto _ : state) {
    biquad::FilterBatchWith(run, b.in_left.data(), stereo ? b.in_right.data() : nullptr,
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
    fir::FilterBatchWith(convolve, b.in_left.data(), channels == 2 ? b.in_right.data() : nullptr,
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

// Independent chains of acc = acc + x * y, a multiply and a separate add
// each (the build never fuses them), enough of them to keep the multipliers
// and the adders busy: the most multiply-adds per second an FIR kernel
// could reach on this core. The empty asm tells the compiler that y changes
// every round, so no product is computed once for all.
constexpr int kChains = 8;
constexpr long kPeakRounds = 1 << 16;

template <typename Vector>
__attribute__((always_inline)) inline float PeakRounds() {
  Vector acc[kChains] = {}, x[kChains / 2], y[2];
  for (int c = 0; c < kChains / 2; ++c) x[c] = Vector{} + 1.0f / static_cast<float>(c + 2);
  y[0] = Vector{} + 0.5f, y[1] = Vector{} + 0.25f;
  for (long r = 0; r < kPeakRounds; ++r) {
    asm volatile("" : "+x"(y[0]), "+x"(y[1]));
    for (int c = 0; c < kChains; ++c) acc[c] = acc[c] + x[c / 2] * y[c % 2];
  }
  float sum = 0;
  for (const Vector& a : acc) sum += a[0];
  return sum;
}

using Sse2Vector = float __attribute__((vector_size(16)));
using Avx2Vector = float __attribute__((vector_size(32)));
float PeakSse2() { return PeakRounds<Sse2Vector>(); }
__attribute__((target("avx2"))) float PeakAvx2() { return PeakRounds<Avx2Vector>(); }

// The widest vectors this processor has.
void UnfusedPeak(benchmark::State& state) {
  const bool avx2 = Supports(InstructionSet::kAvx2);
  const int lanes = avx2 ? 8 : 4;
  for (auto _ : state) benchmark::DoNotOptimize(avx2 ? PeakAvx2() : PeakSse2());
  state.SetLabel(avx2 ? "avx2" : "sse2");
  state.counters["MAC/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPeakRounds * kChains * lanes,
                         benchmark::Counter::kIsRate);
}

// Prints as usual and keeps each run's multiply-adds per second.
class MacRecorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> mac_per_second;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto mac = run.counters.find("MAC/s");
      if (mac != run.counters.end()) mac_per_second[run.benchmark_name()] = mac->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The name Google Benchmark gives the chosen FIR kernel's run at 400 taps,
// stereo.
std::string ChosenFirRunName() {
  const fir::ConvolveKernel* paths;
  const int count = fir::AvailableConvolveKernels(&paths);
  int chosen = 0;
  while (chosen < count && paths[chosen].run != fir::ChosenConvolveKernel().run) ++chosen;
  return "Convolution/" + std::to_string(chosen) + "/400/2";
}

}  // namespace

BENCHMARK(Cascade)->Apply(CascadeArgs);
BENCHMARK(Convolution)->Apply(ConvolutionArgs);
BENCHMARK(UnfusedPeak);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MacRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const auto fir = recorder.mac_per_second.find(ChosenFirRunName());
  const auto peak = recorder.mac_per_second.find("UnfusedPeak");
  if (fir != recorder.mac_per_second.end() && peak != recorder.mac_per_second.end()) {
    std::printf(
        "FIR kernel, 400 taps, stereo: %.1f G multiply-adds/s, %.2f of the unfused peak %.1f G\n",
        fir->second / 1e9, fir->second / peak->second, peak->second / 1e9);
  }
  benchmark::Shutdown();
  return 0;
}
