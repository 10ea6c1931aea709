// Steps of a test that plays the user on the real windows: act once a
// window is up (inside whatever modal loop is running), and which modal
// window that is.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillan::testing {

// Acts once ready() holds, checked whenever events run (modal loops
// included); a window that never comes is reported instead of waiting for
// ever, and a step that failed fatally closes the modal windows it leaves.
inline void whenReady(std::function<bool()> ready, std::function<void()> act, const char* what, int interval = 1) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    if (!ready()) {
      if (++*tries > 20000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << what << " never showed";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    act();
    if (::testing::Test::HasFatalFailure()) {
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }
  });
  timer->start(interval);
}

template <class Window>
bool modalIs() {
  return qobject_cast<Window*>(QApplication::activeModalWidget()) != nullptr;
}

}  // namespace quillan::testing
