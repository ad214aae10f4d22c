// The 2D effects' content: the images, palettes, font, text table, shadow bars
// and cell picture, built once at start-up (InitContent) and only read after
// it, so that a checkpoint does not copy it. The three working images are the
// exception: Canvas, WorkImage and HeldImage point at pixels in the running
// state (Images2D), which a checkpoint copies.
#pragma once

#include <cstdint>

#include "effects2d/font.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"

struct Effects2DContent {
    // 640x280 images (179200 bytes, 640 per row) unless noted.
    uint8_t* Canvas = nullptr;          // composed and presented every frame
    uint8_t* WorkImage = nullptr;       // second drawing surface of the scenes
    uint8_t* HeldImage = nullptr;       // keeps a picture across frames
    uint8_t* TextStrip = nullptr;       // one text line of the overlay (first 48 rows)
    uint8_t* BannerImage = nullptr;     // 640x80 banner in its first 51200 bytes
    uint8_t* LogoImage = nullptr;       // rows of 350 bytes, 197 rows used
    uint8_t* FontImage = nullptr;       // 320x200 font picture
    uint8_t* GreetingsImage = nullptr;  // the greetings text
    uint8_t* BackdropImage = nullptr;   // soft-edged two-level picture
    uint8_t* PaletteA = nullptr;        // 768 bytes of RGB triples each
    uint8_t* PaletteB = nullptr;
    uint8_t* PaletteC = nullptr;
    uint8_t* TitleImage = nullptr;                // the title lettering (rows 90..199)
    const uint8_t* StampImages[4] = {};           // 64x64 raw stamps, in place in the built-in data
    // The font (BuildFont).
    GlyphEntry GlyphTable[kMaxMarkers] = {};
    int32_t GlyphCount = 0;             // G
    uint8_t CharacterMap[256] = {};     // the first G characters, zero-filled after
    uint8_t* FontPicture = nullptr;     // the font's own copy of the picture
    // The timed texts (BuildTextTable).
    TextEntry TextTable[kTextEntries] = {};
    // The sweeping bars (SeedShadowBars).
    ShadowBarRecord ShadowBar[kShadowBarCount] = {};
    // The picture made of cells (values 0..3, 3 empty), in the tile grid's layout (LoadTilePattern).
    uint8_t TilePattern[kGridCells] = {};
    bool TilePatternLoaded = false;  // later LoadTilePattern calls do nothing
};

extern Effects2DContent Content2D;
