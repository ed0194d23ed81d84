#include "app/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace icshift {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing
// else, and may only store to a lock-free atomic object.
volatile std::sig_atomic_t stop_signal = 0;
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void request_stop(int signal) {
  stop_signal = signal;
  stop_requested.store(true);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void install_signal_handling() {
  struct sigaction stop {};
  stop.sa_handler = request_stop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;  // no SA_RESTART: a blocked call returns with EINTR
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // A signal ignored by whoever started the program (nohup) stays so.
    if (previous.sa_handler != SIG_IGN) sigaction(signal, &stop, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

int requested_stop_signal() { return stop_signal; }

const std::atomic<bool>& stop_flag() { return stop_requested; }

void stop_if_requested() {
  if (stop_signal != 0) throw Interrupted();
}

void end_by_signal(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 +
        signal);  // not reached for a signal whose action ends the process
}

}  // namespace icshift
