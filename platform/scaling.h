// How a picture fills an output with its aspect kept (black bars on the other
// sides): enlarged by the largest whole factor that fits, pixel for pixel, then
// by one smooth (linear) step, the smallest there can be, to the size that
// fills the output. Hard pixels and sharp text at any size; the smooth look,
// one linear scaling from the picture itself, on request.
#pragma once

struct PlatScaling {
    int x, y, width, height;  // where the picture lands on the output, centred
    int factor;               // the whole factor the picture is first enlarged by (nearest pixel)
    bool smooth_step;         // a linear step from factor times the picture to width x height follows
};

PlatScaling PlatFitPicture(int output_width, int output_height, int picture_width, int picture_height, bool smooth);
// smooth: the whole scaling is one linear step (factor 1).
