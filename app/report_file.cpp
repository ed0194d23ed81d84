#include "app/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace icshift {

int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.rfind(prefix, 0) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::stoi(digits);
  }
  return -1;
}

namespace {

Error file_error(const std::string& text) {
  return Error(Error::Kind::file, text);
}

// Opens `path` for writing, creating it when it does not exist; `created`
// tells whether this open created it. Without O_NONBLOCK a FIFO that no
// program reads would hold the open for ever. A signal that interrupts the
// open is the caller's to act on at its next safe point; the open is
// simply tried again.
int open_for_writing(const std::string& path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  created = false;
  for (;;) {
    int fd = ::open(path.c_str(), kFlags);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENOENT) return -1;
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return -1;
    // A link to a file that does not exist (O_EXCL does not follow it),
    // or a file made meanwhile: opened as before, through the link.
    while ((fd = ::open(path.c_str(), kFlags | O_CREAT, 0666)) < 0 &&
           errno == EINTR) {
    }
    return fd;
  }
}

}  // namespace

ReportFile::ReportFile(const std::string& path,
                       const std::function<void()>& before_replacing)
    : path_(path) {
  // One of the process's own descriptors is written as it stands, at its
  // offset and with its flags (>> appends), neither reopened nor truncated.
  const int inherited = descriptor_named(path);
  struct stat inherited_status {};
  const bool as_it_stands =
      inherited >= 0 && ::fstat(inherited, &inherited_status) == 0;
  bool created = false;
  const int fd = as_it_stands ? ::fcntl(inherited, F_DUPFD_CLOEXEC, 3)
                              : open_for_writing(path, created);
  if (fd < 0) {
    const int error = errno;
    throw file_error(
        path_ + ": cannot create or open for writing: " + std::strerror(error) +
        (error == ENXIO ? " (a FIFO that no program reads)" : ""));
  }
  // The content goes only once the file is known to be writable and
  // `before_replacing` is done; a file this open created goes again when
  // that fails, so that a run that fails leaves nothing new behind.
  if (!as_it_stands) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  try {
    if (before_replacing) before_replacing();
  } catch (...) {
    ::close(fd);
    if (created) ::unlink(path.c_str());
    throw;
  }
  struct stat status {};
  if (!as_it_stands && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    throw file_error(path_ + ": cannot write: " + std::strerror(error));
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    throw file_error(
        path_ + ": cannot create or open for writing: " + std::strerror(error));
  }
}

ReportFile::~ReportFile() {
  if (file_) std::fclose(file_);
}

void ReportFile::fail(int error) {
  throw file_error(path_ + ": cannot write: " + std::strerror(error));
}

void ReportFile::check_open() const {
  if (!file_)
    throw file_error(path_ +
                     ": the report is complete and closed; nothing "
                     "more can be written to it (write the notes before the "
                     "intervals, and the intervals once)");
}

void ReportFile::write_line(const std::string& line) {
  check_open();
  const std::string text = line + "\r\n";
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    fail(errno);
}

void ReportFile::write_notes(const std::vector<Note>& notes) {
  if (notes.empty()) return;
  for (const Note& note : notes)
    for (const std::string& line : note.report_lines) write_line(line);
  flush();
}

void ReportFile::write_intervals(const Result& result) {
  for (const std::string& line : report_closing_lines(result)) write_line(line);
  close();
}

void ReportFile::flush() {
  check_open();
  if (std::fflush(file_) != 0) fail(errno);
}

void ReportFile::close() {
  check_open();
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) fail(flushed ? errno : error);
}

}  // namespace icshift
