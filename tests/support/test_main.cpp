#include <QApplication>

#include <gtest/gtest.h>

// Every test program runs headless inside one QApplication, so widgets,
// timers and queued calls behave as in the terminal.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
