/*
 * Paints a round-capped arc of 270 degrees in a square widget; an endless animation supplies the
 * angle, read afresh at each paint.
 */
#include "kit/widgets/loaders/loading_spinner.h"

#include <QPainter>
#include <QtMath>

namespace kw {

LoadingSpinner::LoadingSpinner(LoadingSpinnerOptions options, QWidget* parent)
    : KitWidget(parent), options_(options) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
  turn_.startEndless(kTurnMs);
}

void LoadingSpinner::setOptions(LoadingSpinnerOptions options) {
  if (!assign(options_, options)) return;
  setFixedSize(sizeHint());
  update();
}

QSize LoadingSpinner::sizeHint() const {
  // Rounded up so a fractional size is not clipped: 12.5 gives 13, a negative size 0.
  const int side = qMax(0, qCeil(options_.size));
  return {side, side};
}

int LoadingSpinner::angle() const { return static_cast<int>(turn_.value() * 360) % 360; }

void LoadingSpinner::paintEvent(QPaintEvent*) {
  if (options_.size <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color(options_.color), options_.strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The pen straddles the path, so the box shrinks by half a stroke: size 12 with stroke 2 leaves
  // 1 to 11.
  const double inset = options_.strokeWidth / 2;
  const QRectF box = QRectF(0, 0, options_.size, options_.size).adjusted(inset, inset, -inset, -inset);
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock.
  painter.drawArc(box, -angle() * 16, 270 * 16);
}

}  // namespace kw
