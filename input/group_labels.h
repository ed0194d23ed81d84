// The two samples from the subjects' group labels: the rule that says which
// sample is shifted, shared by the table reader and the front ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vocabulary/vocabulary.h"

namespace icshift {

// As assign_samples of the public header; throws InputError.
Samples samples_of_labels(const GroupLabels& groups, const std::string& sample1,
                          const LabelContext& context);

// The labels as a reader meets them, subject by subject, so that a missing
// label or a third one is refused at its own row as soon as it is known
// (samples_of_labels refuses the same for the labels read). With `sample1`
// given, a second label besides the first other one is a third once
// sample1's label has been seen too, and is named at its own row; until
// then `sample1` may be a misspelling, which samples_of_labels names.
class LabelTally {
 public:
  LabelTally(const std::string& sample1, const LabelContext& context)
      : sample1_(sample1), context_(context) {}
  // Subject i's label, or none (`missing`); throws InputError.
  void add(std::size_t i, const std::string& label, bool missing);

 private:
  // Refuses subject i's `label`: "after" or "besides" the two others.
  [[noreturn]] void third(std::size_t i, const std::string& label,
                          const char* relation, const std::string& first,
                          const std::string& second) const;

  const std::string& sample1_;
  const LabelContext& context_;
  std::vector<std::string> seen_;  // without sample1: at most two
  bool sample1_seen_ = false;
  bool sample1_first_ = false;  // seen before any other label
  // With sample1 given and not yet seen: the first subject of a second
  // label besides it.
  std::size_t pending_ = static_cast<std::size_t>(-1);
};

}  // namespace icshift
