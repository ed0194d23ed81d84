/*
 * Turns the counts of a running shift grid into progress lines and writes them to a stream. The
 * update and report methods build a line with progress_text and hand it to draw, which decides
 * whether it is shown; put does the writing. A terminal gets one line redrawn in place, any other
 * stream a new line when a further tenth is reached. The meter carries the last redraw time, line
 * width, tenth and stage from call to call, so the reports of one run belong on one meter, in
 * order of time.
 */
#include "app/progress.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace icshift {

namespace {

// Redraws on a terminal at most this often.
constexpr double kRedrawSeconds = 0.1;

}  // namespace

std::string progress_text(const std::string& label, const std::string& stage,
                          int done, int total, double elapsed_seconds,
                          double seconds_left, double work) {
  std::string text = "icshift: ";
  if (!label.empty()) text += label + ": ";
  if (!stage.empty()) text += stage + ": ";
  text += std::to_string(done) + " of " + std::to_string(total) + " shifts";
  // A negative `work` selects the percentage of the count instead. Both percentages are cut, not
  // rounded, so 0.999 of the work shows as 99%; a total of 0 counts as 100%.
  text += work >= 0.0
              ? ", " + std::to_string(static_cast<long>(100.0 * work)) +
                    "% of the work, "
              : " (" + std::to_string(total > 0 ? 100L * done / total : 100L) +
                    "%), ";
  text += clock_text(elapsed_seconds) + " elapsed";
  if (seconds_left >= 0.0)
    text += ", about " + clock_text(seconds_left) + " left";
  return text;
}

std::string progress_text(const std::string& label, int done, int total,
                          double elapsed_seconds) {
  // Assumes equal time per shift: 30 of 120 done after 10 s gives 10 / 30 * 90 = 30 s left. The -1
  // suppresses the estimate before the first shift, where it would divide by zero, and after the
  // last.
  const double left =
      done > 0 && done < total ? elapsed_seconds / done * (total - done) : -1.0;
  return progress_text(label, "", done, total, elapsed_seconds, left);
}

double analysis_seconds_left(const GridProgress& progress,
                             double analysis_seconds) {
  // A walk that weighs nothing counts its analyses.
  const bool weighed = progress.work_total > 0.0;
  const double done = weighed ? progress.work_done : progress.analysed;
  const double total = weighed ? progress.work_total : progress.to_analyse;
  // With nothing done there is no rate to extrapolate, and -1 leaves the estimate out.
  if (!(done > 0.0)) return -1.0;
  // 25 of 100 units in 5 s leave 15 s; the clamp keeps work done beyond the total from giving a
  // negative time, which would read as no estimate.
  return std::max(analysis_seconds * (total - done) / done, 0.0);
}

ProgressMeter::ProgressMeter(std::FILE* stream, bool terminal,
                             std::string label, int total)
    : stream_(stream),
      terminal_(terminal),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()) {}

ProgressMeter::~ProgressMeter() {
  // Ends a line that draw left without a newline, so that later output starts on its own line.
  if (line_open_) put("\n");
}

void ProgressMeter::put(const std::string& text) {
  if (write_error_ != 0) return;
  // Cleared so that an old errno is not taken for this failure; EIO stands in when the stream sets
  // none, since a nonzero write_error_ is what stops later writes.
  errno = 0;
  if (std::fputs(text.c_str(), stream_) == EOF || std::fflush(stream_) != 0 ||
      std::ferror(stream_))
    write_error_ = errno != 0 ? errno : EIO;
}

double ProgressMeter::elapsed() const {
  const std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start_;
  return seconds.count();
}

void ProgressMeter::update(int done) { update(done, elapsed()); }

void ProgressMeter::update(int done, double elapsed_seconds) {
  draw(progress_text(label_, done, total_, elapsed_seconds), done,
       elapsed_seconds);
}

void ProgressMeter::report(const GridProgress& progress) {
  report(progress, elapsed());
}

void ProgressMeter::report(const GridProgress& progress,
                           double elapsed_seconds) {
  const bool planning = progress.stage == GridProgress::Stage::planning;
  if (planning != planning_) {  // a new stage counts its tenths afresh
    planning_ = planning;
    last_tenth_ = 0;
  }
  if (planning) {
    if (!terminal_ && elapsed_seconds < 1.0) return;
    const int done = progress.done, total = progress.total;
    const double left = done > 0 && done < total
                            ? elapsed_seconds / done * (total - done)
                            : -1.0;
    // Its last line stays open: the analysis draws over it.
    if (done >= total) return;
    draw(progress_text(label_, "planning", done, total, elapsed_seconds, left),
         done, elapsed_seconds);
    return;
  }
  // The first analysis report starts this clock, so that time spent planning does not slow the
  // estimated rate.
  if (analysis_start_ < 0.0) analysis_start_ = elapsed_seconds;
  const double left =
      progress.done < progress.total
          ? analysis_seconds_left(progress, elapsed_seconds - analysis_start_)
          : -1.0;
  const double share = work_share(progress);
  std::string line = progress_text(label_, "", progress.done, total_,
                                   elapsed_seconds, left, share);
  if (progress.converged_seconds > 0.0 && progress.done < progress.total)
    line += "; --estimator converged: about " +
            clock_text(progress.converged_seconds);
  draw(line, progress.done, elapsed_seconds, share);
}

void ProgressMeter::draw(const std::string& line, int done,
                         double elapsed_seconds, double share) {
  const bool last = done >= total_;
  if (terminal_) {
    // The last line skips this limit, as no later call would draw it.
    if (!last && last_drawn_ >= 0.0 &&
        elapsed_seconds - last_drawn_ < kRedrawSeconds)
      return;
    last_drawn_ = elapsed_seconds;
    std::string text = line;
    const std::size_t width = text.size();
    // The carriage return erases nothing: a 60-character line after one of 70 needs 10 spaces to
    // cover the old end.
    if (width < drawn_width_) text.append(drawn_width_ - width, ' ');
    drawn_width_ = width;
    put("\r" + text + (last ? "\n" : ""));
    line_open_ = !last;
  } else {
    // A share of 0.37 gives tenth 3, printed if the last was 2, while 0.39 then prints nothing.
    const int tenth = last           ? 10
                      : share >= 0.0 ? static_cast<int>(10.0 * share)
                      : total_ > 0   ? static_cast<int>(10L * done / total_)
                                     : 10;
    if (tenth <= last_tenth_) return;
    last_tenth_ = tenth;
    put(line + "\n");
  }
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace icshift
