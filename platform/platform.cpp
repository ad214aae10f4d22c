// The common half of the platform layer: message queue, memory, threads, the
// flipping pair's pixel blocks and the sound ring. Device work goes to the driver.
#include "platform/platform.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/driver.h"
#include "platform/os.h"

namespace {

// Holds a copy of the driver's table. Until PlatSetDriver runs, every call reaches the headless
// driver.
PlatDriver g_driver = kHeadlessDriver;
PlatWindowProc g_window_proc = nullptr;
// Works first in, first out. PlatPostMessage appends to it, for drivers and pad buttons.
// PlatGetMessage takes from the front, and PlatShutdown empties it.
std::deque<PlatMessage> g_messages;

// Display: both surfaces own a tightly packed block; a flip swaps the blocks.
struct DisplayState {
    // Device is true between PlatDisplayCreate and PlatDisplayRelease. Mode_set is true after an
    // accepted PlatDisplaySetMode until PlatDisplayRestoreMode.
    bool device = false;
    int width = 0, height = 0, depth = 0;
    bool mode_set = false;
};
DisplayState g_display;

// Tells a driver that keeps a log of the display calls.
void LogDisplayCall(PlatDisplayCall call) {
    if (g_driver.video->display_called) g_driver.video->display_called(call);
}

}  // namespace

// Front marks the surface that PlatDisplayCreateFlippingPair hands out. Partner links the pair.
// References counts the handles held: 1 for the front and 0 for the back until it is fetched.
struct PlatSurface {
    uint8_t* pixels = nullptr;
    size_t bytes = 0;
    bool front = false;
    bool locked = false;
    PlatSurface* partner = nullptr;
    int references = 1;
};

// A primary buffer never gets ring bytes. Only the looping buffer has a ring the device reads.
struct PlatSoundBuffer {
    bool primary = false;
    PlatSoundRing ring;
};

namespace {
// PlatSoundCreateLooping refuses a second looping buffer while this one is set.
PlatSoundBuffer* g_looping = nullptr;  // the one buffer the device plays
bool g_sound_device = false;
}  // namespace

// ---- drivers ------------------------------------------------------------------

static PlatOptions g_options;

const PlatOptions& PlatCurrentOptions() { return g_options; }

// Replaces the options and table only. Open displays, surfaces and sound buffers are left as they
// are.
void PlatSetDriver(const PlatDriver& driver, const PlatOptions& options) {
    g_options = options;
    g_driver = driver;
}

// Calls each part's optional shutdown, then drops queued messages and the window procedure. After
// this, dispatch goes to PlatDefWindowProc.
void PlatShutdown() {
    if (g_driver.sound->shutdown) g_driver.sound->shutdown();
    if (g_driver.input->shutdown) g_driver.input->shutdown();
    if (g_driver.video->shutdown) g_driver.video->shutdown();
    g_messages.clear();
    g_window_proc = nullptr;
}

// ---- window and messages ------------------------------------------------------

bool PlatCreateWindow(const char* title, PlatWindowProc proc) {
    // The procedure is stored even when the window cannot be made.
    g_window_proc = proc;
    if (!g_driver.video->create_window(title)) return false;
    if (g_driver.input->listen) g_driver.input->listen();
    return true;
}

bool PlatPeekMessage() {
    g_driver.input->pump_events();
    return !g_messages.empty();
}

bool PlatGetMessage(PlatMessage* message) {
    // Already-queued messages are returned without asking the driver. It returns false only when
    // the queue is still empty after a pump.
    if (g_messages.empty()) g_driver.input->pump_events();
    if (g_messages.empty()) return false;
    *message = g_messages.front();
    g_messages.pop_front();
    return true;
}

intptr_t PlatDispatchMessage(const PlatMessage* message) {
    // Without a window procedure, the default handler answers 0.
    if (!g_window_proc) return PlatDefWindowProc(message->message, message->wparam, message->lparam);
    return g_window_proc(message->message, message->wparam, message->lparam);
}

intptr_t PlatDefWindowProc(uint32_t, uintptr_t, intptr_t) { return 0; }

void PlatPostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    g_messages.push_back(PlatMessage{message, wparam, lparam});
}

// Several buttons share a key, for example A and Start both give space. Buttons not listed give
// PLAT_KEY_OTHER.
uintptr_t PlatPadButtonKey(PlatPadButton button) {
    switch (button) {
        case PlatPadButton::A:
        case PlatPadButton::Start: return PLAT_KEY_SPACE;
        case PlatPadButton::DpadLeft:
        case PlatPadButton::LeftShoulder: return PLAT_KEY_LEFT;
        case PlatPadButton::DpadRight:
        case PlatPadButton::RightShoulder: return PLAT_KEY_RIGHT;
        case PlatPadButton::X: return PLAT_KEY_HOME;
        case PlatPadButton::Y: return PLAT_KEY_F11;
        case PlatPadButton::Back:
        case PlatPadButton::B: return PLAT_KEY_ESCAPE;
        default: return PLAT_KEY_OTHER;
    }
}

