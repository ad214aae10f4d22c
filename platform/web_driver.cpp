// The browser driver: the picture on the page's 640x480 canvas, the sound ring
// played by Web Audio straight from wasm memory, the page's clock, and Esc, the
// page's stop control and the page's visibility as window messages. The page
// side (canvas, audio graph) is platform/web_driver.js.
//
// While the page is hidden the browser stops drawing frames, so the driver
// stops time: the clock holds and the audio graph plays silence without moving
// the play cursor. When the page shows again both go on together, so picture
// and sound stay together.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <vector>

#include "platform/driver.h"
#include "platform/platform.h"
#include "platform/web.h"

extern "C" {
// platform/web_driver.js
int WebCanvasOpen(int width, int height);
void WebCanvasPut(const uint8_t* rgba, int width, int height, int first_row, int rows);
void WebCanvasClose();
void WebCanvasShowCursor(int show);
int WebAudioPresent();
int WebAudioOpen(uint32_t frames_per_second, uint32_t ring_bytes);
void WebAudioSend(const uint8_t* bytes, uint32_t at, uint32_t count, int playing, int held);
void WebAudioClose();
}

namespace {

struct WebState {
    bool window = false;
    bool listening = false;  // the key and visibility callbacks are set
    bool display = false;
    bool hidden = false;
    double hidden_since = 0;   // page ms when the page was hidden
    double hidden_total = 0;   // page ms spent hidden, left out of the clock
    std::vector<uint32_t> rgba;  // the frame as the canvas holds it: bytes R, G, B, A
    bool present_all = true;     // the canvas may hold anything: the next present puts every row
    std::vector<PlatMessage> pending;  // events since the last pump
    PlatSoundRing* ring = nullptr;
    uint32_t ring_rate = 44100;
    uint64_t phase = 0;  // resampling: ring frames owed, in 1/context-rate units
    uint64_t frames_read = 0;  // ring frames the cursor has passed since the sound opened
    bool worklet = false;      // the audio graph plays a copy of the ring (see WebAudioSend)
    uint32_t sent = 0;         // ring offset up to which the copy has been sent
    int sent_state = -1;       // playing and held as last sent, -1 before the first
    std::vector<float> samples;  // one block for the audio graph: left, then right
    double present_ms = 0;       // what the last present took (conversion and canvas)
};

WebState g_web;

void Post(uint32_t message, uintptr_t wparam) { g_web.pending.push_back(PlatMessage{message, wparam, 0}); }

// The page's keys that the window procedure answers to, by their DOM names.
struct NamedKey {
    const char* name;
    uintptr_t code;
};
constexpr NamedKey kNamedKeys[] = {
    {"Escape", PLAT_KEY_ESCAPE}, {"ArrowLeft", PLAT_KEY_LEFT}, {"ArrowRight", PLAT_KEY_RIGHT},
    {"Home", PLAT_KEY_HOME},     {"Enter", PLAT_KEY_RETURN},
};

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    if (event->ctrlKey || event->metaKey) return EM_FALSE;  // the browser's own shortcuts
    const intptr_t flags = (event->altKey ? PLAT_KEY_ALT_HELD : 0) | (event->repeat ? PLAT_KEY_REPEAT : 0);
    for (const NamedKey& key : kNamedKeys) {
        if (std::strcmp(event->key, key.name) == 0) {
            g_web.pending.push_back(PlatMessage{PLAT_MSG_KEYDOWN, key.code, flags});
            return key.code == PLAT_KEY_RETURN ? EM_FALSE : EM_TRUE;  // no scrolling
        }
    }
    const size_t length = std::strlen(event->key);
    uintptr_t code = PLAT_KEY_OTHER;
    const char c = event->key[0];
    // Letters, digits and space only: punctuation would collide with the codes of named keys.
    if (length == 1 && (c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        code = uintptr_t(event->key[0]);
        if (code >= 'a' && code <= 'z') code = code - 'a' + 'A';
    }
    g_web.pending.push_back(PlatMessage{PLAT_MSG_KEYDOWN, code, flags});
    return code == PLAT_KEY_SPACE ? EM_TRUE : EM_FALSE;  // Space would scroll; the browser keeps the others
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    const double now = emscripten_get_now();
    if (event->hidden && !g_web.hidden) {
        g_web.hidden = true;
        g_web.hidden_since = now;
        Post(PLAT_MSG_ACTIVATEAPP, 0);
    } else if (!event->hidden && g_web.hidden) {
        g_web.hidden = false;
        g_web.hidden_total += now - g_web.hidden_since;
        Post(PLAT_MSG_ACTIVATEAPP, 1);
    }
    PlatWebSoundFeed(g_web.sent);  // no frames run while hidden: the audio graph learns it now
    return EM_FALSE;
}

// The page is the window: there is nothing to make.
bool CreateWindow(const char*) {
    g_web.window = true;
    return true;
}

// The page's keys and its visibility, from the window's making on.
void Listen() {
    if (g_web.listening) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnKeyDown);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    g_web.listening = true;
}

