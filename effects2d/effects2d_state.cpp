// The 2D effects' running state.
#include "effects2d/effects2d_state.h"

Effects2DState Effects2D;
Images2DState Images2D;
