/*
 * Clears two bits of the SSE control register and keeps the rest; without SSE it does nothing.
 */
#include "app/float_environment.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

void KeepSubnormals() {
#if defined(__SSE__)
  constexpr unsigned kFlushToZero = 1u << 15;      // MXCSR.FTZ
  constexpr unsigned kDenormalsAreZero = 1u << 6;  // MXCSR.DAZ
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
#endif
}
