// The two samples from the subjects' group labels: the rule that says which
// sample is shifted, shared by the table reader and the front ends.
#pragma once

#include "vocabulary/vocabulary.h"

namespace icshift {

// As assign_samples of the public header; throws InputError.
Samples samples_of_labels(const GroupLabels& groups, const std::string& sample1,
                          const LabelContext& context);

}  // namespace icshift
