// The built-in pictures, each drawn from the readable parameters in artwork.cpp
// and the font strokes in font_glyphs.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "strokes.h"

std::vector<uint8_t> MakePaletteA();  // warm: black, deep red, amber, pale gold
std::vector<uint8_t> MakePaletteB();  // night: black, indigo, cold blue, cyan, near white
std::vector<uint8_t> MakePaletteC();  // black, violet, rose, soft white

Picture MakeFontPicture();  // 320x200 with markers
Picture MakeLogo();         // 349x198
Picture MakeBanner();       // 640x80, two 640x40 halves
Picture MakeBackdrop();     // 640x280, values 0 and 255 only
Picture MakeTitle();        // 640x280, lettering in rows 90..199
std::vector<uint8_t> MakeStamps();  // four raw 64x64 pictures, each followed by a spare byte

// The logo's emblem: a ring cut by the horizon, three bars across its lower half
// and a small sun; centred on x = 0, spanning x -62..62 and y -44..32.
extern const char kEmberPath[];

// Antialiased pen of radius r with a soft glow of the given fall-off length and
// strength around it: 0..255 at distance d from the stroke.
int Glow(double d, double r, double length, double strength);

// Paths of a text set in the font's strokes, starting at pen x = 0.
std::vector<Polyline> TextPaths(const std::string& text, double* advance);
