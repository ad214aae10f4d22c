// ExactSin, ExactCos, ExactSinCos and ExactAtan give the correctly rounded
// double. Everywhere: a table of hard cases (tiny, near multiples of pi/2, at the
// edges of the reductions, huge, cases glibc gets wrong) and digests of the
// results over deterministic pseudo-random sweeps of the ranges the program
// uses, the slow path alone giving the same digests. On x86-64 glibc the sweeps
// are also compared with the C library bit for bit: glibc's sin, cos and atan
// are off by one ulp for about one argument in a thousand (they are not
// correctly rounded when the exact value lies within about 1/500 ulp of a
// halfway point), so each disagreement is settled with libquadmath's sinq, cosq
// and atanq, loaded if the system has it, and ours must be the correctly
// rounded one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#if defined(__GLIBC__) && defined(__x86_64__)
#include <dlfcn.h>
#define EXACT_MATH_TEST_AGAINST_GLIBC 1
#endif

#include "core/exact_math.h"

namespace {

using exact_math_detail::AtanAccurate;
using exact_math_detail::CosAccurate;
using exact_math_detail::SinAccurate;

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// The doubles side by side, bit for bit, as hex floats in a failure.
#define EXPECT_SAME_DOUBLE(actual, expected, x)                                                                     \
    EXPECT_EQ(Bits(actual), Bits(expected)) << std::hexfloat << #actual << " = " << (actual) << ", expected " \
                                            << (expected) << " at x = " << (x)

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- Hard cases --------------------------------------------------------------------
// The expected values are the exact ones rounded to nearest (from quad
// precision, each at least 2^-100 away from a halfway point).
struct SinCosCase {
    double x, sine, cosine;
};
constexpr SinCosCase kSinCosCases[] = {
    {0x1p-1074, 0x1p-1074, 1.0},  // the smallest subnormal
    {0x1p-1022, 0x1p-1022, 1.0},
    {0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 1.0},  // below 2^-27: x and 1 without the series
    {0x1p-27, 0x1p-27, 1.0},
    {0x1p-26, 0x1p-26, 0x1.fffffffffffffp-1},
    {0x1p-8, 0x1.ffffaaaaaeeefp-9, 0x1.ffff000015555p-1},
    {1e-5, 0x1.4f8b588e1e8a2p-17, 0x1.ffffffff920c8p-1},
    {0.5, 0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1},
    // Around pi/4, where the reduction starts.
    {0x1.921fb54442d17p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
    // The doubles nearest multiples of pi/2: the reduced angle is tiny and
    // taken from the long 2/pi (glibc misrounds the cosine of the third).
    {0x1.921fb54442d17p+0, 1.0, 0x1.469898cc51702p-52},
    {0x1.921fb54442d18p+0, 1.0, 0x1.1a62633145c07p-54},
    {0x1.921fb54442d19p+0, 1.0, -0x1.72cece675d1fdp-53},
    {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -1.0},
    {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 1.0},
    {355.0, -0x1.f9bd0307d1de3p-16, -0x1.fffffffc18e4cp-1},  // 113 pi - 3e-5
    {1.0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
    {2.0, 0x1.d18f6ead1b446p-1, -0x1.aa22657537205p-2},
    {3.0, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1},
    {4.0, -0x1.837b9dddc1eaep-1, -0x1.4eaa606db24c1p-1},
    {5.0, -0x1.eaf81f5e09933p-1, 0x1.22785706b4ad9p-2},
    {6.0, -0x1.1e1f18ab0a2cp-2, 0x1.eb9b7097822f5p-1},
    {10.0, -0x1.1689ef5f34f52p-1, -0x1.ad9ac890c6b1fp-1},
    {22.0, -0x1.220a29f6eb9f4p-7, -0x1.fffadd8d4acdap-1},
    {100.0, -0x1.03425b78c4db8p-1, 0x1.b981dbf665fdfp-1},
    {1000.0, 0x1.a75cc150a206bp-1, 0x1.1ff026793f1bbp-1},
    // Exact values within 1/500 ulp of a halfway point, which glibc rounds the wrong way.
    {0x1.afc7f55ef96e4p+7, 0x1.8a67ea0310f69p-1, -0x1.467a67411db89p-1},
    {0x1.2e7abe98184cp+11, 0x1.72a19293eddb5p-1, 0x1.613cbc861608dp-1},
    {32768.0, 0x1.db0ffc3ecc6e4p-1, 0x1.7de36a119d74bp-2},  // the largest angle of a transformation
    // Either side of 2^20, where the reduction changes from pieces of pi/2 to 2/pi.
    {0x1.fffffffffffffp+19, 0x1.526ccb2de52a8p-2, 0x1.e33ada9352c61p-1},
    {0x1p20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
    {0x1.0000000000001p+20, 0x1.526ccb338edb1p-2, 0x1.e33ada9254f48p-1},
    {1e6, -0x1.6664b2568d867p-2, 0x1.df9df9906d32cp-1},
    {0x1.6a09e667f3bcdp+30, -0x1.7114e4422181bp-1, 0x1.62db2184881a5p-1},
    {1e10, -0x1.f334c7896a4e3p-2, 0x1.bf098901c931ap-1},
    {1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
    {0x1p1023, 0x1.205248cbdb76p-1, -0x1.a719f26c232bfp-1},
    {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
    // The double closest to a multiple of pi/2 (2^-61 from it).
    {0x1.6ac5b262ca1ffp+849, 1.0, -0x1.14ae72e6ba22fp-61},
};

struct AtanCase {
    double x, atan;
};
constexpr AtanCase kAtanCases[] = {
    {0x1p-1074, 0x1p-1074},
    {0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28},
    {0x1p-27, 0x1p-27},
    {3.93839e-08, 0x1.524e1caba9237p-25},  // the smallest ratio the twists take
    // Either side of 1/256 and at 1/128: the first table points.
    {0x1.fffffffffffffp-9, 0x1.ffff5555bbbb6p-9},
    {0x1p-8, 0x1.ffff5555bbbb7p-9},
    {0x1.0000000000001p-8, 0x1.ffff5555bbbb9p-9},
    {0x1p-7, 0x1.fffd555bbba97p-8},
    {0x1.493e61bf53dp-3, 0x1.4673503d581dp-3},  // glibc rounds this the wrong way
    {0.5, 0x1.dac670561bb4fp-2},
    // 1, where the argument turns into its reciprocal.
    {0x1.fffffffffffffp-1, 0x1.921fb54442d18p-1},
    {1.0, 0x1.921fb54442d18p-1},
    {0x1.0000000000001p+0, 0x1.921fb54442d19p-1},
    {2.0, 0x1.1b6e192ebbe44p+0},
    {0x1.4624p+20, 0x1.921fa8b528376p+0},  // the largest ratio the twists take
    {0x1p27, 0x1.921fb52442d18p+0},
    // Beyond 2^60 pi/2 - 1/x rounds to the double nearest pi/2.
    {0x1p60, 0x1.921fb54442d18p+0},
    {0x1.0000000000001p+60, 0x1.921fb54442d18p+0},
    {0x1p1023, 0x1.921fb54442d18p+0},
    {0x1.fffffffffffffp+1023, 0x1.921fb54442d18p+0},
    {kInfinity, 0x1.921fb54442d18p+0},
};

TEST(ExactMath, HardCasesBothSignsAndBothPaths) {
    for (const SinCosCase& c : kSinCosCases) {
        for (const double sign : {1.0, -1.0}) {
            const double x = sign * c.x;
            EXPECT_SAME_DOUBLE(ExactSin(x), sign * c.sine, x);
            EXPECT_SAME_DOUBLE(ExactCos(x), c.cosine, x);
            EXPECT_SAME_DOUBLE(SinAccurate(x), sign * c.sine, x);
            EXPECT_SAME_DOUBLE(CosAccurate(x), c.cosine, x);
            double s = 0, co = 0;
            ExactSinCos(x, &s, &co);
            EXPECT_SAME_DOUBLE(s, sign * c.sine, x);
            EXPECT_SAME_DOUBLE(co, c.cosine, x);
        }
    }
    for (const AtanCase& c : kAtanCases) {
        for (const double sign : {1.0, -1.0}) {
            const double x = sign * c.x;
            EXPECT_SAME_DOUBLE(ExactAtan(x), sign * c.atan, x);
            EXPECT_SAME_DOUBLE(AtanAccurate(x), sign * c.atan, x);
        }
    }
}

TEST(ExactMath, ZerosInfinitiesAndNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_SAME_DOUBLE(ExactSin(0.0), 0.0, 0.0);
    EXPECT_SAME_DOUBLE(ExactSin(-0.0), -0.0, -0.0);  // the sign of zero is kept
    EXPECT_SAME_DOUBLE(ExactCos(-0.0), 1.0, -0.0);
    EXPECT_SAME_DOUBLE(ExactAtan(-0.0), -0.0, -0.0);
    EXPECT_SAME_DOUBLE(ExactAtan(-kInfinity), -0x1.921fb54442d18p+0, -kInfinity);
    for (const double x : {kInfinity, -kInfinity, nan}) {
        EXPECT_TRUE(std::isnan(ExactSin(x))) << x;
        EXPECT_TRUE(std::isnan(ExactCos(x))) << x;
        double s = 0, c = 0;
        ExactSinCos(x, &s, &c);
        EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
    }
    EXPECT_TRUE(std::isnan(ExactAtan(nan)));
}

// ---- Sweeps ---------------------------------------------------------------------------
// splitmix64: the same numbers on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [a, b).
    double Uniform(double a, double b) { return a + (b - a) * (static_cast<double>(Next() >> 11) * 0x1p-53); }
    // Either sign, the magnitude 2^e times [1, 2) for e uniform in [lowest, highest].
    double Scaled(int lowest, int highest) {
        const int e = lowest + static_cast<int>(Next() % static_cast<uint64_t>(highest - lowest + 1));
        const double v = std::ldexp(Uniform(1.0, 2.0), e);
        return (Next() & 1) ? -v : v;
    }

private:
    uint64_t state_;
};

enum class Function { kSinCos, kAtan };

struct Sweep {
    const char* name;
    Function function;
    double (*draw)(Random&);
    uint64_t digest;  // FNV-1a of the results' bytes, in the order Values() gives them
};

// The double nearest k pi/2 for a k below 2^21, moved by up to 4 ulps.
double NearMultipleOfHalfPi(Random& r) {
    const double k = static_cast<double>(1 + r.Next() % (uint64_t{1} << 21));
    double x = k * 0x1.921fb54442d18p+0;
    for (int steps = static_cast<int>(r.Next() % 9) - 4; steps != 0; steps += steps < 0 ? 1 : -1)
        x = std::nextafter(x, steps < 0 ? 0.0 : kInfinity);
    return x;
}

// The angles of the scenes and effects: time times a factor, 3D angles of a
// 32-bit integer over 65536, waves of a few radians; then all magnitudes.
const Sweep kSweeps[] = {
    {"sin/cos within pi/4", Function::kSinCos, [](Random& r) { return r.Uniform(-0.79, 0.79); }, 0x88f2bf9bec4400cfull},
    {"sin/cos within 8", Function::kSinCos, [](Random& r) { return r.Uniform(-8.0, 8.0); }, 0x5f3312eb91014c87ull},
    {"sin/cos within 600", Function::kSinCos, [](Random& r) { return r.Uniform(-600.0, 600.0); }, 0xb87fc1f4a732753dull},
    {"sin/cos within 32768", Function::kSinCos, [](Random& r) { return r.Uniform(-32768.0, 32768.0); },
     0xd2470b660092f146ull},
    {"sin/cos within 5e6", Function::kSinCos, [](Random& r) { return r.Uniform(-5e6, 5e6); }, 0x52e507df7a4b4478ull},
    {"sin/cos near multiples of pi/2", Function::kSinCos, NearMultipleOfHalfPi, 0x6a3cd00f4334b038ull},
    {"sin/cos from 2^-30 to 2^40", Function::kSinCos, [](Random& r) { return r.Scaled(-30, 40); }, 0xbbb32021ee251c94ull},
    {"sin/cos from 2^40 to 2^1023", Function::kSinCos, [](Random& r) { return r.Scaled(40, 1023); },
     0x8c625d4b11076a03ull},
    {"atan within 2", Function::kAtan, [](Random& r) { return r.Uniform(-2.0, 2.0); }, 0x79b2bb1f442fbdc0ull},
    {"atan of float ratios", Function::kAtan,
     [](Random& r) {
         const float a = static_cast<float>(r.Uniform(-300.0, 300.0)), b = static_cast<float>(r.Uniform(-300.0, 300.0));
         return static_cast<double>(a) / b;
     },
     0xd62b9af5874125a4ull},
    {"atan from 2^-30 to 2^64", Function::kAtan, [](Random& r) { return r.Scaled(-30, 64); }, 0xb51799bffb22f858ull},
};

constexpr int kSweepCount = 20000;  // arguments per sweep

uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 0xcbf29ce484222325ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::vector<double> Arguments(const Sweep& sweep, int count) {
    Random random(Fnv1a(sweep.name, std::char_traits<char>::length(sweep.name)));
    std::vector<double> x(count);
    for (double& v : x) v = sweep.draw(random);
    return x;
}

// sin x and cos x (from ExactSin and ExactCos, checked against ExactSinCos) or
// atan x for each argument; or the same from the slow path alone.
std::vector<double> Values(const Sweep& sweep, const std::vector<double>& args, bool slowPathOnly) {
    std::vector<double> values;
    for (const double x : args) {
        if (sweep.function == Function::kAtan) {
            values.push_back(slowPathOnly ? AtanAccurate(x) : ExactAtan(x));
        } else if (slowPathOnly) {
            values.push_back(SinAccurate(x));
            values.push_back(CosAccurate(x));
        } else {
            values.push_back(ExactSin(x));
            values.push_back(ExactCos(x));
            double s = 0, c = 0;
            ExactSinCos(x, &s, &c);
            if (Bits(s) != Bits(values[values.size() - 2]) || Bits(c) != Bits(values.back())) {
                EXPECT_SAME_DOUBLE(s, values[values.size() - 2], x);
                EXPECT_SAME_DOUBLE(c, values.back(), x);
            }
        }
    }
    return values;
}

struct SweepValues {
    std::vector<double> args, values;
};

SweepValues Evaluate(const Sweep& sweep, int count) {
    SweepValues v{Arguments(sweep, count), {}};
    v.values = Values(sweep, v.args, false);
    return v;
}

// Each sweep's arguments and values from the public functions, worked out once
// for the two tests below.
const SweepValues& Evaluated(const Sweep& sweep) {
    static const std::vector<SweepValues> all = [] {
        std::vector<SweepValues> v;
        for (const Sweep& s : kSweeps) v.push_back(Evaluate(s, kSweepCount));
        return v;
    }();
    return all[&sweep - kSweeps];
}

// The digests were recorded on x86-64, where the next test shows every value
// to be correctly rounded; another platform must give the same bits.
TEST(ExactMath, SweepsGiveTheRecordedBitsOnBothPaths) {
    for (const Sweep& sweep : kSweeps) {
        const std::vector<double>& args = Evaluated(sweep).args;
        const std::vector<double>& quick = Evaluated(sweep).values;
        const std::vector<double> slow = Values(sweep, args, true);
        EXPECT_EQ(Fnv1a(quick.data(), quick.size() * sizeof(double)), sweep.digest)
            << sweep.name << ": digest 0x" << std::hex << Fnv1a(quick.data(), quick.size() * sizeof(double));
        const size_t perArgument = quick.size() / args.size();
        for (size_t i = 0; i < quick.size(); ++i) {
            if (Bits(quick[i]) == Bits(slow[i])) continue;
            ADD_FAILURE() << sweep.name << std::hexfloat << ": the slow path gives " << slow[i] << ", the quick one "
                          << quick[i] << " at x = " << args[i / perArgument];
            break;
        }
    }
}

#ifdef EXACT_MATH_TEST_AGAINST_GLIBC
// libquadmath's functions, when the system has the library.
struct QuadMath {
    using Function = __float128 (*)(__float128);
    Function sin = nullptr, cos = nullptr, atan = nullptr;

    QuadMath() {
        void* library = dlopen("libquadmath.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        sin = reinterpret_cast<Function>(dlsym(library, "sinq"));
        cos = reinterpret_cast<Function>(dlsym(library, "cosq"));
        atan = reinterpret_cast<Function>(dlsym(library, "atanq"));
    }
    bool Loaded() const { return sin != nullptr && cos != nullptr && atan != nullptr; }
};

// The correctly rounded double from the quad-precision value q (good to
// 2^-112), or NaN when q is too near a halfway point between doubles to tell.
double Settle(__float128 q) {
    const double nearest = static_cast<double>(q);
    const double other = std::nextafter(nearest, q > nearest ? kInfinity : -kInfinity);
    const __float128 halfway = (static_cast<__float128>(nearest) + other) / 2;
    const __float128 distance = q > halfway ? q - halfway : halfway - q;
    return distance > (q < 0 ? -q : q) * 0x1p-100 ? nearest : std::numeric_limits<double>::quiet_NaN();
}

struct Tally {
    long values = 0, glibcMisrounded = 0;
};

// Each value ours or glibc's, and where they differ, ours the correctly rounded one.
void CompareWithGlibc(const Sweep& sweep, const SweepValues& evaluated, const QuadMath& quad, Tally* tally) {
    const std::vector<double>& args = evaluated.args;
    const std::vector<double>& ours = evaluated.values;
    int failures = 0;
    auto check = [&](double x, double mine, double glibc, QuadMath::Function reference, const char* name) {
        ++tally->values;
        if (Bits(mine) == Bits(glibc)) return;
        const double exact = Settle(reference(x));
        if (Bits(mine) == Bits(exact)) {
            ++tally->glibcMisrounded;
        } else if (++failures <= 5) {
            ADD_FAILURE() << sweep.name << std::hexfloat << ": " << name << "(" << x << ") is " << mine << ", glibc's "
                          << glibc << ", the correctly rounded " << exact;
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const double x = args[i];
        if (sweep.function == Function::kAtan) {
            check(x, ours[i], std::atan(x), quad.atan, "atan");
        } else {
            check(x, ours[2 * i], std::sin(x), quad.sin, "sin");
            check(x, ours[2 * i + 1], std::cos(x), quad.cos, "cos");
        }
    }
}

void CompareAllWithGlibc(int count) {
    const QuadMath quad;
    if (!quad.Loaded()) GTEST_SKIP() << "no libquadmath.so.0 to settle the disagreements with glibc";
    for (const Sweep& sweep : kSweeps) {
        Tally tally;
        CompareWithGlibc(sweep, count == kSweepCount ? Evaluated(sweep) : Evaluate(sweep, count), quad, &tally);
        std::printf("[ glibc    ] %s: %ld values, %ld the same as glibc's, %ld correctly rounded where glibc's is not\n",
                    sweep.name, tally.values, tally.values - tally.glibcMisrounded, tally.glibcMisrounded);
    }
}

TEST(ExactMath, SweepsAgreeWithGlibcOrAreTheCorrectlyRoundedOnes) { CompareAllWithGlibc(kSweepCount); }

// The same over 2.5 million arguments a sweep (about 20 s in an optimised
// build): --gtest_also_run_disabled_tests --gtest_filter='*LongSweeps*'.
TEST(ExactMath, DISABLED_LongSweepsAgainstGlibc) { CompareAllWithGlibc(125 * kSweepCount); }
#endif

}  // namespace
