#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace kw::test {

// How often the shared engine ran its entry point in this test program. The
// runner tests replace the application's entry with a counter, so the
// shared engine starts without the application.
int sharedEngineEntryRuns();
// The arguments it ran with: the launch arguments set for the test program.
QStringList sharedEngineEntryArguments();
inline const QStringList kLaunchArguments{"--extension-id=7", "kwelt://extension/8"};

// Turns the event loop until the condition holds, at most maxTurns times.
inline bool pumpUntil(const std::function<bool()>& condition, int maxTurns = 100) {
  for (int i = 0; i < maxTurns && !condition(); ++i) QCoreApplication::processEvents();
  return condition();
}

// A few turns for things that must not happen.
inline void pumpTurns(int turns = 10) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

}  // namespace kw::test
