// The shared images and palettes, the run-length picture decoder, the start-up
// loading of the built-in pictures and the pseudo-random generator.
#include "effects2d/image_store.h"

#include "core/memory.h"
#include "data/embedded.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/effects2d_state.h"
#include "effects2d/filters.h"
#include "effects2d/font.h"



// All four of s[4..7] are read before any update, so every new word derives from the previous
// state; the result is the low 15 bits of a mix of s[0..3].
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
    // A non-null pointer is kept as it is, whatever size is asked for.
    if (!block) block = static_cast<uint8_t*>(AllocBlock(size_t(bytes)));
}

const uint8_t* StoredPicture(const char* name) {
    const EmbeddedFile* file = FindEmbeddedFile(name);
    return file ? file->bytes : nullptr;
}

}  // namespace

void AllocateImageBuffers() {
    // These three point at fixed pixel storage, not allocated blocks; LoadImagesAndFont uses
    // WorkImage as blur scratch, so this must run first.
    Content2D.Canvas = Images2D.CanvasPixels;
    Content2D.WorkImage = Images2D.WorkPixels;
    Content2D.HeldImage = Images2D.HeldPixels;
    Allocate(Content2D.TextStrip, kCanvasBytes);
    Allocate(Content2D.BannerImage, kCanvasBytes);
    Allocate(Content2D.LogoImage, kLogoBytes);
    Allocate(Content2D.FontImage, kFontBytes);
    Allocate(Content2D.GreetingsImage, kCanvasBytes);
    Allocate(Content2D.BackdropImage, kCanvasBytes);
    Allocate(Content2D.PaletteA, kPaletteBytes);
    Allocate(Content2D.PaletteB, kPaletteBytes);
    Allocate(Content2D.PaletteC, kPaletteBytes);
    Allocate(Content2D.TitleImage, kCanvasBytes);
    // Only Canvas and WorkImage are cleared here; the other images are filled by the loader.
    FillBytes(Content2D.Canvas, 0, kCanvasBytes);
    FillBytes(Content2D.WorkImage, 0, kCanvasBytes);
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
        // Bytes 0xC0..0xFF start a run whose low six bits repeat the following byte; 0xC0 consumes
        // the value and writes nothing. A run longer than the space left is cut at length.
        if (b >= 0xC0) {
            const uint8_t v = *in++;
            int32_t count = b & 0x3F;
            if (count > length - written) count = length - written;
            for (int32_t i = 0; i < count; ++i) destination[written++] = v;
        } else {
            // Any byte below 0xC0 is one literal pixel.
            destination[written++] = b;
        }
    }
    // The palette is read from the bytes right after the one that follows the last byte consumed
    // for the image.
    ++in;  // palette marker, not checked
    CopyBytes(palette, in, kPaletteBytes);
}

void LoadImagesAndFont() {
    DecodeRleImage(StoredPicture("pictures/logo.pcx"), kLogoBytes, Content2D.LogoImage, Content2D.PaletteA);
    // The banner picture decodes only into its first 51200 bytes, so the remaining 128000 bytes
    // stay 255.
    FillBytes(Content2D.BannerImage, 255, kCanvasBytes);
    // PaletteA is overwritten by the logo, the banner and the title in turn, so the title's
    // palette is the one left in it.
    DecodeRleImage(StoredPicture("pictures/banner.pcx"), 51200, Content2D.BannerImage, Content2D.PaletteA);
    DecodeRleImage(StoredPicture("pictures/font.pcx"), kFontBytes, Content2D.FontImage, Content2D.PaletteC);
    // BuildFont copies FontImage into its own buffer and cuts glyphs at marker gaps below 50.
    BuildFont(Content2D.FontImage, CharacterSet, 50);
    DecodeRleImage(StoredPicture("pictures/backdrop.pcx"), kCanvasBytes, Content2D.BackdropImage, Content2D.PaletteB);
    // The backdrop is softened by a radius 2 blur, rows into WorkImage and columns back into the
    // backdrop.
    BoxBlurRows(2, Content2D.BackdropImage, Content2D.WorkImage);
    BoxBlurColumns(2, Content2D.WorkImage, Content2D.BackdropImage);
    DecodeRleImage(StoredPicture("pictures/title.pcx"), kCanvasBytes, Content2D.TitleImage, Content2D.PaletteA);
    // Stored order: stamps 0, 1, 3, 2.
    const uint8_t* stamps = StoredPicture("pictures/stamps.bin");
    if (!stamps) {  // not embedded: four black stamps
        // One shared all-zero stamp serves all four slots.
        static const uint8_t kBlackStamp[kStampBytes] = {};
        for (const uint8_t*& stamp : Content2D.StampImages) stamp = kBlackStamp;
        return;
    }
    // The stamps lie kStampSpacing = 4097 bytes apart in the stored block.
    Content2D.StampImages[0] = stamps;
    Content2D.StampImages[1] = stamps + kStampSpacing;
    Content2D.StampImages[2] = stamps + 3 * kStampSpacing;
    Content2D.StampImages[3] = stamps + 2 * kStampSpacing;
}
