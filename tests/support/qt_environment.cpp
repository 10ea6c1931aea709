// One QApplication for a GUI test program, made before the first test runs
// (not at load time, so that listing the tests needs no display).
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillan-test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    // Qt's pooled threads (image conversions) would still be winding down when
    // the leak checker stops the process at exit; it crashes on such a thread.
    QThreadPool::globalInstance()->waitForDone();
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
