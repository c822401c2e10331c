// The text of --help: the usage, what the program reads and writes, the
// options and the exit statuses. The inputs and the options are listed from
// their tables.
#pragma once

#include <string>

#include "app/engine.h"

void PrintHelp(const FilterEngine& engine);

// "8-, 16-, 24- or 32-bit PCM, ...": every encoding the input may hold.
std::string InputEncodings();
