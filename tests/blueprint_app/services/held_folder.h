#pragma once

#include "foundation/completion.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>

namespace kw::test {

// A folder look-up for the mount files. While `hold` is set each look-up
// waits until the test releases it, which shows what callers do meanwhile.
struct HeldFolder {
  QString path;
  bool hold = false;
  int lookUps = 0;
  std::deque<Completion> waiting;

  // Lets the oldest waiting look-up go on.
  void releaseFirst() {
    Completion next = waiting.front();
    waiting.pop_front();
    next.complete();
  }
  void releaseLast() {
    Completion next = waiting.back();
    waiting.pop_back();
    next.complete();
  }
};

inline QCoro::Task<QString> locate(HeldFolder* folder) {
  ++folder->lookUps;
  if (folder->hold) {
    Completion gate;
    folder->waiting.push_back(gate);
    co_await gate.wait();
  }
  co_return QString(folder->path);  // QCoro moves from a returned lvalue
}

}  // namespace kw::test
