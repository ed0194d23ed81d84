// What the analysis of one trial shift has to say beyond its values, in
// the order it arose; the report turns these into its note lines.
#pragma once

#include "scoretest/support_bounds.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// The note of the public header with the mid-p value as the report writes
// it (in single precision up to 34 subjects).
struct ShiftNote {
  using Kind = Note::Kind;
  Kind kind = Kind::t_hat_zero;
  Weighting weighting = Weighting::logrank;
  // For the two support-bound kinds: the relabellings that reach the
  // bound, their share P(T = bound) of the C(subjects, sample1_subjects), and
  // the mid-p value 0.5 * that share (0.5 / C(subjects, sample1_subjects) for a
  // bound reached once).
  MidP mid_p;
  double relabellings = 1.0;
  double probability = 0.0;
};

}  // namespace icshift
