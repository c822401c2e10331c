/*
 * The first call makes the locale object; later calls share it.
 */
#include "app/c_locale.h"

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return c_locale;
}
