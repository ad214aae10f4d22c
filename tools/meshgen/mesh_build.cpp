// The three stored meshes from their parameters: the file read and checked,
// the meshes built, packed and checked.
#include "tools/meshgen/mesh_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "files/message_text.h"
#include "render3d/mesh_stats.h"

namespace {

// ---- the parameter file ------------------------------------------------------------------

// The range of one number of a parameter.
struct NumberRange {
    // A non-empty label is appended to the key in messages, as in "shell.bump height".
    const char* what;  // how a message names it among several ("" when alone)
    double low, high;
    bool whole;  // a count, or a coordinate stored as it is
};

// One rule per key: a line with that key must carry exactly one number per NumberRange, checked in
// order.
struct ParameterRule {
    const char* key;
    std::vector<NumberRange> numbers;
};

// Counts stop where a mesh's int16 vertex or face count would overflow (the
// counts checked below then pin them to the meshes' sizes), lengths and
// coordinates at the int16 a stored coordinate is; the rest keep the shapes
// finite and their divisions away from zero.
constexpr double kMostUnits = 32767;
// The function-local static is built once, on the first call, and shared by ReadLine and the
// missing-key check.
const std::vector<ParameterRule>& ParameterRules() {
    static const std::vector<ParameterRule> rules = {
        {"shell.points", {{"", 4, 16385, true}}},  // faces 2 * points - 4
        {"shell.core", {{"", 1, kMostUnits, false}}},
        {"shell.flatten", {{"", 0.01, 100, false}}},
        {"shell.twist", {{"", -3600, 3600, false}}},
        {"shell.ripple", {{"", -0.99, 0.99, false}}},
        {"shell.bump", {{"latitude", -90, 90, false}, {"longitude", -360, 360, false}, {"height", 0, 100, false},
                        {"width", 1, 180, false}}},
        {"moon.outer_points", {{"", 2, 8192, true}}},  // outline points n: 2n vertices, 4n - 4 faces
        {"moon.inner_points", {{"", 1, 8192, true}}},
        {"moon.bite_x", {{"", -4, 4, false}}},
        {"moon.bite_y", {{"", -4, 4, false}}},
        {"moon.bite_radius", {{"", 0.01, 4, false}}},
        {"moon.tilt", {{"", -360, 360, false}}},
        {"moon.min_x", {{"", -kMostUnits, kMostUnits, true}}},
        {"moon.max_x", {{"", -kMostUnits, kMostUnits, true}}},
        {"moon.min_y", {{"", -kMostUnits, kMostUnits, true}}},
        {"moon.max_y", {{"", -kMostUnits, kMostUnits, true}}},
        {"moon.front_z", {{"", -kMostUnits, kMostUnits, true}}},
        {"moon.back_z", {{"", -kMostUnits, kMostUnits, true}}},
        {"spire.rings", {{"", 2, 2046, true}}},  // 8 vertices and 16 faces each
        {"spire.half_length", {{"", 1, kMostUnits, false}}},
        {"spire.tip", {{"", 1, kMostUnits, false}}},
        {"spire.outer", {{"", 1, kMostUnits, false}}},
        {"spire.inner", {{"", 1, kMostUnits, false}}},
        {"spire.waist", {{"", 0, 0.99, false}}},
        {"spire.blade_rings", {{"", 2, 1364, true}}},  // 4 vertices and 8 faces each, three blades
        {"spire.blade_root", {{"", 0, kMostUnits, false}}},
        {"spire.blade_tip", {{"", 1, kMostUnits, false}}},
        {"spire.blade_width", {{"", 1, kMostUnits, false}}},
        {"spire.blade_width_tip", {{"", 1, kMostUnits, false}}},
        {"spire.blade_height", {{"", 1, kMostUnits, false}}},
        {"spire.blade_height_tip", {{"", 1, kMostUnits, false}}},
        {"spire.blade_step", {{"", -kMostUnits, kMostUnits, false}}},
        {"spire.blade_turn", {{"", -360, 360, false}}},
        {"spire.blade_start", {{"", -360, 360, false}}},
    };
    return rules;
}
// This is the only key that may appear on several lines; its entries go to params->bumps. It is
// also exempt from the missing-key check, so a file with no bumps is accepted.
constexpr const char* kRepeatedKey = "shell.bump";

// %g keeps six significant digits: 32767 prints as "32767", 0.01 as "0.01" and 1e9 as "1e+09".
std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Numbers(size_t n) { return std::to_string(n) + (n == 1 ? " number" : " numbers"); }

// A decimal number: digits with an optional sign, point and exponent. One too
// large for a double reads as infinite, and so fails every range.
bool ParseNumber(std::string_view word, double* value) {
    // The character filter rejects words strtod would accept, such as "nan", "inf" or hexadecimal
    // forms. A word like "1-2" passes the filter but fails the end check below.
    if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
    const std::string text(word);
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // Only a word that strtod consumes completely is a number.
    return end == text.c_str() + text.size();
}

// Splits on spaces and tabs; "a  1\t2" gives "a", "1", "2". Lines arrive without their newline.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    const std::string_view blanks = " \t\r\v\f";
    size_t at = line.find_first_not_of(blanks);
    while (at != std::string_view::npos) {
        const size_t end = line.find_first_of(blanks, at);
        // When no blank follows, substr(at, npos) takes the rest of the line.
        words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        // Searching from npos returns npos, which ends the loop after the last word.
        at = line.find_first_not_of(blanks, end);
    }
    return words;
}

