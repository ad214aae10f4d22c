// Stroke drawing for the generated pictures: paths made of lines and elliptic
// arcs, flattened to polylines, rendered by distance to the nearest segment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Point {
    double x, y;
};
using Polyline = std::vector<Point>;

// Parses a path: "M x y" starts a subpath, "L x y" draws a line to a point,
// "A cx cy rx ry from to" follows an ellipse arc (degrees; 0 = right, 90 = down),
// joined to the subpath so far; "|" ends the subpath.
std::vector<Polyline> ParsePath(const std::string& path);

// Maps every point: p' = (p.x * scale + dx + shear * (pivot_y - p.y) * scale, p.y * scale + dy).
std::vector<Polyline> Transform(const std::vector<Polyline>& paths, double scale, double dx, double dy,
                                double shear, double pivot_y);

// Distance from (x, y) to the nearest segment (or lone point) of the paths.
double DistanceTo(const std::vector<Polyline>& paths, double x, double y);

// An 8-bit picture under construction.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Raises pixels inside the box to f(distance to the paths) where that is larger.
// f gets the distance in pixels and returns 0..255.
template <typename Falloff>
void StrokeInto(Picture& picture, const std::vector<Polyline>& paths, int x0, int y0, int x1, int y1,
                Falloff falloff) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            const int v = falloff(DistanceTo(paths, x + 0.5, y + 0.5));
            uint8_t& p = picture.at(x, y);
            if (v > p) p = uint8_t(v);
        }
}
