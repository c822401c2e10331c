// Preloaded into a program, it starts the process as a -ffast-math link
// does (crtfastmath.o): flush-to-zero and denormals-are-zero on.
#include <xmmintrin.h>

__attribute__((constructor)) static void FlushSubnormals() {
  _mm_setcsr(_mm_getcsr() | 1u << 15 | 1u << 6);  // MXCSR.FTZ, MXCSR.DAZ
}
