// Draws one 3D scene at a given SceneTime into a 640x280 Canvas and writes it
// as a grey-ramp PNG (palette index i shown as grey level i).
//
// The scenes keep state between calls (the dot cloud's beat clock, the inside
// view's spin clock and accumulated angles), so by default the scene is first
// run through the two seconds before the requested time in 20 ms frames on a
// scratch Canvas, as the frame loop would have run it; --cold skips that.
// Not modelled: the director's one-time shift of the beat clock at the fifth scene,
// its clearing and compositing, and the banner cues' spin rates (see --spin).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/memory.h"
#include "display/display.h"
#include "files/file_io.h"
#include "render3d/content3d.h"
#include "render3d/draw_modes.h"
#include "render3d/fixed_math.h"
#include "render3d/mesh.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"
#include "render3d/transform.h"
#include "timeline/timeline.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: framedump SCENE TIME OUTPUT.png [options]\n"
                 "  SCENE   dotcloud | inside | env | bouncing | twisted, or mesh1 | mesh2 | mesh3:\n"
                 "          a stored mesh on its own, far enough to be seen whole, environment-mapped\n"
                 "          with glow lines on its edges, turning with TIME\n"
                 "  TIME    SceneTime in milliseconds\n"
                 "options:\n"
                 "  --bank N        sprite bank entry for dotcloud (default 4 before %d ms, else 3)\n"
                 "  --offset N      vertical offset for twisted (default -200)\n"
                 "  --flat N        flat value of texture bank entry 0 (default 255)\n"
                 "  --fill N        value the Canvas holds before the scene draws (default 0)\n"
                 "  --spin X,Y,Z    spin rates for inside/env, angle units per ms (default 0,0,0)\n"
                 "  --cold          draw without running the preceding two seconds first\n",
                 int(SceneStart(2)));
}

bool ParseInt(const char* s, long* out) {
    char* end = nullptr;
    *out = std::strtol(s, &end, 10);
    return end != s && *end == '\0';
}

bool WritePng(const std::string& path, const uint8_t* canvas, std::string* error) {
    return ::WritePng(path, kCanvasWidth, kCanvasHeight, 1, canvas, error);
}

// A stored mesh alone, seen whole: depth about three times its size, turning slowly.
void ShowMesh(Mesh* mesh, int32_t t, uint8_t* canvas) {
    float extent = 0;
    for (int32_t i = 0; i < mesh->VertexCount; ++i) {
        const Point3& p = mesh->ModelVertices[i];
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    Scene3D.VerticalScale = 1.0f;
    Scene3D.CullFlip = 0;
    mesh->Pose->PosX = mesh->Pose->PosY = 0.0f;
    mesh->Pose->PosZ = extent * 2.2f;
    mesh->Pose->RotX = float(WrapMul(t, 11));
    mesh->Pose->RotY = float(WrapMul(t, 17));
    mesh->Pose->RotZ = float(WrapMul(t, 5));
    TransformMesh(mesh);
    ProjectMesh(mesh, 300.0f);
    DrawMeshEnvMapped(mesh, Content3D.TextureBank[1], canvas);
    DrawMeshEdges(mesh, canvas);
}

int Main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc < 4) {
        Usage(stderr);
        return 2;
    }
    const std::string scene = argv[1];
    long time = 0, bank = -1, offset = -200, flat = 255, fill = 0;
    long spin[3] = {0, 0, 0};
    bool cold = false;
    if (!ParseInt(argv[2], &time) ||
        (scene != "dotcloud" && scene != "inside" && scene != "env" && scene != "bouncing" && scene != "twisted" &&
         scene != "mesh1" && scene != "mesh2" && scene != "mesh3")) {
        Usage(stderr);
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string opt = argv[i];
        const bool hasValue = i + 1 < argc;
        if (opt == "--cold") {
            cold = true;
        } else if (opt == "--bank" && hasValue && ParseInt(argv[i + 1], &bank) && bank >= 0 && bank <= 4) {
            ++i;
        } else if (opt == "--offset" && hasValue && ParseInt(argv[i + 1], &offset)) {
            ++i;
        } else if (opt == "--flat" && hasValue && ParseInt(argv[i + 1], &flat)) {
            ++i;
        } else if (opt == "--fill" && hasValue && ParseInt(argv[i + 1], &fill) && fill >= 0 && fill <= 255) {
            ++i;
        } else if (opt == "--spin" && hasValue && std::sscanf(argv[i + 1], "%ld,%ld,%ld", &spin[0], &spin[1], &spin[2]) == 3) {
            ++i;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    InitRenderer3D();
    FillBytes(Content3D.TextureBank[0], int32_t(flat), kBitmapBytes);
    Scene3D.SpinRateX = int32_t(spin[0]);
    Scene3D.SpinRateY = int32_t(spin[1]);
    Scene3D.SpinRateZ = int32_t(spin[2]);
    if (bank < 0) bank = time < SceneStart(2) ? 4 : 3;

    std::vector<uint8_t> scratch(kCanvasBytes), canvas(kCanvasBytes, uint8_t(fill));
    auto draw = [&](int32_t t, uint8_t* target) {
        SceneTime = t;
        if (scene == "dotcloud") SceneDotCloud(int32_t(bank), target);
        else if (scene == "inside") SceneInsideMesh(target);
        else if (scene == "env") SceneEnvMesh(target);
        else if (scene == "bouncing") SceneBouncingMesh(target);
        else if (scene == "twisted") SceneTwistedMesh(int32_t(offset), target);
        else
            ShowMesh(scene == "mesh1" ? &Content3D.MeshA : scene == "mesh2" ? &Content3D.MeshB : &Content3D.MeshCRest, t,
                     target);
    };
    if (!cold) {
        Scene3D.SpinLastTime = int32_t(time - 2000);
        for (long t = time - 2000; t < time; t += 20) {
            std::fill(scratch.begin(), scratch.end(), uint8_t(fill));
            draw(int32_t(t), scratch.data());
        }
    }
    draw(int32_t(time), canvas.data());
    std::string error;
    if (!WritePng(argv[3], canvas.data(), &error)) {
        std::fprintf(stderr, "framedump: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return RunTool("framedump", Main, argc, argv); }
