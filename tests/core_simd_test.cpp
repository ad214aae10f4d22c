// The 128-bit vector operations: the set this build uses (SSE2 on x86-64)
// against the lane-by-lane definitions of core/simd_plain.h over edge and random
// lanes, and the definitions themselves against known answers, so that a
// processor without SSE2 checks its set too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/simd.h"
#include "core/simd_plain.h"

namespace {

using Bytes = std::array<uint8_t, 16>;

// Bytes has no 16-byte alignment, so the load goes through Load rather than LoadAligned, which is
// used only on the alignas copy in Built.
template <class Set>
typename Set::Vec In(const Bytes& b) {
    return Set::Load(b.data());
}

// Stores the vector back into a plain array, so the results of both sets compare as bytes whatever
// each set's vector type is.
template <class Set>
Bytes Out(typename Set::Vec v) {
    Bytes b;
    Set::Store(b.data(), v);
    return b;
}

// Each operation through both sets: Simd (the build's) and PlainVectors.
using Unary = Bytes (*)(const Bytes&);
using Binary = Bytes (*)(const Bytes&, const Bytes&);
// Holds one operation run two ways on the same input: tested through Simd and plain through
// PlainVectors; the tests require the two outputs to be byte-identical.
struct UnaryOp {
    const char* name;
    Unary tested, plain;
};
struct BinaryOp {
    const char* name;
    Binary tested, plain;
};
// The lambdas capture nothing, so they convert to the Unary and Binary pointers. The op token is
// pasted after the set name, which lets AddShifts pass "template ShiftLeft16<N>" to form
// Simd::template ShiftLeft16<N>. The #op name then reads literally with N, not the count, which is
// why the shift test also prints the table index.
#define VEC_UNARY(op)                                                                           \
    UnaryOp{#op, [](const Bytes& a) { return Out<Simd>(Simd::op(In<Simd>(a))); },               \
            [](const Bytes& a) { return Out<PlainVectors>(PlainVectors::op(In<PlainVectors>(a))); }}
#define VEC_BINARY(op)                                                                          \
    BinaryOp{#op,                                                                               \
             [](const Bytes& a, const Bytes& b) { return Out<Simd>(Simd::op(In<Simd>(a), In<Simd>(b))); }, \
             [](const Bytes& a, const Bytes& b) {                                               \
                 return Out<PlainVectors>(PlainVectors::op(In<PlainVectors>(a), In<PlainVectors>(b))); \
             }}

const BinaryOp kBinaryOps[] = {
    VEC_BINARY(And),             VEC_BINARY(Or),              VEC_BINARY(Xor),
    VEC_BINARY(AndNot),          VEC_BINARY(AddSaturateU8),   VEC_BINARY(SubSaturateU8),
    VEC_BINARY(Add16),           VEC_BINARY(Sub16),           VEC_BINARY(MulLow16),
    VEC_BINARY(MulHighS16),      VEC_BINARY(MinS16),          VEC_BINARY(MaxS16),
    VEC_BINARY(MulAddPairsS16),  VEC_BINARY(Add32),           VEC_BINARY(Sub32),
    VEC_BINARY(MulLow32),        VEC_BINARY(Equal32),         VEC_BINARY(InterleaveLow8),
    VEC_BINARY(InterleaveHigh8), VEC_BINARY(InterleaveLow16), VEC_BINARY(InterleaveHigh16),
    VEC_BINARY(InterleaveLow32), VEC_BINARY(InterleaveHigh32), VEC_BINARY(InterleaveLow64),
    VEC_BINARY(InterleaveHigh64), VEC_BINARY(PackSaturateU8), VEC_BINARY(PackSaturateS8),
    VEC_BINARY(PackSaturateS16),
};

// The fixed seed gives the same 602 inputs on every call, so all three tests see the same vectors
// and a failure repeats exactly. The inputs are 600 random vectors, then all-zero, then all-ones.
std::vector<Bytes> Inputs() {
    // Bytes drawn half the time from the edges of 8-, 16- and 32-bit lanes, so
    // that lanes such as 0x8000, 0x7FFF, 0xFFFF and 0x80000000 come up often.
    const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x81, 0x0A};
    std::mt19937 random(20240613);
    std::vector<Bytes> inputs(600);
    for (Bytes& b : inputs)
        for (uint8_t& byte : b)
            byte = random() % 2 ? edges[random() % std::size(edges)] : static_cast<uint8_t>(random());
    // Bytes{} value-initialises every byte to zero. ones has no defined contents until the fill.
    inputs.push_back(Bytes{});
    Bytes ones;
    ones.fill(0xFF);
    inputs.push_back(ones);
    return inputs;
}

