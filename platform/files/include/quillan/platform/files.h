// Files written aside and put in place whole: a new file is written under a
// hidden temporary name in the target's folder, synced, renamed over the
// target and the folder synced, so a crash or a full disk leaves either the
// old file or the new one under the name, never half of one. No Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The folder of a path ("." when it has none).
std::string folderOf(const std::string& path);

// A file being written aside. The temporary gets the mode a new file gets
// (0666 less the umask, applied by the system), or the target's own mode
// when the target exists. It is removed unless commit() succeeds.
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

  // Writes all of the bytes (retrying short writes).
  Status write(const void* data, std::size_t size);
  Status write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

  // Syncs and closes the file, then publishes it under the target's name.
  Status commit(Replace replace = Replace::Yes);

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
  Status status_;
};

// Writes bytes as the whole new content of target, aside and then in place.
Status writeFileAside(const std::string& target, std::string_view bytes, Replace replace = Replace::Yes);

}  // namespace quillan::platform::files
