// main() of the suites that run the main window in their own process.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "tests/support/Process.h"

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");  // the tests then skip
  // A home of its own, so the default video folder is not the user's.
  orvanta::test::TempFolder home;
  setenv("HOME", home.Path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
