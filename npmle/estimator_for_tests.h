// What the tests of the estimator call beside its production entry: the
// same estimate through the straightforward forms of the steps.
#pragma once

#include <vector>

#include "npmle/estimator.h"

namespace icshift {

// estimate_distribution through the straightforward forms of the steps
// (em_step_straightforward, icm_step_straightforward), for the tests that
// check the fast steps against them over whole calls.
EstimatorSummary estimate_distribution_with_straightforward_steps(
    const std::vector<double>& left, const std::vector<double>& right,
    EndValues& distribution, EndValues& survival, EstimatorWorkspace& work,
    const EstimatorOptions& options = {});

}  // namespace icshift
