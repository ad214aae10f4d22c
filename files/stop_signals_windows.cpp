// Stop requests on Windows: Ctrl+C and Ctrl+Break in the console, and the
// console window closing (or the session ending), come to a handler on a thread
// of their own. It records the first as the POSIX signal of the same meaning
// (SIGINT; SIGTERM for a closing console), wakes a write blocked on the
// encoder, and for a closing console waits for the run to clean up before the
// system ends the process.
#include <signal.h>
#include <windows.h>

#include <atomic>

#include "files/file_io.h"
#include "files/stop_signals.h"

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");
std::atomic<int> StopSignal{0};

namespace {

HANDLE g_main_thread = nullptr;
HANDLE g_cleaned_up = nullptr;  // set once the run has removed what it wrote

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    int none = 0;
    StopSignal.compare_exchange_strong(none, closing ? SIGTERM : SIGINT);
    if (g_main_thread) CancelSynchronousIo(g_main_thread);
    // The process ends when this returns from a closing console: give the run
    // time to remove its temporaries (the system allows about 5 s).
    if (closing && g_cleaned_up) WaitForSingleObject(g_cleaned_up, 4000);
    return TRUE;
}

}  // namespace

void CatchStopSignals() {
    StopSignal.store(0);
    OutputInterruptFlag = &StopSignal;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_main_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    g_cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RestoreStopSignals() {
    OutputInterruptFlag = nullptr;
    if (g_cleaned_up) SetEvent(g_cleaned_up);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

const char* StopSignalName(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "Ctrl+C";
        case SIGTERM: return "the console closing";
        default: return "a stop request";
    }
}

// The status a console shows for a program ended by Ctrl+C (STATUS_CONTROL_C_EXIT).
int EndByStopSignal(int status) {
    const int stop_signal = StopSignal.load();
    if (stop_signal == 0 || status == 0) return status;
    if (g_cleaned_up) SetEvent(g_cleaned_up);
    ExitProcess(0xC000013A);
}
