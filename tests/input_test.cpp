// Reading data1.txt and turning away data the computation cannot use, with
// what the checks rely on: the shift grid and the per-shift transformation
// of the intervals with its range check.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/input_data.h"
#include "classic_markers.h"
#include "input/data_file_reader.h"
#include "input/study_data.h"
#include "input/data_checks.h"
#include "analysis/shift_grid.h"
#include "analysis/shift_transform.h"
#include "numerics/errors.h"

namespace icshift {
namespace {

const std::string kFile = "data1.txt";

// The message of the InputError that parsing `text` and the checks of the
// analysis throw, or a note that nothing was thrown.
std::string rejection_of(const std::string& text) {
  try {
    const InputData d = study_data(parse_data_text(text, kFile));
    check_header(d);
    check_records(d);
  } catch (const InputError& e) {
    return e.what();
  }
  return "<accepted>";
}

void expect_mentions(const std::string& message,
                     const std::vector<std::string>& fragments) {
  for (const std::string& fragment : fragments)
    EXPECT_NE(message.find(fragment), std::string::npos)
        << "missing \"" << fragment << "\" in: " << message;
}

// ---------------------------------------------------------------------------
// Reader: layouts that must all give the same data set.

// N = 3, N1 = 1, ALPHA = 0.05, OFFSET = 1.0; subjects (10, 20] in sample 1,
// a left-censored (0, 5] and a right-censored (7, open) in sample 2; the
// markers translated into the open ends.
void expect_reference_data(const InputData& d) {
  EXPECT_EQ(d.subjects, 3);
  EXPECT_EQ(d.sample1_subjects, 1);
  EXPECT_EQ(d.alpha, 0.05);
  EXPECT_EQ(d.offset, 1.0);
  ASSERT_EQ(d.left.size(), 3u);
  EXPECT_EQ(d.left[0], 10.0);
  EXPECT_TRUE(left_is_open(d.left[1]));
  EXPECT_EQ(d.left[2], 7.0);
  EXPECT_EQ(d.right, (std::vector<double>{20.0, 5.0, kOpenRightEnd}));
  EXPECT_EQ(d.group, (std::vector<double>{1.0, 0.0, 0.0}));
}

TEST(InputReader, LayoutsThatReadAlike) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"one record per line", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"},
      {"no line feed after the last value",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0"},
      {"header values followed by text",
       "3      number of subjects\n1 subjects in sample 1, treated\n"
       "0.05\terror level 5%\n1.0 offset: log(30 + t)\n"
       "10 20 1\n0 5 0\n7 10000 0\n"},
      // Only the first value of a header line counts, whatever follows it.
      {"header values followed by further numbers",
       "3 1 0.05\n1 99\n0.05,0.1\n1.0 2.0 3.0\n10 20 1\n0 5 0\n7 10000 0\n"},
      {"header value followed by an empty comma field",
       "3,,x\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"},
      // Only digits, a comma and a digit look like a decimal comma.
      {"header values followed by a comma and text or a blank",
       "3,x\n1, 2\n0.05,1\n1.0,5\n10 20 1\n0 5 0\n7 10000 0\n"},
      {"blank lines before header values and records",
       "\n\n3\n\n   \n1\n\t\n0.05\n\n1.0\n\n\n10 20 1\n\n0 5 0\n7 10000 0\n"},
      {"three records on one line",
       "3\n1\n0.05\n1.0\n10 20 1 0 5 0 7 10000 0\n"},
      {"one value per line",
       "3\n1\n0.05\n1.0\n10\n20\n1\n0\n5\n0\n7\n10000\n0\n"},
      {"records split across lines",
       "3\n1\n0.05\n1.0\n10 20\n1 0\n5 0 7\n10000 0\n"},
      {"commas, tabs and runs of blanks as separators",
       "3\n1\n0.05\n1.0\n10,20,1\n0 , 5 ,0\n 7\t\t10000   0\n"},
      {"a trailing comma before the line end",
       "3\n1\n0.05\n1.0\n10, 20, 1,\n0, 5, 0,\n7, 10000, 0\n"},
      {"text after the last needed value",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0 and some words\n"
       "more text 1,,2 3*1.0 / x\n"},
      {"CR LF line ends",
       "3\r\n1\r\n0.05\r\n1.0\r\n10 20 1\r\n0 5 0\r\n7 10000 0\r\n"},
      {"CR LF with text after the header values",
       "3 subjects\r\n1 treated\r\n0.05 level\r\n1.0 offset\r\n\r\n"
       "10 20 1\r\n0 5 0\r\n7 10000 0\r\n"},
      // Classic Mac OS and some spreadsheet exports end lines with a CR
      // alone; read as one line, the header would swallow the records.
      {"CR line ends",
       "3\r1\r0.05\r1.0\r10 20 1\r0 5 0\r7 10000 0\r"},
      {"CR line ends with text after the header values",
       "3 subjects\r1 treated\r0.05 level\r1.0 offset\r\r"
       "10 20 1\r0 5 0\r7 10000 0"},
      {"LF, CR LF and CR line ends mixed",
       "3\n1\r\n0.05\r1.0\n\r10 20\r1\r\n0 5 0\r7 10000 0\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"},
      {"D and E exponents and other real forms",
       "3\n1\n5.0D-2\n1d0\n1.0D1 2.0E1 1.\n.0 0.5e1 0\n+7 1.0E+4 0.0\n"},
      {"signed and zero-padded integers",
       "+003\n01\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      expect_reference_data(study_data(parse_data_text(c.text, kFile)));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "rejected: " << e.what();
    }
  }
}

// Line 1 holds two numbers: the first is N, and N1 still comes from line 2
// (reading on along line 1 would take 56 as N1 and line 2 as ALPHA).
// Numbers left unread after the last record are counted when they look
// like records (a line of numbers only), not when they are prose.
TEST(InputReader, CountsNumbersAfterTheLastRecord) {
  const std::string head = "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0";
  const struct {
    const char* name;
    std::string tail;
    int count;
  } cases[] = {
      {"nothing", "\n", 0},
      {"one more record", "\n8 12 1\n", 3},
      {"records on the last record's line and after", " 8 12 1\n\n4,9 0\n", 6},
      {"prose with numbers", "\nstudy of 1985, 94 patients\n", 0},
      {"a record after prose", "\nextra:\n8 12 1\n", 3},
      {"a line cut by an empty value", "\n8,,1\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(study_data(parse_data_text(head + c.tail, kFile)).values_after_last_record,
              c.count);
  }
}

TEST(InputReader, SecondNumberOnFirstLineIsIgnored) {
  std::string text = "100 56\n56\n0.05\n1.0\n";
  std::vector<double> left, right, group;
  for (int i = 1; i <= 100; ++i) {
    const double g = i <= 56 ? 1.0 : 0.0;
    text += std::to_string(i) + " " + std::to_string(i + 10) + " " +
            (g == 1.0 ? "1" : "0") + "\n";
    left.push_back(i);
    right.push_back(i + 10);
    group.push_back(g);
  }
  const InputData d = study_data(parse_data_text(text, kFile));
  EXPECT_EQ(d.subjects, 100);
  EXPECT_EQ(d.sample1_subjects, 56);
  EXPECT_EQ(d.alpha, 0.05);
  EXPECT_EQ(d.offset, 1.0);
  EXPECT_EQ(d.left, left);
  EXPECT_EQ(d.right, right);
  EXPECT_EQ(d.group, group);
}

// Values at the edges of what the computation accepts pass the checks.
TEST(InputReader, AcceptsValuesAtTheEdges) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"two subjects, one per sample", "2\n1\n0.05\n1.0\n1 2 1\n3 4 0\n"},
      {"both markers in one record, open ends", "2\n1\n0.05\n1.0\n0 10000 1\n0 10000 0\n"},
      {"ALPHA close to 0 and an OFFSET of 0",
       "2\n1\n1e-300\n0\n0 10000 1\n0 5 0\n"},
      {"ALPHA close to 1 and a negative OFFSET",
       "2\n1\n0.999999\n-0.5\n1 2 1\n3 4 0\n"},
      {"a subnormal time", "2\n1\n0.05\n1.0\n1e-310 2 1\n3 4 0\n"},
      {"an OFFSET whose 30-fold is just finite", "2\n1\n0.05\n5e306\n1 2 1\n3 4 0\n"},
      {"a negative zero left end", "2\n1\n0.05\n1.0\n-0.0 2 1\n3 4 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rejection_of(c.text), "<accepted>");
  }
}

