#include "kit/widgets/buttons/app_switch_multi.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/buttons/switch_track.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw {

AppSwitchMulti::AppSwitchMulti(AppSwitchMultiOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  slide_.start(shownIndex(), shownIndex(), 0);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppSwitchMulti::setOptions(AppSwitchMultiOptions options) {
  const int wasShown = shownIndex();
  const AppSwitchMultiOptions previous = options_;
  options_ = std::move(options);  // the latest closure even when the look is unchanged
  if (previous == options_) return;
  if (shownIndex() != wasShown && previous.items.size() == options_.items.size()) {
    slide_.animateTo(shownIndex(), kSlideMs, QEasingCurve(QEasingCurve::OutCubic));
  } else {
    slide_.start(shownIndex(), shownIndex(), 0);
  }
  relayout();
}

int AppSwitchMulti::shownIndex() const {
  if (count() == 0) return 0;
  return std::max(0, std::min(options_.selectedIndex, count() - 1));
}

double AppSwitchMulti::resolveSegmentWidth() const {
  const QFontMetricsF metrics(kitFont(12, 600));
  double widest = 0;
  for (const QString& item : options_.items) widest = std::max(widest, metrics.horizontalAdvance(kw::tr(item)));
  return std::max(widest + 2 * kitExtent(options_.labelPadding), kitExtent(options_.minSegmentWidth));
}

QRectF AppSwitchMulti::innerArea() const {
  if (count() == 0) return {};
  return {kPadding, kPadding, std::max(0.0, width() - 2 * kPadding), kAreaHeight};
}

double AppSwitchMulti::segmentWidth() const { return count() == 0 ? 0 : innerArea().width() / count(); }

double AppSwitchMulti::thumbLeft() const { return slide_.value() * segmentWidth(); }

QSize AppSwitchMulti::sizeHint() const {
  if (count() == 0) return {0, 0};
  return {kitPixels(resolveSegmentWidth() * count() + 2 * kPadding), resizeGetHeight(0)};
}

int AppSwitchMulti::resizeGetHeight(int) const { return count() == 0 ? 0 : kitPixels(options_.height); }

void AppSwitchMulti::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  update();
}

void AppSwitchMulti::paintEvent(QPaintEvent*) {
  if (count() == 0) return;
  QStringList labels;
  for (const QString& item : options_.items) labels << kw::tr(item);
  QPainter painter(this);
  paintSwitchTrack(painter, {.track = QRectF(rect()),
                             .trackRadius = kitExtent(options_.borderRadius),
                             .area = innerArea(),
                             .thumbRadius = kitExtent(options_.borderRadius),
                             .thumbLeft = thumbLeft(),
                             .labels = labels,
                             .selected = shownIndex()});
}

void AppSwitchMulti::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = switchSegmentAt(innerArea(), count(), event->position());
}

void AppSwitchMulti::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int pressed = std::exchange(pressed_, -1);
  if (pressed < 0 || !rect().contains(event->position().toPoint())) return;
  if (switchSegmentAt(innerArea(), count(), event->position()) != pressed) return;
  const KitAction<int> changed = options_.onChanged;  // the owner may hand new options from inside it
  changed(pressed);
}

}  // namespace kw
