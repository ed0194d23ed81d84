/*
 * Maps each Estimator to its name and to a descriptive phrase, and a name back to its Estimator.
 */
#include "analysis/estimator_names.h"

namespace icshift {

const char* estimator_name(Estimator e) {
  return e == Estimator::converged ? "converged" : "faithful";
}

bool estimator_from_name(const std::string& name, Estimator& estimator) {
  // Comparing against estimator_name itself keeps both directions to one spelling; without a match
  // `estimator` is left untouched.
  for (const Estimator e : {Estimator::faithful, Estimator::converged})
    if (name == estimator_name(e)) {
      estimator = e;
      return true;
    }
  return false;
}

const char* estimator_digits(Estimator e) {
  return e == Estimator::converged
             ? "order-free, run to convergence: does not reproduce the classic "
               "program's digits"
             : "the classic program's digits";
}

}  // namespace icshift
