// Correctly rounded sine, cosine and arc tangent from the basic operations; see
// exact_math.h.
//
// The angle is reduced to r = x - n pi/2 with |r| <= pi/4 as a double-double:
// below 2^20 with pi/2 in five pieces (Cody and Waite), the first four 33 bits
// long so that n times a piece is exact; beyond that, or when r comes out below
// 2^-25 and the pieces no longer reach far enough, with 2/pi to 1216 bits in
// integer arithmetic (Payne and Hanek); the quick path needs only four pieces,
// less exactly summed. Then r = j/64 + y with |y| <= 1/128 and
// sin and cos of j/64 from a table: sin(a + y) = sin a + cos a sin y + sin a
// (cos y - 1), and short series in y. The arc tangent of u <= 1 (or of 1/|x|,
// then subtracted from pi/2) is atan(j/128) + atan(t), t = (u - c)/(1 + u c)
// with c = j/128 and |t| <= 1/256.
//
// The constants are worked out by the compiler in multi-word fixed point from
// Machin's formula and the series, so no digit of them is typed in.
#include "core/exact_math.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {

// ---- Fixed point for the constants ---------------------------------------------
// A value below 2^32 in N 32-bit words, most significant first: word 0 is the
// integer part, word i holds the bits of weight 2^(-32 i). Bit b (counting from
// the top bit of word 0) has the weight 2^(31 - b).
template <int N>
struct Fixed {
    uint32_t w[N] = {};
};

template <int N>
constexpr Fixed<N> FixedInt(uint32_t v) {
    Fixed<N> f;
    f.w[0] = v;
    return f;
}

template <int N>
constexpr bool IsZero(const Fixed<N>& a) {
    for (uint32_t word : a.w)
        if (word != 0) return false;
    return true;
}

