// The report file, written line by line with CR LF line ends. Every write
// is checked, so that a full disk or a failing device ends the run with a
// diagnostic rather than a file that is silently short.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace icshift {

// The open descriptor that `path` names: 1 for /dev/stdout, 2 for
// /dev/stderr, N for /dev/fd/N and /proc/self/fd/N; -1 for any other name.
int descriptor_named(const std::string& path);

class ResultFile {
 public:
  // Creates the file or replaces its content; `before_replacing` runs once
  // the file is open for writing and before its content goes (it may
  // throw, and the file then keeps its content, or is removed again when
  // this call created it). A name of one of the process's open descriptors
  // (descriptor_named) is written as it stands: at its offset, appending
  // where it was opened to append, never truncated. Throws FileError.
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
  // Each of the above throws FileError once the file has been closed.

 private:
  [[noreturn]] void fail(int error);
  void check_open() const;
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace icshift
