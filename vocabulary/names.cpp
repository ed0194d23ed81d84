#include <cstddef>
#include <iterator>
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

namespace {

constexpr Estimator kEstimators[] = {Estimator::automatic, Estimator::faithful,
                                     Estimator::converged, Estimator::dense};

}  // namespace

const char* name_of(Estimator e) {
  switch (e) {
    case Estimator::automatic:
      return "auto";
    case Estimator::faithful:
      return "faithful";
    case Estimator::converged:
      return "converged";
    case Estimator::dense:
      return "dense";
  }
  return "";
}

bool estimator_named(const std::string& name, Estimator& estimator) {
  for (const Estimator e : kEstimators)
    if (name == name_of(e)) {
      estimator = e;
      return true;
    }
  return false;
}

std::string estimator_names() {
  std::string names;
  constexpr std::size_t count = std::size(kEstimators);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names += name_of(kEstimators[i]);
  }
  return names;
}

const char* estimator_description(Estimator e) {
  switch (e) {
    case Estimator::converged:
      return "order-free, run to convergence: does not reproduce the classic "
             "program's digits";
    case Estimator::dense:
      return "the faithful estimator's dense form, every shift on its own: "
             "the classic program's digits";
    case Estimator::automatic:
    case Estimator::faithful:
      break;
  }
  return "the classic program's digits";
}

EstimatorChoice choose_estimator(Estimator requested, int subjects) {
  if (requested != Estimator::automatic) return {requested, false, subjects};
  return {
      subjects > kClassicSubjects ? Estimator::converged : Estimator::faithful,
      true, subjects};
}

Estimator requested_estimator(bool dense, Estimator named,
                              bool& contradiction) {
  contradiction =
      dense && (named == Estimator::faithful || named == Estimator::converged);
  return dense ? Estimator::dense : named;
}

std::string estimator_choice_text(const EstimatorChoice& choice) {
  std::string text = std::string(name_of(choice.estimator)) + ": ";
  if (!choice.automatic) return text + "asked for";
  return text +
         (choice.estimator == Estimator::converged ? "more than "
                                                   : "at most ") +
         std::to_string(kClassicSubjects) + " subjects";
}

}  // namespace icshift
