// The line search of the EM-ICM step, one rule for every form of the
// estimator: the full ICM step when its gain exceeds (1 - band) times its
// directional derivative, else the largest fraction l / 100 of it whose gain
// lies within [band, 1 - band] times its derivative, the band widening from
// 0.25 to 0.01 only after every fraction has failed at the narrower one.
//
// Reference: Wellner, J. A. and Zhan, Y. (1997). A hybrid algorithm for
// computation of the nonparametric maximum likelihood estimator from
// censored data. Journal of the American Statistical Association 92,
// 945-959.
#pragma once

namespace icshift {

// Fractions of the step in units of 1 / kLineSearchSteps: the full step is
// kLineSearchSteps, the damped ones kLineSearchSteps - 1 down to 1.
inline constexpr int kLineSearchSteps = 100;
// The acceptance band starts at kWidestBand / kLineSearchSteps = 0.25.
inline constexpr int kWidestBand = 25;

// The fraction of the full step that `steps` units take: steps / 100.0.
constexpr double step_fraction(int steps) {
  return steps / static_cast<double>(kLineSearchSteps);
}

// Whether a damped point's `gain` (its log-likelihood less the start's)
// lies within [band, 1 - band] times its directional `derivative`. A NaN
// never passes, so that a point outside the parameter space is never
// taken.
inline bool within_band(double gain, double derivative, double band) {
  if (gain < band * derivative) return false;
  return gain <= (1.0 - band) * derivative;
}

// The step the search takes, in units of 1 / kLineSearchSteps, or 0 when
// none passes: `full_passes(band)` says whether the full step passes at
// `band`, `damped_passes(l, band)` whether the fraction l / 100 does; each
// is asked in the search's order, bands narrowest first, fractions largest
// first.
template <class FullPasses, class DampedPasses>
int line_search_steps(const FullPasses& full_passes,
                      const DampedPasses& damped_passes) {
  for (int e = kWidestBand; e >= 1; --e) {
    const double band = step_fraction(e);
    if (full_passes(band)) return kLineSearchSteps;
    for (int l = kLineSearchSteps - 1; l >= 1; --l)
      if (damped_passes(l, band)) return l;
  }
  return 0;
}

}  // namespace icshift
