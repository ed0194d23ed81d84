/*
 * Writes a file through one C stream held from constructor to close, turning each failed operation
 * into a FileError that names the path. Call close last: the destructor also closes the stream but
 * reports nothing.
 */
#include "driver/result_file.h"

#include <cerrno>
#include <cstring>

#include "numkit/errors.h"

namespace icshift {

ResultFile::ResultFile(const std::string& path) : path_(path) {
  // Binary mode keeps the "\r\n" of write_line as written on Windows.
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_)
    throw FileError(path_ + ": cannot create or open for writing: " +
                    std::strerror(errno));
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
  // Cleared first, so that the destructor does not close the stream again when fail throws.
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  // Saved before fclose can overwrite it.
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) fail(flushed ? errno : error);
}

void write_text_file(const std::string& path, const std::string& text) {
  ResultFile file(path);
  file.write(text);
  file.close();
}

}  // namespace icshift
