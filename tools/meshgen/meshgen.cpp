// Builds the three stored meshes from a parameter file and writes them into
// meshes.bin in an output folder, one after another, each followed by one byte 0
// (each: int16 vertex count, face count, vertices, faces; little-endian), after
// checking their counts, extents, closedness and winding.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render3d/mesh_stats.h"
#include "shell/file_io.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Every line is a name and one or more numbers; a name may repeat (each line is kept).
using Params = std::multimap<std::string, std::vector<double>>;

struct Builder {
    std::vector<Vec> vertices;
    std::vector<std::array<int, 3>> faces;

    int Add(Vec v) {
        vertices.push_back(v);
        return int(vertices.size()) - 1;
    }
    // Adds the triangle wound so that its normal has a positive part along `outward`.
    void Face(int a, int b, int c, Vec outward) {
        const Vec n = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        if (Dot(n, outward) < 0)
            faces.push_back({a, c, b});
        else
            faces.push_back({a, b, c});
    }
    Vec Centre(int a, int b, int c) const { return (vertices[a] + vertices[b] + vertices[c]) * (1.0 / 3.0); }
};

double Get(const Params& p, const std::string& key) {
    auto it = p.find(key);
    if (it == p.end()) {
        std::fprintf(stderr, "meshgen: parameter %s is missing\n", key.c_str());
        std::exit(1);
    }
    return it->second[0];
}

std::vector<std::vector<double>> GetAll(const Params& p, const std::string& key, size_t count) {
    std::vector<std::vector<double>> out;
    for (auto [it, end] = p.equal_range(key); it != end; ++it) {
        if (it->second.size() != count) {
            std::fprintf(stderr, "meshgen: each %s needs %zu numbers\n", key.c_str(), count);
            std::exit(1);
        }
        out.push_back(it->second);
    }
    return out;
}

// ---- mesh 1 ------------------------------------------------------------------------------

// The convex hull of points on the unit sphere: every point is a corner, the
// faces wound so that their normals point outward. Incremental: each new point
// removes the faces it sees and joins the horizon around them.
std::vector<std::array<int, 3>> SphereHull(const std::vector<Vec>& pts) {
    std::vector<std::array<int, 3>> faces;
    auto outwardFace = [&](int a, int b, int c) {
        const Vec n = Cross(pts[b] - pts[a], pts[c] - pts[a]);
        if (Dot(n, pts[a] + pts[b] + pts[c]) < 0) std::swap(b, c);
        faces.push_back({a, b, c});
    };
    // A first tetrahedron around the centre: the first point, the last, and two from the middle.
    const int n = int(pts.size());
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
            if (Dot(nrm, pts[i] - pts[f[0]]) > 1e-12) {
                for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
            } else {
                kept.push_back(f);
            }
        }
        if (edges.empty()) {
            std::fprintf(stderr, "meshgen: a sphere point lies inside the hull\n");
            std::exit(1);
        }
        for (const auto& [e, count] : edges)
            if (!edges.count({e.second, e.first})) kept.push_back({e.first, e.second, i});
        faces = kept;
    }
    return faces;
}

Builder BuildShell(const Params& p) {
    const int count = int(Get(p, "shell.points"));
    const double core = Get(p, "shell.core"), flatten = Get(p, "shell.flatten");
    const double twist = Get(p, "shell.twist") * kPi / 180;
    const double ripple = Get(p, "shell.ripple");
    struct Bump {
        Vec dir;
        double height, width;
    };
    std::vector<Bump> bumps;
    for (const auto& b : GetAll(p, "shell.bump", 4)) {
        const double lat = b[0] * kPi / 180, lon = b[1] * kPi / 180;
        bumps.push_back({{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)}, b[2], b[3] * kPi / 180});
    }
    // Evenly spread directions: a Fibonacci spiral on the sphere.
    std::vector<Vec> dirs;
    const double golden = kPi * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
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
            lift += bump.height * std::exp(-(angle * angle) / (bump.width * bump.width));
        }
        const double r = core * (1 + lift) * (1 + ripple * std::sin(7 * std::atan2(d.y, d.x) + 5 * d.z));
        b.Add({d.x * r, d.y * r, d.z * r * flatten});
    }
    b.faces = SphereHull(dirs);
    return b;
}

// ---- mesh 2 ------------------------------------------------------------------------------

using P2 = std::array<double, 2>;

double Cross2(P2 o, P2 a, P2 b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }

