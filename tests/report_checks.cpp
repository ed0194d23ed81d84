#include "report_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace icshift_test {

void expect_one_line_naming(const std::string& err,
                            const std::vector<std::string>& fragments) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n') << err;
  for (const std::string& fragment : fragments)
    EXPECT_NE(err.find(fragment), std::string::npos)
        << "missing \"" << fragment << "\" in: " << err;
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
        << "stray line end in: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

const std::vector<std::string> kIntervalLabels = {
    "Normal conservative C.I. for LR is (", "Normal regular C.I. for LR is (",
    "Saddle conservative C.I. for LR is (", "Saddle regular C.I. for LR is (",
    "Normal conservative C.I. for GW is (", "Normal regular C.I. for GW is (",
    "Saddle conservative C.I. for GW is (", "Saddle regular C.I. for GW is (",
};

void expect_report_layout(const std::vector<std::string>& report) {
  ASSERT_EQ(report.size(), 17u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kIntervalLabels[i]);
    const std::string& line = report[2 * i];
    EXPECT_EQ(line.rfind(" " + kIntervalLabels[i], 0), 0u) << line;
    EXPECT_EQ(line.size(), i % 2 == 0 ? 100u : 95u) << line;
    EXPECT_EQ(report[2 * i + 1], "");
  }
  EXPECT_TRUE(std::regex_match(report[16],
                               std::regex(R"(Elapsed Time = *[0-9]+\.[0-9]{3})")))
      << report[16];
  EXPECT_EQ(report[16].size(), 26u);
}

}  // namespace icshift_test
