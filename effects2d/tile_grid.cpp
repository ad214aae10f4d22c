// The tile grid: a field of sprite cells whose rows scroll right at random, with
// an animated sprite size and a stored cell picture shown between 20 and 30 s.
#include "effects2d/tile_grid.h"

#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "data/embedded.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/sprites.h"

namespace {

// Sprite size offset of mode 0 at time t; false when the grid is not drawn at all.
bool TileSizeOffset(int32_t t, int32_t* offset) {
    int32_t k = 0;
    if (t > 17000) {
        // The square wraps in 32 bits; it only matters before 20000 ms, where it fits.
        const uint32_t d = static_cast<uint32_t>(t) - 17000u;
        const int32_t square = static_cast<int32_t>(d * d);
        k = NearestInt32(static_cast<double>(square) * 0.00005);
    }
    if (t >= 20000) {
        const double v = 14.0 - static_cast<double>(t - 20000) * 0.003333333333333333;
        k = v < 2.0 ? 4 : NearestInt32(v * v);
        if (t < 30000) std::memcpy(Effects2D.TileGrid, Content2D.TilePattern, kGridCells);
    }
    if (t > 40000) k = NearestInt32(4.0 - static_cast<double>(t - 40000) * 0.025);
    if (t > 65000) {
        k = 0;
    } else if (k <= -15) {
        return false;
    }
    *offset = k;
    return true;
}

}  // namespace

int32_t GridCellY(int r) { return NearestInt32(15.5 * r + 7.0); }

bool ParseTilePattern(const char* text, uint64_t length, uint8_t* cells) {
    uint64_t pos = 0;
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridStride; ++c, ++pos) {
            if (pos >= length) return false;
            uint8_t value;
            switch (text[pos]) {
                case 'O': value = 0; break;
                case 'o': value = 1; break;
                case '#': value = 2; break;
                case '.': value = 3; break;
                default: return false;
            }
            cells[r * kGridStride + c] = value;
        }
        if (pos < length && text[pos] == '\r') ++pos;
        if (pos >= length || text[pos] != '\n') return false;
        ++pos;
    }
    return pos == length;
}

bool LoadTilePattern() {
    if (Content2D.TilePatternLoaded) return true;
    // The stored pattern: 817 cell values 0..3 in the 43-per-row layout.
    const EmbeddedFile* file = FindEmbeddedFile("tiles/pattern.bin");
    bool valid = file && file->size == uint64_t(kGridCells);
    for (int i = 0; valid && i < kGridCells; ++i) valid = file->bytes[i] <= 3;
    if (!valid) {
        std::memset(Content2D.TilePattern, 3, kGridCells);
        return false;
    }
    std::memcpy(Content2D.TilePattern, file->bytes, kGridCells);
    Content2D.TilePatternLoaded = true;
    return true;
}

void ResetTileGrid() {
    std::memset(Effects2D.TileGrid, 5, kGridCells);
    Effects2D.TileStepClock = KeepFloat(SceneTime);
    Effects2D.TileGridWasReset = true;
}

void ScrollTileRow() {
    const int32_t t = SceneTime;
    int32_t n = 100 - t / 200;
    if (n < 5) n = 5;
    const int32_t row = NextRandom() % kGridRows;
    uint8_t* cells = Effects2D.TileGrid + row * kGridStride;
    std::memmove(cells + 1, cells, kGridStride - 1);
    cells[0] = static_cast<uint8_t>(NextRandom() % (n + 4));
    if (t > 86000) cells[0] = static_cast<uint8_t>(NextRandom() % 3);
    if (t > 94000) cells[0] = static_cast<uint8_t>(NextRandom() % 5);
    if (t > 99000) cells[0] = 5;
}

void DrawTileGrid(uint8_t* canvas, int32_t mode) {
    LoadTilePattern();
    const int32_t t = SceneTime;
    if (!Effects2D.TileGridWasReset) ResetTileGrid();
    // The time is compared exactly with the float clock (not rounded to float first).
    while (static_cast<double>(t) > static_cast<double>(Effects2D.TileStepClock)) {
        ScrollTileRow();
        const float next = KeepFloat(static_cast<double>(Effects2D.TileStepClock) + 10.0);
        // From 2^28 ms on a 10 ms step no longer changes the float: stop catching up.
        if (next == Effects2D.TileStepClock) break;
        Effects2D.TileStepClock = next;
    }
    int32_t k;
    if (!TileSizeOffset(t, &k) || !canvas) return;
    BeginSpriteBatch();  // every cell is one size: the scaled texels are shared
    for (int r = 0; r < kGridDrawnRows; ++r) {
        const int32_t y = GridCellY(r);
        const uint8_t* cells = Effects2D.TileGrid + r * kGridStride;
        for (int c = 0; c < kGridDrawnColumns; ++c) {
            const uint8_t g = cells[c];
            if (g >= 3) continue;
            const uint8_t* sprite = Content3D.TextureBank[g + 2];
            const int32_t x = GridCellX(c);
            if (mode == 0) {
                DrawSpriteSub(x, y, k + 15, 255, sprite, canvas);
            } else if (mode == 1) {
                DrawSpriteAdd(x, y, 15, 127, sprite, canvas);
            } else {
                DrawSpriteSub(x, y, 25, 63, sprite, canvas);
            }
        }
    }
    EndSpriteBatch();
}
