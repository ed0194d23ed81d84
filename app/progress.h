// The progress line of a run on the console: shifts done of all, elapsed
// time and an estimate of the time left. On a terminal one line is redrawn
// in place; elsewhere (a log file, a pipe) a plain line is written at every
// tenth of the grid.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace icshift {

// Seconds as "12.3 s" below a minute, then m:ss, from an hour on h:mm:ss.
std::string clock_text(double seconds);

// "icshift: 1200 of 6001 shifts (19%), 12.0 s elapsed, about 48.0 s left",
// with "icshift: LABEL: " in front when the label is not empty, and
// without the estimate once all shifts are done.
std::string progress_text(const std::string& label, int done, int total,
                          double elapsed_seconds);

class ProgressMeter {
 public:
  // Writes to `stream`; `terminal` chooses redrawing in place.
  ProgressMeter(std::FILE* stream, bool terminal, std::string label, int total);
  // Ends a line that a run stopped early has left open.
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // After each shift; reads the clock.
  void update(int done);
  // The same at a given elapsed time.
  void update(int done, double elapsed_seconds);

 private:
  std::FILE* stream_;
  bool terminal_;
  std::string label_;
  int total_;
  std::chrono::steady_clock::time_point start_;
  double last_drawn_ = -1.0;  // elapsed seconds at the last redraw
  int last_tenth_ = 0;        // tenths of the grid already reported
  std::size_t drawn_width_ = 0;
  bool line_open_ = false;
};

// Whether the standard error stream is a terminal.
bool stderr_is_terminal();

}  // namespace icshift
