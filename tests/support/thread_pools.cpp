// Every test program waits for the task scheduler's worker threads to end
// before it exits: the leak checker stops the process at exit and its tracer
// crashes on a thread that is still winding down (seen under heavy load).
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

namespace {

class ThreadPoolsEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    oneapi::tbb::task_scheduler_handle pool{oneapi::tbb::attach{}};
    // False when something still holds the pool (a live device); then the
    // threads end with the process as before.
    (void)oneapi::tbb::finalize(pool, std::nothrow);
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ThreadPoolsEnvironment);

}  // namespace