// ---------------------------------------------------------------------------
// Reader: early end, syntax and conversion errors. Each diagnostic names the
// file and the condition; syntax and conversion errors also name the line
// holding the offending value, an early end names the value that is missing.

TEST(InputReader, DiagnosticsOfUnreadableFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      // Early end of the file.
      {"empty file", "", {"end of file", "N", "empty"}},
      {"only blank lines", "\n\n  \r\n", {"end of file", "N"}},
      {"ends before N1", "3\n", {"end of file", "N1"}},
      {"ends before ALPHA", "3\n1\n", {"end of file", "ALPHA"}},
      {"ends before OFFSET", "3\n1\n0.05\n\n\n",
       {"end of file after line 5", "OFFSET"}},
      {"ends before OFFSET, CR line ends", "3\r1\r0.05\r\r",
       {"end of file after line 4", "OFFSET"}},
      {"ends before the first record", "3\n1\n0.05\n1.0\n",
       {"end of file", "subject 1"}},
      {"ends before the last record", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n",
       {"end of file", "subject 3"}},
      {"ends inside a record", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000\n",
       {"end of file after line 7", "group value", "subject 3"}},
      // The arrays must not be sized from the header before the records
      // have been read: a huge N with few records is an early end.
      {"huge N with one record", "2147483647\n1\n0.05\n1.0\n10 20 1\n",
       {"end of file", "subject 2"}},

      // Values that are not numbers.
      {"letters for N", "abc\n1\n0.05\n1.0\n", {"line 1", "syntax error"}},
      {"letters after blank lines", "\n\nthree\n1\n0.05\n1.0\n",
       {"line 3", "syntax error"}},
      {"94.0 for N", "94.0\n1\n0.05\n1.0\n", {"line 1", "syntax error"}},
      {"2.0 for N1", "3\n2.0\n0.05\n1.0\n", {"line 2", "syntax error"}},
      {"1e1 for N", "1e1\n1\n0.05\n1.0\n", {"line 1", "syntax error"}},
      {"letters for ALPHA", "3\n1\nfive\n1.0\n", {"line 3", "syntax error"}},
      // A decimal comma on a header line would otherwise be read as the
      // digits before it, the rest of the line ignored: OFFSET 1,5 as 1.
      {"decimal comma in OFFSET", "3\n1\n0.05\n1,5 offset\n",
       {"line 4", "syntax error", "decimal comma", "\"1,5\""}},
      {"decimal comma in ALPHA", "3\n1\n\n-0,05\n1.0\n",
       {"line 4", "syntax error", "ALPHA", "decimal comma", "\"-0,05\""}},
      {"decimal comma in N", "94,0\n1\n0.05\n1.0\n",
       {"line 1", "syntax error", "decimal comma"}},
      // A NUL byte is no exponent letter, although C string functions
      // would find one at the end of "eEdD".
      {"NUL byte inside OFFSET", std::string("3\n1\n0.05\n1\0" "5\n", 12),
       {"line 4", "syntax error", "\\x00"}},
      {"a letter in a record, CR line ends",
       "3\r1\r0.05\r1.0\r10 20 1\r0 5 O\r7 10000 0\r",
       {"line 6", "syntax error", "subject 2", "\"O\""}},
      {"a letter inside a record value",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 O\n7 10000 0\n",
       {"line 6", "syntax error", "subject 2"}},
      {"an empty value between two commas",
       "3\n1\n0.05\n1.0\n10 20 1\n\n1,,2 0\n7 10000 0\n",
       {"line 7", "syntax error"}},
      {"a repeat count", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n3*1.0\n",
       {"line 7", "syntax error", "subject 3"}},
      {"a slash ending the list early", "3\n1\n0.05\n1.0\n10 20 1\n/\n",
       {"line 6", "syntax error"}},
      {"an exponent without digits", "3\n1\n0.05\n1.0\n10 20E 1\n",
       {"line 5", "syntax error", "subject 1"}},
      {"a bad last value", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0x\n",
       {"line 7", "syntax error", "subject 3"}},
      {"infinity written out", "3\n1\n0.05\n1.0\n10 inf 1\n",
       {"line 5", "syntax error"}},
      {"nan written out", "3\n1\nnan\n1.0\n", {"line 3", "syntax error"}},

      // Numbers that cannot be represented.
      {"a record value beyond double precision",
       "3\n1\n0.05\n1.0\n10 20 1\n0 1e999 0\n",
       {"line 6", "conversion error", "subject 2"}},
      {"a record value below double precision",
       "3\n1\n0.05\n1.0\n\n10 20 1\n0 5 0\n1e-999 10000 0\n",
       {"line 8", "conversion error", "subject 3"}},
      {"an ALPHA beyond double precision", "3\n1\n1D400\n1.0\n",
       {"line 3", "conversion error"}},
      {"N beyond 32 bits", "4294967296\n1\n0.05\n1.0\n",
       {"line 1", "conversion error"}},
      {"N just beyond 32-bit signed", "2147483648\n1\n0.05\n1.0\n",
       {"line 1", "conversion error"}},
      {"N1 far below 32 bits", "3\n\n-99999999999999999999\n0.05\n1.0\n",
       {"line 3", "conversion error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = rejection_of(c.text);
    EXPECT_EQ(message.rfind(kFile, 0), 0u) << message;
    expect_mentions(message, c.fragments);
  }
}

// ---------------------------------------------------------------------------
// Data the computation cannot use: rejected with the file, the line and,
// for a record, the subject.

TEST(InputChecks, RejectsUnusableData) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> fragments;
  };
  const std::string records = "10 20 1\n0 5 0\n7 10000 0\n";
  const std::vector<Case> cases = {
      {"N of 1", "1\n1\n0.05\n1.0\n10 20 1\n", {"line 1", "N = 1"}},
      {"N of 0", "0\n1\n0.05\n1.0\n", {"line 1", "N = 0"}},
      {"negative N", "\n-3\n1\n0.05\n1.0\n", {"line 2", "N = -3"}},
      // The records agree with N1, so only the range of N1 can reject these.
      {"N1 of 0", "3\n0\n0.05\n1.0\n10 20 0\n0 5 0\n7 10000 0\n",
       {"line 2", "N1 = 0"}},
      {"N1 equal to N", "3\n3\n0.05\n1.0\n10 20 1\n0 5 1\n7 10000 1\n",
       {"line 2", "N1 = 3"}},
      {"negative N1", "3\n\n-1\n0.05\n1.0\n" + records, {"line 3", "N1 = -1"}},
      {"N1 larger than the group-1 count", "3\n2\n0.05\n1.0\n" + records,
       {"line 2", "N1 = 2", "1 record"}},
      {"N1 smaller than the group-1 count",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 1\n7 10000 0\n",
       {"line 2", "N1 = 1", "2 records"}},
      // N one too small drops a sample-1 record: the count of N1 shows it,
      // and the message points at N as well.
      {"N one too small, the last record of sample 1 unread",
       "2\n1\n0.05\n1.0\n0 5 0\n7 10000 0\n10 20 1\n",
       {"line 2", "N1 = 1", "0 records", "N = 2", "N may be wrong",
        "3 numbers follow the last record read"}},
      {"ALPHA of 0", "3\n1\n0\n1.0\n" + records, {"line 3", "ALPHA"}},
      {"ALPHA of 1", "3\n1\n1.0\n1.0\n" + records, {"line 3", "ALPHA"}},
      {"negative ALPHA", "3\n1\n-0.05\n1.0\n" + records, {"line 3", "ALPHA"}},
      {"ALPHA above 1", "3\n1\n\n5\n1.0\n" + records, {"line 4", "ALPHA"}},
      {"OFFSET whose 30-fold overflows", "3\n1\n0.05\n1e307\n" + records,
       {"line 4", "OFFSET = 1e+307", "30 * OFFSET"}},
      {"group value 2", "3\n1\n0.05\n1.0\n10 20 1\n0 5 2\n7 10000 0\n",
       {"line 6", "subject 2", "group value 2"}},
      {"group value 0.5", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0.5\n",
       {"line 7", "subject 3", "group value 0.5"}},
      {"group value -1", "3\n1\n0.05\n1.0\n10 20 -1\n0 5 0\n7 10000 0\n",
       {"line 5", "subject 1", "group value -1"}},
      // Not exactly 1.0: not sample 1, and not sample 2 either.
      {"group value a little above 1",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 1.0000001\n",
       {"line 7", "subject 3", "group value 1.0000001"}},
      {"negative left end", "3\n1\n0.05\n1.0\n10 20 1\n-1 5 0\n7 10000 0\n",
       {"line 6", "subject 2", "L = -1"}},
      {"right end beyond the open-end marker",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000.5 0\n",
       {"line 7", "subject 3", "R = 10000.5"}},
      {"left end above the right end",
       "3\n1\n0.05\n1.0\n20 10 1\n0 5 0\n7 10000 0\n",
       {"line 5", "subject 1", "L = 20", "R = 10"}},
      {"a negative right end", "3\n1\n0.05\n1.0\n10 20 1\n0 -5 0\n7 10000 0\n",
       {"line 6", "subject 2"}},
      // The line named is that of the subject's record, counted over blank
      // lines and records that share a line.
      {"left end above the right end, records sharing lines",
       "3\n1\n0.05\n1.0\n\n10 20 1 0 5 0\n\n8 7 0\n",
       {"line 8", "subject 3", "L = 8", "R = 7"}},
      // The classic format has no exact times: they go in a table.
      {"exactly observed time",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n12.5 12.5 0\n",
       {"line 7", "subject 3", "12.5", "exactly observed",
        "give the study as a table (--input)"}},
      {"exactly observed time at 0", "3\n1\n0.05\n1.0\n10 20 1\n0 0 0\n7 10000 0\n",
       {"line 6", "subject 2", "L = R = 0", "the time 0"}},
      {"both ends on the open-end marker",
       "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n10000 10000 0\n",
       {"line 7", "subject 3", "exactly observed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = rejection_of(c.text);
    EXPECT_EQ(message.rfind(kFile + ", line ", 0), 0u) << message;
    expect_mentions(message, c.fragments);
  }
}

// ---------------------------------------------------------------------------
// Shift grid: accumulated sums of 0.001 from -3.0, restarted at exactly 0.0.

TEST(ShiftGrid, ReferenceValues) {
  const std::vector<double> shifts = make_shift_grid();
  ASSERT_GE(shifts.size(), 6001u);
  struct Case {
    int index;  // 0-based
    double value;
  };
  const std::vector<Case> cases = {
      {0, -3.0},
      {1, -2.999},
      {2999, -0.001000000000219387},
      {3000, 0.0},
      {3001, 0.001},
      {3002, 0.002},
      {6000, 2.9999999999997806},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    EXPECT_EQ(shifts[c.index], c.value);
  }
  EXPECT_FALSE(std::signbit(shifts[3000]));
}

// ---------------------------------------------------------------------------
// Per-shift transformation.

InputData subjects(double offset, const std::vector<double>& left,
                   const std::vector<double>& right,
                   const std::vector<double>& group) {
  InputData d;
  d.file_name = kFile;
  d.subjects = static_cast<int>(left.size());
  d.offset = offset;
  d.left = left;
  d.right = right;
  d.group = group;
  translate_classic_markers(d);
  return d;
}

TEST(ShiftTransform, WorkedExample) {
  // (10, 20] with OFFSET = 1 (c = 30) at THETA = 0.5, in each sample.
  const InputData d = subjects(1.0, {10, 10}, {20, 20}, {1, 0});
  std::vector<double> shifted_left, shifted_right;
  transform_subjects(d, 0.5, shifted_left, shifted_right);
  ASSERT_EQ(shifted_left.size(), 2u);
  ASSERT_EQ(shifted_right.size(), 2u);
  EXPECT_NEAR(shifted_left[0], 3.18888, 5e-6);
  EXPECT_NEAR(shifted_right[0], 3.41202, 5e-6);
  EXPECT_NEAR(shifted_left[1], 3.68888, 5e-6);
  EXPECT_NEAR(shifted_right[1], 3.91202, 5e-6);
  // The sum c + t first, then its logarithm, then the shift.
  EXPECT_EQ(shifted_left[0], std::log(40.0) - 0.5);
  EXPECT_EQ(shifted_right[0], std::log(50.0) - 0.5);
  EXPECT_EQ(shifted_left[1], std::log(40.0));
  EXPECT_EQ(shifted_right[1], std::log(50.0));
}

TEST(ShiftTransform, MarkersAndGroups) {
  struct Case {
    const char* name;
    double offset, left, right, group, shift;
    double shifted_left, shifted_right;
  };
  const double c = 30.0;
  const std::vector<Case> cases = {
      {"left-censored, sample 1", 1.0, 0, 20, 1, 0.7, 0.0, std::log(c + 20) - 0.7},
      {"left-censored, sample 1, negative shift", 1.0, 0, 20, 1, -2.999, 0.0,
       std::log(c + 20) + 2.999},
      {"left-censored, sample 2", 1.0, 0, 20, 0, 0.7, 0.0, std::log(c + 20)},
      {"right-censored, sample 1", 1.0, 15, 10000, 1, 0.7,
       std::log(c + 15) - 0.7, 10000.0},
      {"right-censored, sample 1, negative shift", 1.0, 15, 10000, 1, -3.0,
       std::log(c + 15) + 3.0, 10000.0},
      {"right-censored, sample 2", 1.0, 15, 10000, 0, 0.7, std::log(c + 15),
       10000.0},
      // Both markers: the open left end becomes log(c), not the marker 0.0.
      {"both markers, sample 1", 1.0, 0, 10000, 1, 0.7, std::log(c) - 0.7,
       10000.0},
      {"both markers, sample 2", 1.0, 0, 10000, 0, 0.7, std::log(c), 10000.0},
      {"both markers, OFFSET 2", 2.0, 0, 10000, 1, -1.5, std::log(60.0) + 1.5,
       10000.0},
      // Only a group value of exactly 1.0 is shifted.
      {"group value 2", 1.0, 10, 20, 2, 0.5, std::log(40.0), std::log(50.0)},
      {"group value a little above 1", 1.0, 10, 20, 1.0000001, 0.5,
       std::log(40.0), std::log(50.0)},
      // OFFSET 0: a left-censored subject never takes log(0).
      {"left-censored with OFFSET 0", 0.0, 0, 5, 1, 0.25, 0.0,
       std::log(5.0) - 0.25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const InputData d = subjects(k.offset, {k.left}, {k.right}, {k.group});
    std::vector<double> shifted_left, shifted_right;
    transform_subjects(d, k.shift, shifted_left, shifted_right);
    ASSERT_EQ(shifted_left.size(), 1u);
    EXPECT_EQ(shifted_left[0], k.shifted_left);
    EXPECT_EQ(shifted_right[0], k.shifted_right);
  }
}

// Open ends in the analysis's encoding become the marker values; 10000
// and more are times like any other.
TEST(ShiftTransform, OpenEndsAndLargeTimes) {
  const double nan = kOpenLeftEnd, inf = kOpenRightEnd;
  InputData d = subjects(1.0, {2, 10000, nan, nan, 5}, {1, 20000, inf, 7, inf},
                         {1, 0, 1, 0, 0});
  d.right[0] = 10000.0;  // a time here: only the classic reader knows markers
  std::vector<double> shifted_left, shifted_right;
  transform_subjects(d, 0.5, shifted_left, shifted_right);
  const double c = 30.0;
  EXPECT_EQ(shifted_left, (std::vector<double>{std::log(c + 2) - 0.5, std::log(c + 10000),
                                     std::log(c) - 0.5, 0.0, std::log(c + 5)}));
  EXPECT_EQ(shifted_right, (std::vector<double>{std::log(c + 10000) - 0.5,
                                     std::log(c + 20000), 10000.0,
                                     std::log(c + 7), 10000.0}));
  EXPECT_TRUE(ends_in_range(shifted_left, shifted_right));
  d.record_line.assign(5, 0);
  d.subjects = 5;
  d.sample1_subjects = 2;
  d.alpha = 0.05;
  EXPECT_NO_THROW(check_records(d));  // no ceiling at 10000
}

// Results of an earlier, larger call must not survive in the output.
TEST(ShiftTransform, OutputsSizedToTheSubjects) {
  const InputData d = subjects(1.0, {10, 0}, {20, 10000}, {1, 0});
  std::vector<double> shifted_left(5, -1.0), shifted_right(5, -1.0);
  transform_subjects(d, 0.0, shifted_left, shifted_right);
  EXPECT_EQ(shifted_left, (std::vector<double>{std::log(40.0), std::log(30.0)}));
  EXPECT_EQ(shifted_right, (std::vector<double>{std::log(50.0), 10000.0}));
}

// c + t that is not positive has no logarithm: a failing elementary
// function that names the function and the kind of error.
TEST(ShiftTransform, LogarithmOfNonPositiveSumFails) {
  struct Case {
    const char* name;
    double offset, left, right, group;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"both markers with OFFSET 0, sample 1", 0.0, 0, 10000, 1, "singularity"},
      {"both markers with OFFSET 0, sample 2", 0.0, 0, 10000, 0, "singularity"},
      {"negative OFFSET, finite ends", -1.0, 10, 20, 0, "domain"},
      {"negative OFFSET, right-censored", -1.0, 10, 10000, 1, "domain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failing subject comes second, after one that transforms fine.
    const InputData d = subjects(c.offset, {100, c.left}, {200, c.right}, {0, c.group});
    std::vector<double> shifted_left, shifted_right;
    try {
      transform_subjects(d, 0.0, shifted_left, shifted_right);
      ADD_FAILURE() << "no error";
    } catch (const MathError& e) {
      EXPECT_EQ(e.function(), "log");
      EXPECT_EQ(e.kind(), c.kind);
      expect_mentions(e.what(), {"log", c.kind, "subject 2"});
    }
  }
}

// ---------------------------------------------------------------------------
// Range check: 0.0 and 10000.0 themselves pass, anything beyond fails.

TEST(RangeCheck, Bounds) {
  const double below = -std::numeric_limits<double>::denorm_min();
  const double above = std::nextafter(10000.0, 20000.0);
  struct Case {
    const char* name;
    std::vector<double> shifted_left, shifted_right;
    bool in_range;
  };
  const std::vector<Case> cases = {
      {"markers", {0.0, 1.5}, {3.0, 10000.0}, true},
      {"negative zero", {-0.0}, {1.0}, true},
      {"left end just below 0", {1.0, below}, {2.0, 3.0}, false},
      {"right end just below 0", {1.0, 0.0}, {2.0, below}, false},
      {"left end just above 10000", {above}, {10000.0}, false},
      {"right end just above 10000", {1.0, 1.0}, {2.0, above}, false},
      {"no subjects", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ends_in_range(c.shifted_left, c.shifted_right), c.in_range);
  }
}

// With c + t = 20 (OFFSET 0.5, t = 5) a sample-1 subject drops below 0.0
// exactly for the shifts above log(20); a sample-2 subject with c + t < 1
// is out of range at every shift.
TEST(RangeCheck, TransformedSubjectsLeaveTheRange) {
  const double edge = std::log(20.0);  // about 2.9957
  struct Case {
    const char* name;
    double offset, left, right, group, shift;
    bool in_range;
  };
  const std::vector<Case> cases = {
      {"sample 1 below log(c + t)", 0.5, 5, 7, 1, 2.995, true},
      {"sample 1 at log(c + t)", 0.5, 5, 7, 1, edge, true},
      {"sample 1 above log(c + t)", 0.5, 5, 7, 1, 2.996, false},
      {"sample 1 left-censored above log(c + R)", 0.5, 0, 5, 1, 2.996, false},
      {"sample 1 right-censored above log(c + L)", 0.5, 5, 10000, 1, 2.996, false},
      {"sample 2 at a large shift", 0.5, 5, 7, 0, 3.0, true},
      {"sample 2 with c + t below 1, negative shift", 0.01, 0, 0.5, 0, -3.0, false},
      {"sample 2 with c + t below 1, positive shift", 0.01, 0, 0.5, 0, 3.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputData d = subjects(c.offset, {c.left}, {c.right}, {c.group});
    std::vector<double> shifted_left, shifted_right;
    transform_subjects(d, c.shift, shifted_left, shifted_right);
    EXPECT_EQ(ends_in_range(shifted_left, shifted_right), c.in_range);
  }
}

// ---------------------------------------------------------------------------
// Data without an answer, refused up front on the log scale.

// The message of the refusal, or "<accepted>".
std::string transformed_rejection(const InputData& d) {
  InputData with_lines = d;
  with_lines.record_line.resize(d.left.size());
  for (std::size_t i = 0; i < d.left.size(); ++i)
    with_lines.record_line[i] = 5 + static_cast<int>(i);
  try {
    check_transformed_ends(with_lines, make_shift_grid());
  } catch (const InputError& e) {
    return e.what();
  }
  return "<accepted>";
}

// The up-front answer to "is every shift skipped?" agrees with walking the
// whole grid, on random data sets around the edges of the range check.
TEST(TransformedEnds, EveryShiftSkippedAsTheGridFindsIt) {
  std::mt19937_64 rng(11);
  const std::vector<double> offsets = {0.0, 1e-9, 0.001, 0.01, 1.0 / 30.0, 1.0};
  const std::vector<double> times = {0.01, 0.0497, 0.0498, 0.05, 0.3, 0.5,
                                     0.9, 0.97, 1.0, 2.0, 50.0};
  const std::vector<double> shifts = make_shift_grid();
  int refused = 0, accepted = 0;
  for (int trial = 0; trial < 300; ++trial) {
    auto pick = [&](const std::vector<double>& v) {
      return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    };
    const double offset = pick(offsets);
    std::vector<double> left, right, group;
    const int n = std::uniform_int_distribution<int>(2, 4)(rng);
    for (int i = 0; i < n; ++i) {
      double a = pick(times), b = pick(times);
      if (a > b) std::swap(a, b);
      if (a == b) a = 0.0;
      if (std::uniform_int_distribution<int>(0, 5)(rng) == 0) b = 10000.0;
      left.push_back(a);
      right.push_back(b);
      group.push_back(i == 0 ? 1.0 : i == 1 ? 0.0 : pick({0.0, 1.0}));
    }
    const InputData d = subjects(offset, left, right, group);
    bool logs_exist = true, every_skipped = true;
    std::vector<double> shifted_left, shifted_right;
    try {
      for (const double theta : shifts) {
        transform_subjects(d, theta, shifted_left, shifted_right);
        if (ends_in_range(shifted_left, shifted_right)) every_skipped = false;
      }
    } catch (const std::exception&) {
      logs_exist = false;
    }
    if (!logs_exist) continue;
    const std::string message = transformed_rejection(d);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + message);
    const bool refused_as_skipped =
        message.find("every trial shift would be skipped") != std::string::npos;
    EXPECT_EQ(refused_as_skipped, every_skipped);
    (every_skipped ? refused : accepted) += 1;
  }
  EXPECT_GT(refused, 20);
  EXPECT_GT(accepted, 20);
}

TEST(TransformedEnds, EndsThatBecomeOne) {
  struct Case {
    const char* name;
    double offset;
    std::vector<double> left, right, group;
    std::vector<std::string> fragments;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"plain data", 1.0, {10, 0, 7}, {20, 5, 10000}, {1, 0, 0}, {}},
      {"ends equal as read stay allowed", 1.0, {10, 10}, {20, 20}, {1, 0}, {}},
      {"an interval collapses beside a huge OFFSET", 1e15, {10, 5000},
       {10.5, 10000}, {1, 0},
       {"line 5", "subject 1: L = 10 and R = 10.5 become", "OFFSET = 1e+15"}},
      {"tiny times vanish beside 30 * OFFSET", 1.0, {1e-300, 0}, {2e-300, 5},
       {1, 0}, {"subject 1: L = 1e-300 and R = 2e-300", "OFFSET = 1"}},
      {"a tiny left end becomes the open left end log(c)", 1.0, {0, 1e-300},
       {10000, 5}, {1, 0}, {"subject 1: L = 0 and L = 1e-300 of subject 2"}},
      {"ends of two subjects, named in subject order", 1e15, {2, 1},
       {10000, 5000}, {1, 0}, {"line 5", "subject 1: L = 2 and L = 1 of subject 2"}},
      // The left end of a left-censored subject is 0 as it stands, never
      // log(30 * OFFSET); log(1) = 0 does not clash with it.
      {"the markers take no part", 0.0, {0, 1}, {5, 3}, {1, 0}, {}},
      {"the open left end of a subject open at both ends takes part", 0.5,
       {0, 0}, {1e-300, 10000}, {1, 0},
       {"subject 1: R = 1e-300 and L = 0 of subject 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message =
        transformed_rejection(subjects(c.offset, c.left, c.right, c.group));
    if (c.fragments.empty()) {
      EXPECT_EQ(message, "<accepted>");
    } else {
      EXPECT_EQ(message.rfind(kFile + ", line ", 0), 0u) << message;
      expect_mentions(message, c.fragments);
    }
  }
}

}  // namespace
}  // namespace icshift
