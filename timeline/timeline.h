// The presentation's timeline, the one place its times are written: the scene
// table (where each scene starts, what it is called, the routine that draws it)
// and the moments the picture and the song meet on (the beat, the fade, the end
// of the song). The director, the command line, the capture, the page (through
// the browser entry's Web* functions), the tools and the song's text (by name:
// NamedTime) all read them from here.
//
// Adding a scene: a row in kScenes and its routine (declared below, defined in
// timeline/scene_director.cpp from the effects' own files); everything that
// counts, names or marks the scenes follows from the table.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/clock.h"
#include "render3d/scene3d_state.h"

// The images a scene draws into. A frame nobody sees (a catch-up's) gets null
// for both: every effect moves its state on as when drawing, and nothing is
// drawn (see timeline/scene_director.cpp).
struct SceneTargets {
    uint8_t* canvas;
    uint8_t* work;
};

// A scene's routine: t is SceneTime, start the scene's own start in the table.
using SceneRoutine = void (*)(int32_t t, int32_t start, const SceneTargets& to);

void SceneOne(int32_t t, int32_t start, const SceneTargets& to);
void SceneTwo(int32_t t, int32_t start, const SceneTargets& to);
void SceneThree(int32_t t, int32_t start, const SceneTargets& to);
void SceneFour(int32_t t, int32_t start, const SceneTargets& to);
void SceneFive(int32_t t, int32_t start, const SceneTargets& to);
void SceneSix(int32_t t, int32_t start, const SceneTargets& to);
void SceneSeven(int32_t t, int32_t start, const SceneTargets& to);
void SceneEight(int32_t t, int32_t start, const SceneTargets& to);

struct SceneEntry {
    int32_t start;     // ms of SceneTime; the first scene also runs before its start
    const char* name;  // what it shows, in a few words (a capture's chapter names)
    SceneRoutine run;
};

// Scene n (1-based) runs from kScenes[n - 1].start up to the next row's start.
constexpr SceneEntry kScenes[] = {
    {kFirstSceneTime, "Dot cloud and title", SceneOne},
    {20000, "Inside the mesh", SceneTwo},
    {40940, "Mirrored mesh", SceneThree},
    {66000, "Spinning rays", SceneFour},
    {82000, "Relief of stars", SceneFive},
    {113000, "Backdrop and figure", SceneSix},
    {128120, "Greetings", SceneSeven},
    {179200, "Logo and fade to black", SceneEight},
};
constexpr int kSceneCount = int(sizeof kScenes / sizeof kScenes[0]);

// The starts alone, so that reading one at run time (NamedTime) does not take
// the table's routines along into a program that has no scenes (songgen).
struct SceneStartList {
    int32_t ms[kSceneCount];
};
constexpr SceneStartList MakeSceneStartList() {
    SceneStartList list{};
    for (int i = 0; i < kSceneCount; ++i) list.ms[i] = kScenes[i].start;
    return list;
}
constexpr SceneStartList kSceneStarts = MakeSceneStartList();
// Where scene n (1..kSceneCount) starts.
constexpr int32_t SceneStart(int n) { return kSceneStarts.ms[n - 1]; }

// The last scene's palette starts fading to black here, 1/256 of the way every
// kFadeStepMs; the picture is black from kBlackFrom on and stays black.
constexpr int32_t kFadeFrom = 190000;
constexpr int32_t kFadeStepMs = 12;
constexpr int32_t kBlackFrom = kFadeFrom + 256 * kFadeStepMs;  // 193072
// A capture's default end: the first whole second after the fade to black.
constexpr int32_t kCaptureEnd = (kBlackFrom / 1000 + 1) * 1000;  // 194000
// From here on only the closing steps run (the last picture stays).
constexpr int32_t kScriptEnd = 300000;
// The latest SceneTime that a time option or a page parameter accepts, in ms:
// well past the fade to black, far from any 32-bit limit.
constexpr int32_t kLatestSceneTime = 600000;
// The DemoClock at which the song has played once: the picture has been black
// since kBlackFrom and the last notes have rung out (the song's first pass,
// 9828 ticks of 20 ms; songgen checks the song against it).
constexpr int32_t kSongEndClock = 196560;

// A time of the timeline by name, for texts that place things on it (the
// song's cue hits): "sceneN" for the start of scene N (2..kSceneCount), or one
// of the names below. False for an unknown name.
struct NamedTimelineTime {
    const char* name;
    int32_t ms;
};
constexpr NamedTimelineTime kNamedTimes[] = {
    {"beat-first", kBeatFirst}, {"beat-every", kBeatPeriod}, {"fade", kFadeFrom},
    {"black", kBlackFrom},      {"song-end-clock", kSongEndClock},
};
inline bool NamedTime(const char* name, int32_t* ms) {
    if (std::strncmp(name, "scene", 5) == 0 && name[5] >= '1' && name[5] <= '9') {
        int n = 0;
        for (const char* p = name + 5; *p; ++p) {
            if (*p < '0' || *p > '9' || n > kSceneCount) return false;
            n = n * 10 + (*p - '0');
        }
        if (n < 2 || n > kSceneCount) return false;
        *ms = SceneStart(n);
        return true;
    }
    for (const NamedTimelineTime& t : kNamedTimes)
        if (std::strcmp(name, t.name) == 0) {
            *ms = t.ms;
            return true;
        }
    return false;
}
