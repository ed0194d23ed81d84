#include "report/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "numerics/errors.h"

namespace icshift {

ResultFile::ResultFile(const std::string& path,
                       const std::function<void()>& before_replacing)
    : path_(path) {
  // Without O_NONBLOCK a FIFO that no program reads would hold the open
  // for ever; once open, writes wait as usual. The content goes only once
  // the file is known to be writable and `before_replacing` is done. A
  // signal that interrupts the open is the caller's to act on at its next
  // safe point; the open is simply tried again.
  int fd;
  while ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                      0666)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) {
    const int error = errno;
    throw FileError(path_ + ": cannot create or open for writing: " +
                    std::strerror(error) +
                    (error == ENXIO ? " (a FIFO that no program reads)" : ""));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  try {
    if (before_replacing) before_replacing();
  } catch (...) {
    ::close(fd);
    throw;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError(path_ + ": cannot write: " + std::strerror(error));
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    throw FileError(path_ + ": cannot create or open for writing: " +
                    std::strerror(error));
  }
}

ResultFile::~ResultFile() {
  if (file_) std::fclose(file_);
}

void ResultFile::fail(int error) {
  throw FileError(path_ + ": cannot write: " + std::strerror(error));
}

void ResultFile::write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    fail(errno);
}

void ResultFile::write_line(const std::string& line) {
  write(line);
  write("\r\n");
}

void ResultFile::flush() {
  if (std::fflush(file_) != 0) fail(errno);
}

void ResultFile::close() {
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) fail(flushed ? errno : error);
}

}  // namespace icshift
