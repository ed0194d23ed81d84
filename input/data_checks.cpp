#include "input/data_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "analysis/shift_transform.h"
#include "numerics/errors.h"

namespace icshift {

namespace {

// Shortest text that reads back as the same double.
std::string number(double x) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

[[noreturn]] void reject(const InputData& data, int line,
                         const std::string& problem) {
  // A study built in memory has no lines to name.
  const std::string where =
      line > 0 ? ", line " + std::to_string(line) : std::string();
  throw InputError(data.file_name + where + ": " + problem);
}

// An end that goes through the logarithm: t as given, y = log(30 * offset +
// t) as the transformation computes it. The ends the transformation holds
// as markers (subject_form) never take part.
struct LoggedEnd {
  double t = 0.0, y = 0.0;
  std::size_t subject = 0;  // 0-based
  char end = 'L';
};

std::vector<LoggedEnd> logged_ends(const InputData& data) {
  std::vector<LoggedEnd> ends;
  for (std::size_t i = 0; i < data.left.size(); ++i) {
    const SubjectForm form = subject_form(data, i);
    if (form.left.logged) ends.push_back({form.left.value, 0.0, i, 'L'});
    if (form.right.logged) ends.push_back({form.right.value, 0.0, i, 'R'});
  }
  return ends;
}

std::string subject_name(std::size_t subject) {
  return "subject " + std::to_string(subject + 1);
}

// The classic data file cannot hold an exact time: the classic program gave
// such a subject no support interval.
const char* kClassicExactTimeAdvice =
    " is an exactly observed time, which a classic data file cannot hold "
    "(the classic program gave it no support interval); give the study as a "
    "table (--input), where left = right is an exact event time";

}  // namespace

void check_subject_count(const std::string& file_name, int line,
                         int stated_subjects) {
  if (stated_subjects < 2)
    throw InputError(file_name +
                     (line > 0 ? ", line " + std::to_string(line) : "") +
                     ": N = " + std::to_string(stated_subjects) +
                     ": the two samples need at least 2 subjects together");
}

void check_header(const InputData& data) {
  check_subject_count(data.file_name, data.header_line[0], data.subjects);
  if (data.sample1_subjects < 1 || data.sample1_subjects > data.subjects - 1)
    reject(data, data.header_line[1],
           "N1 = " + std::to_string(data.sample1_subjects) +
               ": the size of sample 1 must lie between 1 and N - 1 = " +
               std::to_string(data.subjects - 1));
  if (!(data.alpha > 0.0 && data.alpha < 1.0))
    reject(data, data.header_line[2],
           "ALPHA = " + number(data.alpha) +
               ": the error level must lie strictly between 0 and 1");
  // 30 * offset is added to every time; beyond double precision it would
  // make every shift fall outside the range and the report all zeros.
  if (!std::isfinite(log_constant(data)))
    reject(data, data.header_line[3],
           "OFFSET = " + number(data.offset) +
               ": 30 * OFFSET is not a finite number");
}

void check_records(const InputData& data) {
  for (std::size_t i = 0; i < data.left.size(); ++i) {
    const double l = data.left[i], r = data.right[i], g = data.group[i];
    const int line = data.record_line[i];
    const std::string subject = "subject " + std::to_string(i + 1) + ": ";
    const bool open_left = left_is_open(l), open_right = right_is_open(r);
    if ((!open_left && !std::isfinite(l)) ||
        (!open_right && !std::isfinite(r)) || !std::isfinite(g))
      reject(data, line, subject + "a value is not a finite number");
    if (g != 0.0 && g != 1.0)
      reject(data, line,
             subject + "group value " + number(g) +
                 " is neither 1 (sample 1) nor 0 (sample 2)");
    if (!open_left && l < 0.0)
      reject(data, line,
             subject + "left end L = " + number(l) +
                 " is negative (0 marks a left-censored time)");
    if (!open_right && r < 0.0)
      reject(data, line,
             subject + "right end R = " + number(r) + " is negative");
    // L = R > 0 is an exactly observed event time; a left-censored time at
    // 0 would be the time 0 observed exactly, before which nothing happens.
    const double lower = open_left ? 0.0 : l;
    if (open_right) continue;
    if (lower == r && r == 0.0)
      reject(data, line,
             subject +
                 "L = R = 0 is an event at the time 0, which the estimator "
                 "cannot use (a left end of 0 is open); give its right end "
                 "as the first time it was seen to have happened");
    if (lower > r)
      reject(data, line,
             subject + "left end L = " + number(l) +
                 " exceeds right end R = " + number(r));
  }
}

void check_classic_record(const std::string& file_name, int line, std::size_t i,
                          double l, double r, double g) {
  const std::string subject = "subject " + std::to_string(i + 1) + ": ";
  const auto refuse = [&](const std::string& problem) {
    throw InputError(file_name + ", line " + std::to_string(line) + ": " +
                     subject + problem);
  };
  if (g != 0.0 && g != 1.0)
    refuse("group value " + number(g) +
           " is neither 1 (sample 1) nor 0 (sample 2)");
  if (r > 10000.0)
    refuse("right end R = " + number(r) +
           " exceeds 10000, the marker of a right-censored time");
  // Beside a marker the order of the ends is lost once it is translated.
  if (l == r && l != 0.0)
    refuse("L = R = " + number(l) + kClassicExactTimeAdvice);
  if (r == 10000.0 && l > r)
    refuse("left end L = " + number(l) + " exceeds right end R = " + number(r));
}

void check_stated_sample1_size(const std::string& file_name, int line,
                               int stated_subjects, int sample1_subjects,
                               int group1, int values_after_last_record) {
  if (group1 == sample1_subjects) return;
  // A count of N one too small leaves the last record unread, and shows up
  // here first when that record belongs to sample 1.
  std::string unread;
  if (values_after_last_record > 0)
    unread = "; " + std::to_string(values_after_last_record) +
             " numbers follow the last record read";
  throw InputError(file_name + ", line " + std::to_string(line) +
                   ": N1 = " + std::to_string(sample1_subjects) + " but " +
                   std::to_string(group1) +
                   " records have group value 1 among the N = " +
                   std::to_string(stated_subjects) +
                   " records read; N may be wrong as well "
                   "(the records after the first N are not read" +
                   unread + "): check both counts");
}

namespace {

// Rejects an end out of [0, 10000] at the first trial shift that no higher
// shift can bring back.
void check_ends_at_first_shift(const InputData& data,
                               const std::vector<LoggedEnd>& ends,
                               double lowest_shift) {
  const double c = log_constant(data);
  // A sample-2 end does not depend on the shift; a sample-1 end y - shift
  // can only fall as the shift grows (rounding is monotone, and the grid
  // ascends). So an end out of range at shifts[0] is out at every shift,
  // except a sample-1 end above 10000 there, which comes into range at
  // higher shifts (only when shifts[0] < 10000 - 710, as y <= log(DBL_MAX)
  // < 710 for finite y); those are left to check_sample1_within_grid.
  for (const LoggedEnd& e : ends) {
    const bool shifted = data.group[e.subject] == 1.0;
    const double value = shifted ? e.y - lowest_shift : e.y;
    if (value >= 0.0 && value <= 10000.0) continue;
    if (shifted && value > 10000.0) continue;
    const std::string end = std::string(1, e.end);
    const std::string why =
        shifted ? "log(30 * OFFSET + " + end + ") = " + number(e.y) +
                      " lies below " + number(lowest_shift) +
                      ", the smallest trial shift, so this end of sample 1 "
                      "is below 0 at every shift"
                : "30 * OFFSET + " + end + " = " + number(c + e.t) +
                      " is below 1, so the log of this end of sample 2 is "
                      "below 0 at every shift";
    reject(data, data.record_line[e.subject],
           subject_name(e.subject) +
               ": every trial shift would be skipped: " + why +
               "; give the times in a unit that makes them larger, or raise "
               "OFFSET");
  }
}

// Rejects a grid on which no shift keeps every end of sample 1 in
// [0, 10000].
void check_sample1_within_grid(const InputData& data,
                               const std::vector<LoggedEnd>& ends,
                               const std::vector<double>& shifts) {
  // Here every end is in range at shifts[0] but sample-1 ends above 10000.
  // For one shift, y - shift is monotone in y, so the sample's least and
  // greatest ends decide: the first shift that brings the greatest down to
  // 10000 keeps the least highest, and the shifts in range are a run of the
  // grid starting there, empty when the least is below 0 at that shift.
  const LoggedEnd* least = nullptr;
  const LoggedEnd* greatest = nullptr;
  for (const LoggedEnd& e : ends) {
    if (data.group[e.subject] != 1.0) continue;
    if (least == nullptr || e.y < least->y) least = &e;
    if (greatest == nullptr || e.y > greatest->y) greatest = &e;
  }
  if (greatest != nullptr) {
    std::size_t k = 0;
    while (k < shifts.size() && greatest->y - shifts[k] > 10000.0) ++k;
    if (k == shifts.size() || least->y - shifts[k] < 0.0)
      reject(data, data.record_line[greatest->subject],
             subject_name(greatest->subject) +
                 ": every trial shift would be skipped: no trial shift "
                 "brings log(30 * OFFSET + " +
                 std::string(1, greatest->end) + ") = " + number(greatest->y) +
                 " of this subject to 10000 "
                 "or below while keeping log(30 * OFFSET + t) = " +
                 number(least->y) + " of " + subject_name(least->subject) +
                 " at 0 or above; choose trial shifts from " +
                 number(greatest->y - 10000.0) + " to " + number(least->y));
  }
}

void check_ends_stay_apart(const InputData& data, std::vector<LoggedEnd> ends) {
  // Two ends that differ as read must stay apart on the log scale, or the
  // estimator sees other data than were given (a degenerate estimate at
  // every shift when the ends are those of one subject).
  std::sort(ends.begin(), ends.end(),
            [](const LoggedEnd& a, const LoggedEnd& b) {
              return a.y < b.y || (a.y == b.y && a.t < b.t);
            });
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    LoggedEnd a = ends[k], b = ends[k + 1];
    if (a.y != b.y || a.t == b.t) continue;
    if (b.subject < a.subject || (b.subject == a.subject && b.end < a.end))
      std::swap(a, b);
    const std::string second =
        std::string(1, b.end) + " = " + number(b.t) +
        (b.subject == a.subject ? "" : " of " + subject_name(b.subject));
    reject(data, data.record_line[a.subject],
           subject_name(a.subject) + ": " + std::string(1, a.end) + " = " +
               number(a.t) + " and " + second +
               " become the same value, log(30 * OFFSET + t) = " + number(a.y) +
               ", with OFFSET = " + number(data.offset) +
               ": beside 30 * OFFSET the times keep too few digits to stay "
               "apart; lower OFFSET, or give the times in a unit that makes "
               "them larger");
  }
}

}  // namespace

