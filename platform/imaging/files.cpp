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

namespace quillan::platform::imaging {
namespace {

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

Status writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(Error::WriteFailed,
                     errno == ENOSPC ? std::string("the disk is full") : "cannot write the file: " + reason(errno));
    }
    data += n;
    size -= n;
  }
  return {};
}

// A name for a temporary file beside path that no other writer picks.
std::string temporaryName(const std::string& folder, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
}

// Gives the finished temporary file the final name, leaving a file already
// there alone unless replace is set.
Status publish(const std::string& temporary, const std::string& path, bool replace) {
  if (replace) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return {};
    return failure(Error::WriteFailed, "cannot create the file: " + reason(errno));
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    if (errno == EEXIST) return failure(Error::Exists, "the file already exists and was not replaced");
    return failure(Error::WriteFailed, "cannot create the file: " + reason(errno));
  }
  // File systems without the flag: a hard link fails the same way on a taken name.
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return failure(Error::Exists, "the file already exists and was not replaced");
    return failure(Error::WriteFailed, "cannot create the file: " + reason(errno));
  }
  ::unlink(temporary.c_str());
  return {};
}

}  // namespace

Status readWholeFile(const std::string& path, QByteArray* out) {
  out->clear();
  // Non-blocking, so that opening a pipe does not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return failure(Error::NoSuchFile, "no such file");
    return failure(Error::ReadFailed, "cannot open the file: " + reason(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(Error::ReadFailed, "cannot read the file: " + reason(errno));
  if (S_ISDIR(st.st_mode)) return failure(Error::ReadFailed, "this is a folder, not an image file");
  if (!S_ISREG(st.st_mode)) return failure(Error::ReadFailed, "this is not a regular file");
  if (st.st_size > kMaxFileBytes) return failure(Error::TooLarge, "the file is too large for an image");
  out->resize(static_cast<qsizetype>(st.st_size));
  qsizetype done = 0;
  while (done < out->size()) {
    const ssize_t n = ::read(fd.get(), out->data() + done, static_cast<size_t>(out->size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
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
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return failure(Error::WriteFailed, "this is not a file name");
  struct stat st {};
  if (!replace && ::lstat(path.c_str(), &st) == 0) {
    return failure(Error::Exists, "the file already exists and was not replaced");
  }

  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temporary = temporaryName(folder, base);
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) {
      if (errno == ENOENT || errno == ENOTDIR) return failure(Error::WriteFailed, "the folder does not exist");
      return failure(Error::WriteFailed, "cannot write in the folder: " + reason(errno));
    }
  }
  if (raw < 0) return failure(Error::WriteFailed, "cannot create a temporary file in the folder");
  FileDescriptor fd(raw);

  Status status = writeAll(fd.get(), bytes.data(), bytes.size());
  if (status && ::fsync(fd.get()) != 0) status = failure(Error::WriteFailed, "cannot write the file: " + reason(errno));
  if (fd.close() != 0 && status) status = failure(Error::WriteFailed, "cannot write the file: " + reason(errno));
  if (status) status = publish(temporary, path, replace);
  if (!status) ::unlink(temporary.c_str());
  return status;
}

}  // namespace quillan::platform::imaging
