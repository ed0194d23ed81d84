// SIGINT, SIGTERM and SIGHUP end a run within a second, at a safe point
// rather than at once, so that the files it leaves stay consistent: the
// analysis gives up its shifts as soon as its threads look at the stop
// flag, every few milliseconds of work; a temporary file is
// removed, no extra output is renamed into place, and result.txt never
// receives interval lines after the request. The process then ends by the
// same signal, as the shell and batch systems expect of an interrupted
// program.
#pragma once

#include <atomic>
#include <exception>

namespace icshift {

// Thrown at a safe point once a stop has been requested.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Installs the handlers (without SA_RESTART, so that a blocking open or
// write returns early) and ignores SIGPIPE and SIGXFSZ, so that a reader
// that went away or a file-size limit becomes a write error with its line.
void install_signal_handling();

// The signal that requested a stop, or 0.
int requested_stop_signal();

// Raised, with the signal stored, once a stop has been requested: the
// analysis reads it (AnalysisOptions::stop).
const std::atomic<bool>& stop_flag();

// Throws Interrupted when a stop has been requested.
void stop_if_requested();

// Ends the process by `signal` with its default action.
[[noreturn]] void end_by_signal(int signal);

}  // namespace icshift
