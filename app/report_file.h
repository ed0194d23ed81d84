// result.txt written while the analysis runs: the notes of each shift as
// they arise, handed to the system at once, then the intervals and the
// elapsed time. Lines end with CR LF. Every write is checked, so that a
// full disk or a failing device ends the run with a diagnostic rather than
// a file that is silently short; a failure throws Error (kind file).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "icshift/icshift.h"

namespace icshift {

// The open descriptor that `path` names: 1 for /dev/stdout, 2 for
// /dev/stderr, N for /dev/fd/N and /proc/self/fd/N; -1 for any other name.
int descriptor_named(const std::string& path);

class ReportFile {
 public:
  // Creates the file or replaces its content; `before_replacing` runs once
  // the file is open for writing and before its content goes (when it
  // throws, the file keeps its content, or is removed again when this call
  // created it). A name of one of the process's open descriptors
  // (descriptor_named) is written as it stands, at its offset: appending
  // where the shell opened it with >>, never truncated.
  explicit ReportFile(const std::string& path,
                      const std::function<void()>& before_replacing = {});
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // The lines of the notes of one shift (Note::report_lines), handed to
  // the system.
  void write_notes(const std::vector<Note>& notes);
  // The lines after the notes (report_closing_lines); closes the file.
  // Once it is closed, a further write throws Error (kind file).
  void write_intervals(const Result& result);

 private:
  void write_line(const std::string& line);
  void flush();
  void close();
  [[noreturn]] void fail(int error);
  void check_open() const;
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace icshift