// Gives 32 lowercase hex digits with byte 0 first; for example, byte 0x3C gives "3c". Comparing
// these strings makes a failure print the differing bytes in readable form.
std::string Hex(const Bytes& b) {
    std::string s;
    for (uint8_t byte : b) s += "0123456789abcdef"[byte >> 4], s += "0123456789abcdef"[byte & 15];
    return s;
}

TEST(Simd, EveryTwoOperandOperationMatchesItsDefinition) {
    const std::vector<Bytes> inputs = Inputs();
    for (const BinaryOp& op : kBinaryOps)
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Bytes& a = inputs[i];
            // Pairs input i with input (i*7+3) mod 602, so each a meets a different b. For
            // example, i=0 takes input 3, and the zero vector (i=600) takes input 591. ASSERT ends
            // the test at the first mismatch.
            const Bytes& b = inputs[(i * 7 + 3) % inputs.size()];
            ASSERT_EQ(Hex(op.tested(a, b)), Hex(op.plain(a, b))) << op.name << " of " << Hex(a) << " and " << Hex(b);
        }
}

// Shifts at every count the lane allows, run through the same table.
template <int N>
void AddShifts(std::vector<UnaryOp>& ops) {
    // if constexpr stops the 16-bit shifts before a count of 16 is instantiated, and the recursion
    // stops after N=31. This yields counts 0..15 for 16-bit lanes and 0..31 for 32-bit lanes.
    if constexpr (N < 16) {
        ops.push_back(VEC_UNARY(template ShiftLeft16<N>));
        ops.push_back(VEC_UNARY(template ShiftRightU16<N>));
        ops.push_back(VEC_UNARY(template ShiftRightS16<N>));
    }
    ops.push_back(VEC_UNARY(template ShiftLeft32<N>));
    ops.push_back(VEC_UNARY(template ShiftRightU32<N>));
    ops.push_back(VEC_UNARY(template ShiftRightS32<N>));
    if constexpr (N < 31) AddShifts<N + 1>(ops);
}

TEST(Simd, ShiftsAtEveryCountMatchTheirDefinitions) {
    std::vector<UnaryOp> ops;
    AddShifts<0>(ops);
    // 144 entries proves the recursion reached every count.
    ASSERT_EQ(ops.size(), 16u * 3 + 32u * 3);
    const std::vector<Bytes> inputs = Inputs();
    for (size_t k = 0; k < ops.size(); ++k)
        for (const Bytes& a : inputs)
            ASSERT_EQ(Hex(ops[k].tested(a)), Hex(ops[k].plain(a))) << ops[k].name << " #" << k << " of " << Hex(a);
}

