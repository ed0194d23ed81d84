// Reading a study written as a table: the spellings that must give the same
// subjects, the choice of columns and samples, and the refusals, each naming
// the line and the column and saying what to write instead.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/table_reader.h"
#include "numerics/errors.h"

namespace icshift {
namespace {

// The tests here hand a table to parse_table_text as a string and check either the TableData that
// comes back or the wording of the InputError it throws. The file name is passed along only so
// that messages can begin with it. A subject is one index into the parallel vectors left, right,
// group and line, with NaN for an open end and group 1 for the sample whose label is chosen. The
// test of starts_with_header_row stands apart: it covers the choice between a table and the
// classic format from the text alone.
const std::string kFile = "study.csv";

// Turns a refusal into a string that can be searched. A text that parses gives "<accepted>", which
// does not begin with the file name and so fails the prefix check in Refusals. An exception that
// is not an InputError passes through and fails the test.
std::string rejection_of(const std::string& text,
                         const TableColumns& columns = {}) {
  try {
    parse_table_text(text, kFile, columns);
  } catch (const InputError& e) {
    // The message is copied into the returned string here, before the exception object goes away.
    return e.what();
  }
  return "<accepted>";
}

TEST(TableHeaderRow, TellsATableFromTheClassicFormat) {
  // A number at the start means the classic format even with a separator behind it, so "3,x" gives
  // false. A byte order mark or an empty quoted first name does not hide a header row.
  const struct {
    const char* text;
    bool table;
  } cases[] = {
      {"left,right,group\n1,2,1\n", true},
      {"\xEF\xBB\xBF\"left\";\"right\";\"group\"\r\n", true},
      {"\"\",\"left\",\"right\",\"group\"\n", true},  // a row-name column
      {"94      number of subjects\n46\n", false},
      {"3,x\n1\n", false},
      {"1.5e3\n", false},
      {"\n3\n1\n", false},  // the classic format passes over blank lines
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(starts_with_header_row(c.text), c.table) << c.text;
}

// Subjects (10, 20] and (0, 5] in sample A, (7, open) and (open, open)
// in sample B, whatever the spelling.
TEST(TableReader, SpellingsThatReadAlike) {
  // Only the label is set: left, right and group keep their default column names, which the
  // headers of these cases carry.
  TableColumns by_label;
  by_label.sample1 = "A";
  // Used with the header "arm,upper,lower", where the row "A,20,10" must still give left 10 and
  // right 20, so columns are found by name and not by position.
  TableColumns renamed;
  renamed.left = "lower";
  renamed.right = "upper";
  renamed.group = "arm";
  renamed.sample1 = "A";
  const struct {
    const char* name;
    std::string text;
    TableColumns columns;
  } cases[] = {
      {"commas, NA and Inf", "left,right,group\n10,20,A\nNA,5,A\n7,Inf,B\nNA,NA,B\n",
       by_label},
      {"quoted, CR LF, extra columns, row names",
       "\"\",\"left\",\"right\",\"group\",\"age\"\r\n\"1\",10,20,\"A\",50\r\n"
       "\"2\",NA,5,\"A\",51\r\n\"3\",7,Inf,\"B\",52\r\n\"4\",NA,NA,\"B\",53\r\n",
       by_label},
      {"semicolons, decimal commas, empty ends",
       "left;right;group\n10,0;20;A\n;5;A\n7;;B\n;;B\n", by_label},
      {"tabs, -Inf and 0 as open left ends, blanks around fields",
       "left\tright\tgroup\n 10 \t 20 \tA\n-Inf\t5\tA\n7\tinf\tB\n0\tNaN\tB\n",
       by_label},
      {"column names in another case, trailing empty rows",
       "Left,RIGHT,Group\n10,20,A\nNA,5,A\n7,Inf,B\nNA,NA,B\n,,\n\n", by_label},
      {"columns chosen by name, in another order",
       "arm,upper,lower\nA,20,10\nA,5,NA\nB,Inf,7\nB,,\n", renamed},
      {"a quoted label holding the separator and a quote",
       "left,right,group\n10,20,\"A\"\nNA,5,A\n7,Inf,\"B, \"\"late\"\"\"\n"
       "NA,NA,\"B, \"\"late\"\"\"\n",
       by_label},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TableData t = parse_table_text(c.text, kFile, c.columns);
    // This must be an ASSERT, since the lines below index up to 3. It also shows that trailing
    // rows such as ",," add no subject.
    ASSERT_EQ(t.left.size(), 4u);
    EXPECT_EQ(t.left[0], 10.0);
    EXPECT_EQ(t.right[0], 20.0);
    // NaN is unequal to itself, so EXPECT_EQ could not check an open end.
    EXPECT_TRUE(std::isnan(t.left[1]));
    EXPECT_EQ(t.right[1], 5.0);
    EXPECT_EQ(t.left[2], 7.0);
    EXPECT_TRUE(std::isnan(t.right[2]));
    // In the tab case the left end of this subject is written 0, which must also read as open.
    EXPECT_TRUE(std::isnan(t.left[3]) && std::isnan(t.right[3]));
    // The chosen label A becomes 1 and the other label 0, in row order.
    EXPECT_EQ(t.group, (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(t.sample1, "A");
  }
}

TEST(TableReader, TimesOfAnySizeAndTheLinesOfTheSubjects) {
  const TableData t = parse_table_text(
      "left,right,group\n\n10000,20000.5,1\n1e6,1e9,0\n", kFile, {});
  EXPECT_EQ(t.left, (std::vector<double>{10000.0, 1e6}));
  EXPECT_EQ(t.right, (std::vector<double>{20000.5, 1e9}));
  EXPECT_EQ(t.line, (std::vector<int>{3, 4}));
}

// A quoted field may hold line ends (RFC 4180): its row spans the lines,
// and each subject keeps the line its row starts on. Two columns of one
// name are no matter while neither is chosen.
TEST(TableReader, QuotedLineEndsAndUnchosenTwins) {
  const TableData t = parse_table_text(
      "left,right,group,note,note\n10,20,1,\"two\nlines\",x\n"
      "3,4,0,\"CR LF\r\ninside\",\"\"\n5,6,0,\"\",\"CR\ralone\"\n7,8,1,,\n",
      kFile, {});
  EXPECT_EQ(t.left, (std::vector<double>{10.0, 3.0, 5.0, 7.0}));
  EXPECT_EQ(t.group, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(t.line, (std::vector<int>{2, 4, 6, 8}));
}

TEST(TableReader, TheShiftedSample) {
  // With no label chosen, labels 0 and 1 keep their own values as the group.
  const std::string zero_one = "left,right,group\n1,2,0\n3,4,1\n5,6,0\n";
  EXPECT_EQ(parse_table_text(zero_one, kFile, {}).group,
            (std::vector<int>{0, 1, 0}));
  // Choosing "0" swaps the roles: groups 0, 1, 0 come back as 1, 0, 1.
  TableColumns zero_shifted;
  zero_shifted.sample1 = "0";
  EXPECT_EQ(parse_table_text(zero_one, kFile, zero_shifted).group,
            (std::vector<int>{1, 0, 1}));
  // Once a label is chosen the two need not be 0 and 1: here 2 becomes 1, and 1 becomes 0.
  TableColumns two;
  two.sample1 = "2";
  EXPECT_EQ(parse_table_text("left,right,group\n1,2,1\n3,4,2\n", kFile, two).group,
            (std::vector<int>{0, 1}));
}

TEST(TableReader, Refusals) {
  TableColumns sample_a;
  sample_a.sample1 = "A";
  TableColumns sample_c;
  sample_c.sample1 = "C";
  TableColumns sample_b;
  sample_b.sample1 = "B";
  TableColumns renamed;
  renamed.left = "from";
  const std::string head = "left,right,group\n";
  const struct {
    const char* name;
    std::string text;
    TableColumns columns;
    // Each fragment must occur somewhere in the message; their order is not checked.
    std::vector<std::string> fragments;
  } cases[] = {
      {"one column only", "left right group\n1 2 1\n", {},
       {"line 1", "commas, semicolons or tabs"}},
      {"a column missing", "left,upper,group\n1,2,1\n", {},
       {"line 1", "no column \"right\"", "\"upper\"", "--columns"}},
      {"a chosen column missing", head + "1,2,1\n", renamed,
       {"no column \"from\"", "--columns"}},
      {"two columns that match ignoring case", "left,Right,RIGHT,group\n", {},
       {"line 1", "\"Right\" and \"RIGHT\""}},
      {"a short row", head + "1,2,1\n3,4\n", {},
       {"line 3", "2 fields", "header row has 3"}},
      {"a decimal comma in a comma file", head + "1,5,2,1\n", {},
       {"line 2", "4 fields", "decimal points"}},
      {"an open quote", head + "1,2,\"A\n", {}, {"line 2", "quote"}},
      {"text after a quote", head + "1,2,\"A\"x\n", {},
       {"line 2", "after the closing quote"}},
      {"a word as a left end", head + "1,2,1\nsoon,4,0\n", {},
       {"line 3", "column \"left\"", "\"soon\"", "NA, -Inf or 0"}},
      {"a word as a right end", head + "1,never,1\n3,4,0\n", {},
       {"line 2", "column \"right\"", "NA or Inf marks", }},
      {"Inf as a left end", head + "Inf,2,1\n3,4,0\n", {},
       {"line 2", "column \"left\"", "open left end"}},
      {"-Inf as a right end", head + "1,-Inf,1\n3,4,0\n", {},
       {"line 2", "column \"right\"", "NA or Inf marks an open right end"}},
      {"a negative time", head + "-1,2,1\n3,4,0\n", {},
       {"line 2", "column \"left\"", "negative"}},
      {"a right end of 0", head + "NA,0,1\n3,4,0\n", {},
       {"line 2", "column \"right\""}},
      {"left above right", head + "5,2,1\n3,4,0\n", {},
       {"line 2", "columns \"left\" and \"right\"", "exceeds"}},
      {"an end out of range", head + "1e999,2,1\n3,4,0\n", {},
       {"line 2", "column \"left\"", "range"}},
      {"a missing label", head + "1,2,1\n3,4,NA\n", {},
       {"line 3", "column \"group\"", "label"}},
      {"one label", head + "1,2,1\n3,4,1\n", {},
       {"column \"group\"", "every subject has the group label \"1\"", "exactly two"}},
      {"three labels", head + "1,2,A\n3,4,B\n5,6,C\n", sample_a,
       {"line 4", "a third group label, \"C\", after \"A\" and \"B\""}},
      // sample 1's label B last: C, the second label besides A, is the
      // third, named at its own line (3), not where B comes (line 5).
      {"a third label before the label of sample 1",
       head + "1,2,A\n3,4,C\n5,6,A\n7,8,B\n", sample_b,
       {"line 3", "a third group label, \"C\", besides \"A\" and the label of sample 1, \"B\""}},
      // A third label is refused as its row is read, before a fault further
      // down the file.
      {"a third label before a quote left open",
       head + "1,2,A\n3,4,B\n5,6,C\n7,8,\"A\n9,10,B\n", {},
       {"line 4", "a third group label, \"C\", after \"A\" and \"B\""}},
      {"labels other than 0 and 1", head + "1,2,RT\n3,4,RCT\n", {},
       {"column \"group\"", "\"RT\" and \"RCT\"", "--sample1 RT or --sample1 RCT"}},
      {"--sample1 not among the labels", head + "1,2,A\n3,4,B\n", sample_c,
       {"--sample1 C is none", "\"A\" and \"B\""}},
      {"no subjects", head + "\n", {}, {"no subjects"}},
      {"two columns of the chosen name", "left,right,group,left\n1,2,1,3\n", {},
       {"line 1", "two columns \"left\"", "columns 1 and 4"}},
      {"a quoted row with other separators", head + "\"1\";2;A\n", {},
       {"line 2", "ends in a semicolon", "separates its columns by commas"}},
      {"a row with other separators", head + "1;2;1\n", {},
       {"line 2", "1 fields", "holds semicolons", "separates its columns by commas"}},
      {"a quote left open in the last row", head + "1,2,1\n3,4,\"0\n5,6,1\n", {},
       {"line 3", "the file ends before it closes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = rejection_of(c.text, c.columns);
    // rfind with position 0 matches only at the start, so this is a prefix test: the name is
    // followed by a comma or by a colon.
    EXPECT_EQ(message.rfind(kFile + ", ", 0) == 0 ||
                  message.rfind(kFile + ":", 0) == 0,
              true)
        << message;
    // EXPECT rather than ASSERT, so one run lists every fragment a message lacks.
    for (const std::string& fragment : c.fragments)
      EXPECT_NE(message.find(fragment), std::string::npos)
          << "missing \"" << fragment << "\" in: " << message;
  }
}

}  // namespace
}  // namespace icshift