void PlatPostPadButton(PlatPadButton button) { PlatPostMessage(PLAT_MSG_KEYDOWN, PlatPadButtonKey(button), 0); }

void PlatShowCursor(bool show) { g_driver.video->show_cursor(show); }

void PlatToggleFullscreen() {
    g_driver.video->toggle_fullscreen();
}

// ---- clock, debug output --------------------------------------------------------

uint32_t PlatTickCount() { return g_driver.input->tick_count(); }

void PlatDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// ---- memory -------------------------------------------------------------------------

void* PlatAllocBlock(size_t bytes) {
    // Rounds up to a multiple of 64, with 64 as the minimum. For example, 100 bytes become 128.
    // The block is zero-filled and 64-byte aligned, and allocation failure returns null instead of
    // throwing.
    size_t rounded = (bytes + 63) & ~size_t{63};
    if (rounded == 0) rounded = 64;
    void* block = ::operator new(rounded, std::align_val_t{64}, std::nothrow);
    if (block) std::memset(block, 0, rounded);
    return block;
}

// Must receive blocks from PlatAllocBlock, because the aligned delete has to match the aligned
// new.
void PlatFreeBlock(void* block) { ::operator delete(block, std::align_val_t{64}); }

// ---- threads ------------------------------------------------------------------------

namespace {
// The thread's lambda and the handle each share this state, so a detached thread can keep
// signalling after PlatCloseThread deletes the handle. Tid stays 0 until the thread stores its own
// id.
struct ThreadShared {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    std::atomic<uint64_t> tid{0};
};
}  // namespace

struct PlatThread {
    std::thread thread;
    std::shared_ptr<ThreadShared> shared;
};

PlatThread* PlatCreateThread(PlatThreadProc proc, void* argument) {
    auto* handle = new PlatThread;
    handle->shared = std::make_shared<ThreadShared>();
    std::shared_ptr<ThreadShared> shared = handle->shared;
    try {
        handle->thread = std::thread([proc, argument, shared] {
            shared->tid.store(OsCurrentThreadId());
            proc(argument);
            // Setting ended under the mutex means a waiter either sees it or is woken by the
            // notify.
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->ended = true;
            shared->ended_signal.notify_all();
        });
    } catch (...) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void PlatSetThreadPriorityHighest(PlatThread* thread) {
    if (!thread) return;
    // Waits up to about 100 ms for the new thread to publish its id. If it never does, 0 is passed
    // on.
    for (int tries = 0; tries < 100 && thread->shared->tid.load() == 0; ++tries) PlatSleep(1);
    OsRaiseThreadPriority(thread->shared->tid.load());
}

void PlatSleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool PlatWaitThread(PlatThread* thread, uint32_t timeout_ms) {
    if (!thread) return true;
    std::unique_lock<std::mutex> lock(thread->shared->mutex);
    // Returns true once the thread has ended, or false when the timeout passes first. A timeout of
    // 0 only checks.
    return thread->shared->ended_signal.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                                 [&] { return thread->shared->ended; });
}

void PlatCloseThread(PlatThread* thread) {
    if (!thread) return;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(thread->shared->mutex);
        ended = thread->shared->ended;
    }
    // Joins only a thread that has ended, so closing never blocks. A running thread is detached
    // and finishes on its own.
    if (thread->thread.joinable()) {
        if (ended)
            thread->thread.join();
        else
            thread->thread.detach();
    }
    delete thread;
}

// ---- display ------------------------------------------------------------------------

int32_t PlatDisplayCreate() {
    // Only one display may be open at a time.
    if (g_display.device) return PLAT_FAIL;
    if (!g_driver.video->display_open()) return PLAT_FAIL;
    // Clears any mode left from earlier so the new device starts without one.
    g_display = DisplayState{};
    g_display.device = true;
    return PLAT_OK;
}

int32_t PlatDisplaySetCooperativeLevel(bool exclusive_fullscreen) {
    if (!g_display.device) return PLAT_FAIL;
    // Only a return to the normal level is logged. The exclusive level is accepted and not logged.
    if (!exclusive_fullscreen) LogDisplayCall(PlatDisplayCall::NormalLevel);
    return PLAT_OK;
}

int32_t PlatDisplaySetMode(int width, int height, int bits_per_pixel) {
    if (!g_display.device) return PLAT_FAIL;
    // Logged before the depth checks, so refused depths still count as attempts.
    LogDisplayCall(PlatDisplayCall::SetMode);
    if (bits_per_pixel != 32 && bits_per_pixel != 24 && bits_per_pixel != 16 && bits_per_pixel != 15)
        return PLAT_FAIL;
    if (!g_driver.video->display_set_mode(width, height, bits_per_pixel)) return PLAT_FAIL;
    g_display.width = width;
    g_display.height = height;
    g_display.depth = bits_per_pixel;
    g_display.mode_set = true;
    return PLAT_OK;
}

