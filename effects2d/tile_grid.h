// The tile grid: 40x18 sprites from TextureBank entries 2..4 on a regular grid,
// whose rows slide right one cell at a time at random, fed by random new cells on
// the left, with a stored picture made of cells shown for a stretch of time.
#pragma once

#include <cstdint>

// Grid geometry shared by the sprite fields: 19 stored rows of 43 cells, of which
// rows 0..17 and columns 0..39 are drawn.
constexpr int kGridStride = 43;
constexpr int kGridRows = 19;
constexpr int kGridCells = kGridStride * kGridRows;  // 817
constexpr int kGridDrawnRows = 18;
constexpr int kGridDrawnColumns = 40;

// Sprite centre of column c: 7 + 16c.
constexpr int32_t GridCellX(int c) { return 7 + 16 * c; }
// Sprite centre of row r: 15.5r + 7 rounded to nearest, ties to even.
int32_t GridCellY(int r);

// The grid's cells, its step clock and its reset flag are in the 2D effects'
// running state (Effects2D, effects2d/effects2d_state.h).
// The picture made of cells (values 0..3, 3 empty), same layout as the grid.

// Fills TilePattern from the built-in 817-byte file "tiles/pattern.bin" (once;
// later calls do nothing). Returns false if the file is missing or malformed,
// leaving the pattern empty (all 3).
bool LoadTilePattern();
// Parses the pattern's source text (tools/tilegen/pattern.txt): 19 lines of 43
// cells ('O' 0, 'o' 1, '#' 2, '.' 3).
// Returns false on any other shape or character.
bool ParseTilePattern(const char* text, uint64_t length, uint8_t* cells);

// All cells 5, step clock = SceneTime, reset flag set.
void ResetTileGrid();
// One scroll step: a random row moves right by one cell and gets a random new cell 0.
void ScrollTileRow();
// Catches the grid up with SceneTime and draws it: mode 0 subtractive sprites of an
// animated size, mode 1 small additive ones, any other mode larger faint subtractive ones.
// With a null canvas it only catches the grid up.
void DrawTileGrid(uint8_t* canvas, int32_t mode);
