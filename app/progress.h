// The progress line of a run on the console: shifts done of all, elapsed
// time and an estimate of the time left. On a terminal one line is redrawn
// in place; elsewhere (a log file, a pipe) a plain line is written at every
// tenth of the grid.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "icshift/icshift.h"

namespace icshift {

// "icshift: 1200 of 6001 shifts (19%), 12.0 s elapsed, about 48.0 s left",
// with "icshift: LABEL: " in front when the label is not empty, and
// without the estimate once all shifts are done.
std::string progress_text(const std::string& label, int done, int total,
                          double elapsed_seconds);

// The same line with a given estimate of the time left (none when
// negative), and with "STAGE: " after the label when the stage is not
// empty: "icshift: planning: 1200 of 6001 shifts (19%), ...".
// With a share of the work (0 to 1; none when negative) the share in
// brackets is that of the work: "icshift: 1200 of 6001 shifts, 35% of
// the work, ...".
std::string progress_text(const std::string& label, const std::string& stage,
                          int done, int total, double elapsed_seconds,
                          double seconds_left, double work = -1.0);

// The time left of an analysis that has run `analysis_seconds`: that time
// per work done, times the work still to do (analyses counted alike when
// the walk weighs none); negative, for none, before any work is done.
double analysis_seconds_left(const GridProgress& progress,
                             double analysis_seconds);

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

  // The progress of a grid walk, as it reports it. The planning shows its
  // own line, "planning: " after the label, with its own estimate (in a
  // log only once it has run a second). The analysis shows the line of
  // update(done) with the share of the planned work done (work_share) in
  // place of the shifts', its time left from analysis_seconds_left, timed
  // from the analysis's first report, and when the walk suggests the
  // converged estimator, "; --estimator converged: about m:ss"; in a log a
  // line at every tenth of the work.
  void report(const GridProgress& progress);
  void report(const GridProgress& progress, double elapsed_seconds);

  // The errno of the first write to the stream that failed (a full disk
  // behind standard error), or 0; after it nothing more is written.
  int write_error() const { return write_error_; }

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
  bool planning_ = false;         // the latest line was the planning's
  double analysis_start_ = -1.0;  // elapsed seconds at the analysis's start
  int write_error_ = 0;

  // Writes `text` and flushes, unless a write failed before; notes a failure.
  void put(const std::string& text);

  double elapsed() const;
  // Draws `text` for `done` shifts: redrawn on a terminal, at every tenth
  // (of `share`, done of all shifts when negative) in a log.
  void draw(const std::string& text, int done, double elapsed_seconds,
            double share = -1.0);
};

// Whether the standard error stream is a terminal.
bool stderr_is_terminal();

}  // namespace icshift
