// The song text compiler reads the picture's cue tables from overlays.cpp; the
// drawing routines beside them refer to these, which the compiler never uses.
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/image_store.h"
#include "render3d/scene3d_state.h"

Effects2DContent Content2D;
Scene3DState Scene3D;
Effects2DState Effects2D;
int32_t NextRandom() { return 0; }
