#include "runner/signal_quitter.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace kw {
namespace {

class SignalQuitterTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalQuitterTest, EndsTheEventLoopWithExitCodeZero) {
  SignalQuitter quitter;
  ASSERT_TRUE(quitter.isInstalled());
  bool stillRunning = false;
  QTimer::singleShot(0, [&] {
    std::raise(GetParam());
    // The handler only wrote to the pipe: the loop is still running here.
    stillRunning = true;
  });
  // A guard, not a wait: ends the loop with 1 if the signal is never seen.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10'000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(stillRunning);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalQuitterTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
}  // namespace kw
