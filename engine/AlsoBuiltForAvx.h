#pragma once

// GCC on ELF platforms builds a function twice when asked, for AVX and for
// the SSE2 baseline, and the loader picks the one the processor can run when
// the plug-in is loaded. Elsewhere one baseline build serves, and so it does
// in sanitizer builds, whose runtimes are not up yet when the loader makes
// that choice.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VELMORA_ALSO_BUILT_FOR_AVX __attribute__ ((target_clones ("avx", "default")))
#else
 #define VELMORA_ALSO_BUILT_FOR_AVX
#endif
