// The SDL2 driver: the desktop in full screen (no mode switch) or a resizable
// window, the 640x480 picture scaled to fit with its aspect kept and black bars
// (a whole factor pixel for pixel, then the smallest smooth step: scaling.h),
// frames uploaded through a streaming texture of the mode's own pixel format,
// and an audio callback that plays the sound ring and moves its play cursor.
#include <SDL.h>

#include <cstdio>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/driver.h"
#include "platform/os.h"
#include "platform/platform.h"
#include "platform/scaling.h"

namespace {

struct SdlState {
    bool video = false;
    bool audio = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* enlarged = nullptr;  // the picture at a whole factor, for the smooth step
    int enlarged_factor = 0;
    SDL_AudioDeviceID audio_device = 0;
    PlatSoundRing* ring = nullptr;
    int refresh_hz = 60;
    bool fullscreen = false;
    std::chrono::steady_clock::time_point last_present{};
    bool pads = false;  // the game controller part is started
    bool started = false;  // some part of SDL was started since the last SDL_Quit
};

SdlState g_sdl;

bool CreateWindow(const char* title) {
    if (!g_sdl.video) {
        // The window's class (what a task bar or a desktop entry's StartupWMClass
        // matches) is the production's name, unless the user chose one.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", title, 0);
        SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", title, 0);
        int status;
        {
            OsQuietStderr quiet;
            status = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
        if (status != 0) return false;
        g_sdl.started = true;
        // SDL falls back to drivers that show nothing when no display is reachable;
        // those count as no display unless asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(wanted && SDL_strcmp(wanted, driver) == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return false;
        }
        g_sdl.video = true;
        // Game controllers: each one plugged in (now or later) is opened when SDL
        // tells of it. Without the part the keys still work.
        OsQuietStderr quiet;
        g_sdl.pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    const PlatOptions& options = PlatCurrentOptions();
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = options.window_width, height = options.window_height;
    SDL_Rect desktop;
    g_sdl.fullscreen = !options.windowed;
    if (options.windowed) {
        flags |= SDL_WINDOW_RESIZABLE;
    } else if (SDL_GetDisplayBounds(0, &desktop) == 0) {
        // Cover the desktop even where no window manager honours the full-screen request.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = desktop.x;
        y = desktop.y;
        width = desktop.w;
        height = desktop.h;
    } else {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    g_sdl.window = SDL_CreateWindow(title, x, y, width, height, flags);
    return g_sdl.window != nullptr;
}

uintptr_t KeyCode(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return PLAT_KEY_ESCAPE;
        case SDLK_SPACE: return PLAT_KEY_SPACE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return PLAT_KEY_RETURN;
        case SDLK_LEFT: return PLAT_KEY_LEFT;
        case SDLK_RIGHT: return PLAT_KEY_RIGHT;
        case SDLK_HOME: return PLAT_KEY_HOME;
        case SDLK_F11: return PLAT_KEY_F11;
        default: break;
    }
    if (key >= 'a' && key <= 'z') return uintptr_t(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return uintptr_t(key);
    return PLAT_KEY_OTHER;  // punctuation would collide with the named keys' codes
}

// Full screen covers the desktop without a mode switch (borderless, at the
// desktop's size, for window managers that ignore the request); a window is
// resizable, at the size the program started windowed with.
void ToggleFullscreen() {
    if (!g_sdl.window) return;
    const PlatOptions& options = PlatCurrentOptions();
    SDL_Rect desktop;
    const int display = SDL_GetWindowDisplayIndex(g_sdl.window);
    if (!g_sdl.fullscreen) {
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &desktop) == 0) {
            SDL_SetWindowBordered(g_sdl.window, SDL_FALSE);
            SDL_SetWindowPosition(g_sdl.window, desktop.x, desktop.y);
            SDL_SetWindowSize(g_sdl.window, desktop.w, desktop.h);
        }
        SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        g_sdl.fullscreen = true;
    } else {
        SDL_SetWindowFullscreen(g_sdl.window, 0);
        SDL_SetWindowBordered(g_sdl.window, SDL_TRUE);
        SDL_SetWindowResizable(g_sdl.window, SDL_TRUE);
        SDL_SetWindowSize(g_sdl.window, options.window_width, options.window_height);
        SDL_SetWindowPosition(g_sdl.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display));
        g_sdl.fullscreen = false;
    }
}

PlatPadButton PadButton(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PlatPadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return PlatPadButton::B;
        case SDL_CONTROLLER_BUTTON_X: return PlatPadButton::X;
        case SDL_CONTROLLER_BUTTON_Y: return PlatPadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK: return PlatPadButton::Back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return PlatPadButton::Guide;
        case SDL_CONTROLLER_BUTTON_START: return PlatPadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PlatPadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PlatPadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PlatPadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PlatPadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PlatPadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PlatPadButton::DpadRight;
        default: return PlatPadButton::Other;
    }
}