// Loads, stores and the ways of making a vector from numbers.
template <class Set>
std::vector<Bytes> Built(const Bytes& a, uint64_t n) {
    // h(k) takes 16 bits starting at bit 8k, so neighbouring lanes overlap; w(k) takes 32 bits
    // starting at bit 16k. For example, n=0x1122334455667788 gives h(1)=0x6677 and
    // w(1)=0x33445566. The top windows run past bit 63 and come out zero-extended.
    const auto h = [n](int k) { return static_cast<int16_t>(n >> (8 * k)); };
    const auto w = [n](int k) { return static_cast<int32_t>(n >> (16 * k)); };
    Bytes low;
    low.fill(0xAA);  // StoreLow leaves bytes 8..15 as they are
    // Only the low 8 bytes of a are written; the 0xAA bytes show any write beyond them.
    Set::StoreLow(low.data(), In<Set>(a));
    // LoadAligned needs a 16-byte-aligned address, which the alignas copy provides.
    alignas(16) Bytes aligned = a;
    // The 14 results are compared as one vector, so a failure reports a and n but not which
    // construction differed. The Insert16 calls pass 32-bit w() values, so both sets must agree on
    // what a lane keeps of them.
    return {Out<Set>(Set::Zero()),
            Out<Set>(Set::LoadLow(a.data())),
            low,
            Out<Set>(Set::LoadAligned(aligned.data())),
            Out<Set>(Set::Splat8(static_cast<int8_t>(n))),
            Out<Set>(Set::Splat16(h(0))),
            Out<Set>(Set::Splat32(w(0))),
            Out<Set>(Set::Set16(h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7))),
            Out<Set>(Set::Set32(w(0), w(1), w(2), w(3))),
            Out<Set>(Set::FromInt32(w(1))),
            Out<Set>(Set::FromUint64(n)),
            Out<Set>(Set::template Insert16<0>(In<Set>(a), w(0))),
            Out<Set>(Set::template Insert16<5>(In<Set>(a), w(1))),
            Out<Set>(Set::template Insert16<7>(In<Set>(a), w(2)))};
}

TEST(Simd, LoadsStoresAndConstructionMatchTheirDefinitions) {
    // A separate 64-bit engine draws n for each input, independent of the input bytes. EXPECT
    // keeps going so that every differing input is reported.
    std::mt19937_64 random(77);
    for (const Bytes& a : Inputs()) {
        const uint64_t n = random();
        EXPECT_EQ(Built<Simd>(a, n), Built<PlainVectors>(a, n)) << Hex(a) << " " << n;
    }
}

// The definitions at the points where wrapping, saturation and signs decide,
// in lanes of the width each operation works on.
template <class T>
Bytes Lanes(std::initializer_list<T> values) {
    // The l{} initialisation leaves every lane not given a value at zero. Several expected vectors
    // below list fewer lanes than the width because their last lanes are 0.
    std::array<T, 16 / sizeof(T)> l{};
    std::copy(values.begin(), values.end(), l.begin());
    Bytes b;
    std::memcpy(b.data(), l.data(), 16);
    return b;
}

