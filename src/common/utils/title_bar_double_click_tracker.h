#pragma once

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace kw {

// Recognises a double click on a title bar from raw pointer-down events, so
// the bar does not depend on the toolkit's double-click timing.
class TitleBarDoubleClickTracker {
 public:
  // Two presses count as one double click when they are at most this far
  // apart in time and in logical pixels.
  static constexpr qint64 kIntervalMs = 420;
  static constexpr double kMaxDistance = 8.0;

  // Called on every pointer-down. A press without the primary button, or on
  // an interactive area (a button of the bar), forgets the last click.
  bool isDoubleClick(Qt::MouseButtons buttons, bool interactive, QPointF position);
  void reset();

 private:
  std::optional<qint64> lastTimeMs_;
  std::optional<QPointF> lastPosition_;
};

}  // namespace kw
