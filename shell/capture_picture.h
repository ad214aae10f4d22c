// The capture's pictures, pure conversions with no state: the Canvas scaled
// into a video frame of any size in BT.709 4:2:0, and the 640x480 staging
// picture as RGB bytes for a PNG.
#pragma once

#include <cstdint>
#include <vector>

// Where the picture goes in a frame of the output size: the Canvas (rows
// 100..379 of the 640x480 picture; the rows around it are black in every frame)
// scaled by the largest factor that fits, nearest pixel, centred on black. At
// 1920x1080 the factor is exactly 3 and every Canvas pixel becomes a 3x3 block.
struct FrameLayout {
    int width, height;  // output frame
    int left, top, scaled_w, scaled_h;
    std::vector<int> source_x;  // per output column of the picture: Canvas column
    std::vector<int> source_y;  // per output row of the picture: Canvas row
};

// The layout of an output frame of width x height (both even, at least 2).
FrameLayout MakeLayout(int width, int height);

// The largest whole factor m by which a frame of width x height can be made
// at 1/m of the size and then scaled up, each sample repeated m x m times,
// giving the same pixels as MakeYuvFrame at the full size (1 when there is none).
int UpscaleShare(int width, int height);

// One output frame in planar 4:2:0 (Y, then Cb and Cr at half width and height),
// limited range, straight from the Canvas and the ScreenPalette it was shown
// through. `frame` is sized on first use and reused: the black around the
// picture is written only then.
void MakeYuvFrame(const FrameLayout& layout, const uint8_t* canvas, const uint32_t* palette,
                  std::vector<uint8_t>& frame);

// A screen picture of 0x00RRGGBB pixels (the StagingBuffer) as red, green, blue bytes.
std::vector<uint8_t> PictureToRgb(const uint32_t* picture);
