#include "run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace icshift_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device seed;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("icshift-test-" + std::to_string(::getpid()) + "-" +
             std::to_string(seed()));
    if (fs::create_directory(path_)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name,
                       const std::string& content) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + name);
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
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
                              shell_prefix + " '" + ICSHIFT_BINARY + "' " +
                              arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

std::string without_elapsed_line(const std::string& report) {
  return report.substr(0, report.rfind("Elapsed Time ="));
}

}  // namespace icshift_test
