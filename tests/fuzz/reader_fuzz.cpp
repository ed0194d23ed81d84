// libFuzzer target for the reader of data1.txt and the checks of its data,
// and for the reader of tables where the text starts with a header row.
//
// For every input the reader must either return data that the computation
// can use or throw InputError with a one-line diagnostic naming the file;
// anything else (another exception, a crash, a sanitizer report, a huge
// allocation) is a finding. Two further properties:
//  - line ends: the same text with its lines ended by LF, CR LF or CR gives
//    the same data or the same diagnostic;
//  - round trip: accepted data written out again in plain form read back
//    as the same values.
//
// Build and run (clang with its fuzzer runtime):
//   CXX=clang++ cmake -S . -B build-fuzz -DICSHIFT_FUZZ=ON
//   cmake --build build-fuzz -j 5 --target reader_fuzz
//   mkdir -p build-fuzz/corpus
//   build-fuzz/tests/fuzz/reader_fuzz -max_total_time=600 \
//       -dict=tests/fuzz/reader.dict \
//       build-fuzz/corpus tests/fuzz/corpus
// New inputs go to build-fuzz/corpus; the seeds stay as they are.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/input_data.h"
#include "input/data_checks.h"
#include "input/data_file_reader.h"
#include "input/study_data.h"
#include "input/table_reader.h"
#include "numerics/errors.h"

namespace {

const std::string kFile = "data1.txt";

[[noreturn]] void finding(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

void require(bool ok, const std::string& what, const std::string& detail = "") {
  if (!ok) finding(what, detail);
}

std::string shortest(double x) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, end);
}

// Everything the reader produced, as text, for comparisons.
std::string describe(const icshift::InputData& d) {
  std::string s = std::to_string(d.subjects) + " " + std::to_string(d.sample1_subjects) + " " +
                  shortest(d.alpha) + " " + shortest(d.offset) + " lines";
  for (int line : d.header_line) s += " " + std::to_string(line);
  for (std::size_t i = 0; i < d.left.size(); ++i)
    s += "\n" + shortest(d.left[i]) + " " + shortest(d.right[i]) + " " +
         shortest(d.group[i]) + " line " + std::to_string(d.record_line[i]);
  return s;
}

// What the computation relies on in data the reader accepts.
void check_usable(const icshift::InputData& d) {
  const std::string text = describe(d);
  require(d.file_name == kFile, "file name not kept", text);
  require(d.subjects >= 2 && d.sample1_subjects >= 1 && d.sample1_subjects <= d.subjects - 1, "bad counts", text);
  require(d.alpha > 0.0 && d.alpha < 1.0, "bad ALPHA", text);
  require(std::isfinite(d.offset), "OFFSET not finite", text);
  const std::size_t n = static_cast<std::size_t>(d.subjects);
  require(d.left.size() == n && d.right.size() == n && d.group.size() == n &&
              d.record_line.size() == n,
          "arrays not of N elements", text);
  require(d.header_line[0] >= 1, "header line numbers", text);
  for (int k = 1; k < 4; ++k)
    require(d.header_line[k] > d.header_line[k - 1], "header line numbers",
            text);
  int group1 = 0;
  int previous_line = d.header_line[3] + 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = std::isnan(d.left[i]) ? 0.0 : d.left[i];
    require(l >= 0.0 && l < d.right[i] && (d.right[i] < 10000.0 || std::isinf(d.right[i])),
            "unusable interval", text);
    require(d.group[i] == 0.0 || d.group[i] == 1.0, "bad group value", text);
    require(d.record_line[i] >= previous_line, "record line numbers", text);
    previous_line = d.record_line[i];
    group1 += d.group[i] == 1.0;
  }
  require(group1 == d.sample1_subjects, "N1 differs from the group-1 count", text);
}

// A table either reads as two samples of usable subjects or is refused
// with a one-line diagnostic naming the file.
void check_table(std::string_view text) {
  try {
    const icshift::TableData t = icshift::parse_table_text(text, kFile, {});
    const std::size_t n = t.left.size();
    require(n > 0 && t.right.size() == n && t.group.size() == n &&
                t.line.size() == n && t.sample1 != t.sample2,
            "table sizes", std::string(text));
    std::size_t group1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double l = t.left[i], r = t.right[i];
      require(std::isnan(l) || (std::isfinite(l) && l > 0.0), "table left end",
              std::string(text));
      require(std::isnan(r) || (std::isfinite(r) && r > 0.0),
              "table right end", std::string(text));
      // left = right is an exactly observed time.
      require(std::isnan(l) || std::isnan(r) || l <= r, "table interval",
              std::string(text));
      require(t.group[i] == 0 || t.group[i] == 1, "table group",
              std::string(text));
      group1 += static_cast<std::size_t>(t.group[i]);
    }
    require(group1 > 0 && group1 < n, "table samples", std::string(text));
  } catch (const icshift::InputError& e) {
    const std::string message = e.what();
    require(message.rfind(kFile, 0) == 0, "table diagnostic without the file",
            message);
    for (unsigned char c : message)
      require(c >= 0x20 && c != 0x7f, "control byte in a table diagnostic",
              message);
  }
}

// The data, or the diagnostic prefixed with "rejected: ".
std::string outcome_of(std::string_view text) {
  if (icshift::starts_with_header_row(text)) check_table(text);
  try {
    const icshift::InputData d = icshift::study_data(icshift::parse_data_text(text, kFile));
    // The checks the analysis runs on every study.
    icshift::check_header(d);
    icshift::check_records(d);
    check_usable(d);
    return describe(d);
  } catch (const icshift::InputError& e) {
    const std::string message = e.what();
    require(message.rfind(kFile, 0) == 0, "diagnostic without the file name",
            message);
    require(message.size() < 1000, "overlong diagnostic", message.substr(0, 200));
    for (unsigned char c : message)
      require(c >= 0x20 && c != 0x7f, "control byte in the diagnostic", message);
    return "rejected: " + message;
  }
}

// The text with every line end replaced by `line_end`.
std::string with_line_ends(std::string_view text, const std::string& line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += line_end;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Accepted data in plain form: one value per header line, one record per line.
std::string plain_form(const icshift::InputData& d) {
  std::string s = std::to_string(d.subjects) + "\n" + std::to_string(d.sample1_subjects) + "\n" +
                  shortest(d.alpha) + "\n" + shortest(d.offset) + "\n";
  // The open ends as the file's markers.
  for (std::size_t i = 0; i < d.left.size(); ++i)
    s += shortest(std::isnan(d.left[i]) ? 0.0 : d.left[i]) + " " +
         shortest(std::isinf(d.right[i]) ? 10000.0 : d.right[i]) + " " +
         shortest(d.group[i]) + "\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::string outcome = outcome_of(text);

  for (const char* line_end : {"\n", "\r\n", "\r"})
    require(outcome_of(with_line_ends(text, line_end)) == outcome,
            "line ends change the outcome", outcome);

  if (outcome.rfind("rejected: ", 0) != 0) {
    const icshift::InputData d = icshift::study_data(icshift::parse_data_text(text, kFile));
    icshift::InputData again = icshift::study_data(icshift::parse_data_text(plain_form(d), kFile));
    require(again.subjects == d.subjects && again.sample1_subjects == d.sample1_subjects && again.alpha == d.alpha &&
                again.offset == d.offset && plain_form(again) == plain_form(d),
            "plain form reads back differently", outcome);
  }
  return 0;
}
