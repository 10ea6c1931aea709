// Every test program lets its worker threads end before it exits: the leak
// checker stops the process at exit, and its tracer crashes on a thread that
// is still winding down (seen under heavy load).
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

int threadsAlive() {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// A thread that has finished its work can still be leaving the kernel for a
// moment. Waits while the count still falls, a second at most; a thread
// that stays for good (none of ours) costs 50 ms.
void awaitLeavingThreads() {
  using namespace std::chrono_literals;
  int last = threadsAlive();
  for (int i = 0, steady = 0; i < 200 && last > 1 && steady < 10; ++i) {
    std::this_thread::sleep_for(5ms);
    const int now = threadsAlive();
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
}

class ThreadPoolsEnvironment : public ::testing::Environment {
 public:
  // Registered after the leak checker's own exit handler, so it runs first.
  ThreadPoolsEnvironment() { std::atexit(awaitLeavingThreads); }

  void TearDown() override {
    oneapi::tbb::task_scheduler_handle pool{oneapi::tbb::attach{}};
    // False when something still holds the pool (a live device); then the
    // threads end with the process as before.
    (void)oneapi::tbb::finalize(pool, std::nothrow);
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ThreadPoolsEnvironment);

}  // namespace
