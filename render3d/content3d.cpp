// The 3D renderer's content.
#include "render3d/content3d.h"

Renderer3DContent Content3D;
