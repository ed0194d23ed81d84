// What the library's sources share: the study in the layers' form, the
// result's data, and the translation of the layers' failures into Error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/input_data.h"
#include "analysis/memory_room.h"
#include "analysis/run_data.h"
#include "icshift/icshift.h"
#include "input/study_data.h"
#include "numerics/errors.h"
#include "outputs/run_warnings.h"

namespace icshift {

struct ResultAccess {
  static Result make(std::shared_ptr<const RunData> data) {
    Result result;
    result.data_ = std::move(data);
    return result;
  }
  static const RunData& data(const Result& result) { return *result.data_; }
};

// The refusal of `count` random relabellings whose indices do not fit in
// `room` beside what the rest of the run takes on `threads` threads, with
// the need, the room and the largest count that fits; "" when they fit.
std::string relabelling_memory_refusal(const std::string& file_name,
                                       int subjects, int sample1_subjects,
                                       std::int64_t count, int threads,
                                       const MemoryRoom& room);

// The censoring of the study's subjects counted, and what its reader
// found beyond the records.
StudyFacts study_facts(const InputData& data);

// Calls `f`, turning a failure of the layers into Error of the kind that
// says what failed: an InputError into input, the errors of the
// computation into math and numerical_routine. Anything else passes
// unchanged.
template <class F>
decltype(auto) with_public_errors(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const InputError& e) {
    throw Error(Error::Kind::input, e.what());
  } catch (const MemoryShortError& e) {
    throw Error(Error::Kind::memory, e.what());
  } catch (const MathError& e) {
    throw Error(Error::Kind::math, e.what());
  } catch (const NumericalRoutineError& e) {
    throw Error(Error::Kind::numerical_routine, e.what());
  }
}

}  // namespace icshift
