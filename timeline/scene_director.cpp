// The scene director: eight scenes chosen by SceneTime, each composed from the
// 3D scenes and 2D effects in a fixed order with arguments computed from the
// time, then the closing steps (timed texts, border, expansion) on every frame.
//
// Arithmetic: "/" between integers is 32-bit division toward zero (C++'s own);
// Round() is round half to even of a double; sin and cos take double radians;
// a factor 1/d is the double nearest to the quotient, multiplied in.
#include "timeline/scene_director.h"

#include "core/clock.h"
#include "core/exact_math.h"
#include "core/memory.h"
#include "display/display.h"
#include "effects2d/bump_map.h"
#include "effects2d/filters.h"
#include "effects2d/image_store.h"
#include "effects2d/line_figures.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/fixed_math.h"
#include "render3d/scene_globals.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"

int32_t SceneState = 0;
int32_t TileGridState = 0;
int32_t SceneLevel = 0;

namespace {

int32_t Round(double v) { return NearestInt32(v); }
double D(int32_t v) { return static_cast<double>(v); }
int32_t AtLeast(int32_t v, int32_t low) { return v < low ? low : v; }
int32_t AtMost(int32_t v, int32_t high) { return v > high ? high : v; }

// The dot cloud, rippled into the Canvas through a wave blur that calms to
// nothing at 18000, the tile grid, the title cut out, the sweeping bars.
void SceneOne(int32_t t) {
    FillBytes(WorkImage, 0, kCanvasBytes);
    SceneDotCloud(4, WorkImage);
    WaveBlur((18000 - t) / 300, WorkImage, Canvas);
    DrawTileGrid(Canvas, 0);
    DarkenByImage(Canvas, TitleImage);
    DrawShadowBars(Canvas);
}

// Inside the shell over a white fill; the banner flashes on the cues.
void SceneTwo() {
    if (SceneState == 0) SetPalette(PaletteA);
    SceneState = 1;
    FillBytes(Canvas, 255, kCanvasBytes);
    SceneInsideMesh(Canvas);
    DrawTileGrid(Canvas, 0);
    DrawBannerFlashes(Canvas);
}

// The shell seen from outside; the palette turns from A to B over 60000..65120.
void SceneThree(int32_t t) {
    FillBytes(Canvas, t < 42820 ? 255 : 0, kCanvasBytes);
    SceneEnvMesh(Canvas);
    SceneLevel = Round(D(t - 60000) * (1.0 / 20));
    if (SceneLevel > 0) CrossfadePalette(SceneLevel, PaletteB, PaletteA);
}

// Ray fans and the glowing grid behind the collapsing shell.
void SceneFour() {
    TileGridState = 1;
    FillBytes(Canvas, 0, kCanvasBytes);
    DrawTileGrid(Canvas, 1);
    DrawSpinningRays(Canvas);
    SceneEnvMesh(Canvas);
}

// A relief of the twinkle field lit from a wandering light, with the stamps.
void SceneFive(int32_t t) {
    if (TileGridState == 1) {
        ResetTileGrid();
        NextBeatTime += 700;
    }
    TileGridState = 2;
    SceneLevel = AtLeast(400 - (t - 82000) / 5, 0);
    if (t > 109000) SceneLevel = (109000 - t) / 15;
    FillBytes(WorkImage, 0, kCanvasBytes);
    DrawTwinkleField(WorkImage);
    const int32_t lx = Round(128 * ExactSin(D(t) * (1.0 / 1300)));
    const int32_t ly = Round(64 * ExactCos(D(t) * (1.0 / 932.3)) + D(SceneLevel));
    BumpMapNegative(lx, ly, WorkImage, Canvas);
    DrawTileGrid(Canvas, 2);
    DrawCornerStamps(Canvas);
}

// The backdrop over a fill that steps down from white, the turning figure, the
// dot cloud and the bouncing symbol; from 123000 the twisted object blends in
// and the palette turns to C.
void SceneSix(int32_t t) {
    if (SceneState != 5) {
        CopyBytes(HeldImage, WorkImage, kCanvasBytes);  // keeps the last twinkle field
        FillBytes(TextureBank[0], 255, kBitmapBytes);
    }
    SceneState = 5;
    SceneLevel = AtLeast(255 - (t - 113000) / 50, 127);
    FillBytes(Canvas, SceneLevel, kCanvasBytes);
    BrightenByImage(Canvas, BackdropImage);
    DrawRotatingFigure(Canvas);
    SceneDotCloud(3, Canvas);
    SceneBouncingMesh(Canvas);
    if (t > 123000) {
        CopyBytes(WorkImage, HeldImage, kCanvasBytes);
        SceneLevel = AtMost((t - 120000) / 10 - 700, 0);
        FillBytes(TextureBank[0], 31, kBitmapBytes);
        SceneTwistedMesh(SceneLevel, WorkImage);
        FillBytes(TextureBank[0], 255, kBitmapBytes);
        SceneLevel = (t - 123000) / 20;
        BlendImages(SceneLevel, Canvas, WorkImage, Canvas);
        CrossfadePalette(SceneLevel, PaletteC, PaletteB);
    }
}

// The greetings as a lit relief; t is converted to double where it meets the factors.
void BumpGreetings(int32_t t) {
    const int32_t lx = Round(64 * ExactSin(D(t) * (1.0 / 820)));
    const int32_t ly = Round(32 * ExactCos(D(t) * (1.0 / 900)) + D(SceneLevel / 4));
    BumpMap(lx, ly, GreetingsImage, Canvas);
}

// The greetings relief replaces the held picture, three glows cross, the twisted object.
void SceneSeven(int32_t t) {
    if (SceneState != 6) FillBytes(TextureBank[0], 31, kBitmapBytes);
    SceneLevel = AtMost((t - 120000) / 10 - 700, 0);
    SceneState = 6;
    if (t > 174000) SceneLevel = (174000 - t) / 18;
    const int32_t f = Round(D(t - 128000) * (1.0 / 200));
    BumpGreetings(t);
    BlendImages(f, HeldImage, Canvas, Canvas);
    DrawSpriteAdd(Round(320 - D(140000 - t) * (1.0 / 6)), 140, 256, 255, TextureBank[3], Canvas);
    DrawSpriteAdd(Round(D(155000 - t) * (1.0 / 6) + 320), 140, 256, 255, TextureBank[4], Canvas);
    DrawSpriteAdd(Round(320 - D(170000 - t) * (1.0 / 6)), 140, 256, 255, TextureBank[2], Canvas);
    SceneTwistedMesh(SceneLevel, Canvas);
}

// The logo blends in over the last of scene 7, holds, then blurs away while the
// palette fades to black.
void SceneEight(int32_t t) {
    if (SceneState != 7) {
        FillBytes(HeldImage, 0, kCanvasBytes);
        StampLogo(HeldImage);
    }
    SceneState = 7;
    if (t < 180224) {
        // SceneLevel keeps the value of scene 7's last frame.
        BumpGreetings(t);
        SceneTwistedMesh(SceneLevel, Canvas);
        const int32_t f = (t - 179200) / 4;
        BlendImages(f, Canvas, HeldImage, Canvas);
        CrossfadePalette(f, PaletteB, PaletteC);
    } else if (t < 190000) {
        CopyBytes(Canvas, HeldImage, kCanvasBytes);
    } else {
        const int32_t a = (t - 190000) / 12;
        BoxBlurColumns(a, HeldImage, WorkImage);
        BoxBlurRows((t - 189994) / 12, WorkImage, Canvas);  // runs 6 ms ahead of a
        FadePalette(256 - a, PaletteB);
    }
}

}  // namespace

int32_t SceneAt(int32_t t) {
    if (t >= kScriptEnd) return 0;
    int32_t scene = 1;
    while (scene < kSceneCount && t >= kSceneStart[scene]) ++scene;
    return scene;
}

void SceneDirector(uint32_t* staging) {
    const int32_t t = SceneTime;
    switch (SceneAt(t)) {
        case 1: SceneOne(t); break;
        case 2: SceneTwo(); break;
        case 3: SceneThree(t); break;
        case 4: SceneFour(); break;
        case 5: SceneFive(t); break;
        case 6: SceneSix(t); break;
        case 7: SceneSeven(t); break;
        case 8: SceneEight(t); break;
        default: break;  // past the script: the last picture stays
    }
    DrawTextOverlay(static_cast<float>(t), Canvas);
    ClearCanvasBorder(Canvas);
    if (staging) ExpandCanvas(staging, Canvas);
}
