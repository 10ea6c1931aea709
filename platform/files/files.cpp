// Write-aside files: hidden temporaries beside the target, synced and renamed into place.
#include "quillan/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

Status syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  Status status;
  if (::fsync(fd) != 0) status = failure(errno);
  if (::close(fd) != 0 && status) status = failure(errno);
  return status;
}

Status moveFile(const std::string& from, const std::string& to, Replace replace) {
  if (replace == Replace::Yes) return ::rename(from.c_str(), to.c_str()) == 0 ? Status{} : failure(errno);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return failure(errno);
  // File systems without the flag: a hard link fails the same way on a taken name.
  if (::link(from.c_str(), to.c_str()) != 0) return failure(errno);
  ::unlink(from.c_str());
  return {};
}

namespace {

// The byte a WriteAside holds on its temporary; no database library locks
// the first byte of its file.
constexpr off_t kHoldOffset = 0;

// F_OFD_SETLK(W): EAGAIN (or EACCES on some systems) when another holder
// has the range.
int setLock(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  int rc;
  do {
    rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EACCES) errno = EAGAIN;
  return rc;
}

}  // namespace

Status publish(const std::string& temporary, const std::string& target, Replace replace) {
  Status status = syncFile(temporary);
  if (status) status = moveFile(temporary, target, replace);
  if (!status) {
    ::unlink(temporary.c_str());
    return status;
  }
  return syncFolder(folderOf(target));
}

RangeLock::RangeLock(const std::string& path, off_t start, off_t length, Mode mode) {
  bool shared = mode == Mode::Shared;
  int fd = ::open(path.c_str(), (shared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0 && !shared && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    shared = true;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    status_ = failure(errno);
    return;
  }
  if (setLock(fd, shared ? F_RDLCK : F_WRLCK, start, length, false) != 0) {
    status_ = errno == EAGAIN ? failure(EAGAIN, "it is in use") : failure(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

RangeLock::RangeLock(RangeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(std::move(other.status_)) {}

RangeLock& RangeLock::operator=(RangeLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    status_ = std::move(other.status_);
  }
  return *this;
}

bool RangeLock::busy() const { return status_.error == EAGAIN; }

void RangeLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
    if (fd_ < 0) continue;
    // Held before anything is written; a cleaner that took the new file for
    // an abandoned one between its making and this lock has unlinked it. (A
    // file system without such locks holds nothing, and its cleaner, unable
    // to tell, removes nothing.)
    (void)setLock(fd_, F_WRLCK, kHoldOffset, 1, true);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_nlink == 0) {
      ::close(fd_);
      fd_ = -1;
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

Status WriteAside::sync() {
  if (!status_ || synced_) return status_;
  if (::fsync(fd_) != 0) return status_ = failure(errno);
  synced_ = true;
  return {};
}

Status WriteAside::commit(Replace replace) {
  if (Status s = sync(); !s) return s;
  // Renamed while still held, so no cleaner can take it in between.
  const Status renamed = moveFile(temporary_, target_, replace);
  if (!renamed) {
    if (!(replace == Replace::No && renamed.error == EEXIST)) status_ = renamed;
    return renamed;
  }
  committed_ = true;
  // The content is on the disk already: closing reports nothing more.
  ::close(fd_);
  fd_ = -1;
  return syncFolder(folderOf(target_));
}

namespace {

// The base temporary a journal name belongs to ("" when it is none).
std::string journalBase(const std::string& name) {
  for (std::string_view tail : {"-wal", "-shm", "-journal"}) {
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      return name.substr(0, name.size() - tail.size());
    }
  }
  return {};
}

// Unlinks path when nothing holds owner (path itself, or the temporary a
// journal belongs to), while holding owner for that moment: a WriteAside
// that makes owner meanwhile waits, then finds it unlinked and makes
// another. A file that cannot be looked at is left alone.
bool removeIfFree(const std::string& path, const std::string& owner) {
  const int fd = ::open(owner.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT && path != owner && ::unlink(path.c_str()) == 0;
  struct stat st {};
  bool removed = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && setLock(fd, F_RDLCK, kHoldOffset, 1, false) == 0) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

std::vector<std::string> removeAbandoned(const std::string& folder, std::string_view tag,
                                         const std::function<bool(const std::string& path)>& skip) {
  std::vector<std::string> removed;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return removed;
  const std::string marker = "." + std::string(tag) + "-";
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.size() > 1 && name[0] == '.' && name.find(marker, 1) != std::string::npos) names.push_back(name);
  }
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    // A journal goes with its temporary: while that is held, so is it.
    const std::string base = journalBase(name);
    const std::string owner = base.empty() ? path : prefix + base;
    if (skip && (skip(path) || skip(owner))) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (removeIfFree(path, owner)) removed.push_back(path);
  }
  return removed;
}

Status writeFileAside(const std::string& target, std::string_view bytes, Replace replace) {
  WriteAside file(target);
  Status status = file.write(bytes);
  return status ? file.commit(replace) : status;
}

}  // namespace quillan::platform::files
