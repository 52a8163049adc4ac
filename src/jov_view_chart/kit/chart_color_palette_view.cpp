/*
 * Lays out colour swatches in a grid above an opacity slider, paints both by hand and turns mouse
 * input into one selected colour. Painting and hit testing share the same geometry, which starts
 * from columns() and shifts by scroll_, so a layout change moves both together. A click on a
 * swatch or a drag on the slider ends in report(), which stores the colour, repaints and then
 * tells the owner.
 */
#include "jov_view_chart/kit/chart_color_palette_view.h"

#include "jov_view_chart/kit/chart_kit_colors.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using namespace chart_kit;

constexpr int kThumbRadius = 7;
constexpr int kTrackHeight = 6;

void paintChecker(QPainter& painter, const QRectF& rect, int cell) {
  painter.save();
  painter.setClipRect(rect);
  painter.fillRect(rect, QColor::fromRgba(kCheckerLight));
  for (int y = 0; y * cell < rect.height(); ++y) {
    // Odd rows start one cell in and x steps by two, so the dark cells alternate.
    for (int x = (y % 2); x * cell < rect.width(); x += 2) {
      painter.fillRect(QRectF(rect.left() + x * cell, rect.top() + y * cell, cell, cell), QColor::fromRgba(kCheckerDark));
    }
  }
  painter.restore();
}

}  // namespace

ChartColorPaletteView::ChartColorPaletteView(std::vector<std::pair<QRgb, QString>> swatches, QColor selected,
                                             std::function<void(QColor)> onChanged, QWidget* parent)
    : QWidget(parent), swatches_(std::move(swatches)), selected_(selected), onChanged_(std::move(onChanged)) {
  setCursor(Qt::PointingHandCursor);
}

// Does not call onChanged_, so an owner can hand back the colour it was just given without
// starting a loop.
void ChartColorPaletteView::setSelected(QColor color) {
  if (color == selected_) return;
  selected_ = color;
  update();
}

// Opacity plays no part in the match: both sides are compared with alpha 255. Among swatches of
// equal RGB the first one wins.
std::optional<int> ChartColorPaletteView::checkedIndex() const {
  const QRgb rgb = selected_.rgb();
  for (size_t i = 0; i < swatches_.size(); ++i) {
    if (qRgb(qRed(swatches_[i].first), qGreen(swatches_[i].first), qBlue(swatches_[i].first)) == rgb) return int(i);
  }
  return std::nullopt;
}

// The last column has no spacing after it, hence the added kSpacing: a width of 236 gives 240 / 20
// = 12 columns, 235 gives 11. The lower bound of 1 keeps the divisions by columns() valid in a
// very narrow view.
int ChartColorPaletteView::columns() const {
  return std::clamp((width() + kSpacing) / (kSwatch + kSpacing), 1, kMaxColumns);
}

QRect ChartColorPaletteView::swatchRect(int index) const {
  const int cols = columns();
  return {(index % cols) * (kSwatch + kSpacing), (index / cols) * (kSwatch + kSpacing) - scroll_, kSwatch, kSwatch};
}

// Rows round up, and the result does not depend on scroll_. For 120 swatches in 12 columns: 10
// rows, so 10 * 20 - 4 + 12 + 16 = 224.
int ChartColorPaletteView::contentHeight() const {
  const int rows = (int(swatches_.size()) + columns() - 1) / columns();
  return rows * (kSwatch + kSpacing) - kSpacing + kSliderGap + kSliderHeight;
}

QRect ChartColorPaletteView::sliderRect() const {
  const int cols = columns();
  const int gridWidth = cols * (kSwatch + kSpacing) - kSpacing;
  return {0, contentHeight() - kSliderHeight - scroll_, gridWidth, kSliderHeight};
}

// Inset by the thumb's radius at both ends, so the thumb stays within sliderRect() at alpha 0 and
// 255.
QRectF ChartColorPaletteView::sliderTrack() const {
  const QRectF slider = sliderRect();
  return {slider.left() + kThumbRadius, slider.top() + (kSliderHeight - kTrackHeight) / 2.0,
          slider.width() - 2 * kThumbRadius, double(kTrackHeight)};
}

std::optional<int> ChartColorPaletteView::swatchAt(QPoint position) const {
  for (int i = 0; i < int(swatches_.size()); ++i) {
    if (swatchRect(i).contains(position)) return i;
  }
  return std::nullopt;
}

