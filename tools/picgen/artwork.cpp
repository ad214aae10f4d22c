/*
 * Draws the tool's built-in pictures as 8-bit index pixels and builds their 768-byte palettes.
 * Shapes are path strings parsed into polylines and placed with Transform. They are then stroked
 * by turning each pixel's distance to the strokes into a value through Pen or Glow. TextPaths sets
 * text from the font's glyph strokes, which also fill the font picture as 0..15 coverage in marked
 * cells. The backdrop alone is a two-level mask built from a seeded generator and simple curves.
 */
#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "font_glyphs.h"

namespace {

// ---- palettes: stops of (index, r, g, b), linear in between --------------------------
struct Stop {
    int index, r, g, b;
};

// Interpolates linearly between the two stops around each of the 256 indices and rounds. For
// example, palette A at index 32 lies halfway between black and the stop at 64, so it gets (43, 4,
// 7). The stop lists used here are sorted by index and run from 0 to 255.
std::vector<uint8_t> Ramp(const std::vector<Stop>& stops) {
    std::vector<uint8_t> p(768, 0);
    for (int i = 0; i < 256; ++i) {
        size_t k = 0;
        while (k + 2 < stops.size() && stops[k + 1].index < i) ++k;
        const Stop& a = stops[k];
        const Stop& b = stops[k + 1];
        const double t = double(i - a.index) / double(b.index - a.index);
        p[3 * i] = uint8_t(std::lround(a.r + (b.r - a.r) * t));
        p[3 * i + 1] = uint8_t(std::lround(a.g + (b.g - a.g) * t));
        p[3 * i + 2] = uint8_t(std::lround(a.b + (b.b - a.b) * t));
    }
    return p;
}

// Antialiased pen of radius r: full inside, one pixel of edge.
int Pen(double d, double r) { return int(std::lround(255.0 * std::clamp(r + 0.5 - d, 0.0, 1.0))); }

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

// Whichever is brighter wins: the antialiased core, or a halo that decays exponentially with
// distance beyond r. With the logo's values (r 2.6, length 7, strength 150), a pixel 9.6 away gets
// no core and a halo of 150·e⁻¹ ≈ 55.
int Glow(double d, double r, double length, double strength) {
    const int core = Pen(d, r);
    const int halo = int(std::lround(strength * std::exp(-std::max(0.0, d - r) / length)));
    return std::max(core, halo);
}

const char kEmberPath[] =
    "A 0 0 44 44 -200 20 | M -62 8 L 62 8 | M -38 20 L 38 20 | M -22 32 L 22 32 | A 0 -6 14 14 0 360";

std::vector<uint8_t> MakePaletteA() {
    return Ramp({{0, 0, 0, 0}, {64, 86, 8, 14}, {136, 196, 74, 12}, {200, 248, 168, 44}, {255, 255, 240, 196}});
}
std::vector<uint8_t> MakePaletteB() {
    return Ramp({{0, 0, 0, 0}, {60, 22, 10, 72}, {124, 34, 64, 176}, {192, 64, 192, 232}, {255, 236, 250, 255}});
}
std::vector<uint8_t> MakePaletteC() {
    return Ramp({{0, 0, 0, 0}, {70, 62, 16, 96}, {140, 170, 56, 148}, {204, 238, 140, 178}, {255, 255, 242, 246}});
}

// Scans the whole table for a glyph whose name starts with the character, and throws if none
// matches. Each glyph is shifted right by the sum of the earlier advances. The total goes to
// *advance when it is not null, so callers can centre the text.
std::vector<Polyline> TextPaths(const std::string& text, double* advance) {
    std::vector<Polyline> all;
    double x = 0;
    for (char c : text) {
        const GlyphStrokes* glyph = nullptr;
        for (const GlyphStrokes& g : FontGlyphStrokes)
            if (g.name[0] == c) glyph = &g;
        if (!glyph) throw std::runtime_error(std::string("no strokes for '") + c + "'");
        for (Polyline line : ParsePath(glyph->path)) {
            for (Point& p : line) p.x += x;
            all.push_back(line);
        }
        x += glyph->advance;
    }
    if (advance) *advance = x;
    return all;
}

// ---- font: bands of glyph cells under marker rows -----------------------------------
Picture MakeFontPicture() {
    // Three bands 50 rows apart, each a marker row, 48 cell rows and one spare row. The counts 16
    // + 14 + 16 use all 46 glyphs in table order.
    constexpr int kBandRows[3] = {0, 50, 100};
    constexpr int kBandGlyphs[3] = {16, 14, 16};
    Picture font(320, 200);
    int glyph = 0;
    for (int band = 0; band < 3; ++band) {
        const int top = kBandRows[band];
        int x = 0;
        for (int k = 0; k < kBandGlyphs[band]; ++k, ++glyph) {
            const GlyphStrokes& g = FontGlyphStrokes[glyph];
            // These bounds keep the band's closing marker within the 320 columns.
            Check(g.advance > 0 && g.advance < 50, "glyph advance out of range");
            Check(x + g.advance <= 319, "glyph cell runs past column 319");
            font.at(x, top) = 255;
            const std::vector<Polyline> paths = Transform(ParsePath(g.path), 1.0, x, top + 1, 0, 0);
            // Strokes must not be cut by the cell's edges.
            for (int r = -2; r < 50; ++r)
                for (int c : {-2, -1, g.advance, g.advance + 1})
                    if (DistanceTo(paths, x + c + 0.5, top + 1 + r + 0.5) < kPenRadius + 0.5)
                        throw std::runtime_error(std::string("glyph '") + g.name + "' runs out of its cell");
            // Row -1 is the marker row and row 49 is the next band's marker row, so strokes must
            // stay clear of them too.
            for (int r : {-2, -1, 48, 49})
                for (int c = 0; c < g.advance; ++c)
                    if (DistanceTo(paths, x + c + 0.5, top + 1 + r + 0.5) < kPenRadius + 0.5)
                        throw std::runtime_error(std::string("glyph '") + g.name + "' runs out of its rows");
            // Coverage of 0..15 stays below the 255 markers. The 2.05 threshold in the checks
            // above is exactly where coverage becomes nonzero. For example, a pixel centre 1.55
            // from a stroke gets 0.5, stored as 8.
            for (int r = 0; r < 48; ++r)
                for (int c = 0; c < g.advance; ++c) {
                    const double d = DistanceTo(paths, x + c + 0.5, top + 1 + r + 0.5);
                    const double coverage = std::clamp(kPenRadius + 0.5 - d, 0.0, 1.0);
                    font.at(x + c, top + 1 + r) = uint8_t(std::lround(coverage * 15.0));
                }
            x += g.advance;
        }
        font.at(x, top) = 255;  // closes the band's last glyph
    }
    return font;
}

// ---- logo: the group's name under a rising ember ----------------------------------
Picture MakeLogo() {
    Picture logo(349, 198);
    const double cx = 174.5;
    std::vector<Polyline> ember = Transform(ParsePath(kEmberPath), 1.0, cx, 70, 0, 0);
    StrokeInto(logo, ember, 0, 0, 349, 198, [](double d) { return Glow(d, 2.6, 7.0, 150.0); });
    double width = 0;
    std::vector<Polyline> word = TextPaths("emberline", &width);
    const double scale = 2.3;
    // dy = 112 − 18·2.3 = 70.6 puts the x-height line at row 112. The x offset centres the scaled
    // word and moves it 6 pixels right, and the 0.12 shear about the baseline slants the letters
    // to the right.
    word = Transform(word, scale, cx - width * scale / 2 + 6, 112 - kXHeightTop * scale, 0.12, kBaseline);
    StrokeInto(logo, word, 0, 0, 349, 198, [](double d) { return Glow(d, 2.9, 6.0, 170.0); });
    return logo;
}

// ---- banner: a row of symbols over a row of words ------------------------------------
Picture MakeBanner() {
    Picture banner(640, 80);
    // Half 0: four-pointed sparks and rings, 40 pixels apart.
    std::vector<Polyline> symbols;
    // Sixteen symbols at x = 20..620, centred on row 20: sparks at even positions and rings of
    // radius 7 at odd ones.
    for (int i = 0; i < 16; ++i) {
        const double x = 20 + 40 * i;
        const std::string path = (i % 2 == 0) ? "M 0 -14 L 3 -3 L 14 0 L 3 3 L 0 14 L -3 3 L -14 0 L -3 -3 L 0 -14"
                                              : "A 0 0 7 7 0 360";
        for (const Polyline& p : Transform(ParsePath(path), 1.0, x, 20, 0, 0)) symbols.push_back(p);
    }
    StrokeInto(banner, symbols, 0, 0, 640, 40, [](double d) { return Pen(d, 1.8); });
    // Half 1: the title and the group, repeated across.
    double width = 0;
    std::vector<Polyline> words = TextPaths("nightglow - emberline - nightglow - emberline - nightglow", &width);
    const double scale = 0.9;
    // The cell top lands at row 37, so the ascender line is at 43.3 and the baseline at 67.6, both
    // inside the lower half.
    words = Transform(words, scale, 320 - width * scale / 2, 40 - 3, 0, 0);
    StrokeInto(banner, words, 0, 40, 640, 80, [](double d) { return Pen(d, 1.9); });
    return banner;
}

// ---- backdrop: moon, hills and a skyline, two levels ----------------------------------
Picture MakeBackdrop() {
    Picture backdrop(640, 280);
    uint32_t seed = 0x2545F491u;
    // A linear congruential generator with a fixed seed, so the skyline is the same on every run;
    // next(n) gives a value from 0 to n−1.
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    // Skyline: blocks along the lower third, with a few spires.
    std::vector<int> roof(640, 280);
    // Blocks are 14..43 wide and 40..114 tall, with 0..5 empty columns after each. One block in
    // four gets a spire: its four middle columns are raised 26 rows (for w = 20, columns 8..11). A
    // roof of 280 means no building in that column.
    for (int x = 0; x < 640;) {
        const int w = 14 + next(30);
        const int h = 40 + next(75);
        const bool spire = next(4) == 0;
        for (int i = 0; i < w && x + i < 640; ++i) {
            int top = 280 - h;
            if (spire && i >= w / 2 - 2 && i <= w / 2 + 1) top -= 26;
            roof[size_t(x + i)] = top;
        }
        x += w + next(6);
    }
    for (int x = 0; x < 640; ++x) {
        // A pixel is 255 when it is on or below the hill line (rows 200..276) or the skyline, or
        // inside the moon of radius 42.
        const double hill = 238 - 26 * std::sin(x * 0.011 + 0.6) - 12 * std::sin(x * 0.029 + 2.1);
        for (int y = 0; y < 280; ++y) {
            const double mx = x - 470.0, my = y - 70.0;
            const bool moon = mx * mx + my * my < 42.0 * 42.0;
            const bool ground = y >= hill || y >= roof[size_t(x)];
            backdrop.at(x, y) = (moon || ground) ? 255 : 0;
        }
    }
    return backdrop;
}

// ---- title: the production's name in large slanted strokes ----------------------------
Picture MakeTitle() {
    Picture title(640, 280);
    double width = 0;
    std::vector<Polyline> word = TextPaths("nightglow", &width);
    const double scale = 2.75, pen = 5.0;
    // dy = 90 + 5 − 7·2.75 = 75.75 puts the ascender line at row 95, one pen radius below the
    // lettering's top row.
    const double dy = 90 + pen - kAscenderTop * scale;
    word = Transform(word, scale, 320 - width * scale / 2, dy, 0.2, kBaseline);
    StrokeInto(title, word, 0, 90, 640, 200, [pen](double d) { return Pen(d, pen); });
    return title;
}

// ---- stamps: moon, star, wave, eye (stored in that order) ------------------------------
std::vector<uint8_t> MakeStamps() {
    const char* paths[4] = {
        // moon: a crescent, outer rim then inner rim
        "A 32 32 22 22 -70 -290 A 50 32 23.2 23.2 116.9 243.1",
        // star: five points
        "M 32 8 L 38 26 L 57 26 L 42 37 L 47 56 L 32 44 L 17 56 L 22 37 L 7 26 L 26 26 L 32 8",
        // wave: two lines of swells
        "M 4 24 A 13 24 9 7 180 360 A 31 24 9 7 180 0 A 49 24 9 7 180 360 L 60 24"
        " | M 4 42 A 13 42 9 7 180 360 A 31 42 9 7 180 0 A 49 42 9 7 180 360 L 60 42",
        // eye: an almond of two lids, the iris and the pupil
        "A 32 58 38.2 38.2 -137.1 -42.9 | A 32 6 38.2 38.2 137.1 42.9 | A 32 32 9 9 0 360 | A 32 32 2.5 2.5 0 360",
    };
    // Stamp k starts at byte k·4097, and main's preview reads the stamps at that stride.
    std::vector<uint8_t> out;
    for (const char* path : paths) {
        Picture stamp(64, 64);
        StrokeInto(stamp, ParsePath(path), 0, 0, 64, 64, [](double d) { return Glow(d, 2.2, 4.0, 120.0); });
        out.insert(out.end(), stamp.pixels.begin(), stamp.pixels.end());
        out.push_back(0);  // spare byte
    }
    return out;
}
