/*
 * Splits the subjects into two samples by their group labels and decides which of the two is the
 * shifted one, sample 1. samples_of_labels passes each label through a LabelTally, which refuses
 * missing and third labels, and numbers the labels by first appearance. It then settles the
 * shifted label from the caller's name, the factor's levels or a 0/1 coding, in that order, and
 * turns the numbers into a group of 1 or 0 per subject. Refusals are thrown as InputError.
 */
#include "input/group_labels.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/data_file_reader.h"
#include "input/text_lines.h"
#include "numerics/errors.h"

namespace icshift {

namespace {

// Whether the label is the number 0 or 1, and which.
bool zero_or_one(const std::string& label, bool& one) {
  // A label counts by its value, so "1.0" is a one just as "1" is. For a number such as 2, `one`
  // is set to false although the result is false too, so callers read `one` only after a true
  // result.
  double value = 0.0;
  if (parse_decimal(label, value) != DecimalParse::ok) return false;
  one = value == 1.0;
  return value == 0.0 || value == 1.0;
}

}  // namespace

// `first` is quoted here but `second` arrives as finished text, since add passes a whole phrase
// there when the other label is that of sample 1.
void LabelTally::third(std::size_t i, const std::string& label,
                       const char* relation, const std::string& first,
                       const std::string& second) const {
  throw InputError(context_.subject(i) + ": a third group label, " +
                   quoted_value(label) + ", " + relation + quoted_value(first) +
                   " and " + second +
                   "; the two samples need exactly two labels (at least 3 "
                   "found)");
}

void LabelTally::add(std::size_t i, const std::string& label, bool missing) {
  if (missing)
    throw InputError(
        context_.subject(i) +
        ": no group label; give every subject one of the two group labels");
  const bool none = pending_ == static_cast<std::size_t>(-1);
  if (sample1_.empty() || label != sample1_) {
    if (std::find(seen_.begin(), seen_.end(), label) != seen_.end()) return;
    if (seen_.size() == 2)
      third(i, label, "after ", seen_[0], quoted_value(seen_[1]));
    if (!sample1_.empty() && seen_.size() == 1) {
      if (sample1_seen_)
        third(i, label, "after ", sample1_first_ ? sample1_ : seen_[0],
              quoted_value(sample1_first_ ? seen_[0] : sample1_));
      pending_ = i;
    }
    seen_.push_back(label);
    return;
  }
  // With sample 1 named "c", the labels a, b, c pass a and b and set pending_ to 1; meeting c then
  // refuses b at subject 1, not c at subject 2.
  if (!sample1_seen_ && !none)
    third(pending_, seen_[1], "besides ", seen_[0],
          "the label of sample 1, " + quoted_value(sample1_));
  sample1_first_ = !sample1_seen_ && seen_.empty();
  sample1_seen_ = true;
}

Samples samples_of_labels(const GroupLabels& groups, const std::string& sample1,
                          const LabelContext& context) {
  const std::size_t n = groups.labels.size();
  // The labels in the order first seen, each with its first subject; a
  // third is refused as soon as it appears.
  std::unordered_map<std::string, int> index_of;
  std::vector<std::string> seen;
  std::vector<int> code(n, 0);
  LabelTally tally(sample1, context);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& label = groups.labels[i];
    // `missing` may be shorter than `labels`; subjects beyond its end count as labelled.
    tally.add(i, label, i < groups.missing.size() && groups.missing[i]);
    const auto [at, added] =
        index_of.try_emplace(label, static_cast<int>(seen.size()));
    if (added) seen.push_back(label);
    code[i] = at->second;
  }
  if (seen.size() < 2)
    throw InputError(context.column +
                     (seen.empty()
                          ? ": there are no subjects"
                          : ": every subject has the group label " +
                                quoted_value(seen[0]) +
                                "; the two samples need exactly two labels"));
  const std::string seen_text =
      quoted_value(seen[0]) + " and " + quoted_value(seen[1]);

  std::string shifted;
  if (!sample1.empty()) {
    if (index_of.count(sample1) == 0)
      throw InputError(context.column + ": " +
                       context.sample1_argument(sample1) +
                       " is none of the group labels " + seen_text +
                       "; give one of them as written");
    shifted = sample1;
  } else if (!groups.levels.empty()) {
    // The levels present in their order: the first is the reference.
    std::vector<std::string> present;
    // Levels without subjects drop out: levels low, mid, high with the labels high and low leave
    // low, high, and high is shifted.
    for (const std::string& level : groups.levels)
      if (index_of.count(level) != 0) present.push_back(level);
    if (present.size() != 2)
      throw InputError(context.column + ": the group labels " + seen_text +
                       " are not both levels of the factor");
    shifted = present[1];
  } else {
    bool first_is_one = false, second_is_one = false;
    // The two values must also differ: "0" and "1.0" settle the matter, while "1" and "1.0" are
    // two labels for one value and need a named sample 1.
    if (!zero_or_one(seen[0], first_is_one) ||
        !zero_or_one(seen[1], second_is_one) || first_is_one == second_is_one)
      throw InputError(context.column + ": the group labels are " + seen_text +
                       "; name the shifted sample (sample 1) with " +
                       context.sample1_argument(seen[0]) + " or " +
                       context.sample1_argument(seen[1]));
    shifted = first_is_one ? seen[0] : seen[1];
  }
  Samples samples;
  const int shifted_code = index_of.at(shifted);
  samples.sample1 = shifted;
  // Exactly two labels remain here, coded 0 and 1, so 1 - shifted_code is the other one.
  samples.sample2 = seen[static_cast<std::size_t>(1 - shifted_code)];
  samples.group.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    samples.group[i] = code[i] == shifted_code ? 1 : 0;
  return samples;
}

}  // namespace icshift