// Reads one line's key and numbers into *params; "" when it is fine.
std::string ReadLine(const std::vector<std::string_view>& words, int line, MeshParameters* params) {
    // The caller skips empty lines, so words[0] always exists.
    const std::string key(words[0]);
    const auto& rules = ParameterRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ParameterRule& r) { return key == r.key; });
    if (rule == rules.end()) return "unknown parameter '" + ShownWord(key) + "'";
    // For example, "shell.bump 10 20 0.5" gives "shell.bump takes 4 numbers, not 3".
    if (words.size() - 1 != rule->numbers.size())
        return key + " takes " + Numbers(rule->numbers.size()) + ", not " + std::to_string(words.size() - 1);
    MeshParameter given;
    given.line = line;
    for (size_t k = 0; k < rule->numbers.size(); ++k) {
        const NumberRange& range = rule->numbers[k];
        const std::string_view word = words[k + 1];
        const std::string named = *range.what ? key + " " + range.what : key;
        double value = 0;
        if (!ParseNumber(word, &value)) return named + " '" + ShownWord(word) + "' is not a number";
        // The comparison is negated, so any value not inside the range fails, including an
        // infinite one from overflow.
        if (!(value >= range.low && value <= range.high))
            return named + " " + ShownWord(word) + " outside " + Figure(range.low) + ".." + Figure(range.high);
        // Whole-number checking comes after the range check, so an out-of-range fraction is
        // reported as out of range.
        if (range.whole && value != std::floor(value)) return named + " " + ShownWord(word) + " is not a whole number";
        given.values.push_back(value + 0.0);  // -0 as 0
    }
    if (key == kRepeatedKey) {
        // The cap is checked before appending, so at most kMostBumps entries are kept.
        if (params->bumps.size() == kMostBumps) return "more than " + std::to_string(kMostBumps) + " " + key + " lines";
        params->bumps.push_back(given);
        return "";
    }
    // emplace never overwrites, so a repeated key keeps its first value and the message points
    // back to the line that set it.
    const auto [it, added] = params->single.emplace(key, given);
    if (!added) return key + " given again (first on line " + std::to_string(it->second.line) + ")";
    return "";
}

// Returns the first number of a key and throws if the key is absent. It is used only after the
// missing-key check has passed.
double Get(const MeshParameters& p, const char* key) { return p.single.at(key).values[0]; }
int Line(const MeshParameters& p, const char* key) { return p.single.at(key).line; }

// What each stored mesh must be: its counts, and the box its vertices stay in.
struct Expect {
    const char* name;
    // openEdges counts edges used by one face only. The spire's 12 come from its three blades,
    // each open at a root ring of four edges.
    int vertices, faces, openEdges;
    int minX, maxX, minY, maxY, minZ, maxZ;
    bool exactBox;        // the extents must be met exactly, not only kept within
    bool awayFromOrigin;  // every face turned away from the centre
    double nearest, farthest;  // distances of the vertices from the centre
};
// The counts pin the parameters. shell.points must be 602 (2 * 602 - 4 = 1200). The moon outline
// must have 40 points (80 vertices, 4 * 40 - 4 = 156). The spire needs 2 * rings + 3 * blade_rings
// = 87, for example 36 and 5.
const Expect kShell = {"mesh1", 602, 1200, 0, -562, 562, -562, 562, -463, 463, false, true, 101, 567};
// Because exactBox is set, the moon's rounded x and y extents must equal these values, so the moon
// box parameters must name them.
const Expect kMoon = {"mesh2", 80, 156, 0, -820, 716, -743, 539, -138, 140, true, false, 0, 1e9};
const Expect kSpire = {"mesh3", 350, 678, 12, -1336, 1336, -1336, 1336, -1336, 1336, false, false, 0, 1e9};

