// Whole-file reads and writes that never leave half a file under a name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs.h"
#include "quillan/platform/files.h"

namespace quillan::platform::imaging {
namespace {

// Moves whole image files between disk and memory, turning system errors into the imaging Status.
// Reading opens the file, checks its kind and size on the open descriptor, and then loops until
// the expected bytes are in. Writing refuses unusable or taken names and leaves the actual work to
// files::writeFileAside. The descriptor class closes its file on whichever return path is taken.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting what close reports (a deferred write error).
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

std::string reason(int error) { return std::strerror(error); }

}  // namespace

Status readWholeFile(const std::string& path, QByteArray* out) {
  out->clear();
  // Non-blocking, so that opening a pipe does not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    // ENOTDIR means that a folder part of the path is really a file, so the path cannot exist
    // either.
    if (errno == ENOENT || errno == ENOTDIR) return failure(Error::NoSuchFile, "no such file");
    return failure(Error::ReadFailed, "cannot open the file: " + reason(errno));
  }
  struct stat st {};
  // Examines the opened file, not the path again, so the checks hold for what is read even if the
  // name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return failure(Error::ReadFailed, "cannot read the file: " + reason(errno));
  if (S_ISDIR(st.st_mode)) return failure(Error::ReadFailed, "this is a folder, not an image file");
  if (!S_ISREG(st.st_mode)) return failure(Error::ReadFailed, "this is not a regular file");
  // Tested before the buffer is sized, so an oversized file costs no allocation; exactly
  // kMaxFileBytes still passes.
  if (st.st_size > kMaxFileBytes) return failure(Error::TooLarge, "the file is too large for an image");
  out->resize(static_cast<qsizetype>(st.st_size));
  qsizetype done = 0;
  while (done < out->size()) {
    // One read may deliver less than asked: of 10 bytes the first call may bring 6, and the next
    // then asks for 4 at offset 6.
    const ssize_t n = ::read(fd.get(), out->data() + done, static_cast<size_t>(out->size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because clearing the buffer may change errno.
      const int error = errno;
      out->clear();
      return failure(Error::ReadFailed, "cannot read the file: " + reason(error));
    }
    if (n == 0) break;  // it shrank while being read
    done += n;
  }
  out->truncate(done);
  return {};
}

Status writeFileSafely(const std::string& path, QByteArrayView bytes, bool replace) {
  const std::size_t slash = path.rfind('/');
  // Without a slash, npos + 1 wraps to 0, which equals the size just for an empty path. For
  // "pics/" it is 4 + 1 == 5, so a folder name is refused.
  if (slash + 1 == path.size() || path.empty()) return failure(Error::WriteFailed, "this is not a file name");
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as an existing file. A file that
  // appears after this test is met by Replace::No and the EEXIST case below.
  if (!replace && ::lstat(path.c_str(), &st) == 0) {
    return failure(Error::Exists, "the file already exists and was not replaced");
  }
  const files::Status written = files::writeFileAside(
      path, std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())),
      replace ? files::Replace::Yes : files::Replace::No);
  if (written) return {};
  if (written.error == EEXIST) return failure(Error::Exists, "the file already exists and was not replaced");
  return failure(Error::WriteFailed, written.error == ENOSPC ? written.reason : "cannot write the file: " + written.reason);
}

}  // namespace quillan::platform::imaging
