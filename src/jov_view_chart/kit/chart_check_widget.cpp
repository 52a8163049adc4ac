/*
 * Shows one of two check icons and turns a left click into a request for change, without flipping
 * its own value. A press arms it, a release inside the bounds reports the opposite of value_, and
 * the picture changes once the caller answers through setValue().
 */
#include "jov_view_chart/kit/chart_check_widget.h"

#include "jov_view_chart/kit/chart_icon_widget.h"

#include <QMouseEvent>

namespace kw {
namespace {

QString checkPath(bool value) {
  return value ? QStringLiteral("assets/svg/check_active.svg") : QStringLiteral("assets/svg/check.svg");
}

}  // namespace

ChartCheckWidget::ChartCheckWidget(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  icon_ = new ChartIconWidget({.type = IconWidgetType::svg, .path = checkPath(value), .size = kIconSize}, this);
  // The icon lets the mouse through, so presses on it reach this widget just as those on the
  // margin do.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon_->setGeometry(kMargin, kMargin, int(kIconSize), int(kIconSize));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
}

void ChartCheckWidget::setValue(bool value) {
  value_ = value;
  icon_->setPath(checkPath(value));
}

QSize ChartCheckWidget::sizeHint() const { return {int(kIconSize) + 2 * kMargin, int(kIconSize) + 2 * kMargin}; }

void ChartCheckWidget::mousePressEvent(QMouseEvent* event) {
  event->accept();
  pressed_ = event->button() == Qt::LeftButton;
}

void ChartCheckWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Disarmed before the callback runs, so a later release needs a new press to count.
  pressed_ = false;
  if (tapped && onChanged_) onChanged_(!value_);
}

}  // namespace kw
