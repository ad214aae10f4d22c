// The 128-bit vector operations as SSE2 instructions (every x86-64 processor;
// Emscripten maps them to WebAssembly's 128-bit vectors). Each gives the bytes
// of the lane-by-lane definition of the same name in core/simd_plain.h, where
// the operations are described. Include core/simd.h, which picks the set.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct Sse2Vectors {
    using Vec = __m128i;
// Forces every member to be inlined; the macro is undefined again at the end of the struct, so it
// does not reach files that include this header.
#define NG_SSE2 [[gnu::always_inline]] static inline

    // ---- memory and construction ---------------------------------------------------
    NG_SSE2 Vec Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    // The address must be 16-byte aligned, unlike Load, which accepts any address.
    NG_SSE2 Vec LoadAligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    NG_SSE2 void Store(void* p, Vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // Like LoadAligned, this needs a 16-byte aligned address.
    NG_SSE2 void StoreAligned(void* p, Vec v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    // Reads only 8 bytes into the low half and zeroes the upper 64 bits; StoreLow likewise writes
    // only the low 8 bytes.
    NG_SSE2 Vec LoadLow(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    NG_SSE2 void StoreLow(void* p, Vec v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    NG_SSE2 Vec Zero() { return _mm_setzero_si128(); }
    NG_SSE2 Vec Splat8(int8_t x) { return _mm_set1_epi8(x); }
    NG_SSE2 Vec Splat16(int16_t x) { return _mm_set1_epi16(x); }
    NG_SSE2 Vec Splat32(int32_t x) { return _mm_set1_epi32(x); }
    // The setr form puts the first argument in lane 0, the lowest address, so lanes follow the
    // written order.
    NG_SSE2 Vec Set16(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f, int16_t g, int16_t h) {
        return _mm_setr_epi16(a, b, c, d, e, f, g, h);
    }
    NG_SSE2 Vec Set32(int32_t a, int32_t b, int32_t c, int32_t d) { return _mm_setr_epi32(a, b, c, d); }
    // x goes to lane 0 and the other three lanes are zero; FromUint64 likewise fills the low 64
    // bits and zeroes the rest, the cast keeping the bit pattern.
    NG_SSE2 Vec FromInt32(int32_t x) { return _mm_cvtsi32_si128(x); }
    NG_SSE2 Vec FromUint64(uint64_t x) { return _mm_cvtsi64_si128(static_cast<long long>(x)); }
    template <int K>
    NG_SSE2 Vec Insert16(Vec v, int x) {
        // K is encoded in the instruction, so it must be a compile-time lane number 0..7; only the
        // low 16 bits of x are stored.
        return _mm_insert_epi16(v, x, K);
    }

    // ---- bits ------------------------------------------------------------------------
    NG_SSE2 Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    NG_SSE2 Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    NG_SSE2 Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    // The first operand is the inverted one: the result is ~a & b, so AndNot(mask, all ones) gives
    // the complement of mask.
    NG_SSE2 Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }

    // ---- 8-bit lanes -------------------------------------------------------------------
    NG_SSE2 Vec AddSaturateU8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
    // 10 - 20 gives 0, not a wrapped value.
    NG_SSE2 Vec SubSaturateU8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }

    // ---- 16-bit lanes ------------------------------------------------------------------
    NG_SSE2 Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    NG_SSE2 Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    // The low 16 bits are the same whether the lanes are read as signed or unsigned.
    NG_SSE2 Vec MulLow16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    // Keeps the high 16 bits of the signed 32-bit product: 0x4000 * 4 = 0x10000 gives 1.
    NG_SSE2 Vec MulHighS16(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
    // The lanes compare as signed, so 0xFFFF counts as -1.
    NG_SSE2 Vec MinS16(Vec a, Vec b) { return _mm_min_epi16(a, b); }
    NG_SSE2 Vec MaxS16(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    // Lane i of the four 32-bit results is a[2i]*b[2i] + a[2i+1]*b[2i+1], each factor a signed
    // 16-bit lane.
    NG_SSE2 Vec MulAddPairsS16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    template <int N>
    NG_SSE2 Vec ShiftLeft16(Vec v) {
        // Counts above 15 give 0 for the left and logical shifts, and only sign bits for the
        // arithmetic ones.
        return _mm_slli_epi16(v, N);
    }
    template <int N>
    NG_SSE2 Vec ShiftRightU16(Vec v) {
        return _mm_srli_epi16(v, N);
    }
    template <int N>
    NG_SSE2 Vec ShiftRightS16(Vec v) {
        return _mm_srai_epi16(v, N);
    }

    // ---- 32-bit lanes ------------------------------------------------------------------
    NG_SSE2 Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    NG_SSE2 Vec Sub32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
    // SSE2 multiplies only lanes 0 and 2 to 64 bits: the odd lanes go through a
    // second multiply, and the low halves of the four products are gathered.
    NG_SSE2 Vec MulLow32(Vec a, Vec b) {
        const __m128i even = _mm_mul_epu32(a, b);
        // The 4-byte shifts move lanes 1 and 3 into the even positions that the unsigned 64-bit
        // multiply reads; the low 32 bits of a product are the same for signed inputs.
        const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
        // Shuffle (0,0,2,0) gathers the low halves of both products into lanes 0 and 1; the unpack
        // then interleaves even and odd: lane 1 of a = 3 and of b = 5 gives 15 in lane 1.
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    // Equal lanes become all ones, others zero, ready as a mask for And and AndNot.
    NG_SSE2 Vec Equal32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
    template <int N>
    NG_SSE2 Vec ShiftLeft32(Vec v) {
        return _mm_slli_epi32(v, N);
    }
    template <int N>
    NG_SSE2 Vec ShiftRightU32(Vec v) {
        return _mm_srli_epi32(v, N);
    }
    template <int N>
    NG_SSE2 Vec ShiftRightS32(Vec v) {
        return _mm_srai_epi32(v, N);
    }

    // ---- interleaving and narrowing ------------------------------------------------------
    NG_SSE2 Vec InterleaveLow8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    NG_SSE2 Vec InterleaveHigh8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    NG_SSE2 Vec InterleaveLow16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    NG_SSE2 Vec InterleaveHigh16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    NG_SSE2 Vec InterleaveLow32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
    NG_SSE2 Vec InterleaveHigh32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
    // The result is the low 64 bits of a followed by the low 64 bits of b.
    NG_SSE2 Vec InterleaveLow64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
    NG_SSE2 Vec InterleaveHigh64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
    // a's eight signed 16-bit lanes fill the low 8 bytes and b's the high 8, each clamped to
    // 0..255: -5 gives 0, 300 gives 255, and 0xFFFF reads as -1, so it gives 0.
    NG_SSE2 Vec PackSaturateU8(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    // Clamps to -128..127, so an all-ones mask lane (-1) stays 0xFF and masks survive packing.
    NG_SSE2 Vec PackSaturateS8(Vec a, Vec b) { return _mm_packs_epi16(a, b); }
    // Packs a and b's 32-bit lanes to 16 bits, clamped to -32768..32767; all-ones lanes stay all
    // ones.
    NG_SSE2 Vec PackSaturateS16(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
#undef NG_SSE2
};
