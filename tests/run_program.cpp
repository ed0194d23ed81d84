/*
 * Runs the program under test as a child process and hands its output and ending back to the
 * tests. There are two routes: one goes through the shell and blocks until the program ends, the
 * other forks and execs directly so that the caller holds the pid and can send signals. Both
 * capture the streams in files inside a scratch folder of their own, separate from the working
 * directory. In the background route pid_ carries the state: positive while the child is unreaped,
 * -1 once its wait status has been collected.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace icshift_test {

namespace fs = std::filesystem;

namespace {

// The program under test: the one built beside the tests, or a copy named
// by ICSHIFT_BINARY (CI runs the permission tests as an unprivileged user
// on copies it can reach).
std::string program_path() {
  // An empty variable counts as unset. Both launchers change directory first, so a relative path
  // here would be resolved from the test's folder.
  const char* named = std::getenv("ICSHIFT_BINARY");
  return named != nullptr && *named != '\0' ? named : ICSHIFT_BINARY;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::random_device seed;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("icshift-test-" + std::to_string(::getpid()) + "-" +
             std::to_string(seed()));
    // create_directory returns false when the name already exists, so the loop draws another
    // number; other failures throw.
    if (fs::create_directory(path_)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away write permission, without which the entries could not be removed.
  // The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name,
                       const std::string& content) const {
  write_file(path_ / name, content);
}

std::string ScratchDir::read(const std::string& name) const {
  return read_file(path_ / name);
}

void ScratchDir::write_file(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string ScratchDir::read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.filename().string());
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

Outcome run_icshift(const fs::path& dir, const std::string& arguments,
                    const std::string& shell_prefix) {
  // The captured streams live outside `dir`, which a test may have made
  // read-only.
  const ScratchDir capture;
  const fs::path out = capture.path() / "stdout", err = capture.path() / "stderr";
  const std::string command = "cd '" + dir.string() + "' && " +
                              shell_prefix + " '" + program_path() + "' " +
                              arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Outcome outcome;
  // -1 stands for a shell that did not exit normally. A failed cd gives the shell's own nonzero
  // status.
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Unlike read_file, a missing file reads as empty: when cd fails, the redirections after &&
  // never create the files.
  auto slurp = [](const fs::path& p) {
    std::ifstream file(p, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  };
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

BackgroundRun::BackgroundRun(const fs::path& dir,
                             const std::vector<std::string>& arguments) {
  const std::string err = (capture_.path() / "stderr").string();
  const std::string out = (capture_.path() / "stdout").string();
  const std::string program = program_path();
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, so it must be complete before this loop and stay unchanged
  // until execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    // The child: the signals back at their default actions, as from a
    // terminal.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. 126 marks a
    // failed setup, 127 a failed exec.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) ::_exit(126);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

BackgroundRun::~BackgroundRun() {
  // After a reaped run pid_ is -1 and nothing is signalled, since the system may have reused the
  // number.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int BackgroundRun::stop_with(int signal) {
  ::kill(pid_, signal);
  return wait();
}

int BackgroundRun::stop_within(int signal, std::chrono::milliseconds bound) {
  ::kill(pid_, signal);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs. The status is raw: an exit code of 3 arrives
    // as 768 on Linux.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      return status;
    }
    // pid_ stays set here, which leaves the kill and the reaping to the destructor.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int BackgroundRun::wait() {
  int status = 0;
  // A signal caught by the test process can interrupt the wait, which is then resumed.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

std::string BackgroundRun::err() const { return capture_.read("stderr"); }

std::string without_elapsed_line(const std::string& report) {
  // Without the marker rfind gives npos, and the whole report is returned.
  return report.substr(0, report.rfind("Elapsed Time ="));
}

}  // namespace icshift_test