bool InTriangle(P2 p, P2 a, P2 b, P2 c) {
    return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a simple polygon given counter-clockwise (positive area).
std::vector<std::array<int, 3>> Triangulate(const std::vector<P2>& poly) {
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
    std::vector<std::array<int, 3>> out;
    while (idx.size() > 3) {
        bool cut = false;
        for (size_t k = 0; k < idx.size() && !cut; ++k) {
            const int a = idx[(k + idx.size() - 1) % idx.size()], b = idx[k], c = idx[(k + 1) % idx.size()];
            if (Cross2(poly[a], poly[b], poly[c]) <= 0) continue;
            bool empty = true;
            for (int q : idx)
                if (q != a && q != b && q != c && InTriangle(poly[q], poly[a], poly[b], poly[c])) empty = false;
            if (!empty) continue;
            out.push_back({a, b, c});
            idx.erase(idx.begin() + long(k));
            cut = true;
        }
        if (!cut) {
            std::fprintf(stderr, "meshgen: the outline cannot be triangulated\n");
            std::exit(1);
        }
    }
    out.push_back({idx[0], idx[1], idx[2]});
    return out;
}

Builder BuildMoon(const Params& p) {
    const int outerN = int(Get(p, "moon.outer_points")), innerN = int(Get(p, "moon.inner_points"));
    const P2 c2{Get(p, "moon.bite_x"), Get(p, "moon.bite_y")};
    const double r2 = Get(p, "moon.bite_radius"), tilt = Get(p, "moon.tilt") * kPi / 180;
    const double d = std::hypot(c2[0], c2[1]);
    const double beta = std::atan2(c2[1], c2[0]);
    const double gamma = std::acos((1 + d * d - r2 * r2) / (2 * d));  // the horns sit at beta +- gamma
    std::vector<P2> outline;
    for (int k = 0; k < outerN; ++k) {
        const double a = beta + gamma + (2 * kPi - 2 * gamma) * k / (outerN - 1);
        outline.push_back({std::cos(a), std::sin(a)});
    }
    auto wrap = [](double a) { return std::remainder(a, 2 * kPi); };
    const P2 hornEnd = outline.back(), hornStart = outline.front();
    const double facing = beta + kPi;  // the inner arc passes the side of the bite facing the centre
    const double s0 = wrap(std::atan2(hornEnd[1] - c2[1], hornEnd[0] - c2[0]) - facing);
    const double s1 = wrap(std::atan2(hornStart[1] - c2[1], hornStart[0] - c2[0]) - facing);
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
    for (P2& q : outline)
        for (int a = 0; a < 2; ++a) q[a] = std::nearbyint(boxLo[a] + (q[a] - lo[a]) * (boxHi[a] - boxLo[a]) / (hi[a] - lo[a]));
    double area = 0;
    for (size_t i = 0; i < outline.size(); ++i) area += Cross2({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
    if (area < 0) std::reverse(outline.begin() + 1, outline.end());
    const int n = int(outline.size());
    const double zBack = Get(p, "moon.back_z"), zFront = Get(p, "moon.front_z");
    Builder b;
    for (const P2& q : outline) b.Add({q[0], q[1], zBack});
    for (const P2& q : outline) b.Add({q[0], q[1], zFront});
    for (const auto& t : Triangulate(outline)) {
        b.Face(t[0], t[1], t[2], {0, 0, 1});
        b.Face(n + t[0], n + t[1], n + t[2], {0, 0, -1});
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const P2 e{outline[j][0] - outline[i][0], outline[j][1] - outline[i][1]};
        const Vec out{e[1], -e[0], 0};  // right of the counter-clockwise outline: outside
        b.Face(i, j, n + j, out);
        b.Face(i, n + j, n + i, out);
    }
    return b;
}

// ---- mesh 3 ------------------------------------------------------------------------------

Builder BuildSpire(const Params& p) {
    const int rings = int(Get(p, "spire.rings"));
    const double half = Get(p, "spire.half_length"), tip = Get(p, "spire.tip");
    const double outer = Get(p, "spire.outer"), inner = Get(p, "spire.inner"), waist = Get(p, "spire.waist");
    Builder b;
    // The spire along y: rings of eight (four points, four notches), a point at each end.
    for (int i = 0; i < rings; ++i) {
        const double t = -1 + 2.0 * i / (rings - 1);
        const double scale = 1 - waist * t * t * t * t;
        for (int k = 0; k < 8; ++k) {
            const double a = kPi * k / 4, r = (k % 2 ? inner : outer) * scale;
            b.Add({r * std::cos(a), t * half, r * std::sin(a)});
        }
    }
    const int top = b.Add({0, -tip, 0}), bottom = b.Add({0, tip, 0});
    auto ring = [](int i, int k) { return i * 8 + (k % 8); };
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
        const double a = start + blade * turn;
        const Vec dir{std::cos(a), 0, std::sin(a)}, side{-std::sin(a), 0, std::cos(a)}, up{0, 1, 0};
        const Vec centre{0, blade * step, 0};
        const int first = int(b.vertices.size());
        for (int i = 0; i < bladeRings; ++i) {
            // Rings close together near the root, wider apart toward the end.
            const double s = double(i) / (bladeRings - 1);
            const double r = root + (bladeTip - root) * (0.35 * s + 0.65 * s * s);
            const double w = w0 + (w1 - w0) * s, h = h0 + (h1 - h0) * s;
            const double corners[4][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}};
            for (const auto& c : corners) b.Add(centre + dir * r + side * c[0] + up * c[1]);
        }
        auto at = [&](int i, int k) { return first + i * 4 + (k % 4); };
        for (int i = 0; i + 1 < bladeRings; ++i) {
            const Vec axis = centre + dir * Dot(b.vertices[at(i, 0)] - centre, dir);
            for (int k = 0; k < 4; ++k) {
                b.Face(at(i, k), at(i + 1, k), at(i + 1, k + 1), b.Centre(at(i, k), at(i + 1, k), at(i + 1, k + 1)) - axis);
                b.Face(at(i, k), at(i + 1, k + 1), at(i, k + 1), b.Centre(at(i, k), at(i + 1, k + 1), at(i, k + 1)) - axis);
            }
        }
        const int e = bladeRings - 1;
        b.Face(at(e, 0), at(e, 1), at(e, 2), dir);
        b.Face(at(e, 0), at(e, 2), at(e, 3), dir);
    }
    return b;
}

// ---- output ------------------------------------------------------------------------------

std::vector<uint8_t> Pack(const Builder& b) {
    std::vector<uint8_t> out;
    auto put = [&](long v) {
        const uint16_t u = uint16_t(int16_t(v));
        out.push_back(uint8_t(u & 255));
        out.push_back(uint8_t(u >> 8));
    };
    put(long(b.vertices.size()));
    put(long(b.faces.size()));
    for (const Vec& v : b.vertices) {
        put(std::lround(v.x));
        put(std::lround(v.y));
        put(std::lround(v.z));
    }
    for (const auto& f : b.faces)
        for (int i : f) put(i);
    return out;
}

struct Expect {
    int vertices, faces, openEdges;
    int minX, maxX, minY, maxY, minZ, maxZ;
    bool exactBox;  // the extents must be met exactly, not only kept within
};

bool Check(const char* name, const std::vector<uint8_t>& bytes, const Expect& e, bool awayFromOrigin) {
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
    else if (awayFromOrigin && s.facesTowardOrigin != 0)
        problem = std::to_string(s.facesTowardOrigin) + " faces turned toward the centre";
    if (!problem.empty()) {
        std::fprintf(stderr, "meshgen: %s: %s\n", name, problem.c_str());
        return false;
    }
    std::fprintf(stderr, "meshgen: %s: %d vertices, %d faces, %d pieces, x %d..%d y %d..%d z %d..%d, %.0f..%.0f from the centre\n",
                 name, s.vertexCount, s.faceCount, s.components, s.minX, s.maxX, s.minY, s.maxY, s.minZ, s.maxZ,
                 s.minDistance, s.maxDistance);
    return true;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: meshgen PARAMETERS OUTPUT-FOLDER\n"
                 "Builds the three stored meshes from the parameter file (tools/meshgen/meshes.txt)\n"
                 "and writes them into meshes.bin in the folder, each followed by a byte 0.\n");
}

