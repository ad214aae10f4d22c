/*
 * Holds the one definition of GentleMode, which starts off.
 */
#include "core/viewing.h"

bool GentleMode = false;
