#include <string>

#include "vocabulary/vocabulary.h"

namespace icshift {

const char* short_name(Weighting w) {
  return w == Weighting::logrank ? "LR" : "GW";
}

const char* name_of(Approximation a) {
  switch (a) {
    case Approximation::normal:
      return "normal";
    case Approximation::saddlepoint:
      return "saddlepoint";
    case Approximation::permutation:
      return "permutation";
  }
  return "";
}

const char* name_of(Note::Kind kind) {
  switch (kind) {
    case Note::Kind::lower_support_bound:
      return "lower_support_bound";
    case Note::Kind::upper_support_bound:
      return "upper_support_bound";
    case Note::Kind::t_hat_zero:
      return "t_hat_zero";
  }
  return "";
}

const char* name_of(Estimator e) {
  return e == Estimator::converged ? "converged" : "faithful";
}

bool estimator_named(const std::string& name, Estimator& estimator) {
  for (const Estimator e : {Estimator::faithful, Estimator::converged})
    if (name == name_of(e)) {
      estimator = e;
      return true;
    }
  return false;
}

const char* estimator_description(Estimator e) {
  return e == Estimator::converged
             ? "order-free, run to convergence: does not reproduce the classic "
               "program's digits"
             : "the classic program's digits";
}

}  // namespace icshift