void PumpEvents() {
    for (const PlatMessage& m : g_web.pending) PlatPostMessage(m.message, m.wparam, m.lparam);
    g_web.pending.clear();
}

void ShowCursor(bool show) { WebCanvasShowCursor(show ? 1 : 0); }

void ToggleFullscreen() {}  // the page toggles its own full screen

uint32_t TickCount() {
    const double now = g_web.hidden ? g_web.hidden_since : emscripten_get_now();
    return uint32_t(uint64_t(now - g_web.hidden_total));  // wraps at 2^32 like the real counter
}

bool DisplayOpen() { return g_web.window && WebCanvasOpen(0, 0) != 0; }

// The canvas takes 32-bit pixels; the other depths are not offered.
bool DisplaySetMode(int, int, int depth) { return depth == 32; }

bool DisplayStart(int width, int height, int depth) {
    if (depth != 32 || !WebCanvasOpen(width, height)) return false;
    g_web.rgba.assign(size_t(width) * size_t(height), 0xFF000000u);
    g_web.present_all = true;
    g_web.display = true;
    return true;
}

// 0x00RRGGBB words to the canvas's byte order R, G, B, A (opaque). True when
// some word of `out` changed.
bool ToCanvasOrder(const uint32_t* pixels, size_t count, uint32_t* out) {
    uint32_t changed = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = pixels[i];
        const uint32_t v = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        changed |= out[i] ^ v;
        out[i] = v;
    }
    return changed != 0;
}

// The browser shows the canvas when the frame callback returns; that is the flip.
// Only the rows that changed since the last present go to the canvas: the
// band above the picture never does after the first frame, the band below
// only while the indicator shows or goes.
void DisplayPresent(const uint8_t* pixels, int width, int height, int depth) {
    if (!g_web.display || depth != 32) return;
    const double start = emscripten_get_now();
    const size_t count = size_t(width) * size_t(height);
    if (g_web.rgba.size() != count) {
        g_web.rgba.assign(count, 0xFF000000u);
        g_web.present_all = true;
    }
    const bool all = g_web.present_all;
    g_web.present_all = false;
    const uint32_t* from = reinterpret_cast<const uint32_t*>(pixels);
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y) {
        const size_t at = size_t(y) * size_t(width);
        if (ToCanvasOrder(from + at, size_t(width), g_web.rgba.data() + at) || all) {
            if (first < 0) first = y;
            last = y;
        }
    }
    if (first >= 0)
        WebCanvasPut(reinterpret_cast<const uint8_t*>(g_web.rgba.data()), width, height, first, last - first + 1);
    g_web.present_ms = emscripten_get_now() - start;
}

void DisplayClose() {
    if (g_web.display) WebCanvasClose();
    g_web.display = false;
}

bool SoundPresent() { return WebAudioPresent() != 0; }

bool SoundOpen(PlatSoundRing* ring, uint32_t samples_per_second) {
    g_web.ring = ring;
    g_web.ring_rate = samples_per_second;
    g_web.phase = 0;
    g_web.frames_read = 0;
    g_web.sent = 0;
    g_web.sent_state = -1;
    const int path = WebAudioOpen(samples_per_second, ring->size);
    g_web.worklet = path == 2;
    if (path != 0) return true;
    g_web.ring = nullptr;
    return false;
}

void SoundClose() {
    WebAudioClose();
    g_web.ring = nullptr;
    g_web.worklet = false;
}

void InputShutdown() { g_web.pending.clear(); }

const PlatVideoDriver kWebVideo = {
    .create_window = CreateWindow,
    .show_cursor = ShowCursor,
    .toggle_fullscreen = ToggleFullscreen,
    .display_open = DisplayOpen,
    .display_set_mode = DisplaySetMode,
    .display_start = DisplayStart,
    .display_present = DisplayPresent,
    .display_close = DisplayClose,
    .shutdown = DisplayClose,
    .display_called = nullptr,  // no log of the display calls
};

const PlatSoundDriver kWebSound = {
    .sound_present = SoundPresent,
    .sound_open = SoundOpen,
    .sound_close = SoundClose,
    .shutdown = SoundClose,
    .sound_read_lost = nullptr,  // its reads are never lost
};

