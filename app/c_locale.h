// The C locale, for numbers read and printed with a full stop whatever the
// user's locale, and whatever a GUI library later does to the process locale.
#pragma once

#include <locale.h>

// Made once; null only when the C library cannot make it.
locale_t CLocale();
