// The filter kernels of both engines, chosen when the program starts by the
// instruction sets this processor has. Each engine lists its kernels in a
// table from the plain loop to the widest vectors, each entry naming its
// instruction set; the program runs the last entry the processor supports.
// Every kernel gives the same bits, so the choice changes only the speed.
#pragma once

#include <cstddef>

enum class InstructionSet { kPlain, kSse2, kAvx2 };

inline const char* InstructionSetName(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPlain:
      return "plain";
    case InstructionSet::kSse2:
      return "sse2";
    case InstructionSet::kAvx2:
      return "avx2";
  }
  return "?";
}

// Asked of the processor once per set.
inline bool Supports(InstructionSet set) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return set != InstructionSet::kAvx2 || avx2;  // x86-64 always has SSE2
#else
  return set == InstructionSet::kPlain;
#endif
}

template <typename Fn>
struct Kernel {
  InstructionSet set;
  Fn run;
  const char* name() const { return InstructionSetName(set); }
};

// The entries of `table` this processor can run, a leading run of it:
// points `supported` at them and returns their count.
template <typename Fn, size_t kCount>
int SupportedKernels(const Kernel<Fn> (&table)[kCount], const Kernel<Fn>** supported) {
  int count = 0;
  while (count < static_cast<int>(kCount) && Supports(table[count].set)) ++count;
  *supported = table;
  return count;
}

// The entry the programs run: the last one supported.
template <typename Fn, size_t kCount>
const Kernel<Fn>& ChosenKernel(const Kernel<Fn> (&table)[kCount]) {
  const Kernel<Fn>* supported;
  return table[SupportedKernels(table, &supported) - 1];
}

// One engine's table of kernels, from the plain loop to the widest vectors,
// and the entry its program runs, chosen on first use.
template <typename Fn, size_t kCount>
class KernelTable {
 public:
  constexpr explicit KernelTable(const Kernel<Fn> (&kernels)[kCount]) : kernels_(kernels) {}
  int Available(const Kernel<Fn>** kernels) const { return SupportedKernels(kernels_, kernels); }
  const Kernel<Fn>& Chosen() const {
    if (chosen_ == nullptr) chosen_ = &ChosenKernel(kernels_);
    return *chosen_;
  }

 private:
  const Kernel<Fn> (&kernels_)[kCount];
  mutable const Kernel<Fn>* chosen_ = nullptr;
};
