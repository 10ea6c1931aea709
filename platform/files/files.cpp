// Write-aside files: hidden temporaries beside the target, synced and renamed into place.
#include "quillan/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quillan::platform::files {

std::string describe(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EACCES:
    case EPERM:
      return "you have no permission to write there";
    case EROFS:
      return "the disk is read-only";
    case ENOENT:
    case ENOTDIR:
      return "the folder does not exist";
    case EEXIST:
      return "the file already exists and was not replaced";
    case EIO:
      return "the disk reported an error";
    case ENAMETOOLONG:
      return "the name is too long";
    case EISDIR:
      return "a folder has that name";
    default:
      return std::strerror(error);
  }
}

Status failure(int error) { return Status{error == 0 ? EIO : error, describe(error == 0 ? EIO : error)}; }
Status failure(int error, std::string reason) { return Status{error == 0 ? EIO : error, std::move(reason)}; }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporaryBeside(const std::string& target, std::string_view tag) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return prefix + "." + base + "." + std::string(tag) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++counter);
}

Status syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  Status status;
  // Some file systems cannot sync a folder; the rename is then as durable as they make it.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) status = failure(errno);
  ::close(fd);
  return status;
}

namespace {

Status syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  Status status;
  if (::fsync(fd) != 0) status = failure(errno);
  if (::close(fd) != 0 && status) status = failure(errno);
  return status;
}

Status rename(const std::string& from, const std::string& to, Replace replace) {
  if (replace == Replace::Yes) return ::rename(from.c_str(), to.c_str()) == 0 ? Status{} : failure(errno);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return failure(errno);
  // File systems without the flag: a hard link fails the same way on a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) return failure(errno);
  ::unlink(from.c_str());
  return {};
}

}  // namespace

Status publish(const std::string& temporary, const std::string& target, Replace replace) {
  Status status = syncFile(temporary);
  if (status) status = rename(temporary, target, replace);
  if (!status) {
    ::unlink(temporary.c_str());
    return status;
  }
  return syncFolder(folderOf(target));
}

WriteAside::WriteAside(std::string target, std::string_view tag) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  if (target_.empty() || slash + 1 == target_.size()) {
    status_ = failure(EINVAL, "this is not a file name");
    return;
  }
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = temporaryBeside(target_, tag);
    // 0666: the system takes the umask off, with no process-wide umask change.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) {
      status_ = failure(errno);
      temporary_.clear();
      return;
    }
  }
  if (fd_ < 0) {
    status_ = failure(EEXIST, "cannot make a temporary file in the folder");
    temporary_.clear();
    return;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    status_ = failure(errno);
  }
}

WriteAside::~WriteAside() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

Status WriteAside::write(const void* data, std::size_t size) {
  if (!status_) return status_;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return status_ = failure(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Status WriteAside::commit(Replace replace) {
  if (!status_) return status_;
  if (::fsync(fd_) != 0) status_ = failure(errno);
  if (::close(fd_) != 0 && status_) status_ = failure(errno);
  fd_ = -1;
  if (!status_) return status_;
  const Status renamed = rename(temporary_, target_, replace);
  if (!renamed) return status_ = renamed;
  committed_ = true;
  return syncFolder(folderOf(target_));
}

Status writeFileAside(const std::string& target, std::string_view bytes, Replace replace) {
  WriteAside file(target);
  Status status = file.write(bytes);
  return status ? file.commit(replace) : status;
}

}  // namespace quillan::platform::files
