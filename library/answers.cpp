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

namespace {

// The study's count of values found after its last record, where the
// reader records one; 0 otherwise.
template <class S>
long long values_after_last_record(const S& study) {
  if constexpr (requires { study.values_after_last_record; })
    return static_cast<long long>(study.values_after_last_record);
  else
    return 0;
}

// Whether 0 (left) and 10000 (right) mark open ends, as they do in the
// classic data file; true where the study does not say.
template <class S>
bool classic_markers(const S& study) {
  if constexpr (requires { study.classic_markers; })
    return static_cast<bool>(study.classic_markers);
  else
    return true;
}

}  // namespace

StudyFacts study_facts(const Study& study) {
  StudyFacts facts;
  facts.values_after_last_record = values_after_last_record(study);
  const bool classic = classic_markers(study);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const std::size_t n = std::min(study.left.size(), study.right.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double l = study.left[i], r = study.right[i];
    const bool open_left =
        std::isnan(l) || l == -kInfinity || (classic && l == kOpenLeft);
    const bool open_right =
        std::isnan(r) || r == kInfinity || (classic && r == kOpenRight);
    if (open_left && open_right)
      ++facts.unbounded;
    else if (open_left)
      ++facts.left_censored;
    else if (open_right)
      ++facts.right_censored;
    else
      ++facts.interval_censored;
  }
  return facts;
}

double p_value(const Result& result, Weighting w, Approximation a) {
  return p_value(ResultAccess::data(result),
                 CurveKind{w, a == Approximation::saddlepoint,
                           a == Approximation::permutation});
}

std::vector<Warning> warnings(const Result& result) {
  return run_warnings(ResultAccess::data(result), study_facts(result.study()));
}

std::string summary_text(const Result& result) {
  const StudyFacts facts = study_facts(result.study());
  const RunData& run = ResultAccess::data(result);
  return summary_text(run, facts, run_warnings(run, facts));
}

}  // namespace icshift
