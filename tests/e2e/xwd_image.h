// Reads a screenshot as xwd writes it from a TrueColor or DirectColor screen,
// for the end-to-end helpers: reading xwd's file itself keeps a look at the
// demo's window cheap, so that a test can look again and again while the demo
// works on a busy machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class XwdImage {
public:
    // Reads FILE; false with the reason in *error when it is no such screenshot.
    bool Load(const char* path, std::string* error) {
        file_.clear();
        if (FILE* f = std::fopen(path, "rb")) {
            unsigned char chunk[65536];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file_.insert(file_.end(), chunk, chunk + n);
            std::fclose(f);
        }
        if (file_.size() < kHeaderFields * 4) return Fail(error, std::string("cannot read a screenshot from ") + path);
        for (int i = 0; i < kHeaderFields; ++i) h_[i] = BigEndian(&file_[size_t(i) * 4]);
        bytes_per_pixel_ = h_[kBitsPerPixel] / 8;
        if (h_[kPixmapFormat] != kZPixmap || (h_[kVisualClass] != kTrueColor && h_[kVisualClass] != kDirectColor) ||
            h_[kBitsPerPixel] % 8 != 0 || bytes_per_pixel_ < 2 || bytes_per_pixel_ > 4)
            return Fail(error, std::string(path) + " is no screenshot of a true colour screen");
        pixels_at_ = size_t(h_[kHeaderSize]) + size_t(h_[kColors]) * kColorBytes;
        if (h_[kBytesPerLine] < h_[kWidth] * bytes_per_pixel_ ||
            file_.size() < pixels_at_ + size_t(h_[kBytesPerLine]) * h_[kHeight])
            return Fail(error, std::string(path) + " is cut short");
        return true;
    }

    int Width() const { return int(h_[kWidth]); }
    int Height() const { return int(h_[kHeight]); }

    // The pixel's red, green and blue, each scaled to 0..255.
    void Rgb(int x, int y, int rgb[3]) const {
        const unsigned char* p = &file_[pixels_at_ + size_t(y) * h_[kBytesPerLine] + size_t(x) * bytes_per_pixel_];
        const bool most_significant_first = h_[kByteOrder] != 0;
        uint32_t pixel = 0;
        for (uint32_t i = 0; i < bytes_per_pixel_; ++i)
            pixel |= uint32_t(p[i]) << (8 * (most_significant_first ? bytes_per_pixel_ - 1 - i : i));
        rgb[0] = Channel(pixel, h_[kRedMask]);
        rgb[1] = Channel(pixel, h_[kGreenMask]);
        rgb[2] = Channel(pixel, h_[kBlueMask]);
    }

private:
    // The fields of xwd's file header used here, by their index among its 25
    // big-endian 32-bit words; the window's name follows them.
    enum HeaderField {
        kHeaderSize = 0, kPixmapFormat = 2, kWidth = 4, kHeight = 5, kByteOrder = 7, kBitsPerPixel = 11,
        kBytesPerLine = 12, kVisualClass = 13, kRedMask = 14, kGreenMask = 15, kBlueMask = 16, kColors = 19,
        kHeaderFields = 25
    };
    static constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;
    static constexpr size_t kColorBytes = 12;  // each colormap entry after the header

    static uint32_t BigEndian(const unsigned char* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    static int Channel(uint32_t pixel, uint32_t mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        return int(uint64_t((pixel & mask) >> shift) * 255 / (mask >> shift));
    }
    static bool Fail(std::string* error, const std::string& why) {
        *error = why;
        return false;
    }

    std::vector<unsigned char> file_;
    uint32_t h_[kHeaderFields] = {};
    uint32_t bytes_per_pixel_ = 0;
    size_t pixels_at_ = 0;
};
