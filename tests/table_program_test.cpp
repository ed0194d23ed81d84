// The program reading a table with --input: the same study as data1.txt and
// as a table in several spellings gives the same report; the table options'
// mistakes end with status 2, the table's problems with status 1, and
// --report names the report under the rules of result.txt.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "report_checks.h"
#include "run_program.h"

namespace icshift_test {
namespace {

namespace fs = std::filesystem;

const fs::path kExample =
    fs::path(ICSHIFT_SOURCE_DIR) / "examples" / "breast-cosmesis";

struct Record {
  double left, right;
  int group;
};

// The records of a classic data file (the comment after them aside).
std::vector<Record> classic_records(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    std::getline(in, line);
    if (k == 0) n = std::stoi(line);
  }
  std::vector<Record> records(static_cast<std::size_t>(n));
  for (Record& r : records) in >> r.left >> r.right >> r.group;
  return records;
}

std::string number(double x) {
  std::ostringstream out;
  out.precision(17);
  out << x;
  return out.str();
}

// The records as a table: `row` writes one record's fields.
template <class Row>
std::string table_of(const std::vector<Record>& records,
                     const std::string& header, const std::string& line_end,
                     Row row) {
  std::string text = header + line_end;
  for (std::size_t i = 0; i < records.size(); ++i)
    text += row(i, records[i]) + line_end;
  return text;
}

std::string report_without_elapsed_line(const fs::path& file) {
  return without_elapsed_line(ScratchDir::read_file(file));
}

TEST(ProgramTables, TheExampleAsATableGivesItsReport) {
  const std::vector<Record> records =
      classic_records(ScratchDir::read_file(kExample / "data1.txt"));
  ASSERT_EQ(records.size(), 94u);
  const std::string expected =
      report_without_elapsed_line(kExample / "result.txt");
  const bool open_left_seen = [&] {
    for (const Record& r : records)
      if (r.left == 0.0) return true;
    return false;
  }();
  ASSERT_TRUE(open_left_seen);

  const std::string csv = table_of(
      records, "\"\",\"left\",\"right\",\"group\"", "\r\n",
      [](std::size_t i, const Record& r) {
        return "\"" + std::to_string(i + 1) + "\"," +
               (r.left == 0.0 ? "NA" : number(r.left)) + "," +
               (r.right == 10000.0 ? "Inf" : number(r.right)) + "," +
               (r.group == 1 ? "\"radiotherapy\"" : "\"radiotherapy+chemo\"");
      });
  // A European spreadsheet: semicolons, decimal commas, empty open ends.
  const std::string semicolons = table_of(
      records, "arm;L;R", "\n", [](std::size_t, const Record& r) {
        std::string left = r.left == 0.0 ? "" : number(r.left) + ",0";
        return std::to_string(r.group) + ";" + left + ";" +
               (r.right == 10000.0 ? "" : number(r.right));
      });
  // Times in days, many above 10000.
  const std::string days = table_of(
      records, "left\tright\tgroup", "\n", [](std::size_t, const Record& r) {
        return (r.left == 0.0 ? "-Inf" : number(30.0 * r.left)) + "\t" +
               (r.right == 10000.0 ? "NA" : number(30.0 * r.right)) + "\t" +
               std::to_string(r.group);
      });
  ASSERT_NE(days.find("\t1800\t"), std::string::npos);  // 60 months

  const struct {
    const char* name;
    const char* file;
    const std::string* text;
    std::string options;
    bool same;
  } cases[] = {
      {"CSV with NA, Inf, labels and row names", "study.csv", &csv,
       "--sample1 radiotherapy", true},
      {"semicolons and decimal commas", "study.csv", &semicolons,
       "--columns L,R,arm", true},
      // log(30 * 30 * OFFSET + 30 t) = log 30 + log(30 * OFFSET + t): every
      // end moves by one constant, which the analysis does not see.
      {"days with OFFSET scaled as well", "days.tsv", &days, "--offset 30",
       true},
      {"days with their time unit", "days.tsv", &days, "--time-unit days",
       true},
      {"days with the constant of 30 months", "days.tsv", &days,
       "--log-constant 900", true},
      // With the OFFSET of months the scale is another one.
      {"days with the OFFSET of months", "days.tsv", &days, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    dir.write(c.file, *c.text);
    const Outcome run = run_icshift(
        dir.path(), std::string("--input ") + c.file + " " + c.options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string report =
        report_without_elapsed_line(dir.path() / "result.txt");
    if (c.same)
      EXPECT_EQ(report, expected);
    else
      EXPECT_NE(report, expected);
  }
}

// --alpha and --offset stand for the header lines of data1.txt; --report
// names the report, relative names taken in the folder of -C.
TEST(ProgramTables, OptionsInPlaceOfTheHeaderAndTheReportFile) {
  const ScratchDir dir;
  fs::create_directories(dir.path() / "run" / "out");
  dir.write("run/data1.txt",
            "4\n2\n0.1\n2.5\n10 20 1\n0 5 1\n7 10000 0\n3 12 0\n");
  dir.write("run/table.csv",
            "left,right,group\n10,20,T\nNA,5,T\n7,,C\n3,12,C\n");
  ASSERT_EQ(run_icshift(dir.path(), "-C run").exit_status, 0);
  const Outcome run = run_icshift(
      dir.path(),
      "-C run --input table.csv --sample1 T --alpha 0.1 --offset 2.5 "
      "--report out/table-result.txt");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(report_without_elapsed_line(dir.path() / "run" / "out" /
                                        "table-result.txt"),
            report_without_elapsed_line(dir.path() / "run" / "result.txt"));

  // A classic file through --input reads as data1.txt does.
  ASSERT_EQ(run_icshift(dir.path(),
                        "-C run --input data1.txt --report classic.txt")
                .exit_status,
            0);
  EXPECT_EQ(report_without_elapsed_line(dir.path() / "run" / "classic.txt"),
            report_without_elapsed_line(dir.path() / "run" / "result.txt"));

  // A study is read once, so it may come through a pipe or a FIFO, as
  // `--input /dev/stdin` and `--input <(cat data1.txt)` hand it over.
  for (const std::string file : {"data1.txt", "table.csv"}) {
    SCOPED_TRACE(file);
    const std::string table = file == "table.csv" ? " --sample1 T --alpha 0.1 --offset 2.5" : "";
    Outcome piped = run_icshift(dir.path() / "run",
                                "--input /dev/stdin --report piped.txt" + table,
                                "cat " + file + " |");
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(report_without_elapsed_line(dir.path() / "run" / "piped.txt"),
              report_without_elapsed_line(dir.path() / "run" / "result.txt"));
    piped = run_icshift(dir.path() / "run",
                        "--input fifo --report fifo.txt" + table,
                        "rm -f fifo && mkfifo fifo && { cat " + file + " > fifo & } &&");
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(report_without_elapsed_line(dir.path() / "run" / "fifo.txt"),
              report_without_elapsed_line(dir.path() / "run" / "result.txt"));
  }
}

// A command line that cannot work: status 2, one line, no file touched.
TEST(ProgramTables, OptionMistakesEndWithStatusTwo) {
  const struct {
    std::string arguments;
    std::vector<std::string> fragments;
  } cases[] = {
      {"--input", {"--input needs a value"}},
      {"--input=", {"--input needs a file name"}},
      {"--input t.csv --columns a,b", {"--columns", "three columns"}},
      {"--input t.csv --columns a,,b", {"--columns", "three columns"}},
      {"--input t.csv --columns a,b,a", {"--columns", "twice"}},
      {"--input t.csv --alpha 0", {"--alpha", "between 0 and 1"}},
      {"--input t.csv --alpha 1.5", {"--alpha", "between 0 and 1"}},
      {"--input t.csv --alpha 0,05", {"--alpha", "'0,05'"}},
      {"--input t.csv --offset -1", {"--offset", "at least 0"}},
      {"--input t.csv --offset nan", {"--offset"}},
      {"--input t.csv --offset 1e308", {"--offset"}},
      {"--input t.csv --sample1=", {"--sample1 needs a group label"}},
      {"--input t.csv --time-unit fortnights",
       {"--time-unit", "'fortnights'", "days, weeks, months or years"}},
      {"--input t.csv --log-constant -1", {"--log-constant", "at least 0"}},
      {"--time-unit weeks", {"--time-unit", "--input"}},
      // Found once the table is read, by the library's one rule.
      {"--input t.csv --offset 1 --time-unit weeks",
       {"--offset and --time-unit", "give one of them"}},
      {"--input t.csv --time-unit weeks --log-constant 30",
       {"--time-unit and --log-constant", "give one of them"}},
      {"--alpha 0.1", {"--alpha", "--input"}},
      {"--sample1 A", {"--sample1", "--input"}},
      {"--input t.csv --report t.csv", {"--report t.csv", "the input t.csv"}},
      {"--report data1.txt", {"the input data1.txt"}},
      {"--input t.csv --report r.txt --json r.txt",
       {"--json r.txt", "the report r.txt"}},
      // Found only once the file is read: a classic file has no columns.
      {"--input data1.txt --sample1 1",
       {"--sample1", "data1.txt", "no header row"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ScratchDir dir;
    dir.write("data1.txt", "3\n1\n0.05\n1.0\n10 20 1\n0 5 0\n7 10000 0\n");
    dir.write("t.csv", "left,right,group\n10,20,1\nNA,5,0\n7,Inf,0\n");
    dir.write("result.txt", kEarlierReport);
    const Outcome run = run_icshift(dir.path(), c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    expect_one_line_naming(run.err, c.fragments);
    EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
    EXPECT_FALSE(fs::exists(dir.path() / "r.txt"));
  }
}

// A table the analysis cannot use: status 1, the file, line and column
// named, and the report left as it was.
TEST(ProgramTables, TableProblemsEndWithStatusOne) {
  const struct {
    const char* name;
    std::string table;
    std::string options;
    std::vector<std::string> fragments;
  } cases[] = {
      {"a missing file", "", "--input absent.csv",
       {"absent.csv", "cannot open"}},
      {"an end that is no time", "left,right,group\n10,20,1\n5,later,0\n", "",
       {"t.csv, line 3, column \"right\"", "NA or Inf marks an open right end"}},
      {"labels without --sample1", "left,right,group\n10,20,T\n5,8,C\n", "",
       {"t.csv", "\"T\" and \"C\"", "--sample1 T"}},
      {"--sample1 that is no label", "left,right,group\n10,20,T\n5,8,C\n",
       "--sample1 X", {"t.csv", "--sample1 X is none", "\"T\" and \"C\""}},
      {"a column missing", "lower,right,group\n10,20,1\n5,8,0\n", "",
       {"t.csv, line 1", "no column \"left\"", "--columns"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    if (!c.table.empty()) dir.write("t.csv", c.table);
    dir.write("result.txt", kEarlierReport);
    const std::string input =
        c.options.find("--input") == std::string::npos ? "--input t.csv " : "";
    const Outcome run = run_icshift(dir.path(), input + c.options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    expect_one_line_naming(run.err, c.fragments);
    EXPECT_EQ(dir.read("result.txt"), kEarlierReport);
    EXPECT_FALSE(fs::exists(dir.path() / "absent.csv"));
  }
}

// The report may not be the table itself by another name.
TEST(ProgramTables, AReportThatIsTheTableIsRefused) {
  const ScratchDir dir;
  const std::string table = "left,right,group\n10,20,1\nNA,5,0\n7,Inf,0\n";
  dir.write("t.csv", table);
  fs::create_symlink("t.csv", dir.path() / "link.txt");
  const Outcome run = run_icshift(dir.path(), "--input t.csv --report link.txt");
  EXPECT_EQ(run.exit_status, 1);
  expect_one_line_naming(run.err, {"link.txt", "t.csv"});
  EXPECT_EQ(dir.read("t.csv"), table);
}

// A study as it arrives: exact and right-censored times in weeks, missing
// ends. --time-unit weeks is OFFSET 30/7 to the bit, and says so in words;
// the exact times and the missing ends are counted.
TEST(ProgramTables, TimeUnitExactTimesAndMissingEnds) {
  const ScratchDir dir;
  dir.write("weeks.csv",
            "left,right,group\n6,6,1\n6,Inf,1\n7,7,1\n9,,1\n10,10,1\n13,13,1\n"
            "16,16,1\n20,Inf,1\n22,22,1\n23,23,1\n,30,1\n1,1,0\n2,2,0\n3,3,0\n"
            "4,4,0\n5,5,0\n8,8,0\n8,12,0\n11,11,0\n12,12,0\n15,15,0\nNA,NA,0\n");
  const Outcome weeks = run_icshift(
      dir.path(), "--input weeks.csv --time-unit weeks --curves unit.csv "
                  "--summary --json unit.json --report unit.txt");
  ASSERT_EQ(weeks.exit_status, 0) << weeks.err;
  const Outcome offset = run_icshift(
      dir.path(), "--input weeks.csv --offset " + number(30.0 / 7.0) +
                      " --curves offset.csv --report offset.txt");
  ASSERT_EQ(offset.exit_status, 0) << offset.err;
  EXPECT_EQ(dir.read("unit.csv"), dir.read("offset.csv"));
  EXPECT_EQ(report_without_elapsed_line(dir.path() / "unit.txt"),
            report_without_elapsed_line(dir.path() / "offset.txt"));
  for (const std::string fragment :
       {"Shift of log(128.6 + t)", "c = 128.6 weeks, the classic 30 months",
        "16 exact", "missing ends, read as open: 2 left, 2 right (1 subject "
        "with both)", "both_ends_missing: 1 subject has both ends missing"})
    EXPECT_NE(weeks.out.find(fragment), std::string::npos) << fragment << "\n" << weeks.out;
  const std::string json = dir.read("unit.json");
  for (const std::string fragment :
       {"\"log_constant\": 128.57142857142856", "\"time_unit\": \"weeks\"",
        "\"exact\": 16", "\"missing_ends\": {\"left\": 2, \"right\": 2, \"both\": 1}",
        "\"code\": \"both_ends_missing\""})
    EXPECT_NE(json.find(fragment), std::string::npos) << fragment;

  // The classic constant of months on times in weeks is far from none of
  // them; a constant far above every time is warned about, with the
  // classic 30 months in the unit the times look like.
  const Outcome far = run_icshift(dir.path(), "--input weeks.csv --log-constant 5000 --summary --report far.txt");
  ASSERT_EQ(far.exit_status, 0) << far.err;
  // Standard error has the warning on one line, the summary wrapped.
  EXPECT_NE(far.out.find("log_constant_implausible: c = 5000 of log(c + t)"), std::string::npos) << far.out;
  EXPECT_NE(far.err.find("lies far above the times: 500 times their median finite end 10"),
            std::string::npos) << far.err;
  EXPECT_NE(far.err.find("the times look like months, for which it is c = 30"), std::string::npos) << far.err;
  EXPECT_EQ(weeks.out.find("log_constant_implausible"), std::string::npos);
}

}  // namespace
}  // namespace icshift_test
