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
#include "effects2d/content2d.h"
#include "effects2d/filters.h"
#include "effects2d/image_store.h"
#include "effects2d/line_figures.h"
#include "effects2d/overlays.h"
#include "effects2d/text_overlay.h"
#include "effects2d/tile_grid.h"
#include "effects2d/twinkle.h"
#include "render3d/content3d.h"
#include "render3d/fixed_math.h"
#include "render3d/scene3d_state.h"
#include "render3d/scenes3d.h"
#include "render3d/sprites.h"

DirectorState Director;

namespace {

int32_t Round(double v) { return NearestInt32(v); }
double D(int32_t v) { return static_cast<double>(v); }
int32_t AtLeast(int32_t v, int32_t low) { return v < low ? low : v; }
int32_t AtMost(int32_t v, int32_t high) { return v > high ? high : v; }

// The images a frame draws into (timeline/timeline.h). A frame
// nobody sees (a catch-up's) gets null for both: every effect moves its state
// on as when drawing, and nothing is drawn into the Canvas or the WorkImage.
// That is the same state because a drawn frame paints each of them over before
// reading it, with two exceptions: the sixth scene keeps the fifth's last
// twinkle field (drawn then if that frame was unseen), and the Canvas border,
// which the bump maps leave as it is, is cleared on every frame.

// The director's one-time shift of the dot cloud's beat clock when the relief
// of stars takes over from the rays.
constexpr int32_t kBeatShiftMs = 700;
// The fade's blur of the rows runs this far ahead of that of the columns.
constexpr int32_t kRowBlurLeadMs = 6;

}  // namespace

// The dot cloud, rippled into the Canvas through a wave blur that calms to
// nothing at 18000, the tile grid, the title cut out, the sweeping bars.
void SceneOne(int32_t t, int32_t, const SceneTargets& to) {
    if (to.work) FillBytes(to.work, 0, kCanvasBytes);
    SceneDotCloud(4, to.work);
    if (to.canvas) WaveBlur((18000 - t) / 300, to.work, to.canvas);
    DrawTileGrid(to.canvas, 0);
    if (!to.canvas) return;
    DarkenByImage(to.canvas, Content2D.TitleImage);
    DrawShadowBars(to.canvas);
}

// Inside the shell over a white fill; the banner flashes on the cues.
void SceneTwo(int32_t, int32_t, const SceneTargets& to) {
    if (Director.SceneState == 0) SetPalette(Content2D.PaletteA);
    Director.SceneState = 1;
    if (to.canvas) FillBytes(to.canvas, 255, kCanvasBytes);
    SceneInsideMesh(to.canvas);
    DrawTileGrid(to.canvas, 0);
    DrawBannerFlashes(to.canvas);
}

// The shell seen from outside; the palette turns from A to B over 60000..65120.
void SceneThree(int32_t t, int32_t, const SceneTargets& to) {
    if (to.canvas) FillBytes(to.canvas, t < 42820 ? 255 : 0, kCanvasBytes);
    SceneEnvMesh(to.canvas);
    Director.SceneLevel = Round(D(t - 60000) * (1.0 / 20));
    if (Director.SceneLevel > 0) CrossfadePalette(Director.SceneLevel, Content2D.PaletteB, Content2D.PaletteA);
}

// Ray fans and the glowing grid behind the collapsing shell.
void SceneFour(int32_t, int32_t, const SceneTargets& to) {
    Director.TileGridState = 1;
    if (to.canvas) FillBytes(to.canvas, 0, kCanvasBytes);
    DrawTileGrid(to.canvas, 1);
    if (to.canvas) DrawSpinningRays(to.canvas);
    SceneEnvMesh(to.canvas);
}

// A relief of the twinkle field lit from a wandering light, with the stamps.
void SceneFive(int32_t t, int32_t start, const SceneTargets& to) {
    if (Director.TileGridState == 1) {
        ResetTileGrid();
        Scene3D.NextBeatTime += kBeatShiftMs;
    }
    Director.TileGridState = 2;
    Director.SceneLevel = AtLeast(400 - (t - start) / 5, 0);
    if (t > 109000) Director.SceneLevel = (109000 - t) / 15;
    if (to.work) FillBytes(to.work, 0, kCanvasBytes);
    DrawTwinkleField(to.work);
    const int32_t lx = Round(128 * ExactSin(D(t) * (1.0 / 1300)));
    const int32_t ly = Round(64 * ExactCos(D(t) * (1.0 / 932.3)) + D(Director.SceneLevel));
    if (to.canvas) BumpMapNegative(lx, ly, to.work, to.canvas);
    DrawTileGrid(to.canvas, 2);
    DrawCornerStamps(to.canvas);
}