// Worked values from these inputs: 200+100 saturates to 255, and 10-20 saturates to 0. -32768 +
// -32768 wraps to 0 and 32767+2 wraps to -32767. 300*300=90000 keeps 24464 as its low half and 1
// as its high half. (-32768)² is 2^30, so its high half is 16384. Doubling 2^30 in a pair sum
// reaches 2^31, which wraps to INT32_MIN.
TEST(Simd, DefinitionsGiveTheKnownAnswers) {
    using P = PlainVectors;
    const Bytes u8a = Lanes<uint8_t>({200, 10, 255, 0, 128});
    const Bytes u8b = Lanes<uint8_t>({100, 20, 1, 0, 128});
    const Bytes s16a = Lanes<int16_t>({-32768, 32767, -1, 300, -300, 2, -32768, 0});
    const Bytes s16b = Lanes<int16_t>({-32768, 2, -1, 300, 3, -32768, 1, 0});
    const Bytes s32a = Lanes<int32_t>({INT32_MIN, -1, 70000, 0});
    const Bytes s32b = Lanes<int32_t>({-1, -1, -70000, 0});
    struct Case {
        const char* what;
        Bytes got, expected;
    };
    const Case cases[] = {
        {"AddSaturateU8", Out<P>(P::AddSaturateU8(In<P>(u8a), In<P>(u8b))), Lanes<uint8_t>({255, 30, 255, 0, 255})},
        {"SubSaturateU8", Out<P>(P::SubSaturateU8(In<P>(u8a), In<P>(u8b))), Lanes<uint8_t>({100, 0, 254, 0, 0})},
        {"Add16", Out<P>(P::Add16(In<P>(s16a), In<P>(s16b))),
         Lanes<int16_t>({0, -32767, -2, 600, -297, -32766, -32767})},
        {"MulLow16", Out<P>(P::MulLow16(In<P>(s16a), In<P>(s16b))), Lanes<int16_t>({0, -2, 1, 24464, -900, 0, -32768})},
        {"MulHighS16", Out<P>(P::MulHighS16(In<P>(s16a), In<P>(s16b))), Lanes<int16_t>({16384, 0, 0, 1, -1, -1, -1})},
        {"MulAddPairsS16", Out<P>(P::MulAddPairsS16(In<P>(s16a), In<P>(s16b))),
         Lanes<int32_t>({1073741824 + 65534, 1 + 90000, -900 - 65536, -32768})},
        {"MulAddPairsS16 at its one overflow", Out<P>(P::MulAddPairsS16(P::Splat16(-32768), P::Splat16(-32768))),
         Lanes<int32_t>({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN})},
        {"MinS16", Out<P>(P::MinS16(In<P>(s16a), In<P>(s16b))),
         Lanes<int16_t>({-32768, 2, -1, 300, -300, -32768, -32768})},
        {"PackSaturateU8", Out<P>(P::PackSaturateU8(In<P>(s16a), In<P>(s16b))),
         Lanes<uint8_t>({0, 255, 0, 255, 0, 2, 0, 0, 0, 2, 0, 255, 3, 0, 1, 0})},
        {"PackSaturateS8", Out<P>(P::PackSaturateS8(In<P>(s16a), In<P>(s16b))),
         Lanes<int8_t>({-128, 127, -1, 127, -128, 2, -128, 0, -128, 2, -1, 127, 3, -128, 1, 0})},
        {"PackSaturateS16", Out<P>(P::PackSaturateS16(In<P>(s32a), In<P>(s32b))),
         Lanes<int16_t>({-32768, -1, 32767, 0, -1, -1, -32768, 0})},
        {"MulLow32", Out<P>(P::MulLow32(In<P>(s32a), In<P>(s32b))),
         Lanes<int32_t>({INT32_MIN, 1, static_cast<int32_t>(uint32_t(70000) * uint32_t(-70000)), 0})},
        {"Equal32", Out<P>(P::Equal32(In<P>(s32a), In<P>(s32b))), Lanes<int32_t>({0, -1, 0, -1})},
        {"ShiftRightS16<15>", Out<P>(P::ShiftRightS16<15>(In<P>(s16a))), Lanes<int16_t>({-1, 0, -1, 0, -1, 0, -1, 0})},
        {"ShiftRightU32<31>", Out<P>(P::ShiftRightU32<31>(In<P>(s32a))), Lanes<int32_t>({1, 1, 0, 0})},
        {"InterleaveLow16", Out<P>(P::InterleaveLow16(In<P>(s16a), In<P>(s16b))),
         Lanes<int16_t>({-32768, -32768, 32767, 2, -1, -1, 300, 300})},
        {"InterleaveHigh32", Out<P>(P::InterleaveHigh32(In<P>(s32a), In<P>(s32b))),
         Lanes<int32_t>({70000, -70000, 0, 0})},
        {"FromUint64", Out<P>(P::FromUint64(0x8877665544332211u)),
         Lanes<uint8_t>({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})},
    };
    // EXPECT reports every failing case by its label, not only the first.
    for (const Case& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.expected)) << c.what;
}

}  // namespace
