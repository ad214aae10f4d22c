// Frames nobody sees (a catch-up's, or those before a capture's range) draw
// nothing, yet must leave the scenes exactly as drawn frames do. Checked against
// the published checksums of the master capture (docs/master-video.framemd5,
// the MD5 of each 640x480 frame as RGB): the whole
// show runs unseen at 60 fps, and the frames around every scene change and at
// the effects' turning points are drawn and compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clock_fixture.h"
#include "core/viewing.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/capture_picture.h"
#include "shell/show.h"

namespace {

// MD5 (RFC 1321) of a byte string, as 32 lower-case hex digits.
std::string Md5(const uint8_t* data, size_t size) {
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                              14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    std::string m(reinterpret_cast<const char*>(data), size);
    m += char(0x80);
    while (m.size() % 64 != 56) m += char(0);
    for (int i = 0; i < 8; ++i) m += char((uint64_t(size) * 8) >> (8 * i));
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int b = 0; b < 4; ++b) w[i] |= uint32_t(uint8_t(m[block + 4 * i + b])) << (8 * b);
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) f = (b & c) | (~b & d), g = i;
            else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else f = c ^ (b | ~d), g = (7 * i) % 16;
            const uint32_t sum = a + f + k[i] + w[g];
            a = d;
            d = c;
            c = b;
            b += (sum << r[i]) | (sum >> (32 - r[i]));
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", (h[i / 4] >> (8 * (i % 4))) & 255);
    return hex;
}

// The published checksum of each frame of the master, by frame number.
std::map<int64_t, std::string> PublishedFrames() {
    std::ifstream in(std::string(NIGHTGLOW_SOURCE_DIR) + "/docs/master-video.framemd5");
    std::map<int64_t, std::string> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string stream, dts, pts, duration, size, md5;
        std::getline(fields, stream, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, duration, ',');
        std::getline(fields, size, ',');
        fields >> md5;
        frames[std::stoll(pts)] = md5;
    }
    return frames;
}

TEST(UnseenFrames, LeaveTheScenesAsDrawnFramesDo) {
    const std::map<int64_t, std::string> published = PublishedFrames();
    ASSERT_GT(published.size(), 11000u) << "docs/master-video.framemd5 unreadable";
    PlatUseDriver(PlatDriverKind::Headless, PlatOptions{});
    PlatHeadlessReset();
    GentleMode = false;
    ShowStart start;
    start.mixing_thread = false;
    start.checkpoints_ahead = false;
    ASSERT_TRUE(DemoStart(start));
    const int32_t saved_clock = DemoClock, saved_time = SceneTime;

    // Frames (at 60 fps) drawn among the unseen ones: the first two of every
    // scene, the fifth scene's last (the sixth keeps its picture), and the
    // effects' own turning points inside the scenes.
    std::vector<int32_t> times = {5000, 17990, 30800, 42900, 60100, 65100, 81100, 100000,
                                  112990, 123100, 150000, 180300, 189990, 190100, 192000};
    for (int n = 1; n < kSceneCount; ++n) {
        times.push_back(kScenes[n].start);
        times.push_back(kScenes[n].start + 17);
    }
    std::vector<int64_t> drawn;
    for (int32_t t : times) {
        int64_t k = (int64_t(t) + 300) * 60 / 1000;
        while (FrameClock(k, 60) < t + 300) ++k;
        drawn.push_back(k);
    }
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());

    int64_t next = 0;
    for (int64_t k : drawn) {
        next = RunFramesBefore(FrameClock(k, 60), next, 60, false);
        ASSERT_EQ(next, k);
        next = RunFramesBefore(FrameClock(k + 1, 60), k, 60, true);
        const auto it = published.find(k);
        ASSERT_NE(it, published.end()) << "frame " << k;
        const std::vector<uint8_t> rgb = PictureToRgb(DemoPicture().screen);
        EXPECT_EQ(Md5(rgb.data(), rgb.size()), it->second)
            << "frame " << k << " (SceneTime " << FrameClock(k, 60) - 300 << ")";
    }
    DemoFinish();
    DemoClock = saved_clock;
    SceneTime = saved_time;
}

}  // namespace
