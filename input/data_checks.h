// Checks that turn away data the computation cannot use, before anything
// is computed or written. Each throws InputError naming the file, the line
// and, for a record, the subject.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/input_data.h"
#include "vocabulary/vocabulary.h"

namespace icshift {

// N >= 2 (N as stated on `line`, 0 for none).
void check_subject_count(const std::string& file_name, int line,
                         int stated_subjects);

// subjects >= 2, 1 <= sample1_subjects <= subjects - 1, 0 < alpha < 1,
// 30 * offset finite.
void check_header(const InputData& data);

// Per subject, in subject order: finite values apart from the open ends,
// group value 0 or 1, finite ends at least 0, L <= R with L = R > 0 an
// exactly observed event (an open left end counts as 0 here).
void check_records(const InputData& data);

// The classic data file's own rules, on subject i's values as read (before
// its markers 0 and 10000 are translated) on `line`: group value 0 or 1,
// R <= 10000, L < R where R is the marker 10000, and L != R elsewhere but
// at 0: the classic format has no exact times (advised to give the study as
// a table).
void check_classic_record(const std::string& file_name, int line, std::size_t i,
                          double l, double r, double g);

// N1 as the header states it (on `line`) equal to the number of records
// with group value 1, `group1`.
void check_stated_sample1_size(const std::string& file_name, int line,
                               int stated_subjects, int sample1_subjects,
                               int group1, int values_after_last_record);

// On the log scale of the estimator, for data that passed the checks
// above: refuses a data set for which the range check skips every trial
// shift of the ascending grid, and one in which two ends that differ
// as read become one value, log(30 * offset + t). Does nothing when some
// 30 * offset + t is not positive: the logarithm's failure is reported by
// the grid.
void check_transformed_ends(const InputData& data,
                            const std::vector<double>& shifts);

// The scale given one way, at most: the resulting OFFSET, unit (or empty)
// and constant (when given). Throws InputError naming the arguments as the
// choice's argument_names write them (OFFSET, unit, constant) when two are
// given, for an unknown unit, and for a value that is negative or not
// finite.
struct ScaleSet {
  double offset = 1.0;
  std::string time_unit;
  double constant = 0.0;
  bool constant_given = false;
};
ScaleSet chosen_scale(const TimeScaleChoice& given);

}  // namespace icshift
