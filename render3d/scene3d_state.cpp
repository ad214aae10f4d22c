// The 3D scenes' running state.
#include "render3d/scene3d_state.h"

Scene3DState Scene3D;
Images3DState Images3D;
