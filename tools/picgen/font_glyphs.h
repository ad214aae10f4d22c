// The strokes of the font's 46 glyphs, in character-set order.
#pragma once

struct GlyphStrokes {
    const char* name;  // the character, for messages and previews
    int advance;       // cell width in pixels (the distance to the next marker)
    const char* path;  // strokes in cell coordinates (see ParsePath)
};

constexpr int kGlyphStrokeCount = 46;
extern const GlyphStrokes FontGlyphStrokes[kGlyphStrokeCount];

// Vertical metrics of the cell (rows under the marker row, 0..47).
constexpr double kAscenderTop = 7;
constexpr double kXHeightTop = 18;
constexpr double kBaseline = 34;
constexpr double kDescenderBottom = 43;
// Stroke half-width of the font's pen.
constexpr double kPenRadius = 1.55;
