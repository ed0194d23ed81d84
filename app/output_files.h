// The files of a run as files rather than names: where a name really
// leads (links followed), whether two names are one file, the lock that
// keeps two runs out of one folder, and the extra outputs, which appear
// whole or not at all.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "app/options.h"

namespace icshift {

// Where a path leads.
struct FileLocation {
  std::string path;    // as the program opens it
  std::string target;  // absolute, every link followed; for a file that does
                       // not exist yet, its resolved folder and its name
  bool exists = false;
  bool regular = false;    // an existing regular file
  bool directory = false;  // an existing folder
  dev_t device = 0;
  ino_t inode = 0;
  mode_t permissions = 0;  // of an existing file
  // A name of one of the program's own open descriptors (/dev/stdout,
  // /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one): the
  // descriptor, which an output is written to as it stands, neither
  // removed nor replaced; -1 for any other name.
  int descriptor = -1;
};

FileLocation locate_file(const std::string& path);

// One file: the same device and inode for existing files, else the same
// resolved target.
bool same_file(const FileLocation& a, const FileLocation& b);

// An output asked for with --curves, --plot or --json.
struct ExtraOutput {
  std::string option;  // "--curves", ...
  std::string name;    // as given on the command line
  FileLocation location;
};

// The outputs the options ask for, in the order they are written.
std::vector<ExtraOutput> locate_extra_outputs(const RunOptions& options);

// Throws Error (kind file) when the report is the data file itself (a
// link, a hard link), and UsageError naming the option when an output is
// the data file, the report or an earlier output; `data_name` and
// `report_name` name them as the command line does.
void check_files_are_distinct(const FileLocation& data,
                              const FileLocation& report,
                              const std::vector<ExtraOutput>& outputs,
                              const std::string& data_name = "data1.txt",
                              const std::string& report_name = "result.txt");

// Throws Error (kind file) for an output that is a folder or whose folder
// does not exist, with the diagnostic its writing would give, so that the
// run does not find out only after the grid.
void check_outputs_can_be_written(const std::vector<ExtraOutput>& outputs);

// Removes the outputs' files of an earlier run, which stop belonging to
// result.txt once it is replaced. Only regular files are removed (a link
// is kept, its file removed). Throws Error (kind file).
void remove_earlier_outputs(const std::vector<ExtraOutput>& outputs);

// Removes from `folder` the temporary files that write_output_file left
// there in runs killed before they could remove them: regular files named
// as its temporary files are, of a process that no longer runs. Nothing
// else is touched, and a failure to remove one is no failure of the run.
void remove_leftover_temporary_files(const std::string& folder);

// Writes `text` to the output. A regular or new file is written to a
// temporary file beside it (".NAME.icshift-PID-K"), which `before_rename`
// may still abandon by throwing, and renamed into place only when
// complete; a file that existed when the output was located keeps its
// permissions (it has been removed since, with the earlier run). A device or
// FIFO is written directly, opened without waiting for a reader. Throws
// Error (kind file) naming the output; the temporary file never outlives
// the call.
void write_output_file(const ExtraOutput& output, const std::string& text,
                       const std::function<void()>& before_rename);

// An advisory exclusive lock on the folder itself for the lifetime of the
// object, so that no lock file is left behind. Throws Error (kind file) when
// another process holds it. Where the folder cannot be opened or the file
// system offers no locks, the run goes ahead unlocked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& directory);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed,
// so that no file the program opens later becomes its standard error.
void open_standard_descriptors();

}  // namespace icshift
