// The module loader: the magic, offsets turned into addresses, delta decoding done
// once, the module the program carries, and the checks for outside modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "data/embedded.h"
#include "music/sample_decoder.h"
#include "music/sound_output.h"
#include "music_test_util.h"
#include "shell/shell.h"

namespace {

using namespace music_test;

TEST(ModuleLoad, WrongMagicLeavesASilentPlayerThatNeverTicks) {
    ModuleDescription d = OneInstrumentSong();
    d.patterns[0].Note(0, 0, 49, 1);
    std::vector<uint8_t> image = BuildModule(d);
    image[2] = 'N';
    auto state = std::make_unique<PlayerState>();
    ModuleLoad(state.get(), image.data());
    EXPECT_EQ(Player, state.get());
    EXPECT_EQ(state->loaded, 0);
    EXPECT_EQ(state->amplification, 64);
    EXPECT_EQ(state->header.channel_count, 0u);
    PlayerPlay(0);
    EXPECT_EQ(state->playing.load(), 0);
    std::vector<int32_t> mix(2 * 2000, 7);
    PlayerRender(2000, mix.data());
    for (int32_t v : mix) ASSERT_EQ(v, 0);
    EXPECT_EQ(state->tick_accumulator, 0u);
}

TEST(ModuleLoad, TablesBecomeAddressesAndHeaderFieldsAreCopied) {
    ModuleDescription d = OneInstrumentSong(5, 16, 3);
    d.tempo = 140;
    d.flags = 0x3;
    d.pitch_min = -100;
    d.pitch_max = 200;
    d.panning[2] = 17;
    d.orders = {0, 0, 0};
    LoadedSong song(d, false);
    const ModuleHeader& h = song.state->header;
    const uint8_t* base = song.image.data();
    EXPECT_EQ(h.order_count, 3u);
    EXPECT_EQ(h.channel_count, 3u);
    EXPECT_EQ(h.initial_speed, 5);
    EXPECT_EQ(h.initial_tempo, 140);
    EXPECT_EQ(h.flags, 0x3);
    EXPECT_EQ(h.pitch_min, -100);
    EXPECT_EQ(h.pitch_max, 200);
    EXPECT_EQ(h.channel_panning[2], 17);
    EXPECT_EQ(h.instrument_table[0], ReadU32(base + 0x150));
    EXPECT_EQ(h.pattern_table[0], ReadU32(base + 0x350));
    EXPECT_EQ(h.sample_table[0], h.sample_area_offset);
    // Unused entries are copied too: they name the module's first byte.
    EXPECT_EQ(h.instrument_table[5], 0u);
    EXPECT_EQ(h.pattern_table[255], 0u);
    EXPECT_EQ(h.sample_table[2047], 0u);
    EXPECT_EQ(song.state->module_image, base);
    for (const ChannelRecord& ch : song.state->channels) EXPECT_EQ(ch.instrument, kNoOffset);
    EXPECT_EQ(song.state->wave_tables[0][64], 64);
    EXPECT_EQ(song.state->loaded, 1);
    EXPECT_EQ(song.state->playing.load(), 0);
}

TEST(ModuleLoad, DeltaCodedSamplesAreDecodedOnceInTheImage) {
    ModuleDescription d = OneInstrumentSong();
    BuilderSample wide;
    wide.wide = true;
    wide.values = {1000, -32768, 32767, 5, -5};
    d.instruments[0].samples.push_back(wide);
    d.delta_coded = true;
    std::vector<uint8_t> image = BuildModule(d);
    auto state = std::make_unique<PlayerState>();
    ModuleLoad(state.get(), image.data());
    EXPECT_EQ(ReadU16(image.data() + 0x1A) & kModuleDeltaCoded, 0);
    const uint8_t* s8 = image.data() + state->header.sample_table[0];
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(int8_t(s8[n]), int8_t(n & 127)) << n;
    const uint8_t* s16 = image.data() + state->header.sample_table[1];
    for (size_t n = 0; n < wide.values.size(); ++n) EXPECT_EQ(int16_t(ReadU16(s16 + 2 * n)), wide.values[n]);
    // A second load finds the flag cleared and leaves the samples as they are.
    ModuleLoad(state.get(), image.data());
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(int8_t(s8[n]), int8_t(n & 127)) << n;
    EXPECT_EQ(int16_t(ReadU16(s16 + 2)), -32768);
}

TEST(ModuleLoad, ProgramModuleImageIsTheModuleFollowedByItsDecodedSamples) {
    const EmbeddedFile* module = FindEmbeddedFile("music/module.mxm");
    const EmbeddedFile* stream = FindEmbeddedFile("music/samples.sbs");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(stream, nullptr);
    auto* image = static_cast<uint8_t*>(AllocBlock(kModuleImageBytes));
    BuildModuleImage(image);
    EXPECT_EQ(std::memcmp(image, module->bytes, module->size), 0);
    uint32_t kept = 0;
    ASSERT_EQ(SubbandStreamSize(stream->bytes, stream->size, &kept), stream->size);
    std::vector<uint8_t> decoded(kept);
    SampleDecoder(stream->bytes, decoded.data());
    EXPECT_EQ(std::memcmp(image + module->size, decoded.data(), kept), 0);
    for (size_t i = module->size + kept; i < kModuleImageBytes; ++i) ASSERT_EQ(image[i], 0) << i;

    std::string error;
    EXPECT_TRUE(ModuleCheck(image, kModuleImageBytes, &error)) << error;
    auto state = std::make_unique<PlayerState>();
    ModuleLoad(state.get(), image);
    EXPECT_EQ(state->header.channel_count, 20u);
    EXPECT_EQ(state->header.order_count, 19u);
    EXPECT_EQ(state->header.initial_speed, 10);
    EXPECT_EQ(state->header.initial_tempo, 125);
    EXPECT_EQ(state->header.flags & kModuleLinearPitch, kModuleLinearPitch);
    // The first sample starts on the module's last stored byte; the decoded
    // samples follow it.
    EXPECT_EQ(state->header.sample_table[0], module->size - 1);
    FreeBlock(image);
}

// A module file whose last sample ends with the file: inside the zero-filled
// image, the values read behind it are the image's zeros, as with the program's
// own module, so it plays exactly like the same module with zeros appended. Only
// what would be read past the image is refused.
TEST(ModuleLoadFile, SamplesEndingWithTheFileReadTheZerosOfTheImage) {
    ModuleDescription d = OneInstrumentSong(3, 8, 2);
    d.instruments[0].samples[0] = RampSample(300, 0, 0);  // unlooped: plays up to its end
    d.patterns[0].Note(0, 0, 61, 1);
    d.patterns[0].Note(4, 1, 73, 1);
    const std::vector<uint8_t> padded = BuildModule(d);
    ASSERT_EQ(std::vector<uint8_t>(padded.end() - 4, padded.end()), std::vector<uint8_t>(4, 0));
    const std::vector<uint8_t> file(padded.begin(), padded.end() - 4);
    std::string error;
    ASSERT_FALSE(ModuleCheck(file.data(), file.size(), &error));  // the file alone is too short

    std::vector<int32_t> want(2 * 6000), got(2 * 6000);
    {
        LoadedSong song(d);
        PlayerRender(6000, want.data());
    }
    std::vector<uint8_t> image(kModuleImageBytes, 0);
    auto state = std::make_unique<PlayerState>();
    ASSERT_TRUE(ModuleLoadFile(state.get(), image.data(), image.size(), file.data(), file.size(), &error)) << error;
    PlayerPlay(0);
    PlayerRender(6000, got.data());
    EXPECT_TRUE(got == want);
    EXPECT_NE(std::count(want.begin(), want.end(), 0), ptrdiff_t(want.size()));  // not silence

    // Interpolation reads two values behind the end: two bytes past the file must
    // lie inside the image.
    for (size_t image_bytes : {file.size() + 1, file.size() + 2}) {
        std::vector<uint8_t> small(image_bytes, 0);
        std::string reason;
        const bool loaded = ModuleLoadFile(state.get(), small.data(), small.size(), file.data(), file.size(), &reason);
        if (image_bytes == file.size() + 2) {
            EXPECT_TRUE(loaded) << reason;
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(reason, "sample data runs past the end of the module image");
        }
    }
    // A file longer than the image is refused and the player stays silent.
    std::vector<uint8_t> tiny(file.size() - 1, 0);
    EXPECT_FALSE(ModuleLoadFile(state.get(), tiny.data(), tiny.size(), file.data(), file.size(), &error));
    EXPECT_EQ(error, "module is larger than the module image");
    PlayerPlay(0);
    EXPECT_EQ(state->playing.load(), 0);
}

// Each case breaks one thing in a valid module; the checks must refuse it, and
// the module must then stay silent.
TEST(ModuleCheck, RefusesWhatWouldLeadOutsideTheImage) {
    ModuleDescription d = OneInstrumentSong(3, 4, 2);
    d.patterns[0].Note(0, 1, 49, 1);
    d.patterns[0].Effect(1, 0, 12, 40);
    const std::vector<uint8_t> good = BuildModule(d);
    std::string error;
    ASSERT_TRUE(ModuleCheck(good.data(), good.size(), &error)) << error;
    const uint32_t pattern = ReadU32(good.data() + 0x350);
    const uint32_t instrument = ReadU32(good.data() + 0x150);
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    } cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }},
        {"truncated header", [](auto& b) { b.resize(0x2000); }},
        {"no orders", [&](auto& b) { put32(b, 0x004, 0); }},
        {"257 orders", [&](auto& b) { put32(b, 0x004, 257); }},
        {"restart past the end", [&](auto& b) { put32(b, 0x008, 1); }},
        {"no channels", [&](auto& b) { put32(b, 0x00C, 0); }},
        {"33 channels", [&](auto& b) { put32(b, 0x00C, 33); }},
        {"129 instruments", [&](auto& b) { put32(b, 0x014, 129); }},
        {"tempo 0", [](auto& b) { b[0x019] = 0; }},
        {"pattern offset", [&](auto& b) { put32(b, 0x350, uint32_t(b.size()) - 2); }},
        {"no rows", [&](auto& b) { put32(b, pattern, 0); }},
        {"more rows than data", [&](auto& b) { put32(b, pattern, 400); }},
        {"entry for channel 2 of 2", [&](auto& b) { b[pattern + 4] = 0x22; }},
        {"note 98", [&](auto& b) { b[pattern + 5] = 98; }},
        {"instrument offset", [&](auto& b) { put32(b, 0x150, uint32_t(b.size()) - 100); }},
        {"sample headers past the end", [&](auto& b) { put32(b, instrument, 0x100000); }},
        {"envelope of 13 points", [&](auto& b) { b[instrument + kInstVolumeEnvelope] = 12; }},
        {"envelope loop start past last", [&](auto& b) {
             b[instrument + kInstPanningEnvelope + 3] = 0;
             b[instrument + kInstPanningEnvelope + 2] = 3;
         }},
        {"auto-vibrato waveform 4", [&](auto& b) { b[instrument + kInstVibWaveform] = 4; }},
        {"sample starting backward", [&](auto& b) { b[instrument + 0x100 + kSampleFlags] |= kSampleBackward; }},
        {"sample table index 2048", [&](auto& b) { b[instrument + 0x100 + kSampleTableIndex + 1] = 8; }},
        {"sample end past the image", [&](auto& b) { put32(b, instrument + 0x100 + kSampleEnd, 2000); }},
        {"sample offset past the image", [&](auto& b) { put32(b, 0x750, uint32_t(b.size())); }},
        {"delta data past the image", [&](auto& b) {
             b[0x1A] |= kModuleDeltaCoded;
             put32(b, 0x020, 5000);
         }},
        {"delta data over the header", [&](auto& b) {
             b[0x1A] |= kModuleDeltaCoded;
             put32(b, 0x01C, 0x2000);
         }},
        // Decoding in place would rewrite the pattern after it was checked.
        {"delta data over the pattern", [&](auto& b) {
             b[0x1A] |= kModuleDeltaCoded;
             put32(b, 0x01C, pattern);
             put32(b, 0x020, 40);
             put32(b, 0x024, 0);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.edit(bad);
        auto state = std::make_unique<PlayerState>();
        std::string reason;
        EXPECT_FALSE(ModuleLoadChecked(state.get(), bad.data(), bad.size(), &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        PlayerPlay(0);
        EXPECT_EQ(state->playing.load(), 0) << c.what;
    }
    // Entries out of channel order would make the row reader lose its place.
    ModuleDescription swapped = OneInstrumentSong(3, 1, 2);
    std::vector<uint8_t> b = BuildModule(swapped);
    // An empty row is one zero byte; make it "ch1 vol, ch0 vol, end".
    const uint32_t at = ReadU32(b.data() + 0x350) + 4;
    const std::vector<uint8_t> row = {0x41, 0x20, 0x40, 0x20, 0x00};
    b.insert(b.begin() + at, row.begin(), row.end() - 1);
    put32(b, 0x01C, ReadU32(b.data() + 0x01C) + 4);
    put32(b, 0x750, ReadU32(b.data() + 0x750) + 4);
    std::string reason;
    ASSERT_FALSE(ModuleCheck(b.data(), b.size(), &reason));
    EXPECT_NE(reason.find("ascending"), std::string::npos) << reason;
    b[at] = 0x40;  // both entries for channel 0: refused as well
    EXPECT_FALSE(ModuleCheck(b.data(), b.size(), &reason));
    b[at] = 0x41, b[at + 2] = 0x41;  // one entry, then a second for the same channel
    EXPECT_FALSE(ModuleCheck(b.data(), b.size(), &reason));
}

}  // namespace
