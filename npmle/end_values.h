// The estimate as the score tests read it: the distribution function and
// the survival function at each subject's two interval ends.
#pragma once

#include <array>
#include <vector>

namespace icshift {

// distribution[i][0] at subject i's left end, distribution[i][1] at its right
// end; the survival values survival = 1 - distribution element by element.
using EndValues = std::vector<std::array<double, 2>>;

}  // namespace icshift
