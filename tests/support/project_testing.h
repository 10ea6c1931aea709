// Project files for the tests of their replacement: records with a seed of
// their own, a writer killed with its log unwritten, what a file holds and
// whether SQLite finds it sound, and the files of a folder.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "quillan/scene_db.h"

namespace quillan::testing {

// Record i of a series: 116 bytes of type 12 that name the series and i.
inline std::vector<std::uint8_t> series_record(int series, std::int32_t i) {
  std::vector<std::uint8_t> v(116);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<std::uint8_t>(series * 71 + i * 13 + k);
  bytes::put_i32(v.data(), 0, i);
  bytes::put_i32(v.data(), 4, series);
  return v;
}

// Adds records from..to of a series; false at the first failure.
inline bool add_series(scene::Database& db, int series, std::int32_t from, std::int32_t to) {
  for (std::int32_t i = from; i <= to; ++i) {
    std::int32_t index = 0;
    if (db.add(12, record_kind::Pigment, series_record(series, i), index) != SceneStatus::Done || index != i) return false;
  }
  return true;
}

// A closed project of n records of a series.
inline bool make_project(const std::string& path, int series, std::int32_t n) {
  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::CreateIfMissing, st, error);
  return db && add_series(*db, series, 1, n) && db->write_back() == SceneStatus::Done;
}

// What a project holds: the series of its records when they are 1..n of
// one series, -1 when they are anything else; n in count. -2 when it does
// not open.
inline int series_of(const std::string& path, std::int32_t& count, std::string* why = nullptr) {
  SceneStatus st;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
  count = 0;
  if (!db) {
    if (why) *why = error;
    return -2;
  }
  if (db->count(12, count) != SceneStatus::Done) return -2;
  int series = -1;
  for (std::int32_t i = 1; i <= count; ++i) {
    scene::StoredRecord r;
    if (db->get(12, i, r) != SceneStatus::Done || r.Data.size() != 116) return -1;
    const int s = bytes::get_i32(r.Data.data(), 4);
    if (i == 1) series = s;
    if (s != series || r.Data != series_record(series, i)) return -1;
  }
  return series;
}

// SQLite's own check of the whole file ("ok" when sound). Only for a file
// that nothing in this process holds open.
inline std::string integrity(const std::string& path) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* o, int, char** v, char**) {
          *static_cast<std::string*>(o) += v[0] ? v[0] : "";
          return 0;
        },
        &out, nullptr);
  }
  if (out.empty()) out = sqlite3_errmsg(db);
  sqlite3_close(db);
  return out;
}

// A child opens the project, adds records of a series after those it
// holds, reports each once it is acknowledged, and is killed after
// `acknowledged` of them: its log is never written back into the file.
// Returns the last acknowledged index.
inline std::int32_t killed_writer(const std::string& path, int series, std::int32_t acknowledged) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    SceneStatus st;
    std::string error;
    auto db = scene::Database::open(path, scene::OpenMode::CreateIfMissing, st, error);
    if (!db) _exit(2);
    std::int32_t n = 0;
    db->count(12, n);
    for (std::int32_t i = n + 1;; ++i) {
      std::int32_t index = 0;
      if (db->add(12, record_kind::Pigment, series_record(series, i), index) != SceneStatus::Done) _exit(3);
      if (write(fds[1], &index, sizeof index) != sizeof index) _exit(4);
    }
  }
  close(fds[1]);
  std::int32_t last = 0, index = 0, seen = 0;
  while (seen < acknowledged && read(fds[0], &index, sizeof index) == sizeof index) {
    last = index;
    ++seen;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  while (read(fds[0], &index, sizeof index) == sizeof index) last = index;
  close(fds[0]);
  return last;
}

// A child that holds a project of n records of a series open and adds 100
// more, then another 100 and closes, while the parent tries to replace it.
class OtherProcess {
 public:
  OtherProcess(const std::string& path, int series, std::int32_t n) {
    if (pipe(go_) != 0 || pipe(done_) != 0) return;
    child_ = fork();
    if (child_ != 0) {
      close(go_[0]);
      close(done_[1]);
      return;
    }
    close(go_[1]);
    close(done_[0]);
    SceneStatus st;
    std::string error;
    auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, st, error);
    char c = 0;
    const bool first = db && add_series(*db, series, n + 1, n + 100);
    if (write(done_[1], &c, 1) != 1 || read(go_[0], &c, 1) != 1) _exit(5);
    const bool second = first && add_series(*db, series, n + 101, n + 200);
    _exit(second && db->write_back() == SceneStatus::Done ? 0 : 1);
  }
  // Waits until the first 100 are acknowledged.
  bool ready() {
    char c;
    return child_ > 0 && read(done_[0], &c, 1) == 1;
  }
  // Lets the second 100 go; true when every add and the close succeeded.
  bool finish() {
    char c = 1;
    if (write(go_[1], &c, 1) != 1) return false;
    int status = 0;
    waitpid(child_, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int go_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t child_ = -1;
};

// Runs work (which ends the child with _exit) in a child process `trials`
// times, each killed at a random moment within the time one whole run
// takes, and after each calls check(trial). The first runs are never
// killed: the shortest of them gives the time (trial 0 checks the last).
template <class Work, class Check>
void kill_at_random_moments(int trials, Work work, Check check) {
  std::mt19937 random(std::random_device{}());
  constexpr int kMeasured = 3;
  double whole = 1e9;
  for (int run = 1 - kMeasured; run <= trials; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
      work();
      _exit(0);
    }
    if (run > 0) {
      const double at = std::uniform_real_distribution<double>(0, 1.1 * whole)(random);
      std::this_thread::sleep_for(std::chrono::duration<double>(at));
      kill(child, SIGKILL);
    }
    waitpid(child, nullptr, 0);
    if (run <= 0) whole = std::min(whole, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (run >= 0) check(run);
  }
}

// The names in a folder.
inline std::set<std::string> folder_names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

inline std::uintmax_t file_size_or_0(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace quillan::testing
