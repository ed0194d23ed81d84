#include "app/output_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "app/interruption.h"
#include "app/report_file.h"
#include "icshift/icshift.h"

namespace icshift {

namespace {

namespace fs = std::filesystem;

// A problem with a file of the run (exit status 1).
Error file_error(const std::string& message) {
  return Error(Error::Kind::file, message);
}

// Links followed at most, as the system does before ELOOP.
constexpr int kMaxLinks = 40;

std::string error_text(int error) { return std::strerror(error); }

// How long a write to a pipe, FIFO, terminal or socket waits for room
// before it looks at the stop flag again.
constexpr int kWaitForRoomMilliseconds = 50;

// Writes all of `text` to `fd`; returns 0 or the errno of the failure. A
// stop request ends the run between two partial writes. A file that is not
// a regular one (a pipe whose reader does not read) is written a page at a
// time, each once poll says there is room: such a write does not block, so
// the stop flag is seen within kWaitForRoomMilliseconds.
int write_all(int fd, const std::string& text) {
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    stop_if_requested();
    std::size_t chunk = left;
    if (!regular) {
      pollfd room{fd, POLLOUT, 0};
      const int ready = ::poll(&room, 1, kWaitForRoomMilliseconds);
      if (ready < 0 && errno != EINTR) return errno;
      if (ready <= 0) continue;
      chunk = std::min<std::size_t>(left, PIPE_BUF);
    }
    const ssize_t written = ::write(fd, data, chunk);
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) return errno;
      continue;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Opens an existing device or FIFO for writing; a FIFO without a reader is
// an error instead of a wait for ever.
int open_without_waiting(const std::string& path) {
  int fd;
  while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         errno == EINTR)
    stop_if_requested();
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

std::string open_failure(const std::string& path, int error) {
  return path + ": cannot create or open for writing: " + error_text(error) +
         (error == ENXIO ? " (a FIFO that no program reads)" : "");
}

// A temporary file beside the target, removed unless it was renamed into
// place.
class TemporaryFile {
 public:
  TemporaryFile(const FileLocation& target, const std::string& shown_name) {
    const fs::path where(target.target);
    const std::string folder = where.parent_path().string() + "/.";
    const std::string pid = ".icshift-" + std::to_string(::getpid()) + "-";
    // The name of the output in front, unless that makes it too long.
    std::string stem = folder + where.filename().string() + pid;
    for (int k = 0;; ++k) {
      path_ = stem + std::to_string(k);
      fd_ =
          ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      if (errno == EINTR) {
        stop_if_requested();
      } else if (errno == ENAMETOOLONG && stem != folder + pid) {
        stem = folder + pid;
      } else if (errno != EEXIST) {
        throw file_error(open_failure(shown_name, errno));
      }
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file; returns 0 or the errno of the failure.
  int close() {
    const int status = ::close(fd_);
    fd_ = -1;
    return status == 0 ? 0 : errno;
  }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// The descriptor that an absolute name stands for, or -1. Following such
// a link would lead to the file the shell opened (and an output there
// would be removed and replaced by a new file), or to no file at all for a
// pipe.
int descriptor_of(const fs::path& p) {
  return descriptor_named(p.lexically_normal().string());
}

}  // namespace

FileLocation locate_file(const std::string& path) {
  FileLocation location;
  location.path = path;
  std::error_code error;
  fs::path p = fs::absolute(path, error);
  if (error) p = path;
  for (int links = 0; links < kMaxLinks; ++links) {
    const int descriptor = descriptor_of(p);
    if (descriptor >= 0) {
      struct stat status {};
      if (::fstat(descriptor, &status) != 0) break;  // not open: a plain name
      location.descriptor = descriptor;
      location.target = p.lexically_normal().string();
      location.exists = true;
      location.device = status.st_dev;
      location.inode = status.st_ino;
      return location;
    }
    struct stat status {};
    if (::lstat(p.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    const fs::path link = fs::read_symlink(p, error);
    if (error) break;
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") {
    location.target = fs::weakly_canonical(p, error).string();
    if (error) location.target = p.lexically_normal().string();
  } else {
    const fs::path folder = fs::weakly_canonical(p.parent_path(), error);
    location.target =
        ((error ? p.parent_path().lexically_normal() : folder) / name).string();
  }
  struct stat status {};
  if (::stat(location.target.c_str(), &status) == 0) {
    location.exists = true;
    location.regular = S_ISREG(status.st_mode);
    location.directory = S_ISDIR(status.st_mode);
    location.device = status.st_dev;
    location.inode = status.st_ino;
    location.permissions = status.st_mode & 07777;
  }
  return location;
}

bool same_file(const FileLocation& a, const FileLocation& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.target == b.target;
}

std::vector<ExtraOutput> locate_extra_outputs(const RunOptions& options) {
  std::vector<ExtraOutput> outputs;
  const std::pair<const char*, const std::string*> asked[] = {
      {"--curves", &options.curves_file},
      {"--intervals", &options.intervals_file},
      {"--plot", &options.plot_file},
      {"--json", &options.json_file}};
  for (const auto& [option, name] : asked)
    if (!name->empty())
      outputs.push_back(
          {option, *name,
           locate_file(path_in_directory(options.directory, *name))});
  return outputs;
}

void check_files_are_distinct(const FileLocation& data,
                              const FileLocation& report,
                              const std::vector<ExtraOutput>& outputs,
                              const std::string& data_name,
                              const std::string& report_name) {
  const auto clash = same_file;
  // Only a file that an output replaces can be lost to another output: a
  // device, a FIFO or an open descriptor takes each output as it comes
  // (--curves /dev/null --json /dev/null).
  const auto replaced = [](const FileLocation& where) {
    return where.descriptor < 0 && (!where.exists || where.regular);
  };
  if (clash(report, data))
    throw file_error(report.path + ": is the same file as " + data.path +
                     " (a link to it); the report would replace the data, so "
                     "remove the link or run in another folder");
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const ExtraOutput& output = outputs[i];
    std::string what;
    if (clash(output.location, data))
      what = "the input " + data_name;
    else if (replaced(output.location) && clash(output.location, report))
      what = "the report " + report_name;
    for (std::size_t j = 0; what.empty() && j < i; ++j)
      if (replaced(output.location) &&
          clash(output.location, outputs[j].location))
        what = "the file of " + outputs[j].option;
    if (!what.empty())
      throw UsageError(output.option + " " + output.name + " would replace " +
                       what + " (the same file)");
  }
}

void check_outputs_can_be_written(const std::vector<ExtraOutput>& outputs) {
  for (const ExtraOutput& output : outputs) {
    const FileLocation& where = output.location;
    if (where.descriptor >= 0) continue;
    if (where.directory) throw file_error(open_failure(where.path, EISDIR));
    if (where.exists) continue;
    struct stat status {};
    const fs::path folder = fs::path(where.target).parent_path();
    if (::stat(folder.c_str(), &status) != 0)
      throw file_error(open_failure(where.path, errno));
    if (!S_ISDIR(status.st_mode))
      throw file_error(open_failure(where.path, ENOTDIR));
  }
}

namespace {

// The process of a temporary file of this program, ".NAME.icshift-PID-K"
// (or "..icshift-PID-K"), or 0 for any other name.
long temporary_file_process(const std::string& name) {
  const std::string marker = ".icshift-";
  const std::size_t at = name.rfind(marker);
  if (name.empty() || name[0] != '.' || at == std::string::npos || at == 0)
    return 0;
  const std::string rest = name.substr(at + marker.size());  // "PID-K"
  const std::size_t dash = rest.find('-');
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 9 &&
           t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(rest.substr(0, dash)) ||
      !digits(rest.substr(dash + 1)))
    return 0;
  return std::stol(rest.substr(0, dash));
}

}  // namespace

void remove_leftover_temporary_files(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const long process =
        temporary_file_process(entry->path().filename().string());
    if (process <= 0 || process == ::getpid()) continue;
    // Only a file of a process that no longer runs, and only a regular
    // file: a running icshift is still writing its own.
    if (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (::lstat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
      ::unlink(entry->path().c_str());
  }
}

void remove_earlier_outputs(const std::vector<ExtraOutput>& outputs) {
  for (const ExtraOutput& output : outputs) {
    const FileLocation now = locate_file(output.location.path);
    if (!now.regular) continue;
    if (::unlink(now.target.c_str()) != 0 && errno != ENOENT)
      throw file_error(
          output.location.path +
          ": cannot remove the file of an earlier run: " + error_text(errno));
  }
}

void write_output_file(const ExtraOutput& output, const std::string& text,
                       const std::function<void()>& before_rename) {
  const std::string& shown = output.location.path;
  const FileLocation target = locate_file(shown);
  if (target.descriptor >= 0) {
    const int error = write_all(target.descriptor, text);
    if (error != 0)
      throw file_error(shown + ": cannot write: " + error_text(error));
    return;
  }
  if (target.directory) throw file_error(open_failure(shown, EISDIR));
  if (target.exists && !target.regular) {
    const int fd = open_without_waiting(target.target);
    if (fd < 0) throw file_error(open_failure(shown, errno));
    int error = write_all(fd, text);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0)
      throw file_error(shown + ": cannot write: " + error_text(error));
    return;
  }
  TemporaryFile temporary(target, shown);
  if (output.location.regular)
    ::fchmod(temporary.fd(), output.location.permissions);
  int error = write_all(temporary.fd(), text);
  const int close_error = temporary.close();
  if (error == 0) error = close_error;
  if (error != 0)
    throw file_error(shown + ": cannot write: " + error_text(error));
  before_rename();
  if (std::rename(temporary.path().c_str(), target.target.c_str()) != 0)
    throw file_error(shown + ": cannot replace the file: " + error_text(errno));
  temporary.renamed();
}

FolderLock::FolderLock(const std::string& directory) {
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int status;
  while ((status = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (status == 0) return;
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK) {
    std::error_code ignored;
    const std::string shown =
        directory == "." ? fs::current_path(ignored).string() : directory;
    throw file_error(shown +
                     ": another icshift run is working in this folder; start "
                     "this one when that one has ended");
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace icshift
