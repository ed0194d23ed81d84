// What the analysis of one trial shift has to say beyond its values, in
// the order it arose; the report turns these into its message lines.
#pragma once

#include "icshift/icshift.h"
#include "scoretest/support_bounds.h"

namespace icshift {

struct ShiftNote {
  enum class Kind {
    lower_support_bound,  // the statistic is the least value it can take
    upper_support_bound,  // ... the greatest
    t_hat_zero,           // the saddlepoint approximation cannot be used
  };
  Kind kind = Kind::t_hat_zero;
  Weighting weighting = Weighting::logrank;
  MidP mid_p;  // 0.5 / C(N, N1), for the two support-bound kinds
};

}  // namespace icshift