// The backdrop over a fill that steps down from white, the turning figure, the
// dot cloud and the bouncing symbol; from 123000 the twisted object blends in
// and the palette turns to C.
void SceneSix(int32_t t, int32_t start, const SceneTargets& to) {
    if (Director.SceneState != 5) {
        DrawUndrawnTwinkleField(Content2D.WorkImage);  // when the fifth scene's last frame was unseen
        CopyBytes(Content2D.HeldImage, Content2D.WorkImage, kCanvasBytes);  // keeps the last twinkle field
        FillBytes(Content3D.TextureBank[0], 255, kBitmapBytes);
    }
    Director.SceneState = 5;
    Director.SceneLevel = AtLeast(255 - (t - start) / 50, 127);
    if (to.canvas) {
        FillBytes(to.canvas, Director.SceneLevel, kCanvasBytes);
        BrightenByImage(to.canvas, Content2D.BackdropImage);
        DrawRotatingFigure(to.canvas);
    }
    SceneDotCloud(3, to.canvas);
    SceneBouncingMesh(to.canvas);
    if (t > 123000) {
        if (to.work) CopyBytes(to.work, Content2D.HeldImage, kCanvasBytes);
        Director.SceneLevel = AtMost((t - 120000) / 10 - 700, 0);
        FillBytes(Content3D.TextureBank[0], 31, kBitmapBytes);
        SceneTwistedMesh(Director.SceneLevel, to.work);
        FillBytes(Content3D.TextureBank[0], 255, kBitmapBytes);
        Director.SceneLevel = (t - 123000) / 20;
        if (to.canvas) BlendImages(Director.SceneLevel, to.canvas, to.work, to.canvas);
        CrossfadePalette(Director.SceneLevel, Content2D.PaletteC, Content2D.PaletteB);
    }
}

namespace {

// The greetings as a lit relief; t is converted to double where it meets the factors.
void BumpGreetings(int32_t t, uint8_t* canvas) {
    const int32_t lx = Round(64 * ExactSin(D(t) * (1.0 / 820)));
    const int32_t ly = Round(32 * ExactCos(D(t) * (1.0 / 900)) + D(Director.SceneLevel / 4));
    BumpMap(lx, ly, Content2D.GreetingsImage, canvas);
}

}  // namespace

// The greetings relief replaces the held picture, three glows cross, the twisted object.
void SceneSeven(int32_t t, int32_t, const SceneTargets& to) {
    if (Director.SceneState != 6) FillBytes(Content3D.TextureBank[0], 31, kBitmapBytes);
    Director.SceneLevel = AtMost((t - 120000) / 10 - 700, 0);
    Director.SceneState = 6;
    if (t > 174000) Director.SceneLevel = (174000 - t) / 18;
    const int32_t f = Round(D(t - 128000) * (1.0 / 200));
    if (to.canvas) {
        BumpGreetings(t, to.canvas);
        BlendImages(f, Content2D.HeldImage, to.canvas, to.canvas);
        DrawSpriteAdd(Round(320 - D(140000 - t) * (1.0 / 6)), 140, 256, 255, Content3D.TextureBank[3], to.canvas);
        DrawSpriteAdd(Round(D(155000 - t) * (1.0 / 6) + 320), 140, 256, 255, Content3D.TextureBank[4], to.canvas);
        DrawSpriteAdd(Round(320 - D(170000 - t) * (1.0 / 6)), 140, 256, 255, Content3D.TextureBank[2], to.canvas);
    }
    SceneTwistedMesh(Director.SceneLevel, to.canvas);
}

// The logo blends in over the last of scene 7, holds, then blurs away while the
// palette fades to black.
void SceneEight(int32_t t, int32_t start, const SceneTargets& to) {
    if (Director.SceneState != 7) {
        FillBytes(Content2D.HeldImage, 0, kCanvasBytes);
        StampLogo(Content2D.HeldImage);
    }
    Director.SceneState = 7;
    if (t < 180224) {
        // SceneLevel keeps the value of scene 7's last frame.
        if (to.canvas) BumpGreetings(t, to.canvas);
        SceneTwistedMesh(Director.SceneLevel, to.canvas);
        const int32_t f = (t - start) / 4;
        if (to.canvas) BlendImages(f, to.canvas, Content2D.HeldImage, to.canvas);
        CrossfadePalette(f, Content2D.PaletteB, Content2D.PaletteC);
    } else if (t < kFadeFrom) {
        if (to.canvas) CopyBytes(to.canvas, Content2D.HeldImage, kCanvasBytes);
    } else {
        const int32_t a = (t - kFadeFrom) / kFadeStepMs;
        if (to.canvas) {
            BoxBlurColumns(a, Content2D.HeldImage, to.work);
            BoxBlurRows((t - (kFadeFrom - kRowBlurLeadMs)) / kFadeStepMs, to.work, to.canvas);
        }
        FadePalette(256 - a, Content2D.PaletteB);
    }
}


int32_t SceneAt(int32_t t) {
    if (t >= kScriptEnd) return 0;
    int32_t scene = 1;
    while (scene < kSceneCount && t >= kScenes[scene].start) ++scene;
    return scene;
}

void SceneDirector(uint32_t* staging) {
    const int32_t t = SceneTime;
    const SceneTargets to =
        staging ? SceneTargets{Content2D.Canvas, Content2D.WorkImage} : SceneTargets{nullptr, nullptr};
    const int32_t scene = SceneAt(t);
    if (scene > 0) kScenes[scene - 1].run(t, kScenes[scene - 1].start, to);  // past the script: the last picture stays
    if (to.canvas) DrawTextOverlay(static_cast<float>(t), to.canvas);
    ClearCanvasBorder(Content2D.Canvas);
    if (staging) ExpandCanvas(staging, Content2D.Canvas);
}
