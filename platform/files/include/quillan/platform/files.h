// Files written aside and put in place whole: a new file is written under a
// hidden temporary name in the target's folder, synced, renamed over the
// target and the folder synced, so a crash or a full disk leaves either the
// old file or the new one under the name, never half of one. No Qt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillan::platform::files {

// The outcome of a file operation: ok, or the system's error number and a
// reason in the user's words ("the disk is full", "permission denied").
struct Status {
  int error = 0;
  std::string reason;

  explicit operator bool() const { return error == 0 && reason.empty(); }
};

// A failure with errno's reason, phrased for a message box.
Status failure(int error);
Status failure(int error, std::string reason);

// "the disk is full", "you have no permission to write there", ... for errno.
std::string describe(int error);

enum class Replace { Yes, No };

// A hidden name beside target that no other writer picks:
// FOLDER/.BASE.<tag>-<pid>-<n>. Cleaners of leftovers match ".BASE.<tag>-".
std::string temporaryBeside(const std::string& target, std::string_view tag);

// Gives a finished file the target's name: syncs it, renames it over the
// target (or refuses a taken name with EEXIST when replace is No), and syncs
// the folder. The temporary is removed when this fails.
Status publish(const std::string& temporary, const std::string& target, Replace replace = Replace::Yes);

// Syncs a folder, so that a rename in it survives a crash.
Status syncFolder(const std::string& folder);

// Syncs a file's content to the disk.
Status syncFile(const std::string& path);

// Renames from to to, or refuses a taken name with EEXIST when replace is
// No (from is then left as it is). Syncs nothing.
Status moveFile(const std::string& from, const std::string& to, Replace replace);

// The folder of a path ("." when it has none).
std::string folderOf(const std::string& path);

// An advisory lock on a byte range of a file, owned by this object's own
// open file (an open file description lock): it conflicts with every other
// lock on the range, in this process or another, the record locks other
// libraries take included, and closing some other descriptor of the file
// never drops it. Mind the rule of those record locks, though: closing any
// descriptor of a file drops every record lock this process holds on it, so
// take a RangeLock only on a file no library of this process holds open.
class RangeLock {
 public:
  enum class Mode { Shared, Exclusive };

  RangeLock() = default;
  // Tries once. An Exclusive lock on a file this process may only read is
  // taken as a Shared one, which still keeps every writer out.
  RangeLock(const std::string& path, off_t start, off_t length, Mode mode);
  ~RangeLock() { release(); }
  RangeLock(RangeLock&& other) noexcept;
  RangeLock& operator=(RangeLock&& other) noexcept;
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Another holder has a conflicting lock (status() is then EAGAIN).
  bool busy() const;
  const Status& status() const { return status_; }
  int fd() const { return fd_; }
  void release();

 private:
  int fd_ = -1;
  Status status_;
};

// A file being written aside. The temporary gets the mode a new file gets
// (0666 less the umask, applied by the system), or the target's own mode
// when the target exists. It is removed unless commit() succeeds. While the
// object lives, its temporary is held (see removeAbandoned), so that no
// cleaner takes it for a leftover of a writer that was killed.
class WriteAside {
 public:
  explicit WriteAside(std::string target, std::string_view tag = "part");
  ~WriteAside();
  WriteAside(const WriteAside&) = delete;
  WriteAside& operator=(const WriteAside&) = delete;

  // Why the temporary could not be made; ok when it was.
  const Status& status() const { return status_; }
  int fd() const { return fd_; }
  const std::string& temporary() const { return temporary_; }
  const std::string& target() const { return target_; }
  // The temporary has the target's name now.
  bool committed() const { return committed_; }

  // Writes all of the bytes (retrying short writes).
  Status write(const void* data, std::size_t size);
  Status write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

  // Syncs what was written to the temporary (through this descriptor or
  // another one) to the disk; commit() then has nothing left to sync.
  Status sync();

  // Syncs the file, renames it to the target's name and syncs the folder.
  // A taken name refused with Replace::No keeps the temporary, so that the
  // commit may be tried again.
  Status commit(Replace replace = Replace::Yes);

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool synced_ = false;
  bool committed_ = false;
  Status status_;
};

// Removes the hidden temporaries FOLDER/.NAME.<tag>-* (and the journals a
// database library keeps beside them, "-wal", "-shm", "-journal") that no
// living WriteAside holds: what writers that were killed left behind. skip
// names files that must not be touched (files this process holds open with
// record locks, which opening and closing them would drop). Returns the
// names removed.
std::vector<std::string> removeAbandoned(const std::string& folder, std::string_view tag,
                                         const std::function<bool(const std::string& path)>& skip = {});


// Writes bytes as the whole new content of target, aside and then in place.
Status writeFileAside(const std::string& target, std::string_view bytes, Replace replace = Replace::Yes);

}  // namespace quillan::platform::files
