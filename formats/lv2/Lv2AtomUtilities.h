#pragma once

// The LV2 atom utilities, whose helper macros draw warnings from the
// compiler in the functions the header itself defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