// The counts the parameters give a mesh, before it is built: "" when they are
// the mesh's own.
std::string CountsProblem(const Expect& e, int64_t vertices, int64_t faces) {
    // For example, shell.points 600 gives "give mesh1 600 vertices and 1196 faces, not its 602 and
    // 1200".
    if (vertices == e.vertices && faces == e.faces) return "";
    return "give " + std::string(e.name) + " " + std::to_string(vertices) + " vertices and " + std::to_string(faces) +
           " faces, not its " + std::to_string(e.vertices) + " and " + std::to_string(e.faces);
}

// The checks between values, once every key is there: "" when they agree.
std::string Agreement(const MeshParameters& p) {
    // This prefixes a message with the line that gave a key.
    auto at = [&](const char* key) { return "line " + std::to_string(Line(p, key)) + ": "; };
    auto above = [&](const char* high, const char* low) -> std::string {
        if (Get(p, high) > Get(p, low)) return "";
        const char* later = Line(p, high) > Line(p, low) ? high : low;
        return at(later) + high + " " + Figure(Get(p, high)) + " is not above " + low + " " + Figure(Get(p, low));
    };
    // The first failing pair is returned; the checks after it are skipped.
    for (const std::string& problem :
         {above("moon.max_x", "moon.min_x"), above("moon.max_y", "moon.min_y"), above("moon.back_z", "moon.front_z")})
        if (!problem.empty()) return problem;
    // The bitten circle must cut the outer circle (radius 1) twice: the horns.
    const double d = std::hypot(Get(p, "moon.bite_x"), Get(p, "moon.bite_y")), r = Get(p, "moon.bite_radius");
    // Two circles cross twice exactly when |1 - r| < d < 1 + r. With d = 1 and r = 0.5, 0.5 < 1 <
    // 1.5 holds. With d = 0.5 and r = 0.3 the bite lies inside and fails. The strict bounds also
    // keep d above zero for BuildMoon's division.
    if (!(d > std::fabs(1 - r) && d < 1 + r))
        return at("moon.bite_radius") + "the bite (centre " + Figure(Get(p, "moon.bite_x")) + "," +
               Figure(Get(p, "moon.bite_y")) + ", radius " + Figure(r) + ") does not cut the outer circle twice";
    // The values are whole and bounded by their rules, so the int64 conversions are exact and the
    // count formulas cannot overflow.
    const int64_t shell = int64_t(Get(p, "shell.points"));
    std::string problem = CountsProblem(kShell, shell, 2 * shell - 4);
    if (!problem.empty()) return at("shell.points") + "shell.points " + std::to_string(shell) + " would " + problem;
    // The moon has two copies of its outline, back and front, for 2 * outline vertices. Each cap
    // has outline - 2 triangles and the sides have 2 * outline faces.
    const int64_t outline = int64_t(Get(p, "moon.outer_points")) + int64_t(Get(p, "moon.inner_points"));
    problem = CountsProblem(kMoon, 2 * outline, 4 * outline - 4);
    if (!problem.empty())
        return at("moon.inner_points") + "moon.outer_points and moon.inner_points (" + std::to_string(outline) +
               " outline points) would " + problem;
    const int64_t rings = int64_t(Get(p, "spire.rings")), blade = int64_t(Get(p, "spire.blade_rings"));
    // These are eight vertices per ring plus two end points, and four per blade ring for three
    // blades. For example, rings 36 and blade_rings 5 give 288 + 2 + 60 = 350 vertices and 576 + 3
    // * 34 = 678 faces.
    problem = CountsProblem(kSpire, 8 * rings + 2 + 3 * 4 * blade, 16 * rings + 3 * (8 * blade - 6));
    if (!problem.empty())
        return at("spire.blade_rings") + "spire.rings " + std::to_string(rings) + " and spire.blade_rings " +
               std::to_string(blade) + " would " + problem;
    return "";
}

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct Builder {
    std::vector<Vec> vertices;
    std::vector<std::array<int, 3>> faces;

    // Returns the new vertex's index; faces refer to vertices by these indices.
    int Add(Vec v) {
        vertices.push_back(v);
        return int(vertices.size()) - 1;
    }
    // Adds the triangle wound so that its normal has a positive part along `outward`.
    void Face(int a, int b, int c, Vec outward) {
        // Swapping b and c reverses the winding. A normal exactly perpendicular to outward keeps
        // the order given.
        const Vec n = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        if (Dot(n, outward) < 0)
            faces.push_back({a, c, b});
        else
            faces.push_back({a, b, c});
    }
    // Returns the centroid, used by the builders as an outward hint.
    Vec Centre(int a, int b, int c) const { return (vertices[a] + vertices[b] + vertices[c]) * (1.0 / 3.0); }
};

// ---- mesh 1 ------------------------------------------------------------------------------

