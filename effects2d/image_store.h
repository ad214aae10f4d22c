// The shared 8-bit images, the three source palettes, the stored pictures and
// the one pseudo-random generator.
#pragma once

#include <cstdint>

// 640x280 images (179200 bytes, 640 per row) unless noted.
extern uint8_t* Canvas;          // composed and presented every frame
extern uint8_t* WorkImage;       // second drawing surface of the scenes
extern uint8_t* HeldImage;       // keeps a picture across frames
extern uint8_t* TextStrip;       // one text line of the overlay (first 48 rows)
extern uint8_t* BannerImage;     // 640x80 banner in its first 51200 bytes
extern uint8_t* LogoImage;       // rows of 350 bytes, 197 rows used
extern uint8_t* FontImage;       // 320x200 font picture
extern uint8_t* GreetingsImage;  // the greetings text
extern uint8_t* BackdropImage;   // soft-edged two-level picture
extern uint8_t* PaletteA;        // 768 bytes of RGB triples each
extern uint8_t* PaletteB;
extern uint8_t* PaletteC;
extern uint8_t* TitleImage;      // the title lettering (rows 90..199)
extern const uint8_t* StampImages[4];  // 64x64 raw stamps, in place in the built-in data

struct RandomStateRecord {
    uint32_t s[8];
};

// 0..32767; advances Effects2D.RandomState (all arithmetic modulo 2^32).
int32_t NextRandom();
// Allocates the images and palettes above in their fixed order (Canvas,
// WorkImage and HeldImage are the pixels in Effects2D); clears Canvas and WorkImage.
void AllocateImageBuffers();
// Decodes a run-length PCX stream into length bytes and copies its 768-byte palette.
// A null stream (a picture missing from the built-in data) gives length black
// bytes and a black palette.
void DecodeRleImage(const uint8_t* stored, int32_t length, uint8_t* destination, uint8_t* palette);
// Decodes and prepares all stored pictures and builds the font.
void LoadImagesAndFont();
