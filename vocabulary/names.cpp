/*
 * Turns the shared enumerations into their printed names and back, words the refusals of bad
 * arguments, and settles which estimator runs. Reading a name walks a table of values and compares
 * the text with what the printing function returns for each, so the two directions cannot drift
 * apart. The same tables, in their order, give the lists of names shown in refusals. A new
 * enumerator therefore needs a case in its switch and, if users may name it, an entry in its
 * table.
 */
#include <charconv>
#include <cstddef>
#include <iterator>
#include <string>

#include "vocabulary/vocabulary.h"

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
  // The bare family name, without a value; weighting_name adds the rho.
  return "rho";
}

std::string weighting_name(Weighting w, double rho) {
  if (w != Weighting::g_rho) return short_name(w);
  // The shortest form of a double that reads back exactly takes at most 24 characters, so 32 are
  // enough.
  char buffer[32];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, rho);
  // to_chars writes no terminating zero, so the end of the text has to come from written.ptr.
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
  // Reached only for a value outside the enumeration.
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

// "a, b or c" of the names of `items`.
template <class Items, class Name>
std::string names_list(const Items& items, const Name& name) {
  std::string names;
  const std::size_t count = std::size(items);
  for (std::size_t i = 0; i < count; ++i) {
    // The last name is joined by " or ", earlier ones by a comma: two items give "LR or GW", a
    // single one has no separator, and none gives an empty string.
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names += name(items[i]);
  }
  return names;
}

// `text` in capitals, for names given in any case.
std::string upper_case(std::string text) {
  // Changes ASCII letters alone, whatever the locale; other bytes stay as they are.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The item of `items` whose name(item) is `text` (with `any_case`, in any
// case) into `found`; false when none is.
template <class Items, class Name, class Item>
bool item_named(const Items& items, const Name& name, const std::string& text,
                bool any_case, Item& found) {
  // `found` is written only on a match, so after false the caller's value is unchanged.
  const std::string wanted = any_case ? upper_case(text) : text;
  for (const Item item : items) {
    const std::string own = name(item);
    if ((any_case ? upper_case(own) : own) == wanted) {
      found = item;
      return true;
    }
  }
  return false;
}

constexpr Approximation kApproximations[] = {Approximation::normal,
                                             Approximation::saddlepoint,
                                             Approximation::permutation};

// Holds automatic as well, so that "auto" can be asked for by name.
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
  // The case must match here: "Faithful" is refused, while "gw" is accepted as a weighting.
  return item_named(
      kEstimators, [](Estimator e) { return name_of(e); }, name, false,
      estimator);
}

std::string estimator_names() {
  return names_list(kEstimators, [](Estimator e) { return name_of(e); });
}

bool weighting_named(const std::string& name, Weighting& weighting) {
  // kWeightings holds the two classic weightings, so "rho" is not found here.
  return item_named(
      kWeightings, [](Weighting w) { return short_name(w); }, name, true,
      weighting);
}

bool approximation_named(const std::string& name,
                         Approximation& approximation) {
  return item_named(
      kApproximations, [](Approximation a) { return name_of(a); }, name, true,
      approximation);
}

std::string weighting_names() {
  return names_list(kWeightings, [](Weighting w) { return short_name(w); });
}

std::string approximation_names() {
  return names_list(kApproximations,
                    [](Approximation a) { return name_of(a); });
}

std::string threads_refusal(const std::string& argument,
                            const std::string& per_processor,
                            const std::string& given) {
  // The limit is taken from the constant, so the message follows when it changes.
  return argument + ": give a whole number from 1 to " +
         std::to_string(kMaxThreads) + ", or " + per_processor +
         " for one per processor, not " + given;
}

std::string permutations_refusal(const std::string& argument,
                                 const std::string& exact,
                                 const std::string& given) {
  return argument + ": give a whole number from 0 (none) to " +
         std::to_string(kMaxPermutations) + ", or " + exact +
         " for all relabellings, not " + given;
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
  // An estimator asked for by name is kept whatever the number of subjects.
  if (requested != Estimator::automatic) return {requested, false, subjects};
  // The limit itself still counts as classic: 1000 subjects give faithful, 1001 converged.
  return {
      subjects > kClassicSubjects ? Estimator::converged : Estimator::faithful,
      true, subjects};
}

Estimator requested_estimator(bool dense, Estimator named,
                              bool& contradiction) {
  // Written on every call, so the caller need not clear it. Dense together with automatic or dense
  // is no contradiction.
  contradiction =
      dense && (named == Estimator::faithful || named == Estimator::converged);
  // Dense is returned even when the two contradict each other, so the caller has to look at
  // `contradiction` before using the result.
  return dense ? Estimator::dense : named;
}

std::string estimator_choice_text(const EstimatorChoice& choice) {
  std::string text = std::string(name_of(choice.estimator)) + ": ";
  if (!choice.automatic) return text + "asked for";
  // The wording follows from the estimator without comparing `subjects` again. That holds as long
  // as choose_estimator picks converged automatically only above kClassicSubjects.
  return text +
         (choice.estimator == Estimator::converged ? "more than "
                                                   : "at most ") +
         std::to_string(kClassicSubjects) + " subjects";
}

}  // namespace icshift
