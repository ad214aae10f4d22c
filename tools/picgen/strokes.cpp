/*
 * Turns path strings into polylines and measures distances to them, which the drawing code maps to
 * pixel values. Paths are space-separated tokens: M starts a polyline and L adds a point to it. A
 * appends arc samples to the current polyline without starting a new one, and | ends the current
 * polyline.
 */
#include "strokes.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

std::vector<Polyline> ParsePath(const std::string& path) {
    std::vector<Polyline> out;
    Polyline current;
    auto flush = [&] {
        if (!current.empty()) out.push_back(current);
        current.clear();
    };
    std::istringstream in(path);
    std::string op;
    while (in >> op) {
        if (op == "|") {
            flush();
        } else if (op == "M") {
            flush();
            Point p{};
            in >> p.x >> p.y;
            current.push_back(p);
        } else if (op == "L") {
            Point p{};
            in >> p.x >> p.y;
            current.push_back(p);
        } else if (op == "A") {
            double cx, cy, rx, ry, from, to;
            in >> cx >> cy >> rx >> ry >> from >> to;
            // Angles are in degrees and sampled about every 4 degrees: a full 360° circle gives 90
            // steps (91 points). A short arc still gets at least 8 steps.
            const int steps = std::max(8, int(std::fabs(to - from) / 4.0));
            for (int i = 0; i <= steps; ++i) {
                const double a = (from + (to - from) * i / steps) * M_PI / 180.0;
                current.push_back(Point{cx + rx * std::cos(a), cy + ry * std::sin(a)});
            }
        } else {
            throw std::runtime_error("bad path token '" + op + "' in: " + path);
        }
        // Any missing or malformed number leaves the stream failed, and the parse throws.
        if (!in) throw std::runtime_error("bad path numbers in: " + path);
    }
    flush();
    return out;
}

std::vector<Polyline> Transform(const std::vector<Polyline>& paths, double scale, double dx, double dy,
                                double shear, double pivot_y) {
    std::vector<Polyline> out = paths;
    for (Polyline& line : out)
        for (Point& p : line) {
            // Shear moves points horizontally in proportion to their scaled height above pivot_y.
            // With shear 0.2 and scale 2.75, the ascender line (7) sits 0.2·27·2.75 = 14.85 pixels
            // right of the baseline.
            const double x = p.x * scale + dx + shear * (pivot_y - p.y) * scale;
            p = Point{x, p.y * scale + dy};
        }
    return out;
}

// Returns the smallest distance to any segment, clamping the projection to the segment's ends.
// Single-point polylines count as dots, and an empty list gives 1e30.
double DistanceTo(const std::vector<Polyline>& paths, double x, double y) {
    double best = 1e30;
    for (const Polyline& line : paths) {
        if (line.size() == 1) {
            best = std::min(best, std::hypot(x - line[0].x, y - line[0].y));
            continue;
        }
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const Point a = line[i], b = line[i + 1];
            const double vx = b.x - a.x, vy = b.y - a.y;
            const double len2 = vx * vx + vy * vy;
            double t = len2 > 0 ? ((x - a.x) * vx + (y - a.y) * vy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(x - (a.x + t * vx), y - (a.y + t * vy)));
        }
    }
    return best;
}
