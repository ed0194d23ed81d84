/*
 * Gives factorials as floats from two sources: a table of exact integers up to 25!, and the
 * exponential of log-gamma from 26! to 34!. Both range checks come first, since the table is
 * indexed directly by n.
 */
#include "numerics/single_precision_factorial.h"

#include <cmath>
#include <string>

#include "numerics/errors.h"
#include "numerics/log_gamma.h"

namespace icshift {

namespace {

// n! for n = 0..25; each literal is the exact integer, which the compiler
// rounds correctly to the nearest float.
constexpr float kFactorials[26] = {
    1.0f,                           // 0!
    1.0f,                           // 1!
    2.0f,                           // 2!
    6.0f,                           // 3!
    24.0f,                          // 4!
    120.0f,                         // 5!
    720.0f,                         // 6!
    5040.0f,                        // 7!
    40320.0f,                       // 8!
    362880.0f,                      // 9!
    3628800.0f,                     // 10!
    39916800.0f,                    // 11!
    479001600.0f,                   // 12!
    6227020800.0f,                  // 13!
    87178291200.0f,                 // 14!
    1307674368000.0f,               // 15!
    20922789888000.0f,              // 16!
    355687428096000.0f,             // 17!
    6402373705728000.0f,            // 18!
    121645100408832000.0f,          // 19!
    2432902008176640000.0f,         // 20!
    51090942171709440000.0f,        // 21!
    1124000727777607680000.0f,      // 22!
    25852016738884976640000.0f,     // 23!
    620448401733239439360000.0f,    // 24!
    15511210043330985984000000.0f,  // 25!
};

}  // namespace

float single_precision_factorial(int n) {
  // A negative n would otherwise pass the n <= 25 test below and read before the start of the
  // table.
  if (n < 0)
    throw NumericalRoutineError(
        "FAC", 5,
        "The factorial of a negative integer is undefined. N = " +
            std::to_string(n) + ".");
  // 34 itself passes: 34! is about 2.95e38, under the float maximum of about 3.40e38, while 35! is
  // far beyond it.
  if (n > 34)
    throw NumericalRoutineError(
        "FAC", 4,
        "The factorial of the argument is so large it would "
        "overflow. N = " +
            std::to_string(n) + ". It must be less than 34.");
  if (n <= 25) return kFactorials[n];
  // Gamma(n + 1) equals n!, so n = 26 takes log_gamma(27.0). The exponential is formed in double
  // and narrowed once at the end, so the float carries the error of both library calls, not that
  // of a long product.
  return static_cast<float>(std::exp(log_gamma(n + 1.0)));
}

}  // namespace icshift
