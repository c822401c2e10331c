// has_display: exits 0 when a window can be shown on the display, 1 when not.
#include "app/display.h"

int main() { return DisplayAvailable() ? 0 : 1; }
