#include "analysis/shift_grid.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "numerics/errors.h"

namespace icshift {

namespace {

// Slack for the ratios of the grid's values, which rounding moves off
// whole numbers: -3 / 0.001 is 3000 only up to about 1e-13.
constexpr double kWholeTolerance = 1e-9;

// (TO - FROM) / STEP: the steps from FROM to TO.
double steps_across(const ShiftGrid& grid) {
  return (grid.to - grid.from) / grid.step;
}

// x for a message, with the rounding noise of the ratios left out.
std::string shortest(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.12g", x);
  return buffer;
}

}  // namespace

std::string grid_problem(const ShiftGrid& grid) {
  if (!std::isfinite(grid.from) || !std::isfinite(grid.to) ||
      !std::isfinite(grid.step))
    return "FROM, TO and STEP must be finite numbers";
  if (!(grid.step > 0.0)) return "STEP must be above 0";
  if (!(grid.from <= grid.to)) return "FROM must not lie above TO";
  const double steps = steps_across(grid);
  if (!(steps + kWholeTolerance < static_cast<double>(kMaxShiftCount)))
    return "the grid would hold more than " + std::to_string(kMaxShiftCount) +
           " shifts (about " + shortest(std::floor(steps) + 1.0) +
           "); choose a larger STEP or a narrower range";
  return "";
}

int grid_shift_count(const ShiftGrid& grid) {
  return static_cast<int>(std::floor(steps_across(grid) + kWholeTolerance)) + 1;
}

int grid_zero_index(const ShiftGrid& grid) {
  const double to_zero = -grid.from / grid.step;
  const double z = std::round(to_zero);
  if (!(std::fabs(to_zero - z) <= kWholeTolerance) || z < 0.0 ||
      z >= static_cast<double>(grid_shift_count(grid)))
    return -1;
  return static_cast<int>(z);
}

std::vector<double> make_shift_grid(const ShiftGrid& grid) {
  const std::string problem = grid_problem(grid);
  if (!problem.empty())
    throw InputError("the grid of trial shifts: " + problem);
  const std::size_t size = static_cast<std::size_t>(grid_shift_count(grid));
  const int zero = grid_zero_index(grid);
  std::vector<double> theta(size);
  theta[0] = grid.from;
  // Without 0 on the grid the index `size` is never written.
  const std::size_t zero_at = zero >= 0 ? static_cast<std::size_t>(zero) : size;
  if (zero_at == 0) theta[0] = 0.0;
  for (std::size_t k = 0; k + 1 < size; ++k) {
    theta[k + 1] = theta[k] + grid.step;
    if (k + 1 == zero_at) theta[k + 1] = 0.0;
  }
  return theta;
}

}  // namespace icshift
