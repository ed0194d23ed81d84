// What the analysis of one trial shift has to say beyond its values, in
// the order it arose; the report turns these into its message lines.
#pragma once

#include "icshift/icshift.h"
#include "scoretest/support_bounds.h"

namespace icshift {

// The note of the public header with the mid-p value as the report writes
// it (in single precision up to 34 subjects).
struct ShiftNote {
  using Kind = Note::Kind;
  Kind kind = Kind::t_hat_zero;
  Weighting weighting = Weighting::logrank;
  MidP mid_p;  // 0.5 / C(N, N1), for the two support-bound kinds
};

}  // namespace icshift
