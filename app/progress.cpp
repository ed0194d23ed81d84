#include "app/progress.h"

#include <algorithm>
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

std::string clock_text(double seconds) {
  char buffer[32];
  if (seconds < 59.95) {
    std::snprintf(buffer, sizeof buffer, "%.1f s", std::max(seconds, 0.0));
    return buffer;
  }
  const long whole = std::lround(seconds);
  if (whole < 3600)
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", whole / 60, whole % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", whole / 3600,
                  whole / 60 % 60, whole % 60);
  return buffer;
}

std::string progress_text(const std::string& label, int done, int total,
                          double elapsed_seconds) {
  std::string text = "icshift: ";
  if (!label.empty()) text += label + ": ";
  text += std::to_string(done) + " of " + std::to_string(total) + " shifts (" +
          std::to_string(total > 0 ? 100L * done / total : 100L) + "%), " +
          clock_text(elapsed_seconds) + " elapsed";
  if (done > 0 && done < total)
    text += ", about " +
            clock_text(elapsed_seconds / done * (total - done)) + " left";
  return text;
}

ProgressMeter::ProgressMeter(std::FILE* stream, bool terminal,
                             std::string label, int total)
    : stream_(stream),
      terminal_(terminal),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()) {}

ProgressMeter::~ProgressMeter() {
  if (line_open_) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
}

void ProgressMeter::update(int done) {
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start_;
  update(done, elapsed.count());
}

void ProgressMeter::update(int done, double elapsed_seconds) {
  const bool last = done >= total_;
  if (terminal_) {
    if (!last && last_drawn_ >= 0.0 &&
        elapsed_seconds - last_drawn_ < kRedrawSeconds)
      return;
    last_drawn_ = elapsed_seconds;
    std::string text = progress_text(label_, done, total_, elapsed_seconds);
    const std::size_t width = text.size();
    if (width < drawn_width_) text.append(drawn_width_ - width, ' ');
    drawn_width_ = width;
    std::fputs(("\r" + text + (last ? "\n" : "")).c_str(), stream_);
    line_open_ = !last;
  } else {
    const int tenth = total_ > 0 ? static_cast<int>(10L * done / total_) : 10;
    if (tenth <= last_tenth_) return;
    last_tenth_ = tenth;
    std::fputs((progress_text(label_, done, total_, elapsed_seconds) + "\n")
                   .c_str(),
               stream_);
  }
  std::fflush(stream_);
}

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace icshift
