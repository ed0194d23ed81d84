// The report file, written line by line with CR LF line ends. Every write
// is checked, so that a full disk or a failing device ends the run with a
// diagnostic rather than a file that is silently short.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace icshift {

class ResultFile {
 public:
  // Creates the file or replaces its content; `before_replacing` runs once
  // the file is open for writing and before its content goes (it may
  // throw, and the file then keeps its content). Throws FileError.
  explicit ResultFile(const std::string& path,
                      const std::function<void()>& before_replacing = {});
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Writes the text as it stands; throws FileError when the write fails.
  void write(const std::string& text);
  // Writes the line and its CR LF; throws FileError when the write fails.
  void write_line(const std::string& line);
  // Hands what has been written to the system. Throws FileError.
  void flush();
  // Flushes and closes. Throws FileError.
  void close();

 private:
  [[noreturn]] void fail(int error);
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace icshift
