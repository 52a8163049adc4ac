#include "common/utils/title_bar_double_click_tracker.h"

#include "foundation/scheduler.h"

#include <QLineF>

namespace kw {

bool TitleBarDoubleClickTracker::isDoubleClick(Qt::MouseButtons buttons, bool interactive, QPointF position) {
  if (!buttons.testFlag(Qt::LeftButton) || interactive) {
    reset();
    return false;
  }
  const qint64 now = clock().nowMs();
  const std::optional<qint64> previousTime = lastTimeMs_;
  const std::optional<QPointF> previousPosition = lastPosition_;
  lastTimeMs_ = now;
  lastPosition_ = position;
  if (!previousTime || !previousPosition) return false;
  if (now - *previousTime <= kIntervalMs && QLineF(*previousPosition, position).length() <= kMaxDistance) {
    // A third quick click starts afresh instead of making a second double click.
    reset();
    return true;
  }
  return false;
}

void TitleBarDoubleClickTracker::reset() {
  lastTimeMs_.reset();
  lastPosition_.reset();
}

}  // namespace kw
