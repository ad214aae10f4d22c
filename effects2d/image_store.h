// The shared 8-bit images, the three source palettes, the stored pictures and
// the one pseudo-random generator.
#pragma once

#include <cstdint>

// 640x280 images (179200 bytes, 640 per row) unless noted.

struct RandomStateRecord {
    uint32_t s[8];
};

// 0..32767; advances Effects2D.RandomState (all arithmetic modulo 2^32).
int32_t NextRandom();
// Allocates the images and palettes above in their fixed order (Canvas,
// WorkImage and HeldImage are the pixels in Images2D); clears Canvas and WorkImage.
void AllocateImageBuffers();
// Decodes a run-length PCX stream into length bytes and copies its 768-byte palette.
// A null stream (a picture missing from the built-in data) gives length black
// bytes and a black palette.
void DecodeRleImage(const uint8_t* stored, int32_t length, uint8_t* destination, uint8_t* palette);
// Decodes and prepares all stored pictures and builds the font.
void LoadImagesAndFont();