// The convex hull of points on the unit sphere: every point is a corner, the
// faces wound so that their normals point outward. Incremental: each new point
// removes the faces it sees and joins the horizon around them.
bool SphereHull(const std::vector<Vec>& pts, std::vector<std::array<int, 3>>* hull, std::string* error) {
    // The points lie on the unit sphere, so the sum of a face's corners points away from the
    // centre, and it serves as the outward direction for the seed faces.
    std::vector<std::array<int, 3>> faces;
    auto outwardFace = [&](int a, int b, int c) {
        const Vec n = Cross(pts[b] - pts[a], pts[c] - pts[a]);
        if (Dot(n, pts[a] + pts[b] + pts[c]) < 0) std::swap(b, c);
        faces.push_back({a, b, c});
    };
    // A first tetrahedron around the centre: the first point, the last, and two from the middle.
    const int n = int(pts.size());
    // For the minimum of 4 points the seeds are 0, 1, 2 and 3; for 602 they are 0, 200, 401 and
    // 601.
    const int seed[4] = {0, n / 3, 2 * n / 3, n - 1};
    outwardFace(seed[0], seed[1], seed[2]);
    outwardFace(seed[0], seed[1], seed[3]);
    outwardFace(seed[0], seed[2], seed[3]);
    outwardFace(seed[1], seed[2], seed[3]);
    for (int i = 0; i < n; ++i) {
        if (i == seed[0] || i == seed[1] || i == seed[2] || i == seed[3]) continue;
        std::vector<std::array<int, 3>> kept;
        std::map<std::pair<int, int>, int> edges;  // directed edges of the faces the point sees
        for (const auto& f : faces) {
            const Vec nrm = Cross(pts[f[1]] - pts[f[0]], pts[f[2]] - pts[f[0]]);
            // A face is visible when the point lies above its plane by more than 1e-12; the other
            // faces are kept.
            if (Dot(nrm, pts[i] - pts[f[0]]) > 1e-12) {
                // Each directed edge of a visible face is counted, so an edge shared by two
                // visible faces appears in both directions.
                for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
            } else {
                kept.push_back(f);
            }
        }
        // A point that sees no face is not a corner of the hull, and the build fails.
        if (edges.empty()) {
            *error = "mesh1: a sphere point lies inside the hull";
            return false;
        }
        for (const auto& [e, count] : edges)
            if (!edges.count({e.second, e.first})) kept.push_back({e.first, e.second, i});
        faces = kept;
    }
    *hull = std::move(faces);
    return true;
}

bool BuildShell(const MeshParameters& p, Builder* built, std::string* error) {
    // Assumes ReadMeshParameters accepted p, since Get throws on a missing key.
    const int count = int(Get(p, "shell.points"));
    const double core = Get(p, "shell.core"), flatten = Get(p, "shell.flatten");
    const double twist = Get(p, "shell.twist") * kPi / 180;
    const double ripple = Get(p, "shell.ripple");
    struct Bump {
        Vec dir;
        double height, width;
    };
    std::vector<Bump> bumps;
    for (const MeshParameter& given : p.bumps) {
        const std::vector<double>& b = given.values;
        const double lat = b[0] * kPi / 180, lon = b[1] * kPi / 180;
        // Latitude and longitude become a unit direction, so latitude 90 gives (0, 0, 1). The
        // width is converted to radians.
        bumps.push_back({{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)}, b[2], b[3] * kPi / 180});
    }
    // Evenly spread directions: a Fibonacci spiral on the sphere.
    std::vector<Vec> dirs;
    // The golden angle is about 2.4 radians between consecutive points.
    const double golden = kPi * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // The z values are evenly spaced and avoid the poles. For count 4 they are 0.75, 0.25,
        // -0.25 and -0.75.
        const double z = 1 - (2.0 * i + 1) / count, r = std::sqrt(1 - z * z);
        dirs.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    Builder b;
    for (const Vec& d : dirs) {
        // The bumps turn about the z axis with height, so their bases spiral.
        const double turn = twist * d.z, c = std::cos(turn), s = std::sin(turn);
        const Vec q{d.x * c - d.y * s, d.x * s + d.y * c, d.z};
        double lift = 0;
        for (const Bump& bump : bumps) {
            const double angle = std::acos(std::clamp(Dot(q, bump.dir), -1.0, 1.0));
            // The lift falls off as a Gaussian in angular distance; at an angle equal to the width
            // it is height * e^-1, about 0.37 * height.
            lift += bump.height * std::exp(-(angle * angle) / (bump.width * bump.width));
        }
        // Bump heights are at least 0 and ripple stays within ±0.99, so the radius stays positive.
        // The ripple follows sin(7 * longitude + 5 * z).
        const double r = core * (1 + lift) * (1 + ripple * std::sin(7 * std::atan2(d.y, d.x) + 5 * d.z));
        b.Add({d.x * r, d.y * r, d.z * r * flatten});
    }
    // The faces come from the hull of the unit directions and are reused on the moved vertices,
    // index for index, because each direction was added in order.
    if (!SphereHull(dirs, &b.faces, error)) return false;
    *built = std::move(b);
    return true;
}

