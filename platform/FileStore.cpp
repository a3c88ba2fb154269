/*
 * Reads and writes whole files with plain POSIX calls. ReadWholeFile reads until the end of the
 * file. WriteNewFile creates the file exclusively and removes it when it is not written whole.
 * WriteFileAtomically writes a temporary file beside the target, syncs it and renames it over the
 * target.
 */
#include "platform/FileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvanta::platform {

// An empty file gives an empty string, not nothing; a read error part way through gives nothing,
// not the bytes read so far.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  // Only a regular file counts: a folder or a device at the file's place is treated as absent.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.emplace();
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        bytes.reset();
        break;
      }
      if (n == 0) break;
      bytes->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

namespace {
// A write that returns zero counts as failure, so the loop cannot spin forever.
bool WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
} // namespace

NewFileResult WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // EEXIST from O_EXCL tells an existing file apart from any other failure.
  if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  const bool ok = WriteAll(fd, bytes);
  // A failed close also counts, and the partly written file is removed.
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

// mkstemp replaces the X's with a unique suffix in the same folder, so the rename stays on one
// file system. fchmod sets 0644 because mkstemp creates the file as 0600. On any failure, the
// temporary file is removed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

} // namespace orvanta::platform
