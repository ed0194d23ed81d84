// Support of the permutation distribution of the statistic, and the mid-p
// value reported when the observed statistic lies on a bound.
//
// Reference: Finkelstein, D. M. (1986). A proportional hazards model for
// interval-censored failure time data. Biometrics 42, 845-854 (logrank);
// Fay, M. P. (1996). Rank invariant tests for interval censored data under
// the grouped continuous model. Biometrics 52, 811-822, and Fay, M. P.
// (1999). Comparing several score tests for interval censored data.
// Statistics in Medicine 18, 273-285 (the scores of both weightings).
#pragma once

#include <vector>

namespace icshift {

struct SupportBounds {
  double lower = 0.0;  // sum of the n1 smallest scores, smallest first
  double upper = 0.0;  // sum of the n1 largest scores, largest first
};

// Throws NumericalRoutineError (empty_sort_error) for no scores, as the
// sort of the scores always has. `sorted_scores` is working storage, reused
// from one call to the next.
SupportBounds support_bounds(const std::vector<double>& scores, int n1,
                             std::vector<double>& sorted_scores);
SupportBounds support_bounds(const std::vector<double>& scores, int n1);

enum class SupportPosition { inside, lower_bound, upper_bound };

// Where the observed statistic lies in its support. Sample 1 holds
// the subjects with group value 1.0, sample 2 those with 0.0.
//
// The sum of sample 1's scores is its greatest possible value exactly when
// no score of sample 2 exceeds a score of sample 1 (ties allowed), and its
// least exactly when no score of sample 2 is below one of sample 1. These
// comparisons of single scores decide it without rounding; observed and the
// bounds add the same scores in different orders and can differ by
// rounding where the statistic is on a bound. The bitwise equalities
// observed == bounds.lower and observed == bounds.upper count as well, and the
// lower bound is tested first, so a statistic equal to both (all scores equal)
// is on the lower bound.
SupportPosition support_position(const std::vector<double>& scores,
                                 const std::vector<double>& group,
                                 double observed, const SupportBounds& bounds);

// 0.5 / C(n, n1). Up to 34 subjects it is computed in single precision from
// single-precision factorials (`single` is set); beyond, where those
// factorials overflow, in double precision through the log-gamma function.
struct MidP {
  bool single = true;
  float value_single = 0.0f;
  double value_double = 0.0;
  // Where the double underflows: the decimal mantissa and exponent.
  double mantissa = 0.0;
  long exponent = 0;
};

MidP mid_p_value(int n, int n1);

// The mid-p value as a double: the single-precision value widened, or the
// double-precision one.
inline double mid_p_as_double(const MidP& m) {
  return m.single ? static_cast<double>(m.value_single) : m.value_double;
}

// The exact probability that a relabelling puts the statistic on the bound
// observed lies on: P(T = lower) at the lower bound, P(T = upper) at the upper.
// With tied scores many relabellings reach a bound: at the lower one, with
// b the n1-th smallest score, every subject scoring below b is in sample 1
// (f of them) and any r = n1 - f of the k subjects scoring exactly b, so
// C(k, r) relabellings reach it (mirrored at the upper bound).
struct BoundMass {
  double relabellings = 1.0;  // C(k, r); whole up to 2^53, else approximate
  double probability = 0.0;   // relabellings / C(n, n1)
  MidP mid_p;                 // 0.5 * probability, as the note writes it
};

// `position` is lower_bound or upper_bound; scores holds every subject's score.
// `sorted` is working storage, reused from one call to the next.
BoundMass bound_mass(const std::vector<double>& scores, int n1,
                     SupportPosition position, std::vector<double>& sorted);
BoundMass bound_mass(const std::vector<double>& scores, int n1,
                     SupportPosition position);

// The mass of a bound reached by `relabellings` of the C(n, n1)
// relabellings, with `probability` their share (used only for more than
// one): a single one gives the classic mid-p value 0.5 / C(n, n1) of
// mid_p_value; more give 0.5 * probability in double precision.
BoundMass bound_mass_of(int n, int n1, double relabellings,
                        double probability = 0.0);

// The mass of a bound of a stratified statistic, reached when every stratum's
// part is on its own bound: the product of the strata's relabellings and of
// their probabilities, the mid-p value half the product, in double precision.
BoundMass bound_mass_of_strata(const std::vector<BoundMass>& strata);

// The value a curve of approximate distribution-function values stores at
// a statistic on a bound, chosen so that the interval rule (reject below
// half_alpha, and above 1 - half_alpha) reads the exact decision there: the
// lower side is rejected only when P(T <= observed) = probability is below
// half_alpha, the upper side only when P(T >= observed) is, and the other side
// never. Where the side of the bound is rejected it is 0 at a lower and 1 at an
// upper bound, as ever; otherwise the probability at a lower bound and 1 -
// probability at an upper one, kept within [half_alpha, 1 - half_alpha] where
// nearly all relabellings reach the bound (the other side is never rejected
// there).
double curve_value_at_bound(const BoundMass& mass, SupportPosition position,
                            double half_alpha);

}  // namespace icshift