static int BytesPerPixel(int depth) { return depth == 32 ? 4 : depth == 24 ? 3 : 2; }

int32_t PlatDisplayCreateFlippingPair(PlatSurface** front) {
    *front = nullptr;
    // Needs an accepted mode. Each of the two blocks is width × height × bytes per pixel, so 640 ×
    // 480 at 16 bits is 614400 bytes.
    if (!g_display.device || !g_display.mode_set) return PLAT_FAIL;
    if (!g_driver.video->display_start(g_display.width, g_display.height, g_display.depth)) return PLAT_FAIL;
    size_t bytes = size_t(g_display.width) * size_t(g_display.height) * size_t(BytesPerPixel(g_display.depth));
    auto* f = new PlatSurface;
    auto* b = new PlatSurface;
    f->pixels = static_cast<uint8_t*>(PlatAllocBlock(bytes));
    b->pixels = static_cast<uint8_t*>(PlatAllocBlock(bytes));
    f->bytes = b->bytes = bytes;
    f->front = true;
    f->partner = b;
    b->partner = f;
    b->references = 0;  // counted when GetAttachedBack hands it out
    LogDisplayCall(PlatDisplayCall::SurfaceMade);
    LogDisplayCall(PlatDisplayCall::SurfaceMade);
    *front = f;
    return PLAT_OK;
}

int32_t PlatSurfaceGetAttachedBack(PlatSurface* front, PlatSurface** back) {
    *back = nullptr;
    if (!front || !front->front || !front->partner) return PLAT_FAIL;
    // Each fetch of the back adds one reference, which a PlatSurfaceRelease must balance.
    front->partner->references++;
    *back = front->partner;
    return PLAT_OK;
}

int32_t PlatSurfaceGetPixelFormat(PlatSurface* surface) { return surface ? PLAT_OK : PLAT_FAIL; }

int32_t PlatSurfaceLock(PlatSurface* surface, uint8_t** pixels) {
    *pixels = nullptr;
    // Locks cannot nest. The pointer returned is the block the surface holds now, and a flip swaps
    // that block away.
    if (!surface || surface->locked || !surface->pixels) return PLAT_FAIL;
    surface->locked = true;
    *pixels = surface->pixels;
    return PLAT_OK;
}

int32_t PlatSurfaceUnlock(PlatSurface* surface) {
    if (!surface || !surface->locked) return PLAT_FAIL;
    surface->locked = false;
    return PLAT_OK;
}

int32_t PlatSurfaceFlip(PlatSurface* front) {
    // Refuses while the back is locked. A lock on the front is not checked.
    if (!front || !front->front || !front->partner || front->partner->locked || !g_display.device) return PLAT_FAIL;
    PlatSurface* back = front->partner;
    // Shows the back's pixels, then swaps the blocks. The shown frame now sits in the front, and
    // drawing goes on in the former front block.
    g_driver.video->display_present(back->pixels, g_display.width, g_display.height, g_display.depth);
    std::swap(front->pixels, back->pixels);
    return PLAT_OK;
}

void PlatSurfaceRelease(PlatSurface* surface) {
    if (!surface) return;
    // A surface is freed only when its references reach 0. It also frees a partner that holds
    // none. For example, releasing the front before the back is ever fetched frees both and logs
    // two releases. If the back was fetched, it is just unlinked and freed later on its own
    // release.
    if (--surface->references > 0) return;
    if (surface->partner) {
        PlatSurface* partner = surface->partner;
        partner->partner = nullptr;
        if (partner->references <= 0) {
            PlatFreeBlock(partner->pixels);
            delete partner;
            LogDisplayCall(PlatDisplayCall::SurfaceReleased);
        }
    }
    PlatFreeBlock(surface->pixels);
    delete surface;
    LogDisplayCall(PlatDisplayCall::SurfaceReleased);
}

void PlatDisplayRestoreMode() {
    // The driver is not told. A new flipping pair needs another PlatDisplaySetMode.
    g_display.mode_set = false;
    LogDisplayCall(PlatDisplayCall::RestoreMode);
}

void PlatDisplayRelease() {
    if (!g_display.device) return;
    g_driver.video->display_close();
    g_display = DisplayState{};
}

// ---- sound --------------------------------------------------------------------------------

int32_t PlatSoundCreate() {
    // Fails when a device is already created or the driver finds none.
    if (g_sound_device || !g_driver.sound->sound_present()) return PLAT_FAIL;
    g_sound_device = true;
    return PLAT_OK;
}