void PumpEvents() {
    if (!g_sdl.video) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                PlatPostMessage(PLAT_MSG_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) PlatPostMessage(PLAT_MSG_CLOSE, 0, 0);
                break;
            case SDL_KEYDOWN:
                PlatPostMessage(PLAT_MSG_KEYDOWN, KeyCode(event.key.keysym.sym),
                                ((event.key.keysym.mod & KMOD_ALT) ? PLAT_KEY_ALT_HELD : 0) |
                                    (event.key.repeat ? PLAT_KEY_REPEAT : 0));
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // Opened for its events; SDL closes it when it goes or at SDL_Quit.
                if (g_sdl.pads) SDL_GameControllerOpen(event.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(event.cdevice.which))
                    SDL_GameControllerClose(pad);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                PlatPostPadButton(PadButton(event.cbutton.button));
                break;
            default:
                break;
        }
    }
}

void ShowCursor(bool show) {
    if (g_sdl.video) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

uint32_t TickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

bool DisplayOpen() { return g_sdl.window != nullptr; }

bool DisplaySetMode(int, int, int depth) {
    // The desktop keeps its own mode; every depth is converted by the texture upload.
    const int only = PlatCurrentOptions().only_depth;
    if (only != 0 && depth != only) return false;
    return depth == 32 || depth == 24 || depth == 16 || depth == 15;
}

Uint32 TextureFormat(int depth) {
    switch (depth) {
        case 32: return SDL_PIXELFORMAT_RGB888;  // 0x00RRGGBB words
        case 24: return SDL_PIXELFORMAT_RGB24;   // bytes red, green, blue
        case 16: return SDL_PIXELFORMAT_RGB565;
        default: return SDL_PIXELFORMAT_RGB555;
    }
}

void DestroyRenderer() {
    if (g_sdl.enlarged) SDL_DestroyTexture(g_sdl.enlarged);
    g_sdl.enlarged = nullptr;
    g_sdl.enlarged_factor = 0;
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
    g_sdl.texture = nullptr;
    g_sdl.renderer = nullptr;
}

bool DisplayStart(int width, int height, int depth) {
    if (!g_sdl.window) return false;
    DestroyRenderer();
    g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_sdl.renderer) return false;
    g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, TextureFormat(depth), SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!g_sdl.texture) {
        DestroyRenderer();
        return false;
    }
    SDL_DisplayMode mode;
    int index = SDL_GetWindowDisplayIndex(g_sdl.window);
    g_sdl.refresh_hz = (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
                           ? mode.refresh_rate
                           : 60;
    SDL_ShowWindow(g_sdl.window);
    SDL_RaiseWindow(g_sdl.window);
    g_sdl.last_present = std::chrono::steady_clock::now();
    return true;
}

// The picture enlarged by a whole factor into a texture that the renderer can
// draw into; null when it has no such textures (then one linear step does all).
SDL_Texture* Enlarged(int factor, int width, int height) {
    if (g_sdl.enlarged && g_sdl.enlarged_factor == factor) return g_sdl.enlarged;
    if (g_sdl.enlarged) SDL_DestroyTexture(g_sdl.enlarged);
    g_sdl.enlarged = nullptr;
    g_sdl.enlarged_factor = 0;
    if (!SDL_RenderTargetSupported(g_sdl.renderer)) return nullptr;
    g_sdl.enlarged = SDL_CreateTexture(g_sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                       width * factor, height * factor);
    if (!g_sdl.enlarged) return nullptr;
    SDL_SetTextureScaleMode(g_sdl.enlarged, SDL_ScaleModeLinear);
    g_sdl.enlarged_factor = factor;
    return g_sdl.enlarged;
}

// Draws the picture's texture to fill the output: nearest to a whole factor,
// then linear for the rest (or linear all the way for the smooth look).
void DrawPicture(int width, int height) {
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(g_sdl.renderer, &output_width, &output_height) != 0) return;
    const PlatScaling fit = PlatFitPicture(output_width, output_height, width, height, PlatCurrentOptions().smooth);
    const SDL_Rect landing{fit.x, fit.y, fit.width, fit.height};
    SDL_Texture* enlarged = fit.smooth_step && fit.factor > 1 ? Enlarged(fit.factor, width, height) : nullptr;
    if (enlarged) {
        SDL_SetTextureScaleMode(g_sdl.texture, SDL_ScaleModeNearest);
        SDL_SetRenderTarget(g_sdl.renderer, enlarged);
        SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, nullptr);
        SDL_SetRenderTarget(g_sdl.renderer, nullptr);
        SDL_RenderClear(g_sdl.renderer);
        SDL_RenderCopy(g_sdl.renderer, enlarged, nullptr, &landing);
        return;
    }
    SDL_SetTextureScaleMode(g_sdl.texture, fit.smooth_step ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RenderClear(g_sdl.renderer);
    SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, &landing);
}

