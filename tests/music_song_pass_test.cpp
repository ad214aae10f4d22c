// One pass of a song: PlayerRenderPass stops right before the row that starts
// the song again (past the last order, or by a jump back), whatever the speed,
// tempo, pattern delays, loops, breaks and jumps on the way, and gives the same
// samples as PlayerRender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music_test_util.h"

namespace {

using namespace music_test;

// A song of `orders` orders, one pattern of 4 rows each, speed 3, a note on the
// first row of every pattern.
ModuleDescription FourRowSong(uint32_t orders, uint32_t restart = 0) {
    ModuleDescription d = OneInstrumentSong(3, 4, 2);
    d.patterns.clear();
    d.orders.clear();
    for (uint32_t o = 0; o < orders; ++o) {
        BuilderPattern p(4);
        p.Note(0, 0, uint8_t(40 + 5 * o), 1);
        d.patterns.push_back(p);
        d.orders.push_back(uint8_t(o));
    }
    d.restart_order = restart;
    return d;
}

// Frames of a pass whose ticks have these lengths (1/256 frame each): the tick
// that starts the song again comes after all of them.
uint32_t PassFrames(const std::vector<uint32_t>& tick_lengths) {
    uint64_t sum = 0;
    for (uint32_t length : tick_lengths) sum += length;
    return uint32_t(sum / 256);
}

std::vector<uint32_t> Ticks(uint32_t count, uint32_t tempo = 125) { return std::vector<uint32_t>(count, TickLength(tempo)); }

struct Effect {
    uint32_t pattern, row;
    uint8_t effect, parameter;
};

TEST(PlayerRenderPass, StopsBeforeTheRowThatStartsTheSongAgain) {
    // Songs of four-row patterns at speed 3, with effects on channel 1.
    struct Case {
        const char* what;
        uint32_t orders, restart;
        std::vector<Effect> effects;
        std::vector<uint32_t> ticks;  // the pass
        uint8_t speed = 3;
    } cases[] = {
        {"two orders to their end", 2, 0, {}, Ticks(24)},
        {"speed 1", 1, 0, {}, Ticks(4), 1},
        {"speed 5 from row 1", 1, 0, {{0, 1, 15, 5}}, Ticks(3 + 3 * 5)},
        // Tempo 32: ticks of 3445.3125 frames, the fraction carried from tick to tick.
        {"tempo 32 from row 2", 1, 0, {{0, 2, 15, 32}}, [] {
             std::vector<uint32_t> t = Ticks(6);
             for (uint32_t length : Ticks(6, 32)) t.push_back(length);
             return t;
         }()},
        {"row 1 delayed by two rows", 1, 0, {{0, 1, 50, 2}}, Ticks(3 + 9 + 3 + 3)},
        // Rows 0, 1, 0, 1, 0, 1, 2, 3: the loop's jumps back do not start the song again.
        {"pattern loop in a one-order song", 1, 0, {{0, 0, 42, 0}, {0, 1, 42, 2}}, Ticks(8 * 3)},
        {"break in the last order", 2, 0, {{1, 1, 13, 0}}, Ticks(6 * 3)},
        {"jump from the last order to the restart order", 3, 1, {{2, 0, 11, 1}}, Ticks(9 * 3)},
        {"end of the last order, restart order 1", 3, 1, {}, Ticks(12 * 3)},
        {"end of a last order that is the restart order", 3, 2, {}, Ticks(12 * 3)},
        // A break past the last order goes to the restart order, whatever its row.
        {"break to row 3 in a one-order song", 1, 0, {{0, 1, 13, 3}}, Ticks(2 * 3)},
        // Orders 0 and 1 for ever: the pass ends where the jump goes back.
        {"jump back from an order before the last", 3, 0, {{1, 0, 11, 0}}, Ticks(5 * 3)},
        {"jump forward over an order", 3, 0, {{0, 0, 11, 2}}, Ticks(5 * 3)},
    };
    for (const Case& c : cases) {
        ModuleDescription d = FourRowSong(c.orders, c.restart);
        d.speed = c.speed;
        for (const Effect& e : c.effects) d.patterns[e.pattern].Effect(e.row, 1, e.effect, e.parameter);
        const uint32_t expected = PassFrames(c.ticks);
        std::vector<int32_t> reference(2 * size_t(expected));
        {
            LoadedSong song(d);
            PlayerRender(expected, reference.data());
        }
        for (uint32_t piece : {1000u, 20000u}) {
            LoadedSong song(d);
            std::vector<int32_t> pass(2 * size_t(expected) + 2 * piece);
            uint32_t frames = 0;
            SongPass state{};
            while (!state.wrapped && frames <= expected)
                frames += PlayerRenderPass(piece, pass.data() + 2 * size_t(frames), &state);
            ASSERT_TRUE(state.wrapped) << c.what;
            EXPECT_EQ(frames, expected) << c.what << ", pieces of " << piece;
            pass.resize(2 * size_t(frames));
            EXPECT_TRUE(pass == reference) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(PlayerRenderPass, RendersAllItIsAskedForBeforeTheWrap) {
    LoadedSong song(FourRowSong(2));
    std::vector<int32_t> mix(2 * 1000);
    SongPass pass{};
    EXPECT_EQ(PlayerRenderPass(1000, mix.data(), &pass), 1000u);
    EXPECT_FALSE(pass.wrapped);
    EXPECT_EQ(pass.rows, 1u);  // 1000 frames: two ticks of the first row
    // Not playing: silence, and nothing ends.
    PlayerStop();
    std::vector<int32_t> silent(2 * 1000, 7);
    EXPECT_EQ(PlayerRenderPass(1000, silent.data(), &pass), 1000u);
    EXPECT_FALSE(pass.wrapped);
    EXPECT_EQ(silent, std::vector<int32_t>(2 * 1000, 0));
}

}  // namespace
