// Processors other than x86-64 have no AVX2 loops: the mixer runs the baseline
// set (music/mix_kernels.cpp). cmake/sources.cmake picks this file or
// mix_kernels_avx2.cpp.
#include "music/mix_kernels.h"

const MixKernels* Avx2MixKernels() { return nullptr; }
