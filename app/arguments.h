// The command line: COEFFICIENTS.txt INPUT.wav, and the mistakes made with it.
#pragma once

#include "app/engine.h"

// False after printing the usage message for a missing argument.
bool ArgumentsGiven(int argc, const FilterEngine& engine);

// False after reporting that the coefficient file is a WAV file: the two
// arguments were given the wrong way round.
bool CoefficientFileComesFirst(const char* coefficient_path, const FilterEngine& engine);

// Warns, once, about the arguments after the WAV file, which are ignored.
void WarnAboutExtraArguments(int argc, char** argv);
