// The shared images and palettes, the run-length picture decoder, the start-up
// loading of the built-in pictures and the pseudo-random generator.
#include "effects2d/image_store.h"

#include "core/memory.h"
#include "data/embedded.h"
#include "display/display.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/filters.h"
#include "effects2d/font.h"

uint8_t* Canvas = nullptr;
uint8_t* WorkImage = nullptr;
uint8_t* HeldImage = nullptr;
uint8_t* TextStrip = nullptr;
uint8_t* BannerImage = nullptr;
uint8_t* LogoImage = nullptr;
uint8_t* FontImage = nullptr;
uint8_t* GreetingsImage = nullptr;
uint8_t* BackdropImage = nullptr;
uint8_t* PaletteA = nullptr;
uint8_t* PaletteB = nullptr;
uint8_t* PaletteC = nullptr;
uint8_t* TitleImage = nullptr;
const uint8_t* StampImages[4] = {nullptr, nullptr, nullptr, nullptr};


int32_t NextRandom() {
    uint32_t* s = Effects2D.RandomState.s;
    const uint32_t o4 = s[4], o5 = s[5], o6 = s[6], o7 = s[7];
    s[0] += o4;
    s[1] += o5;
    s[2] += o6;
    s[3] += o7;
    s[4] = o4 + o5;
    s[5] = o5 - o6;
    s[6] = o6 + o7;
    s[7] = o7 - o4 - o5;
    return int32_t((s[0] + s[1] - s[2] + s[3]) & 0x7FFFu);
}

namespace {

constexpr int32_t kLogoBytes = 69102;
constexpr int32_t kFontBytes = 64000;
constexpr int32_t kPaletteBytes = 768;
constexpr int32_t kStampBytes = 4096;
constexpr int32_t kStampSpacing = kStampBytes + 1;

// Start-up allocations happen once per process; a second start-up reuses them.
void Allocate(uint8_t*& block, int32_t bytes) {
    if (!block) block = static_cast<uint8_t*>(AllocBlock(size_t(bytes)));
}

const uint8_t* StoredPicture(const char* name) {
    const EmbeddedFile* file = FindEmbeddedFile(name);
    return file ? file->bytes : nullptr;
}

}  // namespace

void AllocateImageBuffers() {
    Canvas = Effects2D.CanvasPixels;
    WorkImage = Effects2D.WorkPixels;
    HeldImage = Effects2D.HeldPixels;
    Allocate(TextStrip, kCanvasBytes);
    Allocate(BannerImage, kCanvasBytes);
    Allocate(LogoImage, kLogoBytes);
    Allocate(FontImage, kFontBytes);
    Allocate(GreetingsImage, kCanvasBytes);
    Allocate(BackdropImage, kCanvasBytes);
    Allocate(PaletteA, kPaletteBytes);
    Allocate(PaletteB, kPaletteBytes);
    Allocate(PaletteC, kPaletteBytes);
    Allocate(TitleImage, kCanvasBytes);
    FillBytes(Canvas, 0, kCanvasBytes);
    FillBytes(WorkImage, 0, kCanvasBytes);
}

void DecodeRleImage(const uint8_t* stored, int32_t length, uint8_t* destination, uint8_t* palette) {
    if (!stored) {  // a picture the build did not embed shows black
        FillBytes(destination, 0, size_t(length));
        FillBytes(palette, 0, kPaletteBytes);
        return;
    }
    const uint8_t* in = stored + 128;  // the header is not read
    int32_t written = 0;
    while (written < length) {
        const uint8_t b = *in++;
        if (b >= 0xC0) {
            const uint8_t v = *in++;
            int32_t count = b & 0x3F;
            if (count > length - written) count = length - written;
            for (int32_t i = 0; i < count; ++i) destination[written++] = v;
        } else {
            destination[written++] = b;
        }
    }
    ++in;  // palette marker, not checked
    CopyBytes(palette, in, kPaletteBytes);
}

void LoadImagesAndFont() {
    DecodeRleImage(StoredPicture("pictures/logo.pcx"), kLogoBytes, LogoImage, PaletteA);
    FillBytes(BannerImage, 255, kCanvasBytes);
    DecodeRleImage(StoredPicture("pictures/banner.pcx"), 51200, BannerImage, PaletteA);
    DecodeRleImage(StoredPicture("pictures/font.pcx"), kFontBytes, FontImage, PaletteC);
    BuildFont(FontImage, CharacterSet, 50);
    DecodeRleImage(StoredPicture("pictures/backdrop.pcx"), kCanvasBytes, BackdropImage, PaletteB);
    BoxBlurRows(2, BackdropImage, WorkImage);
    BoxBlurColumns(2, WorkImage, BackdropImage);
    DecodeRleImage(StoredPicture("pictures/title.pcx"), kCanvasBytes, TitleImage, PaletteA);
    // Stored order: stamps 0, 1, 3, 2.
    const uint8_t* stamps = StoredPicture("pictures/stamps.bin");
    if (!stamps) {  // not embedded: four black stamps
        static const uint8_t kBlackStamp[kStampBytes] = {};
        for (const uint8_t*& stamp : StampImages) stamp = kBlackStamp;
        return;
    }
    StampImages[0] = stamps;
    StampImages[1] = stamps + kStampSpacing;
    StampImages[2] = stamps + 3 * kStampSpacing;
    StampImages[3] = stamps + 2 * kStampSpacing;
}