void DisplayPresent(const uint8_t* pixels, int width, int height, int depth) {
    if (!g_sdl.renderer || !g_sdl.texture) return;
    int bytes_per_pixel = depth == 32 ? 4 : depth == 24 ? 3 : 2;
    SDL_UpdateTexture(g_sdl.texture, nullptr, pixels, width * bytes_per_pixel);
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    DrawPicture(width, height);
    SDL_RenderPresent(g_sdl.renderer);
    // Without vertical sync (virtual X servers, some drivers) the present returns
    // at once; wait out the rest of the display's frame period instead.
    auto period = std::chrono::microseconds(1000000 / g_sdl.refresh_hz);
    auto next = g_sdl.last_present + period;
    auto now = std::chrono::steady_clock::now();
    if (now < next) {
        std::this_thread::sleep_for(next - now);
        g_sdl.last_present = next;
    } else {
        g_sdl.last_present = now;
    }
}

void DisplayClose() {
    DestroyRenderer();
    if (g_sdl.window) SDL_HideWindow(g_sdl.window);
}

bool SoundPresent() {
    OsQuietStderr quiet;
    if (!g_sdl.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        g_sdl.audio = true;
        g_sdl.started = true;
    }
    return SDL_GetNumAudioDevices(0) != 0 || SDL_GetCurrentAudioDriver() != nullptr;
}

// Copies what the device asks for from the ring at the play cursor, then moves
// the cursor past it: the program may now write those bytes again.
void AudioCallback(void* userdata, Uint8* stream, int length) {
    auto* ring = static_cast<PlatSoundRing*>(userdata);
    if (!ring->playing.load(std::memory_order_acquire)) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    ring->published.load(std::memory_order_acquire);
    uint32_t cursor = ring->play_cursor.load(std::memory_order_relaxed);
    uint32_t left = uint32_t(length);
    while (left > 0) {
        uint32_t chunk = ring->size - cursor < left ? ring->size - cursor : left;
        std::memcpy(stream, ring->bytes + cursor, chunk);
        stream += chunk;
        left -= chunk;
        cursor = (cursor + chunk) % ring->size;
    }
    ring->play_cursor.store(cursor, std::memory_order_release);
}

bool SoundOpen(PlatSoundRing* ring, uint32_t samples_per_second) {
    if (!g_sdl.audio && !SoundPresent()) return false;
    SDL_AudioSpec want{};
    want.freq = int(samples_per_second);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = AudioCallback;
    want.userdata = ring;
    SDL_AudioSpec have{};
    {
        OsQuietStderr quiet;
        g_sdl.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (g_sdl.audio_device == 0) return false;
    g_sdl.ring = ring;
    SDL_PauseAudioDevice(g_sdl.audio_device, 0);
    return true;
}

void SoundClose() {
    if (g_sdl.audio_device) SDL_CloseAudioDevice(g_sdl.audio_device);
    g_sdl.audio_device = 0;
    g_sdl.ring = nullptr;
}

// SDL itself ends once neither the picture nor the sound holds a part of it.
void QuitWhenUnused() {
    if (g_sdl.started && !g_sdl.video && !g_sdl.audio) {
        SDL_Quit();
        g_sdl.started = false;
    }
}

void VideoShutdown() {
    DestroyRenderer();
    if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
    g_sdl.window = nullptr;
    if (g_sdl.video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | (g_sdl.pads ? SDL_INIT_GAMECONTROLLER : 0));
    g_sdl.video = g_sdl.pads = false;
    QuitWhenUnused();
}

void SoundShutdown() {
    SoundClose();
    if (g_sdl.audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdl.audio = false;
    QuitWhenUnused();
}

const PlatVideoDriver kSdlVideo = {
    .create_window = CreateWindow,
    .show_cursor = ShowCursor,
    .toggle_fullscreen = ToggleFullscreen,
    .display_open = DisplayOpen,
    .display_set_mode = DisplaySetMode,
    .display_start = DisplayStart,
    .display_present = DisplayPresent,
    .display_close = DisplayClose,
    .shutdown = VideoShutdown,
    .display_called = nullptr,  // no log of the display calls
};

const PlatSoundDriver kSdlSound = {
    .sound_present = SoundPresent,
    .sound_open = SoundOpen,
    .sound_close = SoundClose,
    .shutdown = SoundShutdown,
    .sound_read_lost = nullptr,  // its reads are never lost
};

// The events come with the picture's part of SDL (the window's); without it
// there are none, and the clock is the system's.
const PlatInputDriver kSdlInput = {
    .listen = nullptr,
    .pump_events = PumpEvents,
    .tick_count = TickCount,
    .shutdown = nullptr,
};

}  // namespace

const PlatDriver kSdlDriver = {
    .name = "sdl",
    .video = &kSdlVideo,
    .sound = &kSdlSound,
    .input = &kSdlInput,
};