void check_transformed_ends(const InputData& data,
                            const std::vector<double>& shifts) {
  const double lowest_shift = shifts.front();
  const double c = log_constant(data);
  std::vector<LoggedEnd> ends = logged_ends(data);
  for (LoggedEnd& e : ends) {
    const double sum = c + e.t;  // as the transformation forms it
    if (!(sum > 0.0)) return;
    e.y = std::log(sum);
  }

  check_ends_at_first_shift(data, ends, lowest_shift);
  check_sample1_within_grid(data, ends, shifts);
  check_ends_stay_apart(data, std::move(ends));
}

ScaleSet chosen_scale(const TimeScaleChoice& given) {
  const std::array<std::string, 3>& names = given.argument_names;
  const int count = (given.offset_given ? 1 : 0) +
                    (given.time_unit.empty() ? 0 : 1) +
                    (given.log_constant_given ? 1 : 0);
  if (count > 1) {
    std::string which;
    const bool is[3] = {given.offset_given, !given.time_unit.empty(),
                        given.log_constant_given};
    for (std::size_t k = 0; k < 3; ++k)
      if (is[k]) which += (which.empty() ? "" : " and ") + names[k];
    throw InputError(which + " both set the time scale; give one of them (" +
                     names[1] + " for times in days, weeks, months or years, " +
                     names[2] + " for the constant c of log(c + t), " +
                     names[0] + " for c = 30 * OFFSET)");
  }
  ScaleSet set;
  set.offset = given.offset;
  if (given.offset_given &&
      (!(given.offset >= 0.0) || !std::isfinite(given.offset * 30.0)))
    throw InputError(names[0] + " = " + number(given.offset) +
                     ": the time offset must be a number of at least 0 "
                     "(times are analysed as log(30 * OFFSET + t))");
  if (!given.time_unit.empty()) {
    if (!offset_for_time_unit(given.time_unit, set.offset))
      throw InputError(names[1] + " = \"" + given.time_unit +
                       "\" is no time unit; give days, weeks, months or years");
    set.time_unit = given.time_unit;
  }
  if (given.log_constant_given) {
    if (!(given.log_constant >= 0.0) || !std::isfinite(given.log_constant))
      throw InputError(names[2] + " = " + number(given.log_constant) +
                       ": the constant c of log(c + t) must be a finite "
                       "number of at least 0, in the unit of the times");
    set.constant_given = true;
    set.constant = given.log_constant;
    set.offset = given.log_constant / 30.0;
  }
  return set;
}

}  // namespace icshift
