/*
 * Refuses input that the analysis cannot use, before any computing starts on it. check_header
 * tests the sizes, the error level and the offset; check_records tests the subjects one by one and
 * then their group count against the header. Both stop at the first problem, which reject turns
 * into a FileError naming the file and the line, so the order of the tests decides which message
 * the user sees.
 */
#include "driver/input_validation.h"

#include <charconv>
#include <cmath>
#include <string>

#include "numkit/errors.h"

namespace icshift {

namespace {

// Shortest text that reads back as the same double.
std::string number(double x) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 are enough.
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

[[noreturn]] void reject(const InputData& data, int line,
                         const std::string& problem) {
  throw FileError(data.file_name + ", line " + std::to_string(line) + ": " +
                  problem);
}

}  // namespace

void check_header(const InputData& data) {
  if (data.N < 2)
    reject(data, data.header_line[0],
           "N = " + std::to_string(data.N) +
               ": the two samples need at least 2 subjects together");
  // N is known to be at least 2 here, so the range 1 to N - 1 is not empty.
  if (data.N1 < 1 || data.N1 > data.N - 1)
    reject(data, data.header_line[1],
           "N1 = " + std::to_string(data.N1) +
               ": the size of sample 1 must lie between 1 and N - 1 = " +
               std::to_string(data.N - 1));
  // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
  if (!(data.ALPHA > 0.0 && data.ALPHA < 1.0))
    reject(data, data.header_line[2],
           "ALPHA = " + number(data.ALPHA) +
               ": the error level must lie strictly between 0 and 1");
  // 30 * OFFSET is added to every time; beyond double precision it would
  // make every shift fall outside the range and the report all zeros.
  if (!std::isfinite(data.OFFSET * 30.0))
    reject(data, data.header_line[3],
           "OFFSET = " + number(data.OFFSET) +
               ": 30 * OFFSET is not a finite number");
}

// R, GRP and record_line are indexed along with L and must be at least as long.
void check_records(const InputData& data) {
  int group1 = 0;
  for (std::size_t i = 0; i < data.L.size(); ++i) {
    const double l = data.L[i], r = data.R[i], g = data.GRP[i];
    const int line = data.record_line[i];
    const std::string subject = "subject " + std::to_string(i + 1) + ": ";
    // Comes first because comparisons with NaN are false, so a NaN end would slip through the
    // range tests below.
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(g))
      reject(data, line, subject + "a value is not a finite number");
    if (g != 0.0 && g != 1.0)
      reject(data, line,
             subject + "group value " + number(g) +
                 " is neither 1 (sample 1) nor 0 (sample 2)");
    if (l < 0.0)
      reject(data, line,
             subject + "left end L = " + number(l) +
                 " is negative (0 marks a left-censored time)");
    // Exactly 10000 passes, as it is the marker itself. Together with the tests around it, this
    // leaves 0 <= L < R <= 10000.
    if (r > 10000.0)
      reject(data, line,
             subject + "right end R = " + number(r) +
                 " exceeds 10000, the marker of a right-censored time");
    if (l == r)
      reject(data, line,
             subject + "L = R = " + number(l) +
                 " is an exactly observed time, which the estimator cannot "
                 "use: such a subject gets no support interval and the "
                 "iteration never converges; enter it as a short interval "
                 "ending at the time (L a little below R)");
    if (l > r)
      reject(data, line,
             subject + "left end L = " + number(l) +
                 " exceeds right end R = " + number(r));
    if (g == 1.0) ++group1;
  }
  // Reported at the header line of N1, since no single record can be blamed for a wrong count.
  if (group1 != data.N1)
    reject(data, data.header_line[1],
           "N1 = " + std::to_string(data.N1) + " but " +
               std::to_string(group1) + " records have group value 1");
}

}  // namespace icshift
