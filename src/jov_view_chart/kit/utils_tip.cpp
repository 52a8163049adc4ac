#include "jov_view_chart/kit/utils_tip.h"

#include "jov_view_chart/kit/chart_tip_watcher.h"

namespace kw {

UtilsTip::UtilsTip(QString message, QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
  watcher_ = new ChartTipWatcher(this, std::move(message));
}

QSize UtilsTip::sizeHint() const { return child_ ? child_->sizeHint() : QSize(0, 0); }

void UtilsTip::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
}

}  // namespace kw
