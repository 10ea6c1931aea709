// Disks that run full or are read-only, and a user who may not write: a
// small tmpfs mounted for one test (as root; the test is skipped where no
// mount can be made) and work run in a child process as "nobody".
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

namespace quillan::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) {
    std::string t = (std::filesystem::temp_directory_path() / "quillan-disk-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) return;
    path_ = t;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // False where this process may not mount (not root): skip the test then.
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Takes every byte that is left, so that the next write that needs room
  // finds the disk full.
  void fill() {
    const int fd = ::open(file(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char block[4096] = {};
    for (std::size_t size = sizeof block; size > 0; size /= 2) {
      while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
      }
    }
    ::close(fd);
  }
  void free_space() { ::unlink(file(".filler").c_str()); }

  // The whole disk read-only from now on, as a mounted CD or a share is.
  bool make_read_only() {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Runs work in a child process as the user "nobody" (when this one is
// root; as any other user it runs as that user) and returns what it
// returns: "" for success or the first thing that went wrong.
inline std::string as_nobody(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      out = "cannot become nobody";
    } else {
      out = work();
    }
    const char* p = out.data();
    for (std::size_t left = out.size(); left > 0;) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child died: " + out;
  return out;
}

}  // namespace quillan::testing
