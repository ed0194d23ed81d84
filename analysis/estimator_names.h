// The estimators by name, as every output and front end names them.
#pragma once

#include <string>

#include "icshift/icshift.h"

namespace icshift {

// "faithful" or "converged".
const char* estimator_name(Estimator e);

// The estimator of that name; false for another name.
bool estimator_from_name(const std::string& name, Estimator& estimator);

// What the estimator's numbers are, as a phrase.
const char* estimator_digits(Estimator e);

}  // namespace icshift
