#include "kit/widgets/buttons/app_switch.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/switch_track.h"

#include <QMouseEvent>
#include <QPainter>

namespace kw {

AppSwitch::AppSwitch(AppSwitchOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  slide_.start(restingLeft(), restingLeft(), 0);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void AppSwitch::setOptions(AppSwitchOptions options) {
  const bool wasLeft = options_.value;
  const AppSwitchOptions previous = options_;
  options_ = std::move(options);  // the latest closures even when the look is unchanged
  if (previous == options_) return;
  if (wasLeft != options_.value) {
    slide_.animateTo(restingLeft(), kSlideMs, QEasingCurve(QEasingCurve::OutCubic));
  } else {
    slide_.start(restingLeft(), restingLeft(), 0);
  }
  setFixedSize(sizeHint());
  relayout();
}

double AppSwitch::restingLeft() const { return options_.value ? 0 : kitExtent(options_.width) / 2; }

double AppSwitch::thumbLeft() const { return slide_.value(); }

QRectF AppSwitch::innerArea() const {
  const double h = kitExtent(options_.height);
  return {kPadding, kPadding, kitExtent(options_.width), std::max(0.0, h - 2 * kPadding)};
}

QSize AppSwitch::sizeHint() const {
  return {kitPixels(kitExtent(options_.width) + 2 * kPadding), kitPixels(std::max(kitExtent(options_.height), 2 * kPadding))};
}

int AppSwitch::resizeGetHeight(int) const { return sizeHint().height(); }

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double h = kitExtent(options_.height);
  paintSwitchTrack(painter, {.track = QRectF(0, 0, kitExtent(options_.width) + 2 * kPadding, std::max(h, 2 * kPadding)),
                             .trackRadius = 26,
                             .area = innerArea(),
                             .thumbRadius = 26,
                             .thumbLeft = thumbLeft(),
                             .labels = {kw::tr(options_.leftLabel), kw::tr(options_.rightLabel)},
                             .selected = options_.value ? 0 : 1});
}

void AppSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = switchSegmentAt(innerArea(), 2, event->position());
}

void AppSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int pressed = std::exchange(pressed_, -1);
  if (pressed < 0 || !rect().contains(event->position().toPoint())) return;
  if (switchSegmentAt(innerArea(), 2, event->position()) != pressed) return;
  // Copies: the owner may hand new options from inside the action.
  const KitAction<> tap = pressed == 0 ? options_.onLeftTap : options_.onRightTap;
  tap();
}

}  // namespace kw
