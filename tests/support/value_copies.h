#pragma once
// "A copy" as the values mean it in both sharing builds: writing into the
// copy leaves the original as it was. With shared references only a
// container of the copy's own gives that; with copy-on-write every copy does,
// so a test that asks for a copy checks this, never that the containers
// differ.
#include "foundation/value.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw::test {

// Writes into `copy` (a list, map or series) the way a holder would, checks
// the original, and takes the write back out of the copy.
inline ::testing::AssertionResult writesStayInTheCopy(Value copy, const Value& original) {
  const QString probe = QStringLiteral("\x01probe");
  std::function<void()> write;
  std::function<void()> undo;
  switch (copy.kind()) {
    case Value::Kind::map:
      write = [&] { copy.insert(probe, true); };
      undo = [&] { copy.remove(probe); };
      break;
    case Value::Kind::list:
      write = [&] { copy.append(Value()); };
      undo = [&] { copy.mutableList().pop_back(); };
      break;
    case Value::Kind::realSeries:
      write = [&] { copy.mutableRealSeries().push_back(0.0); };
      undo = [&] { copy.mutableRealSeries().pop_back(); };
      break;
    case Value::Kind::intSeries:
      write = [&] { copy.mutableIntSeries().push_back(0); };
      undo = [&] { copy.mutableIntSeries().pop_back(); };
      break;
    default: return ::testing::AssertionFailure() << "not a container: " << copy.debugString().toStdString();
  }
  const Value before = original.deepCopy();
  write();
  const bool unchanged = original == before;
  undo();
  if (unchanged) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a write into the copy reached the original";
}

}  // namespace kw::test
