// The processor's floating-point state for a run.
#pragma once

// Turns flush-to-zero and denormals-are-zero off (x86), as the processor
// starts: start-up code that a -ffast-math link adds (crtfastmath.o) turns
// them on, and they would make subnormal samples and results 0.
void KeepSubnormals();
