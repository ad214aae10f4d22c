/*
 * Catches SIGINT, SIGTERM and SIGHUP with a handler that records only the first one into
 * StopSignal, and ignores SIGPIPE while they are caught. CatchStopSignals saves each previous
 * action so that RestoreStopSignals can put it back, so it must run first. After cleanup,
 * EndByStopSignal turns a recorded signal back into its default action and raises it.
 */
#include "files/stop_signals.h"

#include <signal.h>

#include <cstddef>

#include "files/file_io.h"

static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");
std::atomic<int> StopSignal{0};

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);
struct sigaction g_old_actions[kStopSignalCount];
struct sigaction g_old_pipe_action;

void OnStopSignal(int signal_number) {
    int none = 0;
    // The exchange succeeds only while the value is still 0, so a SIGTERM after a SIGINT leaves
    // SIGINT recorded.
    StopSignal.compare_exchange_strong(none, signal_number);
}

}  // namespace

void CatchStopSignals() {
    StopSignal.store(0);
    OutputInterruptFlag = &StopSignal;  // a stalled reader of a FIFO or pipe does not hold up a stop
    for (size_t i = 0; i < kStopSignalCount; ++i) {
        sigaction(kStopSignals[i], nullptr, &g_old_actions[i]);
        // The old action is saved even when it is skipped, so restoring puts SIG_IGN back
        // unchanged.
        if (g_old_actions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;  // no SA_RESTART: a blocked call returns with EINTR
        sigemptyset(&action.sa_mask);
        sigaction(kStopSignals[i], &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &g_old_pipe_action);
}

void RestoreStopSignals() {
    OutputInterruptFlag = nullptr;
    for (size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &g_old_actions[i], nullptr);
    sigaction(SIGPIPE, &g_old_pipe_action, nullptr);
}

const char* StopSignalName(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

int EndByStopSignal(int status) {
    const int stop_signal = StopSignal.load();
    if (stop_signal == 0 || status == 0) return status;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    // Back to SIG_DFL first; otherwise raise would only reach OnStopSignal again and return.
    sigaction(stop_signal, &fallback, nullptr);
    raise(stop_signal);
    return 128 + stop_signal;
}