int32_t PlatSoundSetCooperativeLevel() { return g_sound_device ? PLAT_OK : PLAT_FAIL; }

int32_t PlatSoundCreatePrimary(PlatSoundBuffer** primary) {
    *primary = nullptr;
    if (!g_sound_device) return PLAT_FAIL;
    auto* b = new PlatSoundBuffer;
    b->primary = true;
    *primary = b;
    return PLAT_OK;
}

int32_t PlatSoundCreateLooping(uint32_t bytes, const PlatWaveFormat* format, PlatSoundBuffer** buffer) {
    *buffer = nullptr;
    // Needs a nonzero size made of whole 4-byte frames, in 16-bit stereo format tag 1.
    if (!g_sound_device || g_looping || bytes == 0 || bytes % 4 != 0) return PLAT_FAIL;
    if (format->format_tag != 1 || format->channels != 2 || format->bits_per_sample != 16) return PLAT_FAIL;
    auto* b = new PlatSoundBuffer;
    b->ring.bytes = static_cast<uint8_t*>(PlatAllocBlock(bytes));
    b->ring.size = bytes;
    // If the driver refuses the ring, the block and buffer are freed and no looping buffer is
    // kept.
    if (!g_driver.sound->sound_open(&b->ring, format->samples_per_second)) {
        PlatFreeBlock(b->ring.bytes);
        delete b;
        return PLAT_FAIL;
    }
    g_looping = b;
    *buffer = b;
    return PLAT_OK;
}

int32_t PlatSoundSetFormat(PlatSoundBuffer* primary, const PlatWaveFormat*) {
    return primary && primary->primary ? PLAT_OK : PLAT_FAIL;
}

int32_t PlatSoundLock(PlatSoundBuffer* buffer, uint32_t offset, uint32_t bytes, bool entire, void** region1,
                      uint32_t* bytes1, void** region2, uint32_t* bytes2) {
    *region1 = nullptr;
    *bytes1 = 0;
    if (region2) *region2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (!buffer || buffer->primary || !buffer->ring.bytes) return PLAT_FAIL;
    const uint32_t size = buffer->ring.size;
    if (entire) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes > size) return PLAT_FAIL;
    if (bytes == 0) return PLAT_OK;
    // Splits a span that passes the ring's end. With size 4096, offset 3000 and 2000 bytes, it
    // gives 1096 bytes at 3000 and 904 at 0. Such a split needs both second-region outputs.
    uint32_t first = size - offset < bytes ? size - offset : bytes;
    *region1 = buffer->ring.bytes + offset;
    *bytes1 = first;
    if (first < bytes) {
        if (!region2 || !bytes2) return PLAT_FAIL;
        *region2 = buffer->ring.bytes;
        *bytes2 = bytes - first;
    }
    return PLAT_OK;
}

int32_t PlatSoundUnlock(PlatSoundBuffer* buffer, void*, uint32_t, void*, uint32_t) {
    if (!buffer || buffer->primary) return PLAT_FAIL;
    // The release increment makes the ring writes visible to a reader that loads published with
    // acquire.
    buffer->ring.published.fetch_add(1, std::memory_order_release);
    return PLAT_OK;
}

int32_t PlatSoundPlayLooping(PlatSoundBuffer* buffer) {
    if (!buffer || buffer->primary) return PLAT_FAIL;
    buffer->ring.playing.store(true, std::memory_order_release);
    return PLAT_OK;
}

int32_t PlatSoundStop(PlatSoundBuffer* buffer) {
    if (!buffer || buffer->primary) return PLAT_FAIL;
    buffer->ring.playing.store(false, std::memory_order_release);
    return PLAT_OK;
}

int32_t PlatSoundGetPlayCursor(PlatSoundBuffer* buffer, uint32_t* play_cursor) {
    if (!buffer || buffer->primary) return PLAT_FAIL;
    // The driver's optional loss check runs before the cursor is read. A lost read leaves
    // *play_cursor untouched.
    if (g_driver.sound->sound_read_lost && g_driver.sound->sound_read_lost()) return PLAT_BUFFER_LOST;
    *play_cursor = buffer->ring.play_cursor.load(std::memory_order_acquire);
    return PLAT_OK;
}

int32_t PlatSoundRestore(PlatSoundBuffer* buffer) { return buffer ? PLAT_OK : PLAT_FAIL; }

void PlatSoundReleaseBuffer(PlatSoundBuffer* buffer) {
    if (!buffer) return;
    // Stops the device before the bytes are freed, so it no longer reads them.
    if (buffer == g_looping) {
        g_driver.sound->sound_close();
        g_looping = nullptr;
    }
    PlatFreeBlock(buffer->ring.bytes);
    delete buffer;
}

// Only clears the device flag. Buffers still held are not released.
void PlatSoundRelease() { g_sound_device = false; }

