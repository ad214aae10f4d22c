// The 128-bit vector operations in plain C++, lane by lane: the definition of
// each operation, for processors without SSE2 (arm64 and the rest) and for a
// build with NIGHTGLOW_PORTABLE_SIMD. Include core/simd.h, which picks this or
// core/simd_sse2.h; the SSE2 set gives the same bytes for every input.
//
// A vector is 16 bytes; lane k of an N-bit view is bytes k*N/8 onwards, little
// endian, as in an SSE2 register. "Low" and "high" halves are bytes 0..7 and
// 8..15. Arithmetic wraps modulo 2^N unless it says it saturates; signed lanes
// are two's complement.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "vector lanes are laid out little endian");

struct PlainVectors {
    struct alignas(16) Vec {
        uint8_t bytes[16];
    };

    // ---- memory and construction ---------------------------------------------------
    static Vec Load(const void* p) {
        Vec v;
        std::memcpy(v.bytes, p, 16);
        return v;
    }
    static Vec LoadAligned(const void* p) { return Load(p); }  // p 16-byte aligned
    static void Store(void* p, Vec v) { std::memcpy(p, v.bytes, 16); }
    static void StoreAligned(void* p, Vec v) { Store(p, v); }  // p 16-byte aligned
    // 8 bytes into the low half; the high half is zero.
    static Vec LoadLow(const void* p) {
        Vec v{};
        std::memcpy(v.bytes, p, 8);
        return v;
    }
    static void StoreLow(void* p, Vec v) { std::memcpy(p, v.bytes, 8); }
    static Vec Zero() { return Vec{}; }
    static Vec Splat8(int8_t x) { return Fill<int8_t>(x); }
    static Vec Splat16(int16_t x) { return Fill<int16_t>(x); }
    static Vec Splat32(int32_t x) { return Fill<int32_t>(x); }
    static Vec Set16(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f, int16_t g, int16_t h) {
        return Put(Lanes<int16_t>{a, b, c, d, e, f, g, h});
    }
    static Vec Set32(int32_t a, int32_t b, int32_t c, int32_t d) { return Put(Lanes<int32_t>{a, b, c, d}); }
    // x in lane 0 of the 32-bit (64-bit) view, zero above.
    static Vec FromInt32(int32_t x) { return Put(Lanes<int32_t>{x, 0, 0, 0}); }
    static Vec FromUint64(uint64_t x) { return Put(Lanes<uint64_t>{x, 0}); }
    // v with 16-bit lane K set to the low 16 bits of x.
    template <int K>
    static Vec Insert16(Vec v, int x) {
        static_assert(K >= 0 && K < 8);
        Lanes<uint16_t> l = Get<uint16_t>(v);
        l[K] = static_cast<uint16_t>(x);
        return Put(l);
    }

