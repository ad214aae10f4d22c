// 128-bit vector operations for the tuned pixel and mixing loops, as Simd::Add16,
// Simd::PackSaturateU8 and so on over the type Vec128. The one place that picks
// them by processor: SSE2 where the compiler targets it (x86-64, and the browser
// build through Emscripten's SSE2 header), plain C++ lane by lane everywhere
// else (arm64 and the rest) and in a build configured with
// -DNIGHTGLOW_PORTABLE_SIMD=ON. Both sets give the same bytes for every input:
// core/simd_plain.h defines each operation, core/simd_sse2.h maps it to an
// instruction, and the pictures and the song are the same on every processor.
#pragma once

#if defined(__SSE2__) && !defined(NIGHTGLOW_PORTABLE_SIMD)
#include "core/simd_sse2.h"
using Simd = Sse2Vectors;
#else
#include "core/simd_plain.h"
using Simd = PlainVectors;
#endif

using Vec128 = Simd::Vec;
