// The answers a user reports: the p-values of no shift, the warnings, and
// the summary block.
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "library/library_internals.h"
#include "outputs/p_values.h"
#include "outputs/run_warnings.h"
#include "outputs/summary_text.h"

namespace icshift {

// Whether an end is open is asked before the two ends are compared, so equal ends count as exact
// only when both are closed. Each subject adds to exactly one of five counts: with closed ends, 3
// and 3 is exact, 3 and 5 an interval. `right` must be at least as long as `left`, whose size
// bounds the loop.
StudyFacts study_facts(const InputData& data) {
  StudyFacts facts;
  facts.values_after_last_record = data.values_after_last_record;
  for (std::size_t i = 0; i < data.left.size(); ++i) {
    const bool open_left = left_is_open(data.left[i]);
    const bool open_right = right_is_open(data.right[i]);
    if (open_left && open_right)
      ++facts.counts.unbounded;
    else if (open_left)
      ++facts.counts.left;
    else if (open_right)
      ++facts.counts.right;
    else if (data.left[i] == data.right[i])
      ++facts.counts.exact;
    else
      ++facts.counts.interval;
  }
  // The loop sees only the records held in `data`; the missing values are not derivable from it
  // and come over as the input data carries them.
  facts.counts.missing_left = data.missing_left;
  facts.counts.missing_right = data.missing_right;
  facts.counts.missing_both = data.missing_both;
  return facts;
}

// Counted afresh over all subjects at each call; the result must hold its run data.
StudyCounts Result::study_counts() const {
  return study_facts(data_->input).counts;
}

// Packs the pair into a Curve, so both overloads take the p-value from the run data by the same
// function.
double p_value(const Result& result, Weighting w, Approximation a) {
  return p_value(ResultAccess::data(result), Curve{w, a});
}

double p_value(const Result& result, const Curve& c) {
  return p_value(ResultAccess::data(result), c);
}

std::vector<Warning> warnings(const Result& result) {
  return warnings(result, WarningPlaces{});
}

std::vector<Warning> warnings(const Result& result,
                              const WarningPlaces& places) {
  return run_warnings(ResultAccess::data(result),
                      study_facts(ResultAccess::data(result).input), places);
}

std::string summary_text(const Result& result) {
  return summary_text(result, WarningPlaces{});
}

// The facts are counted once and serve both the warnings and the text, so the two cannot disagree
// on the censoring.
std::string summary_text(const Result& result, const WarningPlaces& places) {
  const StudyFacts facts = study_facts(ResultAccess::data(result).input);
  const RunData& run = ResultAccess::data(result);
  return summary_text(run, facts, run_warnings(run, facts, places));
}

}  // namespace icshift
