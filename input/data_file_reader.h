// Reader of the data file: four header values (N, N1, ALPHA, OFFSET), each
// the first value of its own line, then 3*N record values (L, R, GRP per
// subject) spread over lines in any way.
//
// Values are separated by blanks, tabs, or one comma with or without blanks
// around it; a value never continues onto the next line. LF, CR LF and CR
// line ends read alike, and a UTF-8 byte-order mark at the start is
// skipped. A header read takes the first value of the next line that holds
// one and ignores the rest of that line, except that digits, a comma and a
// digit there ("0,05") are refused as a decimal comma; after the last
// record value the rest of the file is ignored. N and N1 are integers
// (optional sign and digits); the reals are decimal numbers with optional
// sign, point and exponent (E or D). Repeat counts (r*value), empty values
// between commas and the slash that ends a list are not part of the format
// and are rejected. The numbers after the last record are counted.
#pragma once

#include <string>
#include <string_view>

#include "vocabulary/vocabulary.h"

namespace icshift {

enum class DecimalParse { ok, not_a_number, out_of_range };

// A real in the data file's notation: optional sign, digits with an
// optional decimal point, optional exponent introduced by E or D. Sets
// `result` when ok.
DecimalParse parse_decimal(std::string_view value, double& result);

// Parses the text of a data file; `file_name` names it in diagnostics. The
// file's markers are translated here, and only here: a left end of exactly
// 0 stays 0, which opens the left end in every study, and a right end of
// exactly 10000 becomes the open right end. Checks what only the file can tell
// (check_classic_record, check_stated_sample1_size); the checks of every study
// (input/data_checks.h) are left to the analysis. Throws InputError for an
// early end of the text, a value that is not a number (syntax error), one that
// cannot be represented (conversion error), or a record the format refuses.
Study parse_data_text(std::string_view text, const std::string& file_name);

// The whole content of the file at `path`, read once (so that a pipe
// serves as well as a file). Throws InputError naming the file with the
// system's reason when it cannot be opened or read (a folder among them),
// when its content does not fit in memory, for a name that holds a NUL
// byte, and for UTF-16 and UTF-32 text, recognised by its byte-order
// mark. Creates nothing.
std::string read_file_text(const std::string& path);

// Reads and parses the data file at `path`; a file that does not exist is
// refused, not created. Throws InputError.
Study read_input_file(const std::string& path);

}  // namespace icshift