// The parameter file is a few dozen lines; anything near this is not one.
constexpr size_t kMostParameterBytes = 1 << 20;

int Main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        Usage(stderr);
        return 2;
    }
    std::string text, error;
    if (!ReadWholeFile(argv[1], kMostParameterBytes, &text, &error, "the 1 MB a parameter file may have")) {
        std::fprintf(stderr, "meshgen: %s\n", error.c_str());
        return 1;
    }
    std::istringstream in(text);
    Params params;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        std::vector<double> values;
        double value;
        while (words >> value) values.push_back(value);
        if (values.empty() || !words.eof()) {
            std::fprintf(stderr, "meshgen: %s:%d: expected a name and numbers\n", argv[1], lineNumber);
            return 1;
        }
        params.emplace(key, values);
    }
    const std::vector<uint8_t> shell = Pack(BuildShell(params));
    const std::vector<uint8_t> moon = Pack(BuildMoon(params));
    const std::vector<uint8_t> spire = Pack(BuildSpire(params));
    bool ok = Check("mesh1", shell, {602, 1200, 0, -562, 562, -562, 562, -463, 463, false}, true);
    ok = Check("mesh2", moon, {80, 156, 0, -820, 716, -743, 539, -138, 140, true}, false) && ok;
    ok = Check("mesh3", spire, {350, 678, 12, -1336, 1336, -1336, 1336, -1336, 1336, false}, false) && ok;
    const StoredMeshStats s1 = MeasureStoredMesh(shell.data(), shell.size());
    if (s1.minDistance < 101 || s1.maxDistance > 567) {
        std::fprintf(stderr, "meshgen: mesh1: vertices must lie 101 to 567 from the centre\n");
        ok = false;
    }
    if (!ok) return 1;
    const std::string dir = argv[2];
    std::vector<uint8_t> block;
    for (const std::vector<uint8_t>* mesh : {&shell, &moon, &spire}) {
        block.insert(block.end(), mesh->begin(), mesh->end());
        block.push_back(0);
    }
    if (!WriteWholeFile(dir + "/meshes.bin", block, &error)) {
        std::fprintf(stderr, "meshgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("meshgen", Main, argc, argv); }