// ---- mesh 2 ------------------------------------------------------------------------------

using P2 = std::array<double, 2>;

// The result is positive when o, a, b turn counter-clockwise, and zero when they are collinear.
double Cross2(P2 o, P2 a, P2 b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }

// The test includes the edges, so a point on a candidate ear's edge also blocks that ear.
bool InTriangle(P2 p, P2 a, P2 b, P2 c) {
    return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a simple polygon given counter-clockwise (positive area).
bool Triangulate(const std::vector<P2>& poly, std::vector<std::array<int, 3>>* triangles, std::string* error) {
    // idx holds the polygon corners not yet cut off, in outline order.
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
    std::vector<std::array<int, 3>> out;
    while (idx.size() > 3) {
        bool cut = false;
        for (size_t k = 0; k < idx.size() && !cut; ++k) {
            const int a = idx[(k + idx.size() - 1) % idx.size()], b = idx[k], c = idx[(k + 1) % idx.size()];
            // Reflex and collinear corners are never ears.
            if (Cross2(poly[a], poly[b], poly[c]) <= 0) continue;
            bool empty = true;
            for (int q : idx)
                if (q != a && q != b && q != c && InTriangle(poly[q], poly[a], poly[b], poly[c])) empty = false;
            if (!empty) continue;
            out.push_back({a, b, c});
            // Removing the ear's tip b shrinks the polygon by one corner, so n corners yield n - 2
            // triangles.
            idx.erase(idx.begin() + long(k));
            cut = true;
        }
        // A full pass with no ear fails, for example on a clockwise or self-crossing outline.
        if (!cut) {
            *error = "mesh2: the outline cannot be triangulated";
            return false;
        }
    }
    // The last three corners make the final triangle.
    out.push_back({idx[0], idx[1], idx[2]});
    *triangles = std::move(out);
    return true;
}

bool BuildMoon(const MeshParameters& p, Builder* built, std::string* error) {
    const int outerN = int(Get(p, "moon.outer_points")), innerN = int(Get(p, "moon.inner_points"));
    const P2 c2{Get(p, "moon.bite_x"), Get(p, "moon.bite_y")};
    const double r2 = Get(p, "moon.bite_radius"), tilt = Get(p, "moon.tilt") * kPi / 180;
    const double d = std::hypot(c2[0], c2[1]);
    const double beta = std::atan2(c2[1], c2[0]);
    // The law of cosines for the unit circle and the bite circle gives gamma. With d = 1 and r =
    // 1, the argument is 0.5 and gamma is 60 degrees. The Agreement check keeps the argument
    // inside (-1, 1).
    const double gamma = std::acos((1 + d * d - r2 * r2) / (2 * d));  // the horns sit at beta +- gamma
    std::vector<P2> outline;
    for (int k = 0; k < outerN; ++k) {
        // The outer arc runs from beta + gamma to beta + 2π - gamma, both horns included. With
        // outerN = 2 it holds just the two horns.
        const double a = beta + gamma + (2 * kPi - 2 * gamma) * k / (outerN - 1);
        outline.push_back({std::cos(a), std::sin(a)});
    }
    // std::remainder brings an angle into [-π, π], so the inner arc takes the short way around the
    // bite's near side.
    auto wrap = [](double a) { return std::remainder(a, 2 * kPi); };
    const P2 hornEnd = outline.back(), hornStart = outline.front();
    const double facing = beta + kPi;  // the inner arc passes the side of the bite facing the centre
    const double s0 = wrap(std::atan2(hornEnd[1] - c2[1], hornEnd[0] - c2[0]) - facing);
    const double s1 = wrap(std::atan2(hornStart[1] - c2[1], hornStart[0] - c2[0]) - facing);
    // The inner points exclude both horns: k / (innerN + 1) stays strictly between 0 and 1. With
    // innerN = 1 the one point sits midway between s0 and s1.
    for (int k = 1; k <= innerN; ++k) {
        const double a = facing + s0 + (s1 - s0) * k / (innerN + 1);
        outline.push_back({c2[0] + r2 * std::cos(a), c2[1] + r2 * std::sin(a)});
    }
    for (P2& q : outline) q = {q[0] * std::cos(tilt) - q[1] * std::sin(tilt), q[0] * std::sin(tilt) + q[1] * std::cos(tilt)};
    // Fit exactly into the box, then to whole units.
    P2 lo{1e9, 1e9}, hi{-1e9, -1e9};
    for (const P2& q : outline)
        for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], q[a]), hi[a] = std::max(hi[a], q[a]);
    const P2 boxLo{Get(p, "moon.min_x"), Get(p, "moon.min_y")}, boxHi{Get(p, "moon.max_x"), Get(p, "moon.max_y")};
    // A zero extent would make the division in the fit below divide by zero.
    if (!(hi[0] > lo[0] && hi[1] > lo[1])) {
        *error = "mesh2: the outline has no extent to fit into its box";
        return false;
    }
    for (P2& q : outline)
        for (int a = 0; a < 2; ++a) q[a] = std::nearbyint(boxLo[a] + (q[a] - lo[a]) * (boxHi[a] - boxLo[a]) / (hi[a] - lo[a]));
    double area = 0;
    // This is twice the signed area (shoelace). A clockwise outline is reversed behind its first
    // point, making it counter-clockwise for Triangulate and for the side faces' outward
    // direction.
    for (size_t i = 0; i < outline.size(); ++i) area += Cross2({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
    if (area < 0) std::reverse(outline.begin() + 1, outline.end());
    const int n = int(outline.size());
    const double zBack = Get(p, "moon.back_z"), zFront = Get(p, "moon.front_z");
    Builder b;
    // Indices 0..n-1 form the back copy at back_z and n..2n-1 the front copy; the side faces rely
    // on this layout.
    for (const P2& q : outline) b.Add({q[0], q[1], zBack});
    for (const P2& q : outline) b.Add({q[0], q[1], zFront});
    std::vector<std::array<int, 3>> triangles;
    if (!Triangulate(outline, &triangles, error)) return false;
    for (const auto& t : triangles) {
        // Agreement requires back_z above front_z, so the back cap is turned toward +z and the
        // front cap toward -z, both away from the slab.
        b.Face(t[0], t[1], t[2], {0, 0, 1});
        b.Face(n + t[0], n + t[1], n + t[2], {0, 0, -1});
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const P2 e{outline[j][0] - outline[i][0], outline[j][1] - outline[i][1]};
        const Vec out{e[1], -e[0], 0};  // right of the counter-clockwise outline: outside
        // Each outline edge gets a quad split into two triangles, both turned to the outline's
        // right.
        b.Face(i, j, n + j, out);
        b.Face(i, n + j, n + i, out);
    }
    *built = std::move(b);
    return true;
}

// ---- mesh 3 ------------------------------------------------------------------------------

Builder BuildSpire(const MeshParameters& p) {
    const int rings = int(Get(p, "spire.rings"));
    const double half = Get(p, "spire.half_length"), tip = Get(p, "spire.tip");
    const double outer = Get(p, "spire.outer"), inner = Get(p, "spire.inner"), waist = Get(p, "spire.waist");
    Builder b;
    // The spire along y: rings of eight (four points, four notches), a point at each end.
    for (int i = 0; i < rings; ++i) {
        // t runs from -1 at the first ring to 1 at the last; rings is at least 2, so the division
        // is never by zero.
        const double t = -1 + 2.0 * i / (rings - 1);
        // The rings shrink toward the ends. With waist 0.5 the end rings have half the radius and
        // the middle ring keeps all of it.
        const double scale = 1 - waist * t * t * t * t;
        for (int k = 0; k < 8; ++k) {
            // Corners are 45 degrees apart, alternating the outer and inner radius.
            const double a = kPi * k / 4, r = (k % 2 ? inner : outer) * scale;
            b.Add({r * std::cos(a), t * half, r * std::sin(a)});
        }
    }
    // The end points lie on the y axis at -tip and +tip and close the ring tube with fans.
    const int top = b.Add({0, -tip, 0}), bottom = b.Add({0, tip, 0});
    // k wraps, so corner 8 of a ring is its corner 0.
    auto ring = [](int i, int k) { return i * 8 + (k % 8); };
    // The outward hint is the face centre projected onto the xz plane, pointing away from the y
    // axis.
    auto radial = [&](int a, int c, int d) {
        const Vec m = b.Centre(a, c, d);
        return Vec{m.x, 0, m.z};
    };
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k < 8; ++k) {
            b.Face(ring(i, k), ring(i + 1, k), ring(i + 1, k + 1), radial(ring(i, k), ring(i + 1, k), ring(i + 1, k + 1)));
            b.Face(ring(i, k), ring(i + 1, k + 1), ring(i, k + 1), radial(ring(i, k), ring(i + 1, k + 1), ring(i, k + 1)));
        }
    for (int k = 0; k < 8; ++k) {
        // The fan faces use their centroid seen from the origin as the outward hint.
        b.Face(top, ring(0, k), ring(0, k + 1), b.Centre(top, ring(0, k), ring(0, k + 1)) - Vec{0, 0, 0});
        b.Face(bottom, ring(rings - 1, k), ring(rings - 1, k + 1),
               b.Centre(bottom, ring(rings - 1, k), ring(rings - 1, k + 1)));
    }
    // Three blades, open at the end hidden inside the spire, flat at the other.
    const int bladeRings = int(Get(p, "spire.blade_rings"));
    const double root = Get(p, "spire.blade_root"), bladeTip = Get(p, "spire.blade_tip");
    const double w0 = Get(p, "spire.blade_width"), w1 = Get(p, "spire.blade_width_tip");
    const double h0 = Get(p, "spire.blade_height"), h1 = Get(p, "spire.blade_height_tip");
    const double step = Get(p, "spire.blade_step");
    const double turn = Get(p, "spire.blade_turn") * kPi / 180, start = Get(p, "spire.blade_start") * kPi / 180;
    for (int blade = -1; blade <= 1; ++blade) {
        // The blades sit at start - turn, start and start + turn, and are offset along y by -step,
        // 0 and +step.
        const double a = start + blade * turn;
        const Vec dir{std::cos(a), 0, std::sin(a)}, side{-std::sin(a), 0, std::cos(a)}, up{0, 1, 0};
        const Vec centre{0, blade * step, 0};
        const int first = int(b.vertices.size());
        for (int i = 0; i < bladeRings; ++i) {
            // Rings close together near the root, wider apart toward the end.
            const double s = double(i) / (bladeRings - 1);
            // At s = 0.5 the factor is 0.175 + 0.1625, about 0.34, so the middle ring lies only a
            // third of the way from root to tip.
            const double r = root + (bladeTip - root) * (0.35 * s + 0.65 * s * s);
            const double w = w0 + (w1 - w0) * s, h = h0 + (h1 - h0) * s;
            // Each ring is a rectangle of half-width w and half-height h across the blade.
            const double corners[4][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}};
            for (const auto& c : corners) b.Add(centre + dir * r + side * c[0] + up * c[1]);
        }
        auto at = [&](int i, int k) { return first + i * 4 + (k % 4); };
        for (int i = 0; i + 1 < bladeRings; ++i) {
            // axis is the point on the blade's centre line level with this ring. Face centres
            // minus it point out of the blade.
            const Vec axis = centre + dir * Dot(b.vertices[at(i, 0)] - centre, dir);
            for (int k = 0; k < 4; ++k) {
                b.Face(at(i, k), at(i + 1, k), at(i + 1, k + 1), b.Centre(at(i, k), at(i + 1, k), at(i + 1, k + 1)) - axis);
                b.Face(at(i, k), at(i + 1, k + 1), at(i, k + 1), b.Centre(at(i, k), at(i + 1, k + 1), at(i, k + 1)) - axis);
            }
        }
        // Only the tip ring is capped. The root ring's four edges stay open on each blade, 12 in
        // all.
        const int e = bladeRings - 1;
        b.Face(at(e, 0), at(e, 1), at(e, 2), dir);
        b.Face(at(e, 0), at(e, 2), at(e, 3), dir);
    }
    return b;
}