// The clock holds while the page is hidden, as the sound does (see above).
const PlatInputDriver kWebInput = {
    .listen = Listen,
    .pump_events = PumpEvents,
    .tick_count = TickCount,
    .shutdown = InputShutdown,
};

}  // namespace

const PlatDriver kWebDriver = {
    .name = "web",
    .video = &kWebVideo,
    .sound = &kWebSound,
    .input = &kWebInput,
};

void PlatWebShowPicture(const uint32_t* pixels, int width, int height) {
    if (!WebCanvasOpen(width, height)) return;
    std::vector<uint32_t> rgba(size_t(width) * size_t(height));
    ToCanvasOrder(pixels, rgba.size(), rgba.data());
    WebCanvasPut(reinterpret_cast<const uint8_t*>(rgba.data()), width, height, 0, height);
}

void PlatWebRequestClose() { Post(PLAT_MSG_CLOSE, 0); }

bool PlatWebSoundRunning() { return g_web.ring != nullptr; }

double PlatWebLastPresentMs() { return g_web.present_ms; }

double PlatWebSoundFramesRead() { return double(g_web.frames_read); }

// The audio graph's request for one block of `frames` frames at the context's
// rate: read from the ring at the play cursor and move the cursor past what was
// read (at the ring's rate; the nearest earlier ring frame when the rates
// differ). Silence, and the cursor holds, while the ring is not playing or the
// page is hidden. Returns the block: `frames` left samples, then `frames` right.
extern "C" EMSCRIPTEN_KEEPALIVE float* WebAudioFill(uint32_t frames, uint32_t context_rate) {
    g_web.samples.assign(size_t(frames) * 2, 0.0f);
    PlatSoundRing* ring = g_web.ring;
    if (!ring || g_web.hidden || !ring->playing.load(std::memory_order_acquire) || context_rate == 0)
        return g_web.samples.data();
    ring->published.load(std::memory_order_acquire);
    uint32_t cursor = ring->play_cursor.load(std::memory_order_relaxed);
    float* left = g_web.samples.data();
    float* right = left + frames;
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t l, r;
        std::memcpy(&l, ring->bytes + cursor, 2);
        std::memcpy(&r, ring->bytes + cursor + 2, 2);
        left[i] = float(l) * (1.0f / 32768.0f);
        right[i] = float(r) * (1.0f / 32768.0f);
        g_web.phase += g_web.ring_rate;
        while (g_web.phase >= context_rate) {  // one ring frame per context frame when the rates agree
            g_web.phase -= context_rate;
            cursor = (cursor + 4) % ring->size;
            ++g_web.frames_read;
        }
    }
    ring->play_cursor.store(cursor, std::memory_order_release);
    return g_web.samples.data();
}

void PlatWebSoundFeed(uint32_t written_to) {
    PlatSoundRing* ring = g_web.ring;
    if (!ring || !g_web.worklet) return;
    const int state = (ring->playing.load(std::memory_order_acquire) ? 1 : 0) | (g_web.hidden ? 2 : 0);
    written_to %= ring->size;
    if (written_to == g_web.sent && state == g_web.sent_state) return;
    ring->published.load(std::memory_order_acquire);
    // Whenever the ring starts or stops the program may have silenced all of
    // it (a jump does): the copy gets the whole ring again.
    if ((state & 1) != (g_web.sent_state & 1)) {
        g_web.sent_state = state;
        g_web.sent = written_to;
        WebAudioSend(ring->bytes, 0, ring->size, state & 1, state >> 1);
        return;
    }
    g_web.sent_state = state;
    if (written_to == g_web.sent) {
        WebAudioSend(ring->bytes, 0, 0, state & 1, state >> 1);
        return;
    }
    if (written_to < g_web.sent) {  // the span wraps: the end of the ring first
        WebAudioSend(ring->bytes + g_web.sent, g_web.sent, ring->size - g_web.sent, state & 1, state >> 1);
        g_web.sent = 0;
    }
    if (written_to > g_web.sent)
        WebAudioSend(ring->bytes + g_web.sent, g_web.sent, written_to - g_web.sent, state & 1, state >> 1);
    g_web.sent = written_to;
}

// The worklet's report: its play cursor in bytes and the ring frames it has
// passed since the start; the cursor of the ring follows it.
extern "C" EMSCRIPTEN_KEEPALIVE void WebAudioPlayed(uint32_t cursor, double frames_read) {
    PlatSoundRing* ring = g_web.ring;
    if (!ring || !g_web.worklet || cursor >= ring->size) return;
    ring->play_cursor.store(cursor & ~3u, std::memory_order_release);
    g_web.frames_read = uint64_t(frames_read);
}
