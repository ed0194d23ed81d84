#include <charconv>
#include <string>

#include "icshift/icshift.h"

namespace icshift {

const char* short_name(Weighting w) {
  switch (w) {
    case Weighting::logrank:
      return "LR";
    case Weighting::generalized_wilcoxon:
      return "GW";
    case Weighting::g_rho:
      break;
  }
  return "rho";
}

std::string weighting_name(Weighting w, double rho) {
  if (w != Weighting::g_rho) return short_name(w);
  char buffer[32];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, rho);
  return "rho" + std::string(buffer, written.ptr);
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