// ---- output ------------------------------------------------------------------------------

// The stored form of a mesh; false when a vertex lies beyond what an int16 holds.
bool Pack(const char* name, const Builder& b, std::vector<uint8_t>* out, std::string* error) {
    // Writes a value as a 16-bit little-endian word, low byte first.
    auto put = [&](long v) {
        const uint16_t u = uint16_t(int16_t(v));
        out->push_back(uint8_t(u & 255));
        out->push_back(uint8_t(u >> 8));
    };
    // The layout is the vertex count, the face count, three coordinates per vertex, then three
    // indices per face, all 2 bytes. For mesh1 that is 4 + 602 * 6 + 1200 * 6 = 10816 bytes.
    put(long(b.vertices.size()));
    put(long(b.faces.size()));
    for (const Vec& v : b.vertices)
        for (double c : {v.x, v.y, v.z}) {
            // Values in (-32768.5, 32767.5) round into int16. The negated test also rejects NaN.
            if (!(c > -32768.5 && c < 32767.5)) {
                *error = std::string(name) + ": a vertex lies beyond the stored range (" + Figure(c) + ")";
                return false;
            }
            // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
            put(std::lround(c));
        }
    for (const auto& f : b.faces)
        for (int i : f) put(i);
    return true;
}

// "" when the stored mesh is what it must be, else what is wrong; *report
// describes it.
std::string Check(const std::vector<uint8_t>& bytes, const Expect& e, std::string* report) {
    // Only the first failing check is named; the later ones are skipped.
    const StoredMeshStats s = MeasureStoredMesh(bytes.data(), bytes.size());
    std::string problem;
    if (!s.wellFormed) problem = "malformed";
    else if (s.vertexCount != e.vertices || s.faceCount != e.faces)
        problem = "counts " + std::to_string(s.vertexCount) + "/" + std::to_string(s.faceCount);
    else if (s.minX < e.minX || s.maxX > e.maxX || s.minY < e.minY || s.maxY > e.maxY || s.minZ < e.minZ || s.maxZ > e.maxZ)
        problem = "outside its box: x " + std::to_string(s.minX) + ".." + std::to_string(s.maxX) + " y " +
                  std::to_string(s.minY) + ".." + std::to_string(s.maxY) + " z " + std::to_string(s.minZ) + ".." +
                  std::to_string(s.maxZ);
    else if (e.exactBox && (s.minX != e.minX || s.maxX != e.maxX || s.minY != e.minY || s.maxY != e.maxY))
        problem = "does not fill its box";
    else if (s.openEdges != e.openEdges || s.overusedEdges != 0)
        problem = std::to_string(s.openEdges) + " open edges";
    else if (s.misorientedEdges != 0 || s.degenerateFaces != 0)
        problem = "inconsistent winding or degenerate faces";
    else if (!(s.closedVolume > 0))
        problem = "wound inward";
    else if (e.awayFromOrigin && s.facesTowardOrigin != 0)
        problem = std::to_string(s.facesTowardOrigin) + " faces turned toward the centre";
    else if (s.minDistance < e.nearest || s.maxDistance > e.farthest)
        problem = "vertices must lie " + Figure(e.nearest) + " to " + Figure(e.farthest) + " from the centre";
    // The report is written whether or not a problem was found.
    char line[256];
    std::snprintf(line, sizeof line, "%d vertices, %d faces, %d pieces, x %d..%d y %d..%d z %d..%d, %.0f..%.0f from the centre",
                  s.vertexCount, s.faceCount, s.components, s.minX, s.maxX, s.minY, s.maxY, s.minZ, s.maxZ, s.minDistance,
                  s.maxDistance);
    *report = line;
    return problem;
}

}  // namespace

