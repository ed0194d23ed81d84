// Failures that end a run. Each carries its diagnostic up to main, which
// prints it and chooses the exit status; nothing below main prints or exits.
#pragma once

#include <stdexcept>
#include <string>

namespace icshift {

// Data or options the analysis cannot use: a data file that cannot be read
// or that its format refuses, a study or a setting refused (exit status 1).
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Memory that the run would need and the system does not give: refused
// before it is taken, or an allocation that failed (exit status 1).
class MemoryShortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failing elementary function: the logarithm of a number that is not
// positive, and the like (exit status 3). `function` is "log", "sqrt" or
// "exp"; `kind` is "domain", "singularity" or "overflow".
class MathError : public std::runtime_error {
 public:
  MathError(const std::string& function, const std::string& kind,
            const std::string& detail)
      : std::runtime_error(function + ": " + kind + " error" +
                           (detail.empty() ? "" : " (" + detail + ")")),
        function_(function),
        kind_(kind) {}
  const std::string& function() const { return function_; }
  const std::string& kind() const { return kind_; }

 private:
  std::string function_, kind_;
};

// An error of the numerical kit: the operation, its error code and its text
// (exit status 3).
class NumericalRoutineError : public std::runtime_error {
 public:
  NumericalRoutineError(const std::string& operation, int code,
                        const std::string& text)
      : std::runtime_error("*** TERMINAL ERROR " + std::to_string(code) +
                           " from " + operation + ".  " + text),
        code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace icshift
