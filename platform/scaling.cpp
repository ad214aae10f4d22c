// The picture's fit into an output: whole factor first, the smallest smooth step after.
#include "platform/scaling.h"

#include <cstdint>

PlatScaling PlatFitPicture(int output_width, int output_height, int picture_width, int picture_height, bool smooth) {
    PlatScaling s{};
    if (output_width <= 0 || output_height <= 0 || picture_width <= 0 || picture_height <= 0) {
        s.factor = 1;
        return s;
    }
    // The full width when the output is relatively taller than the picture, else the full height.
    const int64_t ow = output_width, oh = output_height, pw = picture_width, ph = picture_height;
    if (ow * ph <= oh * pw) {
        s.width = output_width;
        s.height = int((ow * ph + pw / 2) / pw);
    } else {
        s.height = output_height;
        s.width = int((oh * pw + ph / 2) / ph);
    }
    s.x = (output_width - s.width) / 2;
    s.y = (output_height - s.height) / 2;
    const int64_t whole = ow / pw < oh / ph ? ow / pw : oh / ph;
    s.factor = smooth || whole < 1 ? 1 : int(whole);
    s.smooth_step = s.width != s.factor * picture_width || s.height != s.factor * picture_height;
    return s;
}
