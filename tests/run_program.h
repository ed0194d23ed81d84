// Runs the icshift binary in a scratch folder and collects what it did.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace icshift_test {

struct Outcome {
  int exit_status = -1;
  std::string out, err;  // what the program printed on stdout and stderr
};

// A fresh empty folder under the system's temporary directory, removed
// when the object goes out of scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;  // the file's bytes
  static void write_file(const std::filesystem::path& path,
                         const std::string& content);
  static std::string read_file(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
};

// Runs the program with the given arguments (already shell-quoted) with
// `dir` as the working directory. `shell_prefix` goes before the command
// in the same shell: assignments for the program's environment such as
// "ICSHIFT_THREADS=2", or a command prefix such as "timeout 60" or
// "ulimit -v 1000000 &&".
Outcome run_icshift(const std::filesystem::path& dir,
                    const std::string& arguments = "",
                    const std::string& shell_prefix = "");

// The program started in the background in `dir`, with its output streams
// going to files outside `dir`; for sending it signals.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& dir,
                const std::vector<std::string>& arguments);
  ~BackgroundRun();  // kills and reaps the program if it still runs
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Sends `signal` and waits for the end; returns the wait status.
  int stop_with(int signal);
  // Sends `signal` and waits at most `bound` for the end: the wait status,
  // or -1 when the program still runs (it is then killed).
  int stop_within(int signal, std::chrono::milliseconds bound);
  // Waits for the end; returns the wait status.
  int wait();
  std::string err() const;

 private:
  ScratchDir capture_;
  int pid_ = -1;
};

// The report without its last line, the elapsed time, which differs from
// run to run.
std::string without_elapsed_line(const std::string& report);

}  // namespace icshift_test
