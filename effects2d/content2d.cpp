// The 2D effects' content.
#include "effects2d/content2d.h"

Effects2DContent Content2D;
