/*
 * Paints an opacity track with a thumb and turns mouse positions into alpha values. Press and drag
 * both go through report(), which maps x with alphaAt() and calls onChanged. The slider never
 * changes its own colour: the thumb moves only when the owner hands the new colour back through
 * setOptions(). lastReported_ is kept from press to release to hold back repeated values.
 */
#include "kit/widgets/pickers/color_picker_dropdown_alpha_slider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kw::detail {
namespace {

constexpr double kTrackHeight = 8;
constexpr int kChecker = 4;

}  // namespace

ColorPickerAlphaSlider::ColorPickerAlphaSlider(ColorPickerAlphaSliderOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColorPickerAlphaSlider::setOptions(ColorPickerAlphaSliderOptions next) {
  if (assign(options_, std::move(next))) update();
}

std::optional<int> ColorPickerAlphaSlider::alphaAt(double x, double width) {
  const double track = width - 2 * kThumbRadius;
  // A track under one pixel would make the division below meaningless, so there is no alpha to
  // report.
  if (!std::isfinite(track) || track < 1 || !std::isfinite(x)) return std::nullopt;
  // The thumb's centre travels between one radius from each end. At width 214 the track is 200, so
  // x 107 gives 0.5 and alpha 128, while x 0 clamps to alpha 0.
  const double f = kitClamp((x - kThumbRadius) / track, 0, 1);
  return static_cast<int>(std::lround(f * 255));
}

void ColorPickerAlphaSlider::report(double x) {
  const std::optional<int> alpha = alphaAt(x, width());
  if (!alpha || alpha == lastReported_) return;
  lastReported_ = alpha;
  const KitAction<int> onChanged = options_.onChanged;
  onChanged(*alpha);
}

void ColorPickerAlphaSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  lastReported_ = options_.color.alpha();  // a press on the thumb's own place changes nothing
  report(event->position().x());
}

void ColorPickerAlphaSlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) report(event->position().x());
}

void ColorPickerAlphaSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  lastReported_.reset();
}

void ColorPickerAlphaSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The track reaches half its height past the thumb's end positions, so its round caps are
  // centred on them. At width 214 it runs from 3 to 211.
  const QRectF track(kThumbRadius - kTrackHeight / 2, (height() - kTrackHeight) / 2,
                     width() - 2 * kThumbRadius + kTrackHeight, kTrackHeight);
  QPainterPath shape;
  shape.addRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  p.save();
  p.setClipPath(shape);
  p.fillRect(track, color(KitColorRole::raised));
  for (int x = 0; x * kChecker < track.width(); ++x) {
    for (int y = 0; y * kChecker < track.height(); ++y) {
      if ((x + y) % 2 == 0) continue;
      p.fillRect(QRectF(track.x() + x * kChecker, track.y() + y * kChecker, kChecker, kChecker),
                 color(KitColorRole::track));
    }
  }
  // The colour itself, fully transparent to opaque (data, not the kit's look).
  QColor clear = options_.color;
  clear.setAlpha(0);
  QColor opaque = options_.color;
  opaque.setAlpha(255);
  QLinearGradient ramp(track.topLeft(), track.topRight());
  ramp.setColorAt(0, clear);
  ramp.setColorAt(1, opaque);
  p.fillRect(track, ramp);
  p.restore();

  const double span = width() - 2 * kThumbRadius;
  // This is the inverse of alphaAt(), so the thumb sits under the pointer: at width 214, alpha 128
  // puts the centre near x 107.4.
  const QPointF centre(kThumbRadius + span * options_.color.alpha() / 255.0, height() / 2.0);
  p.setPen(QPen(color(KitColorRole::panelBackground), 1.5));
  p.setBrush(color(KitColorRole::strongText));
  p.drawEllipse(centre, kThumbRadius - 1, kThumbRadius - 1);
}

}  // namespace kw::detail
