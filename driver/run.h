// The whole run: read data1.txt, walk the shift grid, extract the eight
// intervals and write result.txt, both files in `directory`.
#pragma once

#include <string>

namespace icshift {

// Throws FileError (input or file problem), MathError (a failing
// elementary function) or NumkitError. Input problems are found before
// result.txt is touched; after a failure in the grid, result.txt holds the
// message lines written so far.
void run_analysis(const std::string& directory);

}  // namespace icshift