// Fills params line by line and stops at the first bad line, prefixing its number. On success
// every key except shell.bump is present and the values agree.
bool ReadMeshParameters(const std::string& text, MeshParameters* params, std::string* error) {
    *params = MeshParameters();
    int line = 0;
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's end.
        const size_t newline = std::min(text.find('\n', start), text.size());
        std::string_view content = std::string_view(text).substr(start, newline - start);
        start = newline + 1;
        ++line;
        // # starts a comment that runs to the end of the line, so lines holding only a comment are
        // skipped.
        content = content.substr(0, content.find('#'));
        const std::vector<std::string_view> words = SplitWords(content);
        if (words.empty()) continue;
        const std::string problem = ReadLine(words, line, params);
        if (!problem.empty()) {
            *error = "line " + std::to_string(line) + ": " + problem;
            return false;
        }
    }
    // Every key except the repeated one must be present; the first missing key in rule order is
    // reported.
    for (const ParameterRule& rule : ParameterRules())
        if (rule.key != std::string_view(kRepeatedKey) && !params->single.count(rule.key)) {
            *error = std::string(rule.key) + " is missing";
            return false;
        }
    *error = Agreement(*params);
    return error->empty();
}

// Builds, packs and checks mesh1, mesh2 and mesh3 in that order. On failure block and report stay
// empty and error names the first problem.
bool BuildMeshes(const MeshParameters& params, std::vector<uint8_t>* block, std::vector<std::string>* report,
                 std::string* error) {
    block->clear();
    report->clear();
    Builder shell, moon;
    // The or short-circuits, so the moon is not built when the shell fails, and error keeps the
    // shell's message.
    if (!BuildShell(params, &shell, error) || !BuildMoon(params, &moon, error)) return false;
    // The spire build reports no failure itself; any problem with it appears in Pack or Check.
    const Builder spire = BuildSpire(params);
    const std::pair<const Builder*, const Expect*> meshes[] = {{&shell, &kShell}, {&moon, &kMoon}, {&spire, &kSpire}};
    std::vector<uint8_t> packed;
    std::vector<std::string> described;
    for (const auto& [built, expect] : meshes) {
        std::vector<uint8_t> bytes;
        if (!Pack(expect->name, *built, &bytes, error)) return false;
        std::string line;
        const std::string problem = Check(bytes, *expect, &line);
        if (!problem.empty()) {
            *error = std::string(expect->name) + ": " + problem;
            return false;
        }
        described.push_back(std::string(expect->name) + ": " + line);
        packed.insert(packed.end(), bytes.begin(), bytes.end());
        // A zero byte follows each packed mesh in the block.
        packed.push_back(0);
    }
    *block = std::move(packed);
    *report = std::move(described);
    return true;
}