    // ---- bits ------------------------------------------------------------------------
    static Vec And(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return x & y; });
    }
    static Vec Or(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return x | y; });
    }
    static Vec Xor(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return x ^ y; });
    }
    // ~a & b
    static Vec AndNot(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint8_t x, uint8_t y) { return ~x & y; });
    }

    // ---- 8-bit lanes -------------------------------------------------------------------
    static Vec AddSaturateU8(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x + y > 255 ? 255 : x + y; });
    }
    static Vec SubSaturateU8(Vec a, Vec b) {
        return Each<uint8_t>(a, b, [](uint32_t x, uint32_t y) { return x > y ? x - y : 0; });
    }

    // ---- 16-bit lanes ------------------------------------------------------------------
    static Vec Add16(Vec a, Vec b) {
        return Each<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; });
    }
    static Vec Sub16(Vec a, Vec b) {
        return Each<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; });
    }
    // The low (high, of signed lanes) 16 bits of each 32-bit product.
    static Vec MulLow16(Vec a, Vec b) {
        return Each<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x * y; });
    }
    static Vec MulHighS16(Vec a, Vec b) {
        return Each<int16_t>(a, b, [](int32_t x, int32_t y) { return (x * y) >> 16; });
    }
    static Vec MinS16(Vec a, Vec b) {
        return Each<int16_t>(a, b, [](int16_t x, int16_t y) { return x < y ? x : y; });
    }
    static Vec MaxS16(Vec a, Vec b) {
        return Each<int16_t>(a, b, [](int16_t x, int16_t y) { return x > y ? x : y; });
    }
    // 32-bit lane k: a[2k] * b[2k] + a[2k + 1] * b[2k + 1] of the signed 16-bit lanes.
    static Vec MulAddPairsS16(Vec a, Vec b) {
        const Lanes<int16_t> x = Get<int16_t>(a), y = Get<int16_t>(b);
        Lanes<uint32_t> r;
        for (size_t k = 0; k < r.size(); ++k)
            r[k] = static_cast<uint32_t>(int32_t{x[2 * k]} * y[2 * k]) +
                   static_cast<uint32_t>(int32_t{x[2 * k + 1]} * y[2 * k + 1]);
        return Put(r);
    }
    template <int N>
    static Vec ShiftLeft16(Vec v) {
        static_assert(N >= 0 && N < 16);
        return Each<uint16_t>(v, [](uint32_t x) { return x << N; });
    }
    template <int N>
    static Vec ShiftRightU16(Vec v) {
        static_assert(N >= 0 && N < 16);
        return Each<uint16_t>(v, [](uint16_t x) { return x >> N; });
    }
    template <int N>  // arithmetic: the sign bit fills in
    static Vec ShiftRightS16(Vec v) {
        static_assert(N >= 0 && N < 16);
        return Each<int16_t>(v, [](int16_t x) { return x >> N; });
    }

    // ---- 32-bit lanes ------------------------------------------------------------------
    static Vec Add32(Vec a, Vec b) {
        return Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; });
    }
    static Vec Sub32(Vec a, Vec b) {
        return Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; });
    }
    static Vec MulLow32(Vec a, Vec b) {
        return Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x * y; });
    }
    // All ones where the lanes are equal, zero elsewhere.
    static Vec Equal32(Vec a, Vec b) {
        return Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x == y ? 0xFFFFFFFFu : 0u; });
    }
    template <int N>
    static Vec ShiftLeft32(Vec v) {
        static_assert(N >= 0 && N < 32);
        return Each<uint32_t>(v, [](uint32_t x) { return x << N; });
    }
    template <int N>
    static Vec ShiftRightU32(Vec v) {
        static_assert(N >= 0 && N < 32);
        return Each<uint32_t>(v, [](uint32_t x) { return x >> N; });
    }
    template <int N>
    static Vec ShiftRightS32(Vec v) {
        static_assert(N >= 0 && N < 32);
        return Each<int32_t>(v, [](int32_t x) { return x >> N; });
    }

    // ---- interleaving and narrowing ------------------------------------------------------
    // Lanes of the low (high) halves of a and b taken in turn: a0 b0 a1 b1 ...
    static Vec InterleaveLow8(Vec a, Vec b) { return Interleave<uint8_t>(a, b, 0); }
    static Vec InterleaveHigh8(Vec a, Vec b) { return Interleave<uint8_t>(a, b, 8); }
    static Vec InterleaveLow16(Vec a, Vec b) { return Interleave<uint16_t>(a, b, 0); }
    static Vec InterleaveHigh16(Vec a, Vec b) { return Interleave<uint16_t>(a, b, 4); }
    static Vec InterleaveLow32(Vec a, Vec b) { return Interleave<uint32_t>(a, b, 0); }
    static Vec InterleaveHigh32(Vec a, Vec b) { return Interleave<uint32_t>(a, b, 2); }
    static Vec InterleaveLow64(Vec a, Vec b) { return Interleave<uint64_t>(a, b, 0); }
    static Vec InterleaveHigh64(Vec a, Vec b) { return Interleave<uint64_t>(a, b, 1); }
    // The signed lanes of a, then of b, each limited to the narrower lane's range.
    static Vec PackSaturateU8(Vec a, Vec b) { return Narrow<int16_t, uint8_t>(a, b, 0, 255); }
    static Vec PackSaturateS8(Vec a, Vec b) { return Narrow<int16_t, int8_t>(a, b, -128, 127); }
    static Vec PackSaturateS16(Vec a, Vec b) { return Narrow<int32_t, int16_t>(a, b, -32768, 32767); }

private:
    template <class T>
    using Lanes = std::array<T, 16 / sizeof(T)>;
    template <class T>
    static Lanes<T> Get(Vec v) {
        return std::bit_cast<Lanes<T>>(v);
    }
    template <class T>
    static Vec Put(const Lanes<T>& l) {
        return std::bit_cast<Vec>(l);
    }
    template <class T>
    static Vec Fill(T x) {
        Lanes<T> l;
        l.fill(x);
        return Put(l);
    }
    // f on each lane (pair of lanes) as T, its result converted to T (modulo 2^N).
    template <class T, class F>
    static Vec Each(Vec a, F f) {
        const Lanes<T> x = Get<T>(a);
        Lanes<T> r;
        for (size_t k = 0; k < r.size(); ++k) r[k] = static_cast<T>(f(x[k]));
        return Put(r);
    }
    template <class T, class F>
    static Vec Each(Vec a, Vec b, F f) {
        const Lanes<T> x = Get<T>(a), y = Get<T>(b);
        Lanes<T> r;
        for (size_t k = 0; k < r.size(); ++k) r[k] = static_cast<T>(f(x[k], y[k]));
        return Put(r);
    }
    template <class T>
    static Vec Interleave(Vec a, Vec b, size_t from) {
        const Lanes<T> x = Get<T>(a), y = Get<T>(b);
        Lanes<T> r;
        for (size_t k = 0; k < r.size() / 2; ++k) {
            r[2 * k] = x[from + k];
            r[2 * k + 1] = y[from + k];
        }
        return Put(r);
    }
    template <class Wide, class Small>
    static Vec Narrow(Vec a, Vec b, int32_t low, int32_t high) {
        const Lanes<Wide> x = Get<Wide>(a), y = Get<Wide>(b);
        Lanes<Small> r;
        auto limit = [low, high](int32_t v) { return static_cast<Small>(v < low ? low : v > high ? high : v); };
        for (size_t k = 0; k < x.size(); ++k) {
            r[k] = limit(x[k]);
            r[x.size() + k] = limit(y[k]);
        }
        return Put(r);
    }
};
