/*
 * Checks a set of numerical routines against references obtained another way: exact decimal
 * integers, hand-sorted tables, high-precision values, std::log and std::sort. Most tests walk a
 * table of cases, and failures are traced by name or argument. Error cases capture the thrown
 * exception and then look at its code or kind and at its message. The random inputs use fixed
 * seeds, so a failing run can be repeated. The tests share only constants and small helpers, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "numerics/radix_sort.h"
#include "numerics/normal_cdf.h"
#include "numerics/sort_with_permutation.h"
#include "numerics/single_precision_factorial.h"
#include "numerics/checked_log.h"
#include "numerics/errors.h"

namespace icshift {
namespace {

// NaN equals nothing, itself included, so results that may hold it are checked with std::isnan and
// not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs `call` and returns the NumericalRoutineError it throws, if any.
std::optional<NumericalRoutineError> numerics_error_of(const std::function<void()>& call) {
  try {
    // Only NumericalRoutineError is turned into a result; an exception of another type passes on
    // to the test framework and fails the test.
    call();
  } catch (const NumericalRoutineError& e) {
    // Returned as a copy, so that code() and what() can still be read after the handler has ended.
    return e;
  }
  return std::nullopt;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The length test must come first: the sizes are unsigned, so with a tail longer than s the
  // subtraction would wrap and compare would throw std::out_of_range. An empty tail matches any
  // string.
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------- single_precision_factorial

// n! for n = 0..34 as exact decimal integers; strtof rounds each to the
// nearest float, which is what single_precision_factorial must return for
// every argument, including 26..34 where it does not come from a table.
const char* const kExactFactorials[35] = {
    "1",
    "1",
    "2",
    "6",
    "24",
    "120",
    "720",
    "5040",
    "40320",
    "362880",
    "3628800",
    "39916800",
    "479001600",
    "6227020800",
    "87178291200",
    "1307674368000",
    "20922789888000",
    "355687428096000",
    "6402373705728000",
    "121645100408832000",
    "2432902008176640000",
    "51090942171709440000",
    "1124000727777607680000",
    "25852016738884976640000",
    "620448401733239439360000",
    "15511210043330985984000000",
    "403291461126605635584000000",
    "10888869450418352160768000000",
    "304888344611713860501504000000",
    "8841761993739701954543616000000",
    "265252859812191058636308480000000",
    "8222838654177922817725562880000000",
    "263130836933693530167218012160000000",
    "8683317618811886495518194401280000000",
    "295232799039604140847618609643520000000",
};

TEST(SinglePrecisionFactorial, EveryArgumentGivesTheCorrectlyRoundedFactorial) {
  for (int n = 0; n <= 34; ++n) {
    const float expected = std::strtof(kExactFactorials[n], nullptr);
    // Guards the reference itself: 34! is about 2.95e38, just under the largest float of about
    // 3.40e38. Were the reference infinite, an overflowing result would compare equal to it.
    ASSERT_TRUE(std::isfinite(expected));
    // Exact comparison on purpose: a result one float step away fails.
    EXPECT_EQ(single_precision_factorial(n), expected) << "n = " << n;
  }
}

// One failing call and what its exception must carry. The operation and the code may stand
// anywhere in the message, while the text must be its end.
struct KitErrorCase {
  const char* name;
  std::function<void()> call;
  const char* operation;
  int code;
  std::string text;
};

TEST(NumericsErrors, CodeOperationAndText) {
  // Held as a std::string so that the cases below can append the offending argument with +.
  const std::string overflow =
      "The factorial of the argument is so large it would overflow. N = ";
  const std::vector<KitErrorCase> cases = {
      {"single_precision_factorial(-1)", [] { single_precision_factorial(-1); }, "FAC", 5,
       "The factorial of a negative integer is undefined. N = -1."},
      {"single_precision_factorial(-1000)", [] { single_precision_factorial(-1000); }, "FAC", 5,
       "The factorial of a negative integer is undefined. N = -1000."},
      {"single_precision_factorial(35)", [] { single_precision_factorial(35); }, "FAC", 4,
       overflow + "35. It must be less than 34."},
      {"single_precision_factorial(1000)", [] { single_precision_factorial(1000); }, "FAC", 4,
       overflow + "1000. It must be less than 34."},
      {"sort_with_permutation of empty vectors",
       [] {
         std::vector<double> ra, rb;
         std::vector<int> perm;
         sort_with_permutation(ra, rb, perm);
       },
       "DSVRGP", 1,
       "The length of vectors RA, RB and IPERM must be greater than or equal "
       "to one.  On input the length, N, is given as 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = numerics_error_of(c.call);
    // Fatal, because the lines below dereference the optional. It ends the whole test, so later
    // cases are not run after a miss.
    ASSERT_TRUE(error.has_value()) << "no NumericalRoutineError thrown";
    EXPECT_EQ(error->code(), c.code);
    const std::string message = error->what();
    EXPECT_NE(message.find(c.operation), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(c.code)), std::string::npos)
        << message;
    EXPECT_TRUE(ends_with(message, c.text)) << message;
  }
}

// 0 and 34 are the two ends of the accepted range; their outer neighbours -1 and 35 are among the
// error cases above.
TEST(SinglePrecisionFactorial, BoundaryArgumentsDoNotThrow) {
  EXPECT_NO_THROW(single_precision_factorial(0));
  EXPECT_NO_THROW(single_precision_factorial(34));
}

// ---------------------------------------------------------------- sort_with_permutation

struct SortCase {
  const char* name;
  std::vector<double> ra;
  std::vector<int> perm;  // as filled by the caller
  std::vector<double> sorted;
  // The label at position i belongs to the value at position i of sorted. In the mixed case -1.0
  // was the second input, so the first label is 2.
  std::vector<int> sorted_perm;
};

TEST(SortWithPermutation, SortsAndCarriesThePermutation) {
  const std::vector<SortCase> cases = {
      {"single value", {4.5}, {1}, {4.5}, {1}},
      {"already ascending", {-2.0, 0.0, 3.0}, {1, 2, 3}, {-2.0, 0.0, 3.0},
       {1, 2, 3}},
      {"descending", {3.0, 1.0, -1.0, -3.0}, {1, 2, 3, 4},
       {-3.0, -1.0, 1.0, 3.0}, {4, 3, 2, 1}},
      {"mixed", {0.5, -1.0, 1.0, -0.5}, {1, 2, 3, 4}, {-1.0, -0.5, 0.5, 1.0},
       {2, 4, 1, 3}},
      // The caller's labels travel with their values, whatever they are.
      {"arbitrary labels", {30.0, 10.0, 20.0}, {7, -2, 99}, {10.0, 20.0, 30.0},
       {-2, 99, 7}},
      {"infinities", {kInf, 0.0, -kInf}, {1, 2, 3}, {-kInf, 0.0, kInf},
       {3, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No case has two values, so the output vector always starts with the wrong size, and a
    // leftover 123.0 would show in the comparison.
    std::vector<double> rb(2, 123.0);  // the sort sizes RB itself
    // The sort rewrites the labels in place, so it gets a copy and the table stays unchanged.
    std::vector<int> perm = c.perm;
    sort_with_permutation(c.ra, rb, perm);
    EXPECT_EQ(rb, c.sorted);
    EXPECT_EQ(perm, c.sorted_perm);
  }
}

TEST(SortWithPermutation, WorksInPlace) {
  std::vector<double> v = {0.25, -3.0, 7.0, 0.0, -0.5};
  std::vector<int> perm = {1, 2, 3, 4, 5};
  // Input and output are the same vector, so the sort must not clear or overwrite the output
  // before it has read the input.
  sort_with_permutation(v, v, perm);
  EXPECT_EQ(v, (std::vector<double>{-3.0, -0.5, 0.0, 0.25, 7.0}));
  EXPECT_EQ(perm, (std::vector<int>{2, 5, 4, 1, 3}));
}

// Many values with ties: the output is ascending, a rearrangement of the
// input, and every value still sits beside the label it came with.
TEST(SortWithPermutation, LargeInputWithTiesKeepsValuesWithTheirLabels) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> small(-20, 20);
  const int n = 1000;
  std::vector<double> ra(n);
  // Gives quarters from -5 to 5, which are exact in binary. These are only 41 distinct values for
  // 1000 places, so ties are certain.
  for (double& x : ra) x = small(rng) / 4.0;
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 1);
  std::vector<double> rb;
  sort_with_permutation(ra, rb, perm);

  ASSERT_EQ(rb.size(), ra.size());
  EXPECT_TRUE(std::is_sorted(rb.begin(), rb.end()));
  std::vector<int> labels = perm;
  // Sorted, the labels must be 1 to n again, which shows that none was lost or doubled.
  std::sort(labels.begin(), labels.end());
  std::vector<int> identity(n);
  std::iota(identity.begin(), identity.end(), 1);
  EXPECT_EQ(labels, identity);
  // Labels are 1-based, hence the - 1. The order of labels within a tie is left open, as either
  // order passes.
  for (int i = 0; i < n; ++i) EXPECT_EQ(rb[i], ra[perm[i] - 1]) << "i = " << i;
}

TEST(SortWithPermutation, NaNsArePutLast) {
  const std::vector<double> ra = {3.0, kNaN, 1.0, kNaN, -kInf, kInf, 2.0};
  std::vector<int> perm = {1, 2, 3, 4, 5, 6, 7};
  std::vector<double> rb;
  sort_with_permutation(ra, rb, perm);
  ASSERT_EQ(rb.size(), 7u);
  // The five numbers are compared apart from the NaNs, since a vector holding a NaN is unequal
  // even to its own copy.
  const std::vector<double> numbers(rb.begin(), rb.begin() + 5);
  EXPECT_EQ(numbers, (std::vector<double>{-kInf, 1.0, 2.0, 3.0, kInf}));
  EXPECT_EQ(std::vector<int>(perm.begin(), perm.begin() + 5),
            (std::vector<int>{5, 3, 7, 1, 6}));
  EXPECT_TRUE(std::isnan(rb[5]));
  EXPECT_TRUE(std::isnan(rb[6]));
  // The NaNs came in with labels 2 and 4; their order among themselves is left open, so the pair
  // is checked by its minimum and maximum.
  EXPECT_EQ(std::min(perm[5], perm[6]), 2);
  EXPECT_EQ(std::max(perm[5], perm[6]), 4);
}

// ---------------------------------------------------------------- normal_cdf

struct NormalCase {
  double x;
  double expected;  // from a 40-digit evaluation
  // Multiplied by the expected value to give the allowed distance, so 0 demands an exact result. A
  // fixed tolerance of 1e-14 would accept 0 for x = -10, where the true value is about 7.6e-24.
  double relative_tolerance;
};

TEST(NormalCdf, Values) {
  const std::vector<NormalCase> cases = {
      {0.0, 0.5, 0.0},
      {1.0, 0.8413447460685429, 1e-15},
      {3.0, 0.9986501019683699, 1e-15},
      {-1.96, 0.024997895148220436, 1e-14},
      {-5.0, 2.866515718791939e-07, 1e-14},
      {-10.0, 7.619853024160526e-24, 1e-13},
      // Deep in the tail the argument's own rounding is amplified by x^2.
      {-37.0, 5.725571222524577e-300, 1e-12},
      {-37.5, 4.605353009581955e-308, 1e-12},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(normal_cdf(c.x), c.expected, c.relative_tolerance * c.expected)
        << "x = " << c.x;
  }
}

TEST(NormalCdf, Symmetry) {
  for (double x : {0.1, 0.5, 1.0, 1.5, 2.0, 2.5, 4.0, 6.0}) {
    // The bound admits a sum of 1 or the double just below it, 1 - 1.1e-16, and nothing further
    // away.
    EXPECT_NEAR(normal_cdf(x) + normal_cdf(-x), 1.0, 2e-16) << "x = " << x;
    // The sum would also be 1 with the two tails swapped; these two checks settle which side is
    // which.
    EXPECT_LT(normal_cdf(-x), 0.5);
    EXPECT_GT(normal_cdf(x), 0.5);
  }
}

// The lower tail leaves the normal range near -37.5 and is 0, silently,
// a little further out; the upper tail saturates at 1.
TEST(NormalCdf, TailsUnderflowAndSaturate) {
  // Here the exact value is subnormal, so the test accepts anything from 0 up to, but not
  // including, the smallest normal double.
  for (double x : {-38.0, -38.3}) {
    EXPECT_GE(normal_cdf(x), 0.0) << "x = " << x;
    EXPECT_LT(normal_cdf(x), DBL_MIN) << "x = " << x;
  }
  for (double x : {-38.6, -40.0, -100.0, -1e300, -kInf})
    EXPECT_EQ(normal_cdf(x), 0.0) << "x = " << x;
  // At 9 the missing upper tail is about 1e-19, far less than half the spacing of doubles just
  // below 1, so the result rounds to exactly 1.
  for (double x : {9.0, 40.0, 1e300, kInf})
    EXPECT_EQ(normal_cdf(x), 1.0) << "x = " << x;
}

// ---------------------------------------------------------------- checked_log

struct LogErrorCase {
  double x;
  const char* kind;
};

TEST(CheckedLog, NonPositiveArgumentsFail) {
  // The kinds part at zero: even the negative number closest to 0 is a domain error, while -0.0
  // compares equal to 0 and counts as a singularity despite its sign bit.
  const std::vector<LogErrorCase> cases = {
      {-1.0, "domain"},
      {-std::numeric_limits<double>::denorm_min(), "domain"},
      {-kInf, "domain"},
      {0.0, "singularity"},
      {-0.0, "singularity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x);
    try {
      checked_log(c.x, "where it was called");
      // Reached only if the call returns normally; it records a failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "no MathError thrown";
    } catch (const MathError& e) {
      EXPECT_EQ(e.function(), "log");
      EXPECT_EQ(e.kind(), c.kind);
      const std::string message = e.what();
      EXPECT_NE(message.find("log"), std::string::npos) << message;
      EXPECT_NE(message.find(c.kind), std::string::npos) << message;
      // The caller's second argument has to come back in the message, so that an error tells where
      // the logarithm was taken.
      EXPECT_NE(message.find("where it was called"), std::string::npos)
          << message;
    }
  }
}

TEST(CheckedLog, PositiveArgumentsAndNaN) {
  for (double x : {1.0, 2.0, 0.5, 1e-300,
                   std::numeric_limits<double>::denorm_min(), 1e300, kInf})
    EXPECT_EQ(checked_log(x), std::log(x)) << "x = " << x;
  // Not a number is neither negative nor zero: it passes through.
  double result = 0.0;
  // The result starts at 0, so the check below can pass only if the call really returned a NaN.
  EXPECT_NO_THROW(result = checked_log(kNaN));
  EXPECT_TRUE(std::isnan(result));
}

}  // namespace
}  // namespace icshift

// The sort by bits puts every value where std::sort with the NaNs last
// puts an equal one, on random values with ties, both zeros, infinities,
// subnormals and NaNs of either sign: so every sum over the sorted scores
// is the same.
TEST(RadixSort, EqualsTheComparisonSortElementByElement) {
  std::mt19937_64 rng(77);
  const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN,
                             4.9e-324, -4.9e-324, 1e308, -1e308, 1.0, -1.0};
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t n = 1 + rng() % 3000;
    std::vector<double> values(n);
    // Odd trials draw values near 0, which the rounding below turns into zeros of both signs; even
    // trials spread widely, so rounding gives tied integers.
    std::normal_distribution<double> normal(0.0, trial % 2 ? 1e-3 : 50.0);
    for (double& v : values) {
      // Of ten picks, one on average takes a special value, three a rounded one and six an
      // unrounded draw.
      const std::uint64_t pick = rng() % 10;
      v = pick == 0   ? specials[rng() % std::size(specials)]
          : pick < 4  ? std::round(normal(rng))  // ties
                      : normal(rng);
    }
    std::vector<double> expected = values;
    // Treats NaNs as equal to each other and greater than every number. With a plain a < b a NaN
    // would be equivalent to every number, which breaks the strict weak ordering std::sort
    // requires.
    std::sort(expected.begin(), expected.end(), [](double a, double b) {
      return a < b || (!std::isnan(a) && std::isnan(b));
    });
    icshift::radix_sort(values);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_TRUE(values[i] == expected[i] ||
                  (std::isnan(values[i]) && std::isnan(expected[i])))
          << trial << " " << i << ": " << values[i] << " " << expected[i];
    // Equality cannot tell -0.0 from 0.0, so their order is checked separately: among neighbouring
    // zeros, a negative one must not follow a positive one.
    for (std::size_t i = 1; i < n; ++i)
      if (values[i] == 0.0 && values[i - 1] == 0.0)
        EXPECT_FALSE(!std::signbit(values[i - 1]) && std::signbit(values[i]));
  }
}