void ChartColorPaletteView::report(QColor color) {
  selected_ = color;
  update();
  if (onChanged_) onChanged_(color);
}

// A position beyond either end holds at alpha 0 or 255. With twelve columns the track is 222 px
// wide and starts at 7, so x = 118 gives 0.5, and 127.5 rounds to alpha 128.
void ChartColorPaletteView::slideTo(int x) {
  const QRectF track = sliderTrack();
  const double fraction = track.width() > 0 ? std::clamp(double(x - track.left()) / track.width(), 0.0, 1.0) : 1.0;
  QColor color = selected_;
  color.setAlpha(int(std::lround(fraction * 255)));
  // Moves that land on the same alpha are not reported again.
  if (color != selected_) report(color);
}

void ChartColorPaletteView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // The slider takes 4 px more above and below; kSliderGap is 12, so this band stays clear of the
  // last swatch row.
  if (sliderRect().adjusted(0, -4, 0, 4).contains(at)) {
    sliding_ = true;
    slideTo(at.x());
    return;
  }
  if (const std::optional<int> index = swatchAt(at)) {
    QColor color = QColor::fromRgb(swatches_[size_t(*index)].first);
    // fromRgb() yields an opaque colour, so the opacity chosen on the slider is put back before
    // reporting.
    color.setAlpha(selected_.alpha());
    report(color);
  }
}

void ChartColorPaletteView::mouseMoveEvent(QMouseEvent* event) {
  if (sliding_) slideTo(event->position().toPoint().x());
}

void ChartColorPaletteView::mouseReleaseEvent(QMouseEvent*) { sliding_ = false; }

void ChartColorPaletteView::wheelEvent(QWheelEvent* event) {
  event->accept();
  // Zero when the content fits, which pins scroll_ to 0.
  const int most = std::max(0, contentHeight() - height());
  // Pixel deltas are used as they come; otherwise one wheel notch of 120 units moves the content
  // by 40 px.
  const int step = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y() / 120 * 40;
  const int next = std::clamp(scroll_ - step, 0, most);
  if (next == scroll_) return;
  scroll_ = next;
  update();
}

// A wider view can need fewer rows and a taller one shows more, so the old offset may lie past the
// new end.
void ChartColorPaletteView::resizeEvent(QResizeEvent*) { scroll_ = std::clamp(scroll_, 0, std::max(0, contentHeight() - height())); }

void ChartColorPaletteView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::optional<int> checked = checkedIndex();
  for (int i = 0; i < int(swatches_.size()); ++i) {
    const QRectF box = swatchRect(i);
    if (!box.intersects(rect())) continue;
    const QColor color = QColor::fromRgb(swatches_[size_t(i)].first);
    QPainterPath shape;
    shape.addRoundedRect(box, 2, 2);
    painter.fillPath(shape, color);
    // With no matching swatch, checked is empty and equals no index.
    if (checked == i) {
      // A check that reads on light and dark swatches alike.
      const QColor mark = color.lightnessF() > 0.6 ? QColor::fromRgba(kCheckMarkDark) : QColor::fromRgba(kWhite);
      painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(box.left() + 4, box.top() + 8.5);
      tick.lineTo(box.left() + 7, box.top() + 11.5);
      tick.lineTo(box.left() + 12.5, box.top() + 5);
      painter.drawPath(tick);
      painter.setPen(QPen(QColor::fromRgba(kWhite), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
    }
  }

  // The opacity slider: the colour fading in over a checkerboard.
  const QRectF track = sliderTrack();
  QPainterPath trackShape;
  trackShape.addRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  painter.save();
  painter.setClipPath(trackShape);
  paintChecker(painter, track, 3);
  // Both ends keep the selected RGB, so the fade varies in opacity alone.
  QColor clear = selected_;
  clear.setAlpha(0);
  QColor full = selected_;
  full.setAlpha(255);
  QLinearGradient fade(track.topLeft(), track.topRight());
  fade.setColorAt(0, clear);
  fade.setColorAt(1, full);
  painter.fillRect(track, fade);
  painter.restore();
  // The inverse of slideTo(): alpha as a fraction of the track's width.
  const double thumbX = track.left() + track.width() * selected_.alphaF();
  painter.setPen(QPen(QColor::fromRgba(kFieldBorder), 1));
  painter.setBrush(QColor::fromRgba(kWhite));
  painter.drawEllipse(QPointF(thumbX, track.center().y()), kThumbRadius - 1, kThumbRadius - 1);
}

}  // namespace kw
