#pragma once

#include <QCoreApplication>

#include <functional>

namespace kw::testing {

// Runs queued events until pred holds; false when it never does within a
// bounded number of turns (nothing here waits on wall-clock time).
inline bool pumpUntil(const std::function<bool()>& pred, int maxTurns = 200) {
  for (int i = 0; i < maxTurns; ++i) {
    if (pred()) return true;
    QCoreApplication::processEvents();
  }
  return pred();
}

inline void pumpEvents(int turns = 20) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

}  // namespace kw::testing