template <int N>
constexpr bool Less(const Fixed<N>& a, const Fixed<N>& b) {
    for (int i = 0; i < N; ++i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
    return false;
}

template <int N>
constexpr void AddTo(Fixed<N>& a, const Fixed<N>& b) {
    uint64_t carry = 0;
    for (int i = N - 1; i >= 0; --i) {
        const uint64_t s = uint64_t{a.w[i]} + b.w[i] + carry;
        a.w[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

// a -= b, for a >= b.
template <int N>
constexpr void SubtractFrom(Fixed<N>& a, const Fixed<N>& b) {
    uint64_t borrow = 0;
    for (int i = N - 1; i >= 0; --i) {
        const uint64_t d = uint64_t{a.w[i]} - b.w[i] - borrow;
        a.w[i] = static_cast<uint32_t>(d);
        borrow = d >> 63;
    }
}

template <int N>
constexpr void MultiplyBy(Fixed<N>& a, uint32_t m) {
    uint64_t carry = 0;
    for (int i = N - 1; i >= 0; --i) {
        const uint64_t p = uint64_t{a.w[i]} * m + carry;
        a.w[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
}

// a /= d, truncated.
template <int N>
constexpr void DivideBy(Fixed<N>& a, uint32_t d) {
    uint64_t rest = 0;
    for (int i = 0; i < N; ++i) {
        const uint64_t part = (rest << 32) | a.w[i];
        a.w[i] = static_cast<uint32_t>(part / d);
        rest = part % d;
    }
}

// T0 - T1 + T2 - ... over the terms T0 = first, T(n+1) = next(Tn, n), all >= 0,
// up to the first term that is zero at this precision.
template <int N, typename Next>
constexpr Fixed<N> AlternatingSum(Fixed<N> term, Next next) {
    Fixed<N> plus, minus;
    for (uint32_t n = 0; !IsZero(term); ++n) {
        AddTo(n % 2 == 0 ? plus : minus, term);
        next(term, n);
    }
    SubtractFrom(plus, minus);
    return plus;
}

// atan(p/q) for 0 <= p <= q/2: the sum of (-1)^n (p/q)^(2n+1) / (2n+1).
template <int N>
constexpr Fixed<N> AtanOfRatio(uint32_t p, uint32_t q) {
    Fixed<N> first = FixedInt<N>(p);
    DivideBy(first, q);
    return AlternatingSum(first, [p, q](Fixed<N>& term, uint32_t n) {
        MultiplyBy(term, (2 * n + 1) * p * p);
        DivideBy(term, 2 * n + 3);
        DivideBy(term, q * q);
    });
}

// Machin: pi = 16 atan(1/5) - 4 atan(1/239).
template <int N>
constexpr Fixed<N> FixedPi() {
    Fixed<N> pi = AtanOfRatio<N>(1, 5);
    MultiplyBy(pi, 16);
    Fixed<N> b = AtanOfRatio<N>(1, 239);
    MultiplyBy(b, 4);
    SubtractFrom(pi, b);
    return pi;
}

// The first 32 W bits of 2/pi after the binary point in W words, by long
// division by pi to N words.
template <int N, int W>
constexpr std::array<uint32_t, W> TwoOverPiWords() {
    const Fixed<N> pi = FixedPi<N>();
    Fixed<N> rest = FixedInt<N>(2);
    std::array<uint32_t, W> words{};
    for (int i = 0; i < W; ++i) {
        for (int b = 0; b < 32; ++b) {
            MultiplyBy(rest, 2);
            const bool one = !Less(rest, pi);
            if (one) SubtractFrom(rest, pi);
            words[i] = (words[i] << 1) | (one ? 1u : 0u);
        }
    }
    return words;
}

// The index of the top set bit, -1 for zero.
template <int N>
constexpr int TopBit(const Fixed<N>& a) {
    for (int i = 0; i < N; ++i)
        if (a.w[i] != 0) return 32 * i + std::countl_zero(a.w[i]);
    return -1;
}

// Bits b .. b + count - 1 (count <= 64) as an integer; bits past the end are 0.
template <int N>
constexpr uint64_t BitsAt(const Fixed<N>& a, int b, int count) {
    uint64_t v = 0;
    for (int i = b; i < b + count; ++i) {
        const uint32_t bit = i < 32 * N ? (a.w[i / 32] >> (31 - i % 32)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

template <int N>
constexpr void ClearBitsAt(Fixed<N>& a, int b, int count) {
    for (int i = b; i < b + count && i < 32 * N; ++i) a.w[i / 32] &= ~(1u << (31 - i % 32));
}

// 2^e for the normal exponents.
constexpr double Pow2(int e) { return __builtin_bit_cast(double, static_cast<uint64_t>(e + 1023) << 52); }

// The value of bits b .. b + count - 1 alone (count <= 53), truncated or rounded
// to nearest by the bit after them.
template <int N>
constexpr double PieceAt(const Fixed<N>& a, int b, int count, bool rounded) {
    const uint64_t bits = BitsAt(a, b, count) + (rounded ? BitsAt(a, b + count, 1) : 0);
    return static_cast<double>(bits) * Pow2(31 - b - count + 1);
}

// ---- Double-double arithmetic -----------------------------------------------------
// hi + lo with |lo| <= half an ulp of hi once normalised.
struct DD {
    double hi, lo;
};

// a + b exactly, for |a| >= |b| (or a = 0).
constexpr DD FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly (Knuth).
constexpr DD TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a = hi + lo with hi and lo of 26 bits each (Veltkamp), for |a| < 2^996.
constexpr DD Split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a b exactly (Dekker), without a fused multiply-add; x is Split(a).
constexpr DD TwoProduct(double a, DD x, double b) {
    const double p = a * b;
    const DD y = Split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr DD TwoProduct(double a, double b) { return TwoProduct(a, Split(a), b); }

constexpr DD Negate(DD a) { return {-a.hi, -a.lo}; }

constexpr DD Add(DD a, DD b) {
    DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    s = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(s.hi, s.lo + t.lo);
}

constexpr DD Add(DD a, double b) {
    const DD s = TwoSum(a.hi, b);
    return FastTwoSum(s.hi, s.lo + a.lo);
}

constexpr DD Mul(DD a, DD b) {
    const DD p = TwoProduct(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr DD Mul(DD a, double b) {
    const DD p = TwoProduct(a.hi, b);
    return FastTwoSum(p.hi, p.lo + a.lo * b);
}

constexpr DD Div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = Add(a, Negate(Mul(b, q1)));
    const double q2 = r.hi / b.hi;
    r = Add(r, Negate(Mul(b, q2)));
    const double q3 = r.hi / b.hi;
    return Add(FastTwoSum(q1, q2), q3);
}

constexpr double Abs(double a) { return a < 0.0 ? -a : a; }

// A fixed-point value (below 2^32) as the double-double nearest to it.
template <int N>
constexpr DD FixedToDD(Fixed<N> a) {
    const int top = TopBit(a);
    if (top < 0) return {0.0, 0.0};
    const double hi = PieceAt(a, top, 53, false);
    ClearBitsAt(a, top, 53);
    const int next = TopBit(a);
    if (next < 0) return {hi, 0.0};
    return FastTwoSum(hi, PieceAt(a, next, 53, true));
}

// ---- The constants ------------------------------------------------------------------
constexpr int kWords = 10;  // 288 bits after the point: ample for double-doubles
using Wide = Fixed<kWords>;

constexpr Wide HalfOf(Wide a) {
    DivideBy(a, 2);
    return a;
}

constexpr Wide kPiFixed = FixedPi<kWords>();
constexpr Wide kPiOver2Fixed = HalfOf(kPiFixed);
constexpr DD kPiOver2 = FixedToDD(kPiOver2Fixed);
constexpr double kPiOver4 = kPiOver2.hi / 2;  // the double nearest pi/4

// pi/2 in pieces: four of 33 bits, so that n times one is exact for n < 2^20,
// and the rest rounded.
constexpr int kPieceBits = 33;
constexpr std::array<double, 5> kPiOver2Pieces = {
    PieceAt(kPiOver2Fixed, 31, kPieceBits, false), PieceAt(kPiOver2Fixed, 31 + kPieceBits, kPieceBits, false),
    PieceAt(kPiOver2Fixed, 31 + 2 * kPieceBits, kPieceBits, false),
    PieceAt(kPiOver2Fixed, 31 + 3 * kPieceBits, kPieceBits, false),
    PieceAt(kPiOver2Fixed, 31 + 4 * kPieceBits, 53, true)};
constexpr double kCodyWaiteLimit = 0x1p20;

// 2/pi to 38 words: enough for the largest double (see ReduceLarge).
constexpr int kTwoOverPiWords = 38;
constexpr std::array<uint32_t, kTwoOverPiWords> kTwoOverPi = TwoOverPiWords<42, kTwoOverPiWords>();
constexpr double kTwoOverPiDouble = FixedToDD([] {
                                        Wide f;
                                        for (int i = 1; i < kWords; ++i) f.w[i] = kTwoOverPi[i - 1];
                                        return f;
                                    }())
                                        .hi;

// +-1/n! and +-1/n.
constexpr DD InverseFactorial(uint32_t n, bool negative) {
    Wide f = FixedInt<kWords>(1);
    for (uint32_t k = 2; k <= n; ++k) DivideBy(f, k);
    const DD d = FixedToDD(f);
    return negative ? Negate(d) : d;
}
constexpr DD Inverse(uint32_t n, bool negative) {
    Wide f = FixedInt<kWords>(1);
    DivideBy(f, n);
    const DD d = FixedToDD(f);
    return negative ? Negate(d) : d;
}

// sin y = y + y^3 (S3 + y^2 (S5 + ...)), cos y - 1 = y^2 (C2 + y^2 (C4 + ...)).
constexpr DD kS3 = InverseFactorial(3, true), kS5 = InverseFactorial(5, false);
constexpr double kS7 = InverseFactorial(7, true).hi, kS9 = InverseFactorial(9, false).hi;
constexpr double kS11 = InverseFactorial(11, true).hi, kS13 = InverseFactorial(13, false).hi;
constexpr DD kC4 = InverseFactorial(4, false), kC6 = InverseFactorial(6, true);
constexpr double kC8 = InverseFactorial(8, false).hi, kC10 = InverseFactorial(10, true).hi;
constexpr double kC12 = InverseFactorial(12, false).hi;
// atan t = t + t^3 (A3 + t^2 (A5 + ...)).
constexpr DD kA3 = Inverse(3, true), kA5 = Inverse(5, false);
constexpr double kA7 = Inverse(7, true).hi, kA9 = Inverse(9, false).hi;
constexpr double kA11 = Inverse(11, true).hi, kA13 = Inverse(13, false).hi;

// sin and cos of j/64 for j = 0 .. 52 (pi/4 is 50.3/64), and their high parts split.
struct SinCosEntry {
    DD s, c;
    DD sParts, cParts;
};
constexpr int kSinCosEntries = 53;

constexpr std::array<SinCosEntry, kSinCosEntries> MakeSinCosTable() {
    std::array<SinCosEntry, kSinCosEntries> table{};
    for (uint32_t j = 0; j < kSinCosEntries; ++j) {
        // Each term is the one before times (j/64)^2 / ((2n + 1 + odd) (2n + 2 + odd)).
        auto series = [j](uint32_t odd) {
            return [j, odd](Wide& term, uint32_t n) {
                MultiplyBy(term, j * j);
                DivideBy(term, 4096);
                DivideBy(term, (2 * n + 1 + odd) * (2 * n + 2 + odd));
            };
        };
        Wide first = FixedInt<kWords>(j);
        DivideBy(first, 64);
        table[j].s = FixedToDD(AlternatingSum(first, series(1)));
        table[j].c = FixedToDD(AlternatingSum(FixedInt<kWords>(1), series(0)));
        table[j].sParts = Split(table[j].s.hi);
        table[j].cParts = Split(table[j].c.hi);
    }
    return table;
}
constexpr std::array<SinCosEntry, kSinCosEntries> kSinCos = MakeSinCosTable();

// atan(j/128) for j = 0 .. 128; above 1/2 as pi/4 - atan((128 - j)/(128 + j)).
constexpr int kAtanEntries = 129;

constexpr std::array<DD, kAtanEntries> MakeAtanTable() {
    std::array<DD, kAtanEntries> table{};
    Wide piOver4 = kPiOver2Fixed;
    DivideBy(piOver4, 2);
    for (uint32_t j = 0; j < kAtanEntries; ++j) {
        if (j <= 64) {
            table[j] = FixedToDD(AtanOfRatio<kWords>(j, 128));
        } else {
            Wide a = piOver4;
            SubtractFrom(a, AtanOfRatio<kWords>(128 - j, 128 + j));
            table[j] = FixedToDD(a);
        }
    }
    return table;
}
constexpr std::array<DD, kAtanEntries> kAtanTable = MakeAtanTable();

// Adding and removing 1.5 * 2^52 rounds a value below 2^51 to an integer.
constexpr double kRoundShift = 6755399441055744.0;

// hi when hi + lo, normalised, and every value within 2^-62 |hi| of it (the
// error bound of the quick evaluations; the largest seen is 2^-65) round to hi.
// Only the halfway point on lo's side can be crossed; its distance m from hi
// is half the gap to the next double there (a quarter of the gap above when hi
// is a power of 2 and lo points to 0), so m >= 2^-54 |hi| >= 2^8 2^-62 |hi|.
// hi + lo c rounding to hi means |lo| c <= m (1 + 2^-53), so |lo| < m (1 -
// 2^-8) and every value within the bound lies nearer than m.
constexpr double kRoundingTest = 1.0 + 0x1p-7;

inline bool RoundsTo(DD v, double* result) {
    if (v.hi + v.lo * kRoundingTest != v.hi) return false;
    *result = v.hi;
    return true;
}

// ---- Argument reduction -----------------------------------------------------------------
// x = n pi/2 + hi + lo (modulo 2 pi), |hi + lo| <= pi/4, n = quadrant.
struct Reduced {
    int quadrant;
    double hi, lo;
};

// Payne and Hanek, for any finite ax > pi/4: ax = m 2^e with a 53-bit integer m,
// and ax 2/pi modulo 4 from the 8 words of 2/pi that matter, in integers.
Reduced ReduceLarge(double ax) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, ax);
    const int e = static_cast<int>(bits >> 52) - 1075;
    const uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | (uint64_t{1} << 52);
    // Word i (from 0) has the weight 2^(-32 (i + 1)); the words before `first`
    // add multiples of 4 to m 2^e 2/pi and are left out. Those after the eight
    // add less than 2^(53 - 223): with the fraction never below 2^-63 (the
    // closest double to a multiple of pi/2 is 2^-61 from it) that keeps 106
    // good bits.
    const int first = e >= 2 ? (e - 2) / 32 : 0;
    uint32_t z[10] = {};  // Z = m * words, least significant first
    const uint64_t mLow = m & 0xFFFFFFFFu, mHigh = m >> 32;
    uint64_t carry = 0;
    for (int k = 0; k < 8; ++k) {
        const uint64_t p = mLow * kTwoOverPi[first + 7 - k] + carry;
        z[k] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    z[8] = static_cast<uint32_t>(carry);
    carry = 0;
    for (int k = 0; k < 8; ++k) {
        const uint64_t p = mHigh * kTwoOverPi[first + 7 - k] + z[k + 1] + carry;
        z[k + 1] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    z[9] = static_cast<uint32_t>(carry);
    // ax 2/pi = Z 2^-s less a multiple of 4 (223 <= s <= 309).
    const int s = 32 * (first + 8) - e;
    auto bit = [&z](int i) { return static_cast<int>((z[i >> 5] >> (i & 31)) & 1u); };
    int quadrant = bit(s) + 2 * bit(s + 1);
    const bool roundUp = bit(s - 1) != 0;
    auto keepFraction = [&z, s] {
        for (int i = 0; i < 10; ++i) {
            if (32 * i >= s) z[i] = 0;
            else if (32 * (i + 1) > s) z[i] &= (1u << (s - 32 * i)) - 1;
        }
    };
    keepFraction();
    if (roundUp) {  // to the next multiple of pi/2: the fraction becomes 2^s - F, negated
        quadrant += 1;
        uint64_t c = 1;
        for (uint32_t& limb : z) {
            const uint64_t v = uint64_t{static_cast<uint32_t>(~limb)} + c;
            limb = static_cast<uint32_t>(v);
            c = v >> 32;
        }
        keepFraction();
    }
    int top = -1;
    for (int i = 9; i >= 0 && top < 0; --i)
        if (z[i] != 0) top = 32 * i + 31 - std::countl_zero(z[i]);
    if (top < 0) return {quadrant & 3, 0.0, 0.0};
    // The 64 bits from bit `low` up (bits below 0 read as 0).
    auto read64 = [&z](int low) -> uint64_t {
        auto limb = [&z](int i) -> uint64_t { return i >= 0 && i < 10 ? z[i] : 0; };
        const int q = low >= 0 ? low / 32 : -((31 - low) / 32);
        const int r = low - 32 * q;
        const uint64_t word = limb(q) | (limb(q + 1) << 32);
        return r == 0 ? word : (word >> r) | (limb(q + 2) << (64 - r));
    };
    constexpr uint64_t kMask53 = (uint64_t{1} << 53) - 1;
    const double hi = static_cast<double>(read64(top - 52) & kMask53) * Pow2(top - 52 - s);
    const double lo = static_cast<double>(read64(top - 105) & kMask53) * Pow2(top - 105 - s);
    DD r = Mul(FastTwoSum(hi, lo), kPiOver2);
    if (roundUp) r = Negate(r);
    return {quadrant & 3, r.hi, r.lo};
}

// For ax >= 0 finite. The quick path's reduction (kExact false) takes fewer
// steps: a.lo - n P3 - n P4 is rounded (to 2^-97) and n P5 < 2^-111 left out,
// 2^-71 of r at the most.
template <bool kExact>
inline Reduced Reduce(double ax) {
    if (ax <= kPiOver4) return {0, ax, 0.0};
    if (ax < kCodyWaiteLimit) {
        const double n = (ax * kTwoOverPiDouble + kRoundShift) - kRoundShift;
        // ax and n P1 are multiples of 2^-53 less than 1 apart: exact.
        const double s = ax - n * kPiOver2Pieces[0];
        const DD a = TwoSum(s, -(n * kPiOver2Pieces[1]));
        DD r;
        if constexpr (kExact) {
            const DD b = TwoSum(a.lo, -(n * kPiOver2Pieces[2]));
            const double tail = b.lo - (n * kPiOver2Pieces[3] + n * kPiOver2Pieces[4]);
            const DD h = TwoSum(a.hi, b.hi);
            // The tail is below 2^-77 and rounded to about 2^-129.
            r = FastTwoSum(h.hi, h.lo + tail);
        } else {
            r = FastTwoSum(a.hi, (a.lo - n * kPiOver2Pieces[2]) - n * kPiOver2Pieces[3]);
        }
        if (Abs(r.hi) >= 0x1p-25) return {static_cast<int>(n) & 3, r.hi, r.lo};
    }
    return ReduceLarge(ax);
}

// ---- Sine and cosine of the reduced angle ---------------------------------------------------
// r = j/64 + yh + yl, 0 <= r <= pi/4 (and a little).
struct TablePoint {
    int j;
    double yh, yl;
};

inline TablePoint NearestTablePoint(double rh, double rl) {
    const double j = (rh * 64.0 + kRoundShift) - kRoundShift;
    return {static_cast<int>(j), rh - j * (1.0 / 64.0), rl};  // the difference is exact
}

// sin y - y and cos y - 1 for |y| <= 1/128, to double precision.
inline double QuickSinTail(const TablePoint& p, double y2) { return p.yh * y2 * (kS3.hi + y2 * (kS5.hi + y2 * kS7)); }
inline double QuickCosTail(const TablePoint& p, double y2) {
    return y2 * (-0.5 + y2 * (kC4.hi + y2 * kC6.hi)) - p.yh * p.yl;
}

// sin and cos of j/64 + y to about 2^-65.
struct SinCosPair {
    DD sine, cosine;
};

// (Inlined where only one of them is used, the other is never computed.)
[[gnu::always_inline]] inline SinCosPair QuickSinCos(const TablePoint& p) {
    const double y2 = p.yh * p.yh;
    const double sinTail = QuickSinTail(p, y2), cosTail = QuickCosTail(p, y2);
    if (p.j == 0) return {FastTwoSum(p.yh, p.yl + sinTail), FastTwoSum(1.0, cosTail)};
    const SinCosEntry& e = kSinCos[p.j];
    const DD cy = TwoProduct(e.c.hi, e.cParts, p.yh), sy = TwoProduct(e.s.hi, e.sParts, p.yh);
    const DD s = FastTwoSum(e.s.hi, cy.hi), c = FastTwoSum(e.c.hi, -sy.hi);
    const double sSmall = ((e.s.lo + cy.lo) + (e.c.hi * p.yl + e.c.lo * p.yh)) + (e.s.hi * cosTail + e.c.hi * sinTail);
    const double cSmall = ((e.c.lo - sy.lo) - (e.s.hi * p.yl + e.s.lo * p.yh)) + (e.c.hi * cosTail - e.s.hi * sinTail);
    return {FastTwoSum(s.hi, s.lo + sSmall), FastTwoSum(c.hi, c.lo + cSmall)};
}

// sin y and cos y - 1 for |y| <= 1/128, to about 2^-104.
struct SmallAngle {
    DD sine, cosMinus1;
};

SmallAngle AccurateSmallAngle(DD y) {
    const DD u = Mul(y, y);
    const double sinTail = kS7 + u.hi * (kS9 + u.hi * (kS11 + u.hi * kS13));
    DD s = Add(kS5, u.hi * sinTail);
    s = Add(kS3, Mul(u, s));
    const double cosTail = kC8 + u.hi * (kC10 + u.hi * kC12);
    DD c = Add(kC6, u.hi * cosTail);
    c = Add(kC4, Mul(u, c));
    c = Add(Mul(u, c), -0.5);
    return {Add(y, Mul(y, Mul(u, s))), Mul(u, c)};
}

double AccurateSin(const TablePoint& p) {
    const SmallAngle a = AccurateSmallAngle(TwoSum(p.yh, p.yl));
    if (p.j == 0) return a.sine.hi;
    const SinCosEntry& e = kSinCos[p.j];
    return Add(e.s, Add(Mul(e.c, a.sine), Mul(e.s, a.cosMinus1))).hi;
}

double AccurateCos(const TablePoint& p) {
    const SmallAngle a = AccurateSmallAngle(TwoSum(p.yh, p.yl));
    if (p.j == 0) return Add(a.cosMinus1, 1.0).hi;
    const SinCosEntry& e = kSinCos[p.j];
    return Add(e.c, Add(Mul(e.c, a.cosMinus1), Negate(Mul(e.s, a.sine)))).hi;
}

// sin(n pi/2 + r) is sin r, cos r, -sin r, -cos r for n = 0..3 (and cos x is
// sin(x + pi/2)): which, its sign, and r folded to r >= 0 at its table point.
struct Selection {
    TablePoint p;
    bool cosine, negative;
};

inline Selection Select(int n, const Reduced& r, bool negative) {
    const bool cosine = (n & 1) != 0;
    negative ^= (n & 2) != 0;
    if (r.hi >= 0.0) return {NearestTablePoint(r.hi, r.lo), cosine, negative};
    return {NearestTablePoint(-r.hi, -r.lo), cosine, cosine ? negative : !negative};
}

// sin(ax + shift pi/2), negated if `negative`, by the slow path.
double AccurateShifted(double ax, int shift, bool negative) {
    const Reduced r = Reduce<true>(ax);
    const Selection s = Select(r.quadrant + shift, r, negative);
    const double v = s.cosine ? AccurateCos(s.p) : AccurateSin(s.p);
    return s.negative ? -v : v;
}

// The same from the quick reduction r of ax, by the quick path when it can;
// `quick` is the selection's value from QuickSinCos.
inline double Finish(const Selection& s, DD quick, double ax, int shift, bool negative) {
    double v;
    if (!RoundsTo(quick, &v)) return AccurateShifted(ax, shift, negative);
    return s.negative ? -v : v;
}

inline double Shifted(double ax, const Reduced& r, int shift, bool negative) {
    const Selection s = Select(r.quadrant + shift, r, negative);
    return Finish(s, s.cosine ? QuickSinCos(s.p).cosine : QuickSinCos(s.p).sine, ax, shift, negative);
}

// What sin x and cos x are without the series: 0 for none, 1 for infinities and
// NaN (both NaN), 2 below 2^-27 (x and 1 once rounded).
inline int Special(double ax) { return !(ax <= 1.7976931348623157e308) ? 1 : ax < 0x1p-27 ? 2 : 0; }

// ---- Arc tangent -------------------------------------------------------------------------------
// atan(u) for 0 <= u = uh + ul <= 1, j = round(128 uh), to about 2^-66.
DD QuickAtanOfUnit(int j, double uh, double ul) {
    double th = uh, tl = ul;
    if (j != 0) {  // t = (u - c) / (1 + u c)
        const double c = j * (1.0 / 128.0);
        const double nh = uh - c;  // exact
        const DD uc = TwoProduct(uh, c);
        const DD d = FastTwoSum(1.0, uc.hi);
        const double dl = d.lo + (uc.lo + ul * c);
        const double inverse = 1.0 / d.hi;
        th = nh * inverse;
        const DD q = TwoProduct(th, d.hi);  // nh - q.hi is exact
        tl = ((((nh - q.hi) - q.lo) + ul) - th * dl) * inverse;
    }
    const double t2 = th * th;
    const double tail = th * t2 * (kA3.hi + t2 * (kA5.hi + t2 * (kA7 + t2 * kA9)));
    if (j == 0) return FastTwoSum(th, tl + tail);
    const DD& a = kAtanTable[j];
    const DD sum = FastTwoSum(a.hi, th);
    return FastTwoSum(sum.hi, sum.lo + ((a.lo + tl) + tail));
}

// The same to about 2^-104.
DD AccurateAtanOfUnit(int j, DD u) {
    DD t = u;
    if (j != 0) {
        const double c = j * (1.0 / 128.0);
        t = Div(TwoSum(u.hi - c, u.lo), Add(Mul(u, c), 1.0));
    }
    const DD t2 = Mul(t, t);
    const double tail = kA7 + t2.hi * (kA9 + t2.hi * (kA11 + t2.hi * kA13));
    DD w = Add(kA5, t2.hi * tail);
    w = Add(kA3, Mul(t2, w));
    const DD r = Add(t, Mul(t, Mul(t2, w)));
    return j == 0 ? r : Add(kAtanTable[j], r);
}

template <bool kQuick>
double Atan(double x) {
    const double ax = Abs(x);
    if (ax != ax) return x + x;  // NaN
    if (ax < 0x1p-27) return x;  // atan x = x once rounded
    double v = kPiOver2.hi;      // beyond 2^60 (and at infinity) pi/2 - 1/ax rounds to it
    if (ax <= 0x1p60) {
        // u = ax, or 1/ax above 1 and the result pi/2 - atan u.
        const bool invert = ax > 1.0;
        double uh = ax, ul = 0.0;
        if (invert) {
            uh = 1.0 / ax;
            const DD p = TwoProduct(ax, uh);
            ul = ((1.0 - p.hi) - p.lo) * uh;  // 1 - p.hi is exact
        }
        const int j = static_cast<int>((uh * 128.0 + kRoundShift) - kRoundShift);
        bool done = false;
        if (kQuick) {
            DD a = QuickAtanOfUnit(j, uh, ul);
            if (invert) {
                const DD d = FastTwoSum(kPiOver2.hi, -a.hi);
                a = FastTwoSum(d.hi, d.lo + (kPiOver2.lo - a.lo));
            }
            done = RoundsTo(a, &v);
        }
        if (!done) {
            const DD a = AccurateAtanOfUnit(j, FastTwoSum(uh, ul));
            v = (invert ? Add(kPiOver2, Negate(a)) : a).hi;
        }
    }
    return x < 0.0 ? -v : v;
}

}  // namespace

double ExactSin(double x) {
    const double ax = Abs(x);
    if (const int special = Special(ax)) return special == 1 ? x - x : x;
    return Shifted(ax, Reduce<false>(ax), 0, x < 0.0);
}

double ExactCos(double x) {
    const double ax = Abs(x);
    if (const int special = Special(ax)) return special == 1 ? x - x : 1.0;
    return Shifted(ax, Reduce<false>(ax), 1, false);
}

void ExactSinCos(double x, double* sine, double* cosine) {
    const double ax = Abs(x);
    if (const int special = Special(ax)) {
        *sine = special == 1 ? x - x : x;
        *cosine = special == 1 ? x - x : 1.0;
        return;
    }
    const Reduced r = Reduce<false>(ax);
    const Selection s = Select(r.quadrant, r, x < 0.0), c = Select(r.quadrant + 1, r, false);
    const SinCosPair q = QuickSinCos(s.p);  // the same table point for both
    *sine = Finish(s, s.cosine ? q.cosine : q.sine, ax, 0, x < 0.0);
    *cosine = Finish(c, c.cosine ? q.cosine : q.sine, ax, 1, false);
}

double ExactAtan(double x) { return Atan<true>(x); }

namespace exact_math_detail {

double SinAccurate(double x) {
    const double ax = Abs(x);
    if (const int special = Special(ax)) return special == 1 ? x - x : x;
    return AccurateShifted(ax, 0, x < 0.0);
}

double CosAccurate(double x) {
    const double ax = Abs(x);
    if (const int special = Special(ax)) return special == 1 ? x - x : 1.0;
    return AccurateShifted(ax, 1, false);
}

double AtanAccurate(double x) { return Atan<false>(x); }

}  // namespace exact_math_detail
